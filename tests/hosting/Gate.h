#pragma once

#include <condition_variable>
#include <mutex>

// A gate that a closure on another thread (the editor audio thread) waits at
// until the test opens it.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};
