#include "ui/theme/RightClickRegistry.h"

#include "ui/theme/RightClickWatcher.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

RightClickRegistry& RightClickRegistry::shared()
{
    static RightClickRegistry registry;
    return registry;
}

void RightClickRegistry::add(RightClickWatcher& watcher)
{
    std::erase_if(watchers_, [](const QPointer<RightClickWatcher>& entry) { return entry.isNull(); });
    if (std::find(watchers_.begin(), watchers_.end(), &watcher) == watchers_.end())
        watchers_.emplace_back(&watcher);
    if (!filterInstalled_) {
        QCoreApplication::instance()->installEventFilter(this);
        filterInstalled_ = true;
    }
}

bool RightClickRegistry::eventFilter(QObject* watched, QEvent* event)
{
    // A press reaches its window first and then each widget it passes through;
    // only the window's delivery counts, so every press is seen once.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
        return false;
    const auto* press = static_cast<const QMouseEvent*>(event);
    if (press->button() != Qt::RightButton)
        return false;
    const auto* window = static_cast<const QWindow*>(watched);
    const QPointF point = press->position();

    // Matched first, called after: a closure may select something that
    // rebuilds views and so destroys or adds markers.
    std::erase_if(watchers_, [](const QPointer<RightClickWatcher>& entry) { return entry.isNull(); });
    std::vector<QPointer<RightClickWatcher>> hits;
    for (const QPointer<RightClickWatcher>& watcher : watchers_) {
        if (watcher->covers(window, point))
            hits.push_back(watcher);
    }
    for (const QPointer<RightClickWatcher>& watcher : hits) {
        if (watcher)
            watcher->trigger();
    }
    return false;
}
