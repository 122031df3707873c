#include "core/DetachedTask.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

// A coroutine of its own so that the watch outlives this call; the task it
// returns is dropped, which QCoro allows: the frame frees itself at the end.
QCoro::Task<> watch(QCoro::Task<> task, QString doing, DetachedFailure onFailure)
{
    QString reason;
    try {
        co_await task;
        co_return;
    } catch (const std::exception& exception) {
        reason = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        reason = QStringLiteral("an unknown error");
    }
    std::fprintf(stderr, "%s\n", detachedFailureLine(doing, reason).toLocal8Bit().constData());
    std::fflush(stderr);
    if (onFailure)
        onFailure(doing, reason);
}

}

QString detachedFailureLine(const QString& doing, const QString& reason)
{
    return QStringLiteral("Tidewhelk: %1 failed: %2").arg(doing, reason);
}

void exitEventLoopWithFailure(const QString&, const QString&)
{
    QCoreApplication::exit(1);
}

void startDetached(QCoro::Task<> task, QString doing, DetachedFailure onFailure)
{
    QCoro::Task<> watching = watch(std::move(task), std::move(doing), std::move(onFailure));
}
