/*
 * Joins Qt's window state, the platform window's exposure and the X11 covering state into one
 * answer. Filtered events and covering changes only schedule a report; the report runs from the
 * event loop, first attaches to the window now in use, then compares the answer with the last one
 * given.
 */
#include "ui/creatures/WindowVisibilityWatcher.h"

#include "ui/creatures/X11OcclusionWatch.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

WindowVisibilityWatcher::WindowVisibilityWatcher(QWidget& widget)
    : QObject(&widget)
    , widget_(widget)
{
    if (X11OcclusionWatch::isAvailable())
        occlusion_ = std::make_unique<X11OcclusionWatch>([this] { reportLater(); });
    widget_.installEventFilter(this);
    follow();
}

WindowVisibilityWatcher::~WindowVisibilityWatcher() = default;

bool WindowVisibilityWatcher::windowIsVisible() const
{
    const QWidget* window = widget_.window();
    if (!window)
        return true;
    if (!window->isVisible() || window->isMinimized())
        return false;
    if (occlusion_ && occlusion_->isFullyObscured())
        return false;
    const QWindow* handle = window->windowHandle();
    // Before the platform window exists there is no exposure to ask for, so the tests above decide
    // alone.
    return !handle || handle->isExposed();
}

// Watches the widget's current window and its platform window, which change
// when the widget is moved into another window or the window is first shown.
void WindowVisibilityWatcher::follow()
{
    QWidget* window = widget_.window();
    // The widget's own filter, installed in the constructor, must stay for good to notice a change
    // of parent. It is therefore neither removed nor added here when the widget is itself the
    // window.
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
    // Asked at every report: the native window appears when the window is
    // first shown, and the toolkit may set its events anew.
    if (occlusion_)
        occlusion_->watch(handle_ && handle_->handle() ? handle_->winId() : 0);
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
        reportLater();
        break;
    default:
        break;
    }
    // The events are only observed, not consumed, so they still reach their target.
    return QObject::eventFilter(watched, event);
}

void WindowVisibilityWatcher::reportLater()
{
    // A burst of events, such as a hide followed by a show, leads to one report, judged by the
    // state at its end.
    if (reportPending_)
        return;
    reportPending_ = true;
    QTimer::singleShot(0, this, &WindowVisibilityWatcher::report);
}

void WindowVisibilityWatcher::report()
{
    // Cleared first, so that an event caused by the report itself can schedule another.
    reportPending_ = false;
    follow();
    const bool visible = windowIsVisible();
    if (visible == visible_)
        return;
    // Stored before the signal, so a receiver that asks isVisible() gets the new answer.
    visible_ = visible;
    emit visibleChanged(visible);
}
