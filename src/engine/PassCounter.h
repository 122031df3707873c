#pragma once

#include <memory>
#include <mutex>

// The plug-in passes one render job has done: raised on the render thread after
// each pass, read on the main thread once the job has ended, so the progress
// can be made up for passes a job skipped. Each access holds the counter's lock
// alone.
class PassCounter {
public:
    // Any thread.
    void increment()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }

    // Any thread.
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
};

using PassCounterPtr = std::shared_ptr<PassCounter>;
