#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// The cancel request of one run, carried to its render work. Cancelled on the
// main thread, read on render threads. Every run gets a new token, so a render
// still holding an old one never sees a later run's cancel.
class CancelToken {
public:
    using Clock = std::chrono::steady_clock;

    // The first call counts. Any thread.
    void cancel()
    {
        Clock::rep unset = 0;
        cancelledAt_.compare_exchange_strong(unset, Clock::now().time_since_epoch().count(), std::memory_order_acq_rel);
        cancelled_.store(true, std::memory_order_release);
    }

    // Any thread.
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // When the run was cancelled; none before. Any thread.
    std::optional<Clock::time_point> cancelledAt() const
    {
        if (!isCancelled())
            return std::nullopt;
        return Clock::time_point(Clock::duration(cancelledAt_.load(std::memory_order_acquire)));
    }

private:
    std::atomic<bool> cancelled_ = false;
    std::atomic<Clock::rep> cancelledAt_ = 0;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
