#include "core/RenderThreadPool.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Standing {
    int policy = -1;
    int nice = 0;
    Qt::HANDLE thread = nullptr;
};

Standing callingThreadStanding()
{
    return { sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), QThread::currentThreadId() };
}

} // namespace

// Every render thread renders behind the window's thread, the ones the pool
// makes later included (as a thread put in place of a stuck one would be), while
// the main thread, which may run a queued task itself, stays where it was.
TEST(RenderThreadPool, EveryRenderThreadStandsBehindTheMainThread)
{
    ASSERT_EQ(RenderThreadPool::threadClass(), RenderThreadPool::ThreadClass::batch);
    QThreadPool& pool = RenderThreadPool::shared();
    const int previousCount = pool.maxThreadCount();
    pool.setMaxThreadCount(previousCount + 1);
    const int count = pool.maxThreadCount();

    // The tasks wait for one another, so that each is on a thread of its own.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::vector<QFuture<Standing>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(RenderThreadPool::run([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == count; });
            return callingThreadStanding();
        }));
    }
    std::set<Qt::HANDLE> threads;
    for (QFuture<Standing>& task : tasks) {
        const Standing standing = task.result();
        threads.insert(standing.thread);
        EXPECT_EQ(standing.policy, SCHED_BATCH);
    }
    EXPECT_EQ(static_cast<int>(threads.size()), count);
    pool.setMaxThreadCount(previousCount);

    const Standing before = callingThreadStanding();
    RenderThreadPool::enterRenderThread();
    const Standing after = callingThreadStanding();
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, before.nice);
}

TEST(RenderThreadPool, LeavesACoreToTheWindowOnlyWhereCoresAreMany)
{
    const std::vector<std::pair<int, int>> cases { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 8, 8 }, { 12, 11 }, { 64, 63 }, { 0, 1 } };
    for (const auto& [cores, threads] : cases)
        EXPECT_EQ(RenderThreadPool::threadCountFor(cores), threads) << cores << " cores";
}
