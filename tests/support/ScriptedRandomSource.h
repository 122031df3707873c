#pragma once

#include "core/RandomSource.h"

#include <deque>
#include <mutex>
#include <stdexcept>

// A random source that answers uniformInclusive() from a script, in order, for
// tests that need to know which draw a random step made.
class ScriptedRandomSource final : public RandomSource {
public:
    ScriptedRandomSource(std::initializer_list<uint64_t> draws) : draws_(draws) { }

    void push(uint64_t draw)
    {
        std::lock_guard lock(mutex_);
        draws_.push_back(draw);
    }

    uint64_t next64() override { return pop(); }
    uint64_t uniformInclusive(uint64_t upperBound) override
    {
        const uint64_t draw = pop();
        if (draw > upperBound)
            throw std::logic_error("scripted draw above the requested bound");
        return draw;
    }

    size_t remaining() const
    {
        std::lock_guard lock(mutex_);
        return draws_.size();
    }

private:
    uint64_t pop()
    {
        std::lock_guard lock(mutex_);
        if (draws_.empty())
            throw std::logic_error("scripted random source ran out of draws");
        const uint64_t draw = draws_.front();
        draws_.pop_front();
        return draw;
    }

    mutable std::mutex mutex_;
    std::deque<uint64_t> draws_;
};
