/*
 * Watches key presses, finds the window of the widget that got the key, and closes it if closes()
 * agrees; other events pass through.
 */
#include "ui/main/WindowCloseKey.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

WindowCloseKey::WindowCloseKey(QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , mainWindow_(mainWindow)
{
}

bool WindowCloseKey::closes(const QWidget* window) const
{
    if (!window || !window->isWindow() || window == mainWindow_)
        return false;
    // Catches a dialog by its class, whatever window type its flags give it; the type check below
    // catches plain widgets shown as dialogs.
    if (qobject_cast<const QDialog*>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool || type == Qt::Popup)
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    // A window that draws its own frame is closable unless it asked for no close button.
    return !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowCloseButtonHint);
}

bool WindowCloseKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad and group-switch flags are not modifiers the user holds.
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Without the repeat check, a held Ctrl+W could go on to close the next window that gets the
    // focus.
    if (key->key() != Qt::Key_W || held != Qt::ControlModifier || key->isAutoRepeat())
        return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!closes(window))
        return false;
    window->close();
    // The key is used up even if the window refuses to close.
    return true;
}
