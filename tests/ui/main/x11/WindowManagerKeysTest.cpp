// The real main window on a real X server under openbox, keys pressed through
// the X server as a keyboard would: openbox, like the usual desktops, keeps
// some keys for its own menus, and those never reach a window.

#include "ui/main/MainWindowTestSupport.h"

#include "app/commands/CommandTable.h"
#include "app/evolve/EvolveControls.h"
#include "app/evolve/EvolveSession.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "app/source/SourcePanelState.h"
#include "engine/EvolutionTestSupport.h"
#include "engine/EvolveProgress.h"
#include "support/ScopedDarkScheme.h"
#include "support/WindowManager.h"
#include "support/X11Windows.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/evolve/EvolveOptionsButton.h"
#include "ui/help/KeyboardShortcutsWindow.h"
#include "ui/help/KeyboardShortcutsWindowController.h"
#include "ui/main/MainMenus.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/theme/ThemeButton.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    // X's names: a letter and "space" in lower case, "F10" and "Down" as Qt
    // writes them, Qt's "Esc" in full.
    const QString name = QKeySequence(key.key()).toString(QKeySequence::PortableText);
    if (key.key() == Qt::Key_Escape)
        parts << QStringLiteral("Escape");
    else if (name.size() == 1 || key.key() == Qt::Key_Space || key.key() == Qt::Key_Alt)
        parts << name.toLower();
    else
        parts << name;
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
    static void press(QKeyCombination key) { xdotool({ QStringLiteral("key"), xdotoolName(key) }); }

    // Runs xdotool with `arguments`, through the X server as a user's keys
    // and pointer go.
    static void xdotool(const QStringList& arguments)
    {
        QProcess xdotool;
        xdotool.start(TIDEWHELK_XDOTOOL, arguments);
        ASSERT_TRUE(xdotool.waitForFinished());
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    // Moves the pointer to `at` (global) and waits until it is there.
    static void movePointer(QPoint at)
    {
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()) });
    }

    void showActive()
    {
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), ceilingMilliseconds));
    }
};

// Counts the presses of one key the application receives, whatever window
// has it.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(Qt::Key key)
        : key_(key)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyPresses() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each press passes the window and then the widget: the window counts.
        if (event->type() == QEvent::KeyPress && watched->isWindowType()
            && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count;
        return false;
    }

private:
    Qt::Key key_;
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

namespace {

// Alt, Alt and a menu's letter and F10 opened nothing: the menus had no
// mnemonics, and the Help items, the View toggles and the MIDI and preset
// items had no keyboard path. Now F10 opens the first menu, Alt and a
// letter that menu, Alt alone takes the bar, and an item's letter in an
// open menu chooses it.
TEST_F(OpenboxTest, TheMenusOpenFromTheKeyboard)
{
    const ScopedDarkScheme applicationsLook; // the style says what Alt alone does
    ASSERT_NO_FATAL_FAILURE(showActive());
    MainMenus& menus = window->menus();
    const auto closeMenus = [&] {
        for (int round = 0; round < 2; ++round)
            press(Qt::Key_Escape);
        return QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, ceilingMilliseconds);
    };

    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Alt));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Down));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus.fileMenu()->isVisible(); }, ceilingMilliseconds)) << "Alt, then Down";
    ASSERT_TRUE(closeMenus());

    ASSERT_NO_FATAL_FAILURE(press(MainMenus::openMenuBarKey));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus.fileMenu()->isVisible(); }, ceilingMilliseconds)) << "F10";
    ASSERT_TRUE(closeMenus());

    ASSERT_NO_FATAL_FAILURE(press(Qt::AltModifier | Qt::Key_O));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus.evolveMenu()->isVisible(); }, ceilingMilliseconds)) << "Alt+O";
    ASSERT_TRUE(closeMenus());

    QSignalSpy shortcuts(menus.keyboardShortcutsAction(), &QAction::triggered);
    ASSERT_NO_FATAL_FAILURE(press(Qt::AltModifier | Qt::Key_H));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menus.helpMenu()->isVisible(); }, ceilingMilliseconds)) << "Alt+H";
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_K));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortcuts.count() == 1; }, ceilingMilliseconds)) << "K in the Help menu";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return menus.keyboardShortcutsWindow().window() && menus.keyboardShortcutsWindow().window()->isVisible();
    }, ceilingMilliseconds));
}

