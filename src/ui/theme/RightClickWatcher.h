#pragma once

#include <QObject>

#include <functional>

class QPointF;
class QWidget;
class QWindow;

// Marks a widget so that a right click anywhere on it calls `action` before
// the context menu opens (through RightClickRegistry). The watcher is a child
// of the widget and goes with it; it adds no widget of its own, so clicks
// reach the widgets as if it were not there. Main thread only.
class RightClickWatcher : public QObject {
    Q_OBJECT
public:
    RightClickWatcher(QWidget& watched, std::function<void()> action);

    // The closure a right click calls from now on.
    void setAction(std::function<void()> action);

    // Whether a right press at `windowPoint` (in `window`'s coordinates) lands
    // on the watched widget: same window, widget shown with all its ancestors,
    // point inside its rectangle with the far edges outside.
    bool covers(const QWindow* window, const QPointF& windowPoint) const;
    void trigger() const;

private:
    QWidget& watched_;
    std::function<void()> action_;
};
