/*
 * Compares the calling thread with the application object's to run a release in place or post it.
 */
#include "core/MainThreadRelease.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void releaseOnMainThread(std::function<void()> release)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        release();
        return;
    }
    // Queued, so the caller returns without waiting for it.
    QMetaObject::invokeMethod(application, std::move(release), Qt::QueuedConnection);
}
