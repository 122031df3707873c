/*
 * Picks the source for a draw: the thread's bound one first, then the process-wide one, then an
 * engine made on the thread's first need. The scoped classes swap a raw pointer and put the old
 * one back, so the source must outlive them and nested scopes must end in reverse order.
 */
#include "core/RandomSource.h"

#include <atomic>
#include <random>
#include <utility>

namespace {

class ThreadEngine final : public RandomSource {
public:
    ThreadEngine()
    {
        std::random_device device;
        std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
        engine_.seed(seed);
    }
    uint64_t next64() override { return engine_(); }

private:
    std::mt19937_64 engine_;
};

std::atomic<RandomSource*> installedSource { nullptr };
thread_local RandomSource* boundSource = nullptr;

} // namespace

uint64_t RandomSource::uniformInclusive(uint64_t upperBound)
{
    // upperBound + 1 would wrap to 0 here, and the full range needs no reduction.
    if (upperBound == UINT64_MAX)
        return next64();
    return uniformBelow(upperBound + 1, [this] { return next64(); });
}

RandomSource& systemRandom()
{
    if (boundSource)
        return *boundSource;
    if (RandomSource* source = installedSource.load(std::memory_order_acquire))
        return *source;
    thread_local ThreadEngine engine;
    return engine;
}

ScopedRandomSource::ScopedRandomSource(RandomSource& source)
    : previous_(installedSource.exchange(&source, std::memory_order_acq_rel))
{
}

ScopedRandomSource::~ScopedRandomSource()
{
    installedSource.store(previous_, std::memory_order_release);
}

ThreadRandomSource::ThreadRandomSource(RandomSource& source)
    : previous_(std::exchange(boundSource, &source))
{
}

ThreadRandomSource::~ThreadRandomSource()
{
    boundSource = previous_;
}
