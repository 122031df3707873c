/*
 * Registers a widget with the shared registry, which asks covers whether a press lands on the
 * widget and calls trigger if it does.
 */
#include "ui/theme/RightClickWatcher.h"

#include "ui/theme/RightClickRegistry.h"

#include <QWidget>
#include <QWindow>

RightClickWatcher::RightClickWatcher(QWidget& watched, std::function<void()> action)
    : QObject(&watched)
    , watched_(watched)
    , action_(std::move(action))
{
    RightClickRegistry::shared().add(*this);
}

void RightClickWatcher::setAction(std::function<void()> action)
{
    action_ = std::move(action);
}

bool RightClickWatcher::covers(const QWindow* window, const QPointF& windowPoint) const
{
    QWidget* top = watched_.window();
    // The point is in the window's coordinates, so it can be mapped only to a widget of that same
    // window.
    if (!window || top->windowHandle() != window || !watched_.isVisible())
        return false;
    const QPointF local = watched_.mapFrom(top, windowPoint);
    return local.x() >= 0 && local.y() >= 0 && local.x() < watched_.width() && local.y() < watched_.height();
}

void RightClickWatcher::trigger() const
{
    if (action_)
        action_();
}
