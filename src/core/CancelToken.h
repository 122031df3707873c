#pragma once

#include <memory>
#include <stop_token>

// The cancel request of one run, carried to its render work. Cancelled on the
// main thread, read on render threads. Every run gets a new token, so a render
// still holding an old one never sees a later run's cancel.
class CancelToken {
public:
    // Any thread.
    void cancel() { stop_.request_stop(); }
    // Any thread.
    bool isCancelled() const { return stop_.stop_requested(); }

    // Ends a wait at once when the run is cancelled (a condition variable's
    // wait with a stop token). Any thread.
    std::stop_token stopToken() const { return stop_.get_token(); }

private:
    std::stop_source stop_;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
