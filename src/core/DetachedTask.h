#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

// Told what a detached task threw: what it was doing, and the exception's text.
using DetachedFailure = std::function<void(const QString& doing, const QString& reason)>;

// The one way to start a coroutine that nobody awaits. A task dropped on its own
// keeps what it throws inside its promise, where nothing ever looks; this one
// writes "Tidewhelk: <doing> failed: <reason>" to standard error and hands the
// same to `onFailure` when given. A task that completes says nothing. `doing`
// reads as a phrase ("loading the sample"). QCoro tasks start at once, so what
// the task throws before it first waits is reported here, the rest when it
// ends. Main thread.
void startDetached(QCoro::Task<> task, QString doing, DetachedFailure onFailure = {});

// For a command-line mode whose whole run is one detached task: a failure ends
// the event loop with status 1, which would otherwise wait for an end that
// never comes.
void exitEventLoopWithFailure(const QString& doing, const QString& reason);

// The line written to standard error for a failure.
QString detachedFailureLine(const QString& doing, const QString& reason);

namespace detail {
template<typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task)
{
    co_await task;
}
}

// A task with a result nobody wants: the result is dropped, what it throws is not.
template<typename T>
void startDetached(QCoro::Task<T> task, QString doing, DetachedFailure onFailure = {})
{
    startDetached(detail::discardResult(std::move(task)), std::move(doing), std::move(onFailure));
}
