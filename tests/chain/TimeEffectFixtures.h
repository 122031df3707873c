#pragma once

// Curves and probes shared by the tests of the time-based modules.

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace timeeffects {

inline ParameterCurve constantCurve(double value)
{
    return ParameterCurve { value, std::nullopt };
}

// A modulated curve whose points (one per 128 frames) are all `value`.
inline ParameterCurve flatCurve(double value, int64_t frames)
{
    return ParameterCurve { value, std::vector<double>(static_cast<size_t>(frames / 128 + 2), value) };
}

// A modulated curve through the given values at frames 0, 128, 256 …
inline ParameterCurve curveThrough(std::vector<double> points)
{
    const double first = points.empty() ? 0 : points.front();
    return ParameterCurve { first, std::move(points) };
}

// The delay in frames at every frame from `first` on, read back from the output of
// a ramp (TestSignals::ramp, x[j] = j): linear interpolation of a ramp gives back
// the read position, so a delay line with no feedback and only wet output turns it
// into its own delay track, delay(j) = j − output[j].
inline std::vector<double> delayTrack(const AudioBuffer& output, int channel, int64_t first)
{
    std::vector<double> track;
    for (int64_t j = first; j < output.frameLength(); ++j)
        track.push_back(static_cast<double>(j) - static_cast<double>(output.channel(channel)[j]));
    return track;
}

// The first frame whose magnitude rises above `threshold`, or −1.
inline int64_t firstFrameAbove(const AudioBuffer& buffer, int channel, float threshold = 1e-6f)
{
    for (int64_t j = 0; j < buffer.frameLength(); ++j) {
        if (std::abs(buffer.channel(channel)[j]) > threshold)
            return j;
    }
    return -1;
}

} // namespace timeeffects
