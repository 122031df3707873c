// The editor audio thread's cycle: how closely its pump cycles keep the 10 ms
// period with 1 and 8 open editors, and what the thread costs while nothing needs
// it. Each run lasts two seconds of wall-clock time.
//
// Counters: period_mean_ms and period_p99_ms (time between cycles, seen by the
// first pump); thread_cpu_percent (the thread's processor time over the run).

#include "hosting/EditorAudioThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto runTime = std::chrono::seconds(2);

double threadCPUSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Cycle times seen by the first pump, and the thread's processor time.
struct CycleLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Clock::time_point> cycles;
    double firstCPU = 0;
    double lastCPU = 0;
    bool done = false;
};

void BM_EditorAudioThreadPeriod(benchmark::State& state)
{
    const auto clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        EditorAudioThread thread;
        CycleLog log;
        const Clock::time_point end = Clock::now() + runTime;
        std::vector<std::shared_ptr<EditorAudioThread::Client>> registered;
        registered.push_back(thread.registerPump([&log, end] {
            const Clock::time_point now = Clock::now();
            std::lock_guard guard(log.lock);
            if (log.done)
                return;
            if (log.cycles.empty())
                log.firstCPU = threadCPUSeconds();
            log.cycles.push_back(now);
            if (now >= end) {
                log.lastCPU = threadCPUSeconds();
                log.done = true;
                log.changed.notify_all();
            }
        }));
        // The other editors do what an idle editor pump does: a little work.
        for (int client = 1; client < clients; ++client) {
            registered.push_back(thread.registerPump([] {
                float sink = 0;
                for (int i = 0; i < 512; ++i)
                    benchmark::DoNotOptimize(sink += static_cast<float>(i));
            }));
        }
        {
            std::unique_lock guard(log.lock);
            log.changed.wait(guard, [&] { return log.done; });
        }
        for (const auto& client : registered)
            thread.unregister(client);

        std::vector<double> periods;
        for (size_t i = 1; i < log.cycles.size(); ++i)
            periods.push_back(std::chrono::duration<double, std::milli>(log.cycles[i] - log.cycles[i - 1]).count());
        double sum = 0;
        for (const double period : periods)
            sum += period;
        std::sort(periods.begin(), periods.end());
        const double seconds
            = std::chrono::duration<double>(log.cycles.back() - log.cycles.front()).count();
        state.counters["period_mean_ms"] = periods.empty() ? 0 : sum / static_cast<double>(periods.size());
        state.counters["period_p99_ms"]
            = periods.empty() ? 0 : periods[std::min(periods.size() - 1, periods.size() * 99 / 100)];
        state.counters["thread_cpu_percent"] = seconds > 0 ? 100.0 * (log.lastCPU - log.firstCPU) / seconds : 0;
    }
}
BENCHMARK(BM_EditorAudioThreadPeriod)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// The thread with no open editor: started, then only woken for two work items
// that read its processor time two seconds apart.
void BM_EditorAudioThreadIdle(benchmark::State& state)
{
    for (auto _ : state) {
        EditorAudioThread thread;
        double first = 0;
        double last = 0;
        thread.performAndWait([&first] { first = threadCPUSeconds(); }, 10.0);
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(runTime);
        thread.performAndWait([&last] { last = threadCPUSeconds(); }, 10.0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["thread_cpu_percent"] = 100.0 * (last - first) / seconds;
    }
}
BENCHMARK(BM_EditorAudioThreadIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
