/*
 * Builds the window on the first show(), then places, raises and activates that same window on
 * each call.
 */
#include "ui/help/KeyboardShortcutsWindowController.h"

#include "ui/help/KeyboardShortcutsWindow.h"


KeyboardShortcutsWindowController::KeyboardShortcutsWindowController(QObject* parent)
    : QObject(parent)
{
}

// Defined here because the header only forward-declares the window class, and std::unique_ptr
// needs the complete type to delete it.
KeyboardShortcutsWindowController::~KeyboardShortcutsWindowController() = default;

void KeyboardShortcutsWindowController::show()
{
    if (!window_)
        window_ = std::make_unique<KeyboardShortcutsWindow>();
    placement_.place(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
