/*
 * Turns peaks and sample fractions into lines and rectangles without keeping any state, with
 * shading and playbackX ordering their range through one helper so that the shade's edges and the
 * playback line agree.
 */
#include "ui/source/WaveformGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The used part within 0…1 with its start never past its end.
std::pair<double, double> orderedPart(double start, double end)
{
    const double lower = std::clamp(start, 0.0, 1.0);
    // The end is held at or above the start: 0.8 and 0.3 come out as 0.8 and 0.8.
    return { lower, std::clamp(end, lower, 1.0) };
}

} // namespace

WaveformGeometry::Strokes WaveformGeometry::strokes(const std::vector<float>& peaks, double width, double height)
{
    Strokes result;
    if (peaks.empty())
        return result;
    const double slice = width / static_cast<double>(peaks.size());
    const double middle = height / 2;
    result.lines.reserve(peaks.size());
    for (size_t index = 0; index < peaks.size(); ++index) {
        const double x = (static_cast<double>(index) + 0.5) * slice;
        // Half the segment's height: a peak of 0.5 in a height of 40 gives 10 above and below the
        // middle, and a silent one still gives 1.
        const double half = std::max(static_cast<double>(peaks[index]) * height / 2, 1.0);
        result.lines.emplace_back(x, middle - half, x, middle + half);
    }
    result.width = std::max(0.8 * slice, 1.0);
    return result;
}

std::vector<QRectF> WaveformGeometry::shading(double start, double end, double width, double height)
{
    const auto [lower, upper] = orderedPart(start, end);
    std::vector<QRectF> rects;
    if (lower > 0)
        rects.emplace_back(0, 0, lower * width, height);
    if (upper < 1)
        rects.emplace_back(upper * width, 0, (1 - upper) * width, height);
    return rects;
}

double WaveformGeometry::playbackX(double start, double end, double fraction, double width)
{
    const auto [lower, upper] = orderedPart(start, end);
    return width * (lower + (upper - lower) * std::clamp(fraction, 0.0, 1.0));
}

QRectF WaveformGeometry::lineStrip(double x, double height)
{
    // At x 10.7 the 1 pt line covers 10.2 to 11.2 and the strip covers 8 to 13.
    return QRectF(std::floor(x) - 2, 0, 5, height);
}
