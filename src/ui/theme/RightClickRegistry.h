#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class RightClickWatcher;

// Selects the thing under the mouse before its context menu opens. One
// application event filter sees every right-button press where it reaches its
// window, before any widget and before Qt makes the context-menu event from
// it, and calls each marker of that window that is visible and covers the
// point. The press is never consumed. Control with the left button is no
// right click here: Ctrl is the application's command key.
//
// Markers are held weakly: a destroyed one drops out by itself. The registry
// and its filter last for the life of the process. Main thread only.
class RightClickRegistry : public QObject {
    Q_OBJECT
public:
    static RightClickRegistry& shared();

    // Adds a marker once; the first one installs the event filter.
    void add(RightClickWatcher& watcher);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RightClickRegistry() = default;

    // In the order of registration.
    std::vector<QPointer<RightClickWatcher>> watchers_;
    bool filterInstalled_ = false;
};
