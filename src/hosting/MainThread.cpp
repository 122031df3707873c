/*
 * Compares threads with, and queues tasks to, the Qt application object, which is looked up afresh
 * on each call.
 */
#include "hosting/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void postToMainThread(std::function<void()> task)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        task();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}
