#include "core/RenderThreadPool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<RenderThreadPool::ThreadClass>& chosenClass()
{
    // SCHED_BATCH: a waking main thread takes a core from a render at once, while
    // renders keep a full share against other programs. A lower share (nice,
    // SCHED_IDLE) measured worse: the main thread then waits on locks (the pool's,
    // a future's) held by a render thread that other programs keep off its core.
    static std::atomic<RenderThreadPool::ThreadClass> threadClass { RenderThreadPool::ThreadClass::batch };
    return threadClass;
}

// Best effort: a system that refuses a class leaves the thread where it was.
void lowerCallingThread(RenderThreadPool::ThreadClass threadClass)
{
    sched_param parameters {};
    parameters.sched_priority = 0;
    switch (threadClass) {
    case RenderThreadPool::ThreadClass::normal:
        break;
    case RenderThreadPool::ThreadClass::batch:
        sched_setscheduler(0, SCHED_BATCH, &parameters);
        break;
    case RenderThreadPool::ThreadClass::lowered:
        sched_setscheduler(0, SCHED_BATCH, &parameters);
        // On Linux the nice value of a thread id is that thread's alone.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        break;
    case RenderThreadPool::ThreadClass::idle:
        sched_setscheduler(0, SCHED_IDLE, &parameters);
        break;
    }
}

} // namespace

QThreadPool& RenderThreadPool::shared()
{
    static QThreadPool* const pool = [] {
        // Destroyed at exit, after the application object, which has waited for
        // the running renders as it does for Qt's global pool.
        static QThreadPool instance;
        instance.setMaxThreadCount(threadCountFor(QThread::idealThreadCount()));
        qAddPostRoutine([] { instance.waitForDone(); });
        return &instance;
    }();
    return *pool;
}

void RenderThreadPool::replaceStuckThread()
{
    // Without a reservation to release, the pool lets one more thread run.
    shared().releaseThread();
}

void RenderThreadPool::stuckThreadReturned()
{
    shared().reserveThread();
}

int RenderThreadPool::threadCountFor(int cores)
{
    // Where cores are many, one is left to the window and the rest of the
    // machine; below that, one core fewer would cost a generation too much.
    return cores > 8 ? cores - 1 : std::max(cores, 1);
}

void RenderThreadPool::enterRenderThread()
{
    thread_local bool entered = false;
    if (entered)
        return;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return;
    entered = true;
    lowerCallingThread(chosenClass().load(std::memory_order_relaxed));
}

void RenderThreadPool::setThreadClass(ThreadClass threadClass)
{
    chosenClass().store(threadClass, std::memory_order_relaxed);
}

RenderThreadPool::ThreadClass RenderThreadPool::threadClass()
{
    return chosenClass().load(std::memory_order_relaxed);
}
