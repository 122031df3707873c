// The real main window on a real X server under openbox, keys pressed through
// the X server as a keyboard would: openbox, like the usual desktops, keeps
// some keys for its own menus, and those never reach a window.

#include "ui/main/MainWindowTestSupport.h"

#include "app/commands/CommandTable.h"
#include "app/evolve/EvolveSession.h"
#include "app/source/SourcePanelState.h"
#include "engine/EvolutionTestSupport.h"
#include "support/WindowManager.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int ceilingMilliseconds = 20'000;

// A key as xdotool names it: "shift+space".
QString xdotoolName(QKeyCombination key)
{
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("ctrl");
    if (modifiers.testFlag(Qt::AltModifier))
        parts << QStringLiteral("alt");
    if (modifiers.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("shift");
    if (modifiers.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("super");
    parts << QKeySequence(key.key()).toString(QKeySequence::PortableText).toLower();
    return parts.join(QLatin1Char('+'));
}

// openbox on the test's display, managing windows until the test ends.
class OpenboxTest : public MainWindowFixture {
protected:
    std::optional<WindowManager> openbox;

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(TIDEWHELK_XDOTOOL).isExecutable()) << TIDEWHELK_XDOTOOL;
        MainWindowFixture::SetUp();
        openbox.emplace();
        ASSERT_TRUE(openbox->manages());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        openbox.reset();
    }

    // Presses `key` as a keyboard would: openbox sees it before any window.
    static void press(QKeyCombination key)
    {
        QProcess xdotool;
        xdotool.start(TIDEWHELK_XDOTOOL, { QStringLiteral("key"), xdotoolName(key) });
        ASSERT_TRUE(xdotool.waitForFinished());
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
};

TEST_F(OpenboxTest, PlayOriginalsKeyReachesTheWindow)
{
    const QString path = temporary.filePath(QStringLiteral("Kick.wav"));
    ASSERT_TRUE(EvolutionTest::writeSineWAV(path, 0.5, 8000));
    ASSERT_TRUE(waitForTask(state().sourcePanel().loadSample(path)));
    window->resize(1280, 800);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), ceilingMilliseconds));
    ASSERT_FALSE(state().sourcePanel().isOriginalPlaying());

    const std::vector<KeyBinding>& keys = CommandTable::entry(CommandID::optionSpace).keys;
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(press(keys.front().key));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().sourcePanel().isOriginalPlaying(); }, ceilingMilliseconds))
        << xdotoolName(keys.front().key).toStdString() << " did not play the sample";
}

} // namespace