// The share of a menu bar title's pixels drawn in the highlight colour, as
// the bar paints itself now.
double highlightedShare(QMenuBar& bar, QAction* title)
{
    const QImage shown = bar.grab().toImage();
    const QRect place = bar.actionGeometry(title) & shown.rect();
    const QRgb highlight = bar.palette().color(QPalette::Highlight).rgb();
    int matching = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            matching += shown.pixel(x, y) == highlight;
    return place.isEmpty() ? 0.0 : double(matching) / (place.width() * place.height());
}

// Alt gave the bar the keyboard but drew no title selected until a menu
// opened. The title with the keyboard is highlighted as an open menu's is;
// Right moves it on, Escape leaves the bar with nothing highlighted. A title
// under the pointer alone is drawn as before.
TEST_F(OpenboxTest, TheMenuTitleWithTheKeyboardIsHighlighted)
{
    const ScopedDarkScheme applicationsLook;
    ASSERT_NO_FATAL_FAILURE(showActive());
    QMenuBar& bar = *window->menuBar();
    const QList<QAction*> titles = bar.actions();
    ASSERT_GE(titles.size(), 2);
    // A title under the pointer alone stays as it was.
    ASSERT_NO_FATAL_FAILURE(movePointer(bar.mapToGlobal(bar.actionGeometry(titles[1]).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.activeAction() == titles[1]; }, ceilingMilliseconds));
    EXPECT_LT(highlightedShare(bar, titles[1]), 0.05) << "under the pointer";
    ASSERT_NO_FATAL_FAILURE(movePointer(window->mapToGlobal(window->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.activeAction() == nullptr; }, ceilingMilliseconds));

    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Alt));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar.activeAction() == titles[0] && bar.hasFocus(); }, ceilingMilliseconds));
    EXPECT_FALSE(QApplication::activePopupWidget()) << "Alt alone opens no menu";
    EXPECT_GT(highlightedShare(bar, titles[0]), 0.3) << "the first title after Alt";
    EXPECT_LT(highlightedShare(bar, titles[1]), 0.05);

    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Right));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.activeAction() == titles[1]; }, ceilingMilliseconds));
    EXPECT_GT(highlightedShare(bar, titles[1]), 0.3) << "the second title after Right";
    EXPECT_LT(highlightedShare(bar, titles[0]), 0.05);

    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.activeAction() == nullptr; }, ceilingMilliseconds));
    EXPECT_LT(highlightedShare(bar, titles[1]), 0.05) << "after Escape";
}

// openbox (as GNOME and Xfce) keeps Alt with a press for moving the window,
// so an Alt-click on the Evolve button moved the window and previewed
// nothing. The preview key is one the desktops leave alone: clicked with
// it, the button previews (the sample here, with no render selected), and
// nothing is added to the columns.
TEST_F(OpenboxTest, TheEvolveButtonsPreviewClickReachesIt)
{
    const QString path = temporary.filePath(QStringLiteral("Kick.wav"));
    ASSERT_TRUE(EvolutionTest::writeSineWAV(path, 0.5, 8000));
    ASSERT_TRUE(waitForTask(state().sourcePanel().loadSample(path)));
    ASSERT_NO_FATAL_FAILURE(showActive());
    EvolveButton& button = window->evolveControls().button();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.isVisible(); }, ceilingMilliseconds));
    QSignalSpy previewing(&state().evolveProgress(), &EvolveProgress::isPreviewChanged);
    QSignalSpy ended(&state().evolveSession(), &EvolveSession::runEnded);

    const QString key = xdotoolName(QKeyCombination(EvolveControls::previewKey, Qt::Key_A)).section('+', 0, 0);
    const QPoint title = button.mapToGlobal(QPoint(button.width() / 4, button.height() / 2));
    ASSERT_NO_FATAL_FAILURE(movePointer(title));
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("keydown"), key, QStringLiteral("click"), QStringLiteral("1"),
        QStringLiteral("keyup"), key }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !previewing.isEmpty() && previewing.front().front().toBool(); },
        ceilingMilliseconds))
        << "no preview started";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60'000));
    EXPECT_TRUE(state().renderColumns().columns().empty()) << "a preview adds nothing";
}

