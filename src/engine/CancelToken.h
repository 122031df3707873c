#pragma once

#include <atomic>
#include <memory>

// The cancel request of one run, carried to its render work. Cancelled on the
// main thread, read on render threads. Every run gets a new token, so a render
// still holding an old one never sees a later run's cancel.
class CancelToken {
public:
    // Any thread.
    void cancel() { cancelled_.store(true, std::memory_order_release); }

    // Any thread.
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_ = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
