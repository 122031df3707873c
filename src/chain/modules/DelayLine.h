#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/ProcessorSupport.h"
#include "core/AudioBuffer.h"

#include <algorithm>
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

// gains[k] = the curve at frame first + k held within low…high, in single
// precision, for the count (at most delayBlockFrames) frames of a block.
inline void readGainBlock(const ParameterCurve& curve, int64_t first, int count, double low, double high, float* gains)
{
    double values[delayBlockFrames];
    readCurveBlock(curve, first, count, values);
    for (int k = 0; k < count; ++k)
        gains[k] = static_cast<float>(std::clamp(values[k], low, high));
}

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

// A gain given per frame, or once for a whole block.
inline float gainAt(const float* gains, int k)
{
    return gains[k];
}

inline float gainAt(float gain, int)
{
    return gain;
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

    // The read position `delay` frames behind the write position `write` (delay
    // below the length), brought into 0…length.
    double positionBehind(int64_t write, double delay) const
    {
        double position = static_cast<double>(write) - delay;
        if (position < 0)
            position += static_cast<double>(samples_.size());
        return position;
    }

    // One block of a modulated delay, the loop the chorus, the delay and the
    // flanger share: frame k reads the line at readPosition(k, w), a position in
    // 0…length for the write position w (split by splitLinePosition in the
    // position's own precision); writes input[k] + feedback[k] × what it read at w;
    // and outputs what it read mixed with the input by mix[k].
    template <typename ReadPosition>
    void runModulated(const float* input, float* output, const float* feedback, const float* mix, int count,
        ReadPosition&& readPosition)
    {
        float* samples = samples_.data();
        const int64_t length = this->length();
        int64_t write = write_;
        for (int k = 0; k < count; ++k) {
            int64_t index;
            float fraction;
            splitLinePosition(readPosition(k, write), length, index, fraction);
            const float delayed = readLine(samples, length, index, fraction);
            samples[write] = feedback[k] * delayed + input[k];
            output[k] = delayed * mix[k] + (1 - mix[k]) * input[k];
            if (++write == length)
                write = 0;
        }
        write_ = write;
    }

    // runModulated with every frame's read place worked out already: frame k
    // reads at index[k] and fraction[k], next[k] being the index after index[k].
    // The gains are one per frame, or the same for the whole block.
    template <typename Gain>
    void runAt(const float* input, float* output, Gain feedback, Gain mix, int count, const int* index,
        const int* next, const float* fraction)
    {
        float* samples = samples_.data();
        const int64_t length = this->length();
        int64_t write = write_;
        for (int k = 0; k < count; ++k) {
            const float delayed = (1 - fraction[k]) * samples[index[k]] + fraction[k] * samples[next[k]];
            const float dry = input[k];
            samples[write] = gainAt(feedback, k) * delayed + dry;
            output[k] = delayed * gainAt(mix, k) + (1 - gainAt(mix, k)) * dry;
            if (++write == length)
                write = 0;
        }
        write_ = write;
    }

    // Moves the write position on by `frames` (after writing them through data()).
    void advance(int64_t frames) { write_ = (write_ + frames) % length(); }

private:
    std::vector<float> samples_;
    int64_t write_ = 0;
};
