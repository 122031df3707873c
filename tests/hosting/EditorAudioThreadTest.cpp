/*
 * Tests that the editor audio thread runs work items in order, lets a caller give up waiting, and
 * pumps registered clients until they are unregistered. Gates hold a closure at a known point, so
 * the tests need not guess at timing. An empty work item serves as a marker: when it has run,
 * whatever was queued before it has run too.
 */
#include "Gate.h"

#include "hosting/EditorAudioThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Counts calls and lets a test wait, with a generous limit, until there were enough.
class CallCounter {
public:
    void operator()()
    {
        {
            std::lock_guard guard(lock_);
            ++count_;
        }
        // Notifies after the lock is released, so a woken waiter does not block on it at once.
        changed_.notify_all();
    }
    // Counts from the counter's creation, so a caller that wants two more calls passes count() +
    // 2. Returns false after ten seconds without enough calls.
    bool waitFor(int count)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    int count() const
    {
        std::lock_guard guard(lock_);
        return count_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};


} // namespace

TEST(EditorAudioThread, WorkRunsOnTheThreadAndTheCallerWaitsForIt)
{
    EditorAudioThread thread;
    std::thread::id ranOn;
    bool finished = false;
    thread.performAndWait(
        [&] {
            ranOn = std::this_thread::get_id();
            finished = true;
        },
        10.0);
    EXPECT_TRUE(finished);
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // The same thread serves every work item.
    std::thread::id again;
    thread.performAndWait([&] { again = std::this_thread::get_id(); }, 10.0);
    EXPECT_EQ(again, ranOn);
}

TEST(EditorAudioThread, ATimedOutCallerGoesOnAndTheWorkStillRuns)
{
    EditorAudioThread thread;
    Gate gate;
    std::atomic<bool> finished { false };
    thread.performAndWait(
        [&] {
            gate.pass();
            // Atomic because the caller has stopped waiting and reads it while the work may still
            // be running.
            finished = true;
        },
        0.02);
    // Cannot be true yet: the work is held at the closed gate.
    EXPECT_FALSE(finished);
    gate.open();
    // Work items run in order: once this one has run, the late one has too.
    thread.performAndWait([] { }, 10.0);
    EXPECT_TRUE(finished);
}

TEST(EditorAudioThread, EveryClientIsPumpedUntilItIsUnregistered)
{
    EditorAudioThread thread;
    CallCounter counter;
    const auto pump = [&counter] { counter(); };
    const std::shared_ptr<EditorAudioThread::Client> first = thread.registerPump(pump);
    const std::shared_ptr<EditorAudioThread::Client> second = thread.registerPump(pump);
    EXPECT_EQ(thread.clientCount(), 2u);
    // Both clients share the counter, so this is six calls between them.
    ASSERT_TRUE(counter.waitFor(6));

    thread.unregister(first);
    EXPECT_EQ(thread.clientCount(), 1u);
    // The other one is still pumped.
    ASSERT_TRUE(counter.waitFor(counter.count() + 2));

    thread.unregister(second);
    const int stopped = counter.count();
    thread.performAndWait([] { }, 10.0);
    thread.performAndWait([] { }, 10.0);
    EXPECT_EQ(counter.count(), stopped);
    EXPECT_EQ(thread.clientCount(), 0u);
}

TEST(EditorAudioThread, UnregisterWaitsForARunningPump)
{
    EditorAudioThread thread;
    Gate entered;
    Gate leave;
    std::atomic<int> calls { 0 };
    std::atomic<bool> running { false };
    const std::shared_ptr<EditorAudioThread::Client> client = thread.registerPump([&] {
        running = true;
        ++calls;
        entered.open();
        leave.pass();
        running = false;
    });
    // Makes sure the pump is inside its call before unregistering starts.
    entered.pass();
    // On a thread of its own, because unregister() waits for the pump, and the pump waits for the
    // gate this thread opens next.
    std::thread unregistering([&] { thread.unregister(client); });
    leave.open();
    unregistering.join();
    // Once unregister has returned the pump is not running and never runs again.
    EXPECT_FALSE(running);
    const int after = calls;
    thread.performAndWait([] { }, 10.0);
    EXPECT_EQ(calls, after);
}
