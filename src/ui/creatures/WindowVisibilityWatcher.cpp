#include "ui/creatures/WindowVisibilityWatcher.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

WindowVisibilityWatcher::WindowVisibilityWatcher(QWidget& widget)
    : QObject(&widget)
    , widget_(widget)
{
    widget_.installEventFilter(this);
    follow();
}

bool WindowVisibilityWatcher::windowIsVisible() const
{
    const QWidget* window = widget_.window();
    if (!window)
        return true;
    if (!window->isVisible() || window->isMinimized())
        return false;
    const QWindow* handle = window->windowHandle();
    return !handle || handle->isExposed();
}

// Watches the widget's current window and its platform window, which change
// when the widget is moved into another window or the window is first shown.
void WindowVisibilityWatcher::follow()
{
    QWidget* window = widget_.window();
    if (window != window_) {
        if (window_ && window_ != &widget_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != &widget_)
            window_->installEventFilter(this);
    }
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle != handle_) {
        if (handle_)
            handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_)
            handle_->installEventFilter(this);
    }
}

bool WindowVisibilityWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        if (!reportPending_) {
            reportPending_ = true;
            QTimer::singleShot(0, this, &WindowVisibilityWatcher::report);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowVisibilityWatcher::report()
{
    reportPending_ = false;
    follow();
    const bool visible = windowIsVisible();
    if (visible == visible_)
        return;
    visible_ = visible;
    emit visibleChanged(visible);
}
