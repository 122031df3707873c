#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// "Restart Now": quits the application the usual way and starts it again once
// that quit went through. The quit asks about unsaved changes first; when the
// user cancels, nothing restarts, neither now nor at a later quit. The new
// start waits until the event loop and the single-instance listener are gone
// (the caller of the application runs launchIfPending after both), or it would
// hand itself over to this instance and end. The executable starts detached,
// with its own path as its only argument entry, without a shell. Main thread.
class RelaunchRequest {
public:
    // The application's one quit road; true when the quit went through and
    // the event loop will end.
    using Quit = std::function<bool()>;
    // Starts `program` with `arguments`; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    void setQuit(Quit quit) { quit_ = std::move(quit); }

    // Asks to quit; the restart stays pending only when the quit went through.
    // Without a quit road nothing happens.
    void request();
    bool isPending() const { return pending_; }

    // Starts the executable noted at request() once, when a restart is
    // pending; a start that fails is passed over. Any thread: main calls it
    // after the event loop, and so may the quit's deadline when teardown
    // hangs; only one of them starts it.
    void launchIfPending(const Launcher& launcher = startDetached);

    static bool startDetached(const QString& program, const QStringList& arguments);

private:
    Quit quit_;
    QString program_;
    std::atomic<bool> pending_ = false;
};
