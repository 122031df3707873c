#pragma once

#include <cstdint>

// The system random source: uniform 64-bit words.
//
// Callers reach it through systemRandom(). By default every thread has its own
// engine seeded from std::random_device, so render threads never contend; tests
// install a scripted source for the whole process with ScopedRandomSource; a
// piece of work that must draw the same numbers whichever thread runs it binds a
// source of its own to the thread while it runs (ThreadRandomSource).
class RandomSource {
public:
    virtual ~RandomSource() = default;

    virtual uint64_t next64() = 0;

    // A uniform integer in [0, upperBound], without bias.
    virtual uint64_t uniformInclusive(uint64_t upperBound);
};

// The source bound to this thread when there is one, else the installed
// override, else this thread's own engine. Safe to call from any thread; an
// installed override must be thread-safe itself.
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

// Binds a source to the calling thread while it lives, ahead of an installed
// override, and puts back what was bound before. Made and destroyed on the same
// thread; the source is only used there meanwhile.
class ThreadRandomSource {
public:
    explicit ThreadRandomSource(RandomSource& source);
    ~ThreadRandomSource();
    ThreadRandomSource(const ThreadRandomSource&) = delete;
    ThreadRandomSource& operator=(const ThreadRandomSource&) = delete;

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
