#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/ProcessorSupport.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <vector>

// The pieces the time-based modules (chorus, delay, flanger, reverb) share.
//
// They process in blocks of `delayBlockFrames`: the parameter curves are read once
// per block into small arrays that every channel then uses, so a channel's loop
// does plain arithmetic on its own state and nothing else.

inline constexpr int delayBlockFrames = 256;

// Inner loops over plain arrays run in steps of this many frames, a length the
// compiler vectorises without a remainder loop of its own.
inline constexpr int vectorFrames = 8;

// A read position in 0…length of a circular line split into a whole index and a
// single-precision fraction (taken in the position's own precision). A position
// that rounded up to the length itself is the start of the line.
template <typename Position>
inline void splitLinePosition(Position position, int64_t length, int64_t& index, float& fraction)
{
    index = static_cast<int64_t>(position);
    fraction = static_cast<float>(position - static_cast<Position>(index));
    if (index >= length) {
        index = 0;
        fraction = 0;
    }
}

// (1 − f) × line[i] + f × line[i + 1] of a circular line, the index after the
// last being the first.
inline float readLine(const float* samples, int64_t length, int64_t index, float fraction)
{
    const int64_t next = index + 1 == length ? 0 : index + 1;
    return (1 - fraction) * samples[index] + fraction * samples[next];
}

// One channel's circular line of single-precision samples, zero at the start. The
// line is read before it is written: at delay d the sample written d frames ago
// comes back. Allocates only when made. Used on a render thread, by one channel's
// loop at a time.
class DelayLine {
public:
    explicit DelayLine(int64_t length)
        : samples_(static_cast<size_t>(length), 0.0f)
    {
    }

    int64_t length() const { return static_cast<int64_t>(samples_.size()); }
    int64_t writePosition() const { return write_; }
    float* data() { return samples_.data(); }

    // The read position w − delay, brought into the line (delay must be below the
    // length), split into a whole index and a single-precision fraction.
    void readPosition(double delay, int64_t& index, float& fraction) const
    {
        double position = static_cast<double>(write_) - delay;
        if (position < 0)
            position += static_cast<double>(samples_.size());
        split(position, index, fraction);
    }

    // A position in 0…length split into index and fraction. A position that rounded
    // up to the length itself is the start of the line.
    void split(double position, int64_t& index, float& fraction) const
    {
        splitLinePosition(position, length(), index, fraction);
    }

    // (1 − f) × line[i] + f × line[i + 1], the index after the last being the first.
    float read(int64_t index, float fraction) const { return readLine(samples_.data(), length(), index, fraction); }

    // Writes at the write position and moves it on by one.
    void write(float value)
    {
        samples_[static_cast<size_t>(write_)] = value;
        if (++write_ == length())
            write_ = 0;
    }

    // Moves the write position on by `frames` (after writing them through data()).
    void advance(int64_t frames) { write_ = (write_ + frames) % length(); }

private:
    std::vector<float> samples_;
    int64_t write_ = 0;
};
