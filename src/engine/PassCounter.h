#pragma once

#include <atomic>
#include <memory>

// The plug-in passes one render job has done: raised after each pass, read on
// the main thread once the job has ended, so the progress can be made up for
// passes a job skipped.
class PassCounter {
public:
    // Any thread.
    void increment() { count_.fetch_add(1, std::memory_order_acq_rel); }

    // Any thread.
    int count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<int> count_ = 0;
};

using PassCounterPtr = std::shared_ptr<PassCounter>;
