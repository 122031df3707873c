// The Settings window framed by openbox: its Plugin Manager tab is wider than
// the others, and the window grows about its centre rather than to the right;
// where the screen's edge is near, it grows only as far as stays on the screen.

#include "support/WindowManager.h"

#include "app/settings/SettingsModel.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr int placementCeilingMilliseconds = 10'000;

class SettingsWindowPlacementTest : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    WindowManager windowManager;
    ThemeColors colors { PreferenceStore::shared() };
    SettingsWindowController controller { colors };
    QRect screen;

    void SetUp() override
    {
        ASSERT_TRUE(windowManager.frames());
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        controller.showSettings();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window()->windowHandle()->frameMargins().top() > 0; }, placementCeilingMilliseconds));
    }

    SettingsWindow* window() const { return controller.window(); }

    // The frame once it is `width` wide and has stayed put for a moment of
    // the window manager's answers.
    QRect frameOnceItIs(int width) const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window()->frameGeometry().width() == width; }, placementCeilingMilliseconds))
            << window()->frameGeometry().width();
        QRect frame;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const bool still = window()->frameGeometry() == frame;
                frame = window()->frameGeometry();
                return still;
            },
            placementCeilingMilliseconds));
        return frame;
    }
};

TEST_F(SettingsWindowPlacementTest, ThePluginManagerTabWidensTheWindowAboutItsCentre)
{
    const QRect general = frameOnceItIs(window()->frameGeometry().width());
    const int growth = SettingsWindow::contentSize(SettingsModel::Tab::plugins).width()
        - SettingsWindow::contentSize(SettingsModel::Tab::general).width();
    ASSERT_GT(growth, 0);

    window()->view().selectTab(SettingsModel::Tab::plugins);
    const QRect plugins = frameOnceItIs(general.width() + growth);
    EXPECT_NEAR(plugins.center().x(), general.center().x(), 1) << plugins.left() << " from " << general.left();
    EXPECT_EQ(plugins.top(), general.top());
    EXPECT_TRUE(screen.contains(plugins));

    // And back where it was.
    window()->view().selectTab(SettingsModel::Tab::general);
    EXPECT_EQ(frameOnceItIs(general.width()), general);
}

TEST_F(SettingsWindowPlacementTest, BesideTheScreensEdgeItGrowsOnlyAsFarAsStaysOnTheScreen)
{
    const QRect general = frameOnceItIs(window()->frameGeometry().width());
    window()->move(screen.right() + 1 - general.width(), general.top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->frameGeometry().right() == screen.right(); }, placementCeilingMilliseconds));

    window()->view().selectTab(SettingsModel::Tab::plugins);
    const int wide = general.width() + SettingsWindow::contentSize(SettingsModel::Tab::plugins).width()
        - SettingsWindow::contentSize(SettingsModel::Tab::general).width();
    const QRect plugins = frameOnceItIs(wide);
    EXPECT_EQ(plugins.right(), screen.right());
    EXPECT_TRUE(screen.contains(plugins));
}

} // namespace
