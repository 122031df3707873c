#pragma once

#include <QObject>

#include <functional>

class AppUpdater;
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
// the command table's (CommandTable). The Evolve, MIDI and export items ask
// the command registry whether they may run and run what is registered at
// the moment they are chosen.
//
// Every menu and item has a mnemonic, unique within its menu: Alt and a
// menu's underlined letter open that menu (no menu takes a letter an Alt
// shortcut has), and F10 opens the first one.
//
// The items whose windows do not exist yet (Settings, the manual) are shown
// disabled; their windows enable them by connecting their action. The Keyboard
// Shortcuts, About and Acknowledgements windows are the menus' own.
// Main thread only.
class MainMenus : public QObject {
    Q_OBJECT
public:
    struct Shared {
        ProjectController& projectController;
        CommandRegistry& commands;
        PanelCommands& panelCommands;
        AppUpdater& updater;
        FailureNotices* failureNotices = nullptr;
    };

    // The key that opens the menu bar from the keyboard.
    static constexpr Qt::Key openMenuBarKey = Qt::Key_F10;

    // Adds the four menus to `bar`, which owns them, in their order. `quit` is
    // the one road out: it closes the main window, which asks first.
    MainMenus(QMenuBar& bar, Shared shared, std::function<void()> quit);

    QMenu* fileMenu() const { return file_; }
    QMenu* evolveMenu() const { return evolve_; }
    QMenu* viewMenu() const { return view_; }
    QMenu* helpMenu() const { return help_; }
    ProjectCommands& projectCommands() const { return *projectCommands_; }

    QAction* settingsAction() const { return settings_; }
    QAction* quitAction() const { return quit_; }
    QAction* aboutAction() const { return about_; }
    QAction* keyboardShortcutsAction() const { return keyboardShortcuts_; }
    QAction* learnAction() const { return learn_; }
    QAction* acknowledgementsAction() const { return acknowledgements_; }
    KeyboardShortcutsWindowController& keyboardShortcutsWindow() const { return *shortcutsWindow_; }

private:
    void buildFileMenu();
    void buildHelpMenu();

    Shared shared_;
    std::function<void()> quitApplication_;
    QMenu* file_;
    QMenu* evolve_;
    QMenu* view_;
    QMenu* help_;
    ProjectCommands* projectCommands_ = nullptr;
    KeyboardShortcutsWindowController* shortcutsWindow_;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* about_ = nullptr;
    QAction* keyboardShortcuts_ = nullptr;
    QAction* learn_ = nullptr;
    QAction* acknowledgements_ = nullptr;
};
