/*
 * Checks the Help menu of a main window that the fixture builds: its items and their order, the
 * automatic update setting, and the windows its items open. The tests trigger the menu's own
 * actions, then read the result from the updater or from the controller holding the opened window.
 * Menu texts are compared as CommandAction::shownText gives them, not as the raw action text.
 */
#include "MainWindowTestSupport.h"

#include "ui/commands/CommandAction.h"
#include "ui/help/KeyboardShortcutsWindow.h"
#include "ui/help/KeyboardShortcutsWindowController.h"
#include "ui/help/AboutWindowController.h"
#include "ui/help/AcknowledgementsView.h"
#include "ui/help/AcknowledgementsWindowController.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

using HelpMenuTest = MainWindowFixture;

// Looks only at the menu's direct actions and returns the first match, or null when no title fits,
// so callers assert on the result before using it.
QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (CommandAction::shownText(action->text()) == title)
            return action;
    }
    return nullptr;
}

TEST_F(HelpMenuTest, HoldsTheHelpWindowsAndTheUpdateChecksInOrder)
{
    QStringList shown;
    // Separators become "-", so a missing or moved one fails the comparison just as an item would.
    for (const QAction* action : window->menus().helpMenu()->actions())
        shown.append(action->isSeparator() ? QStringLiteral("-") : CommandAction::shownText(action->text()));
    EXPECT_EQ(shown,
        (QStringList { "Keyboard Shortcuts", "-", "Learn Tidewhelk", "-", "Acknowledgements…", "-", "Check for Updates…",
            "Check for Updates Automatically", "-", "About Tidewhelk" }));
    for (const QAction* action : window->menus().helpMenu()->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    EXPECT_TRUE(window->menus().keyboardShortcutsAction()->isEnabled());
}

TEST_F(HelpMenuTest, TheAutomaticCheckItemShowsTheSetting)
{
    QAction* automatic = item(*window->menus().helpMenu(), "Check for Updates Automatically");
    ASSERT_NE(automatic, nullptr);
    ASSERT_TRUE(automatic->isCheckable());
    // The starting value is read, not assumed, so the test holds whether the setting begins on or
    // off.
    const bool first = updater.automaticallyChecks();
    EXPECT_EQ(automatic->isChecked(), first);

    automatic->trigger();
    EXPECT_EQ(updater.automaticallyChecks(), !first);
    EXPECT_EQ(automatic->isChecked(), !first);
    automatic->trigger();
    EXPECT_EQ(updater.automaticallyChecks(), first) << "twice returns the setting to its first value";
    EXPECT_EQ(automatic->isChecked(), first);

    // A change made elsewhere moves the mark.
    updater.setAutomaticallyChecks(!first);
    // No events are processed in between, so the mark has to follow the setting within the call
    // itself.
    EXPECT_EQ(automatic->isChecked(), !first);
}

TEST_F(HelpMenuTest, KeyboardShortcutsBringsUpItsOneWindow)
{
    QAction* shortcuts = window->menus().keyboardShortcutsAction();
    KeyboardShortcutsWindowController& shortcutsWindow = window->menus().keyboardShortcutsWindow();
    shortcuts->trigger();
    KeyboardShortcutsWindow* shown = shortcutsWindow.window();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    // Closing must hide the window without deleting it: the next two triggers have to bring back
    // this same pointer, which is then dereferenced.
    shown->close();
    shortcuts->trigger();
    shortcuts->trigger();
    EXPECT_EQ(shortcutsWindow.window(), shown);
    EXPECT_TRUE(shown->isVisible());
}

TEST_F(HelpMenuTest, AboutAndAcknowledgementsOpenTheirWindows)
{
    QAction* about = window->menus().aboutAction();
    ASSERT_TRUE(about->isEnabled());
    about->trigger();
    AboutView* aboutWindow = AboutWindowController::shared().window();
    ASSERT_NE(aboutWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(aboutWindow));
    aboutWindow->close();

    QAction* acknowledgements = window->menus().acknowledgementsAction();
    ASSERT_TRUE(acknowledgements->isEnabled());
    acknowledgements->trigger();
    AcknowledgementsView* shown = AcknowledgementsWindowController::shared().window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    shown->close();
}

} // namespace
