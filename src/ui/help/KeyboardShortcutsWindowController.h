#pragma once

#include "ui/layout/ToolWindowPlacement.h"

#include <QObject>

#include <memory>

class KeyboardShortcutsWindow;

// Owns the Keyboard Shortcuts window: made at the first show and kept until
// the controller goes (closing only hides it, scrolled as it was). It opens
// centred on the main window's screen, then where the user left it. Main
// thread only.
class KeyboardShortcutsWindowController : public QObject {
    Q_OBJECT
public:
    explicit KeyboardShortcutsWindowController(QObject* parent = nullptr);
    ~KeyboardShortcutsWindowController() override;

    // The Help menu's Keyboard Shortcuts: the one window to the front and
    // active, made first and centred on the screen when there is none.
    void show();

    // None before the first show.
    KeyboardShortcutsWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<KeyboardShortcutsWindow> window_;
    ToolWindowPlacement placement_;
};
