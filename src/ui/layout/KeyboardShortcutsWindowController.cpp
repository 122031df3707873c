/*
 * Creates the shortcuts window at the first show() and reuses it afterwards, so only a new window
 * is centred and later calls raise it where it stands.
 */
#include "ui/layout/KeyboardShortcutsWindowController.h"

#include "ui/layout/KeyboardShortcutsWindow.h"

#include <QGuiApplication>
#include <QScreen>

KeyboardShortcutsWindowController::KeyboardShortcutsWindowController(QObject* parent)
    : QObject(parent)
{
}

KeyboardShortcutsWindowController::~KeyboardShortcutsWindowController() = default;

void KeyboardShortcutsWindowController::show()
{
    if (!window_) {
        window_ = std::make_unique<KeyboardShortcutsWindow>();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centred in the area that docks and task bars leave free.
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
