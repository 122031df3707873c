#include "core/RenderThreadPool.h"

#include <QCoreApplication>
#include <QThread>

QThreadPool& RenderThreadPool::shared()
{
    static QThreadPool* const pool = [] {
        // Destroyed at exit, after the application object, which has waited for
        // the running renders as it does for Qt's global pool.
        static QThreadPool instance;
        instance.setMaxThreadCount(QThread::idealThreadCount());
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
