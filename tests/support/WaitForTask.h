#pragma once

// Runs the event loop until a QCoro task finishes and hands back its result or
// rethrows its exception. QCoro::waitFor would wait forever for a task that ends
// in an exception.

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <utility>

namespace waitForTaskDetail {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
};

template <>
struct Outcome<void> {
    std::exception_ptr failure;
    bool done = false;
};

// The state lives in the caller's frame, which waits until this finishes.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

} // namespace waitForTaskDetail

template <typename T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    waitForTaskDetail::Outcome<T> outcome;
    QCoro::Task<> settling = waitForTaskDetail::settle(std::move(task), &outcome, &loop);
    if (!outcome.done)
        loop.exec();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}
