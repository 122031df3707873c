/*
 * Works out where a waveform layer stands at a given time and turns its peaks into outlines to
 * fill. waveformLayerFrame() yields opacity, played time, column edges and speed;
 * waveformLaneOutline() takes such a played time, right edge and speed and places one pair of
 * points per bin, which path() joins into a closed shape. Nothing is kept here between calls: the
 * only state written is the display's last positions, by recordPlaybackFractions(). Values that
 * are not finite are turned away before they can reach a bin index or a point.
 */
#include "creatures/WaveformLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Bins this far left of the view are not visited.
constexpr double leftSlack = 4;
// Bins drawn beyond those that fit between the left border and the play position.
constexpr int64_t extraBins = 3;
// Half the thickness of the line silence is drawn as.
constexpr double silenceHalfHeight = 0.5;

bool allFinite(std::initializer_list<double> values)
{
    return std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
}

} // namespace

std::optional<WaveformLayerFrame> waveformLayerFrame(const WaveformDisplay::Layer& layer,
    std::optional<WaveformDisplay::Span> span, double opacitySetting, double lastFraction,
    WaveformDisplay::TimePoint now)
{
    if (!span)
        return std::nullopt;
    WaveformLayerFrame frame;
    frame.opacity = std::clamp(opacitySetting, 0.0, 1.0);
    double fraction = lastFraction;
    if (layer.fadeStartedAt) {
        const double elapsed = WaveformDisplay::Seconds(now - *layer.fadeStartedAt).count();
        const double progress = layer.fadeProgress(now);
        if (progress >= 1)
            return std::nullopt;
        frame.opacity *= 1 - progress;
        // Playback may have stopped, so the position is carried on from the clock, the delay
        // included, and `lastFraction` is ignored. For a 10 s render stopped at 0.95, 1 s later
        // gives 1.05, or 10.5 s played: the waveform scrolls on past its end.
        fraction = elapsed / layer.peaks.duration + layer.fadeStartFraction;
    }
    frame.played = fraction * layer.peaks.duration;
    // Also catches the division above when the duration is 0.
    if (!allFinite({ fraction, frame.played, span->lower, span->upper }))
        return std::nullopt;
    frame.x0 = span->lower;
    frame.x1 = span->upper;
    // A column 120 points wide scrolls at 40 points per second.
    frame.speed = (frame.x1 - frame.x0) / WaveformLayerFrame::secondsPerColumn;
    return frame;
}

void recordPlaybackFractions(WaveformDisplay& display, const std::function<std::optional<double>(const QUuid&)>& fraction)
{
    if (!fraction)
        return;
    for (const WaveformDisplay::Layer& layer : display.layers()) {
        // A fading layer carries its own start position, so the stored one is left as it was.
        if (layer.fadeStartedAt)
            continue;
        const std::optional<double> position = fraction(layer.soundID);
        // Without a usable position the previous one stays, ready for the fade to start from.
        if (position && std::isfinite(*position))
            display.lastFractions()[layer.soundID] = *position;
    }
}

QPainterPath WaveformLaneOutline::path() const
{
    return path(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
}

QPainterPath WaveformLaneOutline::path(double left, double right) const
{
    QPainterPath outline;
    // The points run left to right: from the last at or left of `left` to the
    // first at or right of `right`.
    const auto byX = [](const QPointF& point, double x) { return point.x() < x; };
    // For points at x = 0, 10, 20, 30 and a stretch from 12 to 18, the search finds 20 and steps
    // back to 10; `end` then lands on 20 and moves one past it, so 10 and 20 are joined.
    auto begin = std::lower_bound(upper.begin(), upper.end(), left, byX);
    if (begin != upper.begin() && (begin == upper.end() || begin->x() > left))
        --begin;
    auto end = std::lower_bound(begin, upper.end(), right, byX);
    if (end != upper.end())
        ++end;
    // Without points there is no last index to compute below.
    if (begin >= end)
        return outline;
    const auto first = static_cast<std::size_t>(begin - upper.begin());
    const auto last = static_cast<std::size_t>(end - upper.begin()) - 1;
    outline.moveTo(upper[first]);
    for (std::size_t i = first + 1; i <= last; ++i)
        outline.lineTo(upper[i]);
    // The test comes before the decrement, so the unsigned index also ends correctly when `first`
    // is 0. Both lists must be equally long, as `lower` is read with the indices of `upper`.
    for (std::size_t i = last + 1; i-- > first;)
        outline.lineTo(lower[i]);
    outline.closeSubpath();
    return outline;
}

WaveformLaneOutline waveformLaneOutline(const std::vector<float>& peaks, double binsPerSecond, double played,
    double rightEdge, double speed, double centre, double scale)
{
    WaveformLaneOutline outline;
    // Binary search in path() needs x to rise with the bin, which takes a positive speed and bin
    // rate.
    if (peaks.empty() || !allFinite({ binsPerSecond, played, rightEdge, speed, centre, scale }) || binsPerSecond <= 0
        || !(speed > 0))
        return outline;
    const double playedBins = played * binsPerSecond;
    const double widthBins = rightEdge / speed * binsPerSecond;
    if (playedBins < 0 || widthBins < 0 || !allFinite({ playedBins, widthBins }))
        return outline;
    // Both are compared in floating point first, so no bin index comes from a
    // value beyond the peaks.
    const auto count = static_cast<int64_t>(peaks.size());
    // Past the end of the peaks the last bin stays the newest one, and x below moves it left of
    // the right edge.
    const int64_t last = playedBins >= static_cast<double>(count) ? count - 1 : static_cast<int64_t>(playedBins);
    const int64_t visible = widthBins >= static_cast<double>(count) ? count : static_cast<int64_t>(widthBins);
    // At 50 bins and 40 points per second, with the right edge at 200 and 10 s played of a longer
    // render, 250 bins fit and `first` is 500 − 250 − 3 = 247. That bin lies at x = 200 − 5.06 ×
    // 40 = −2.4, just left of the view, so the shape reaches across the border.
    const int64_t first = std::max<int64_t>(last - visible - extraBins, 0);

    outline.upper.reserve(static_cast<std::size_t>(last - first + 1));
    outline.lower.reserve(static_cast<std::size_t>(last - first + 1));
    for (int64_t bin = first; bin <= last; ++bin) {
        const double x = rightEdge - (played - static_cast<double>(bin) / binsPerSecond) * speed;
        // Still needed when playback has run past the peaks: counting back from the last bin then
        // includes bins that have scrolled out, possibly all of them.
        if (x < -leftSlack)
            continue;
        // The minimum keeps the two sides apart, as a shape without height would fill nothing.
        const double reach = std::max(peaks[static_cast<std::size_t>(bin)] * scale, silenceHalfHeight);
        outline.upper.emplace_back(x, centre - reach);
        outline.lower.emplace_back(x, centre + reach);
    }
    return outline;
}
