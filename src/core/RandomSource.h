#pragma once

#include <cstdint>

// The system random source: uniform 64-bit words.
//
// Callers reach it through systemRandom(). By default every thread has its own
// engine seeded from std::random_device, so render threads never contend; tests
// install a scripted source for the whole process with ScopedRandomSource.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    virtual uint64_t next64() = 0;

    // A uniform integer in [0, upperBound], without bias.
    virtual uint64_t uniformInclusive(uint64_t upperBound);
};

// The installed override when there is one, else this thread's own engine.
// Safe to call from any thread; an installed override must be thread-safe itself.
RandomSource& systemRandom();

// Installs a source for every thread of the process while it lives.
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(RandomSource& source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomSource* previous_;
};

// A uniform integer in [0, upperBound) by the multiply-high method with rejection;
// upperBound must be above 0.
template <typename Next>
uint64_t uniformBelow(uint64_t upperBound, Next&& next)
{
    unsigned __int128 product = static_cast<unsigned __int128>(next()) * upperBound;
    auto low = static_cast<uint64_t>(product);
    if (low < upperBound) {
        const uint64_t threshold = (0 - upperBound) % upperBound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(next()) * upperBound;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}
