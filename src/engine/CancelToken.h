#pragma once

#include <memory>
#include <mutex>

// The cancel request of one run, carried to its render work. Cancelled on the
// main thread, read on render threads; both under the token's own lock, and no
// other lock is taken while it is held. Every run gets a new token, so a render
// still holding an old one never sees a later run's cancel.
class CancelToken {
public:
    // Any thread.
    void cancel()
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    // Any thread.
    bool isCancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
