#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// How a built-in module's processor reads one parameter over a render: a constant,
// or a modulated curve with one point per 128 frames, interpolated linearly.
struct ParameterCurve {
    static constexpr int64_t framesPerPoint = 128;

    // The unmodulated value in the parameter's own units.
    double constant = 0;
    // Point j is the value at frame 128 × j; absent when the parameter is not modulated.
    std::optional<std::vector<double>> points;

    bool operator==(const ParameterCurve&) const = default;

    bool isModulated() const { return points.has_value(); }

    // The value at a frame of the processed buffer. Called per frame on a render
    // thread; allocates nothing.
    double value(int64_t frame) const
    {
        if (!points)
            return constant;
        const std::vector<double>& list = *points;
        if (list.empty())
            return constant;
        const double x = static_cast<double>(frame > 0 ? frame : 0) / static_cast<double>(framesPerPoint);
        const auto i = static_cast<size_t>(x);
        if (i + 1 >= list.size())
            return list.back();
        const double fraction = x - static_cast<double>(i);
        return list[i] * (1 - fraction) + list[i + 1] * fraction;
    }

    // The constant and every point multiplied by a factor (milliseconds to seconds, say).
    ParameterCurve scaled(double factor) const;
};
