#pragma once

#include "app/commands/CommandTable.h"

#include <QObject>

#include <map>

class CommandRegistry;
class FailureNotices;
class KeyboardShortcutsWindowController;
class PanelCommands;
class ProjectCommands;
class ProjectController;
class QAction;
class QMenu;
class QMenuBar;

// The application's menu bar: File, Evolve, View and Help, and nothing else
// (text fields keep their own cut, copy, paste and select-all keys). File
// holds the document, MIDI and export commands and ends with "Settings…"
// and "Quit"; Help holds the help windows and the update checks and ends
// with "About Tidewhelk". The items, their order, titles and shortcuts are
// the command table's (CommandTable). Every item but Open Recent asks the
// command registry whether it may run and whether it is checked, and runs
// what is registered at the moment it is chosen; an item whose command nobody
// registered is shown disabled (Settings and the manual until their windows
// exist). The menus register nothing.
//
// Every menu and item has a mnemonic, unique within its menu: Alt and a
// menu's underlined letter open that menu (no menu takes a letter an Alt
// shortcut has), and F10 opens the first one.
//
// The Keyboard Shortcuts window is the menus' own. Main thread only.
class MainMenus : public QObject {
    Q_OBJECT
public:
    struct Shared {
        ProjectController& projectController;
        CommandRegistry& commands;
        PanelCommands& panelCommands;
        FailureNotices* failureNotices = nullptr;
    };

    // The key that opens the menu bar from the keyboard.
    static constexpr Qt::Key openMenuBarKey = Qt::Key_F10;

    // Adds the four menus to `bar`, which owns them, in their order.
    MainMenus(QMenuBar& bar, Shared shared);

    QMenu* fileMenu() const { return file_; }
    QMenu* evolveMenu() const { return evolve_; }
    QMenu* viewMenu() const { return view_; }
    QMenu* helpMenu() const { return help_; }
    ProjectCommands& projectCommands() const { return *projectCommands_; }

    QAction* settingsAction() const { return items_.at(CommandID::settings); }
    QAction* quitAction() const { return items_.at(CommandID::quit); }
    QAction* aboutAction() const { return items_.at(CommandID::about); }
    QAction* keyboardShortcutsAction() const { return items_.at(CommandID::keyboardShortcuts); }
    QAction* learnAction() const { return items_.at(CommandID::learn); }
    QAction* acknowledgementsAction() const { return items_.at(CommandID::acknowledgements); }
    KeyboardShortcutsWindowController& keyboardShortcutsWindow() const { return *shortcutsWindow_; }

private:
    // Appends the command table's items of `items` to `menu`.
    void addItems(QMenu& menu, CommandMenu items);

    Shared shared_;
    QMenu* file_;
    QMenu* evolve_;
    QMenu* view_;
    QMenu* help_;
    ProjectCommands* projectCommands_ = nullptr;
    KeyboardShortcutsWindowController* shortcutsWindow_;
    // The application's and the Help menu's items.
    std::map<CommandID, QAction*> items_;
};