// The options menu took the pointer and the button never heard it leave:
// once an option was chosen, Ctrl pressed anywhere (Ctrl+S, Ctrl+Right, under the quit
// question) showed "Evolve Source". The keys retitle the button only while
// the pointer is over it.
TEST_F(OpenboxTest, TheEvolveButtonsTitleFollowsThePointerPastItsOptionsMenu)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    EvolveButton& button = window->evolveControls().button();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.isVisible(); }, ceilingMilliseconds));
    QMenu& options = button.optionsButton().menu();

    const QWidget& pullDown = button.optionsButton();
    ASSERT_NO_FATAL_FAILURE(movePointer(pullDown.mapToGlobal(pullDown.rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.buttonIsHovered(); }, ceilingMilliseconds));
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return options.isVisible(); }, ceilingMilliseconds));
    // An option chosen with the pointer, which the menu took off the button.
    QAction* eight = nullptr;
    for (QAction* item : options.actions()) {
        if (item->text() == QStringLiteral("Render Samples 8"))
            eight = item;
    }
    ASSERT_NE(eight, nullptr);
    ASSERT_NO_FATAL_FAILURE(movePointer(options.mapToGlobal(options.actionGeometry(eight).center())));
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !options.isVisible(); }, ceilingMilliseconds));
    ASSERT_EQ(state().evolveSession().evolveOptions().samples, 8);
    ASSERT_FALSE(button.rect().contains(button.mapFromGlobal(QCursor::pos()))) << "the pointer left the button";

    {
        KeyPresses control(Qt::Key_Control);
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl") }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.count > 0; }, ceilingMilliseconds));
        EXPECT_EQ(button.title(), "Evolve") << "Ctrl away from the button";
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl") }));
    }

    // Over it again, the keys retitle it.
    ASSERT_NO_FATAL_FAILURE(movePointer(button.mapToGlobal(QPoint(button.width() / 4, button.height() / 2))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.buttonIsHovered(); }, ceilingMilliseconds));
    KeyPresses control(Qt::Key_Control);
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.count > 0; }, ceilingMilliseconds));
    EXPECT_EQ(button.title(), "Evolve Source");
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl") }));
}

// Settings › General › Defaults, then Cancel: the question belonged to the
// main window, which came up over Settings and hid it. It belongs to
// Settings now, and Settings stays in front once it is answered.
TEST_F(OpenboxTest, SettingsStaysInFrontOfItsQuestion)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    MessageBoxAlertPresenter boxes;
    AlertPresenter* const previous = AlertPresenter::installed();
    AlertPresenter::install(&boxes);
    const auto restore = qScopeGuard([previous] { AlertPresenter::install(previous); });
    SettingsWindowController settings(colors, window.get());
    settings.showSettings();
    SettingsWindow* settingsWindow = settings.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow, ceilingMilliseconds));

    // The question is answered from its own event loop, with the keyboard;
    // should the key not reach it, the test closes it and fails.
    QWidget* owner = nullptr;
    bool answered = false;
    int ticksAfterTheKey = 0;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow())
            return;
        if (answered) {
            if (++ticksAfterTheKey == 1000) {
                ADD_FAILURE() << "Escape did not answer the question";
                box->reject();
            }
            return;
        }
        answered = true;
        owner = box->parentWidget();
        press(Qt::Key_Escape); // Cancel
    });
    answering.start();
    const QWidget* defaults = settingsWindow->defaultsButton();
    ASSERT_NO_FATAL_FAILURE(movePointer(defaults->mapToGlobal(defaults->rect().center())));
    ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, ceilingMilliseconds));
    answering.stop();
    EXPECT_EQ(owner, settingsWindow);

    // Once the window manager has given the keyboard back to a window.
    const auto settingsID = static_cast<xcb_window_t>(settingsWindow->winId());
    const auto mainID = static_cast<xcb_window_t>(window->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const xcb_window_t active = X11Windows::activeWindow();
        return active == settingsID || active == mainID;
    }, ceilingMilliseconds));
    EXPECT_EQ(X11Windows::activeWindow(), settingsID) << "the main window came in front";
    EXPECT_GT(X11Windows::stackingIndex(settingsID), X11Windows::stackingIndex(mainID)) << "Settings went behind";
    EXPECT_TRUE(settingsWindow->isVisible());
}

} // namespace
