#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Hands the memory that the allocators keep free back to the system. glibc's
// malloc keeps freed blocks for later use, and the sample memory pool the
// buffers of the last renders: after the columns of a long session are cleared
// the process may hold hundreds of megabytes that nothing uses.
// A request trims once, a moment later, so that the deletions the event loop
// defers (widgets, renders let go of by queued calls) have run by then; a
// burst of requests trims once. Requests on the main thread only.
class MemoryTrimmer : public QObject {
    Q_OBJECT
public:
    // What a trim does; by default trimNow on a thread of its own.
    using Trim = std::function<void()>;

    static constexpr int delayMilliseconds = 500;

    explicit MemoryTrimmer(QObject* parent = nullptr, Trim trim = {});

    // The process's one trimmer, made at first use.
    static MemoryTrimmer& shared();

    // Trims delayMilliseconds from now, unless a later request pushes it on.
    void request();
    bool isPending() const { return timer_.isActive(); }

    // Gives free memory back now.
    static void trimNow();
    // Gives free memory back on a thread of its own, leaving this one at once.
    static void trimInBackground();

signals:
    void trimmed();

private:
    Trim trim_;
    QTimer timer_;
};
