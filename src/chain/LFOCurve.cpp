/*
 * Evaluates a drawn curve at a phase and applies the curve editor's changes to it. A phase is
 * first matched to the segment it falls in, and that segment's bend then shapes the step between
 * its two end heights. The editing methods change points and bends together so that entry i of
 * bends keeps describing the segment from point i to point i + 1. An edit that would break the
 * order or spacing of the points is dropped or limited, with no error reported.
 */
#include "chain/LFOCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Points closer than this to a neighbour are refused or held off.
constexpr double minimumGap = 0.01;

// The buffer bounds the result: a huge value is cut off at 63 characters instead of overrunning
// it.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::string_view rawValue(LFOMode mode)
{
    return mode == LFOMode::envelope ? "Envelope" : "LFO";
}

// Matches the exact spelling that rawValue writes, case included; other text gives nullopt, so the
// caller chooses the fallback.
std::optional<LFOMode> lfoModeFromRawValue(std::string_view text)
{
    if (text == "LFO")
        return LFOMode::lfo;
    if (text == "Envelope")
        return LFOMode::envelope;
    return std::nullopt;
}

std::string_view rawValue(LFORateMode mode)
{
    return mode == LFORateMode::hz ? "hz" : "sync";
}

std::optional<LFORateMode> lfoRateModeFromRawValue(std::string_view text)
{
    if (text == "sync")
        return LFORateMode::sync;
    if (text == "hz")
        return LFORateMode::hz;
    return std::nullopt;
}

double LFOCurve::segmentValue(size_t segment, double fraction) const
{
    if (segment + 1 >= points.size())
        return points.empty() ? 0.0 : points.back().y;
    // A bend list shorter than the segments (only possible in hand-made data) reads as straight.
    const double bend = segment < bends.size() ? bends[segment] : 0.5;
    double shape;
    if (bend <= 0.5)
        shape = std::pow(fraction, std::log(bend) / -std::log(2.0));
    else
        shape = 1.0 - std::pow(1.0 - fraction, -std::log2(1.0 - bend));
    const double start = points[segment].y;
    const double end = points[segment + 1].y;
    return start + (end - start) * shape;
}

double LFOCurve::value(double phase) const
{
    // An empty curve cannot be made by the editor or the document loader; read it as 0.
    if (points.empty())
        return 0.0;
    double t = std::min(phase, 1.0);
    if (t <= 0)
        t = 0;
    // The first segment whose right end reaches t wins, so a phase exactly on an inner point is
    // read as the end of the segment before it.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double left = points[i].x;
        const double right = points[i + 1].x;
        if (right >= t) {
            const double width = right - left;
            // A segment without width reads as its start instead of dividing by zero.
            const double u = width > 0 ? (t - left) / width : 0.0;
            return segmentValue(i, u);
        }
    }
    // Reached when no segment's right end reaches t, as with a single point or a NaN phase.
    return points.back().y;
}

void LFOCurve::movePoint(size_t index, double x, double y)
{
    // std::clamp passes NaN through, into renders and documents.
    if (index >= points.size() || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double clampedY = std::clamp(y, 0.0, 1.0);
    // The first and last points move in height alone, which keeps the curve spanning its whole
    // phase range.
    if (index > 0 && index + 1 < points.size()) {
        const double lowest = points[index - 1].x + minimumGap;
        const double highest = points[index + 1].x - minimumGap;
        // With neighbours less than 0.02 apart the lower limit exceeds the upper one. Nested min
        // and max are still defined then, and the upper limit wins, whereas std::clamp requires
        // ordered limits.
        points[index].x = std::min(highest, std::max(x, lowest));
    }
    points[index].y = clampedY;
}

void LFOCurve::setBend(size_t segment, double value)
{
    if (segment + 1 >= points.size() || segment >= bends.size() || !std::isfinite(value))
        return;
    const double start = points[segment].y;
    const double rise = points[segment + 1].y - start;
    // A nearly flat segment has no usable relative height, and the division below would blow up.
    if (std::abs(rise) <= 0.001)
        return;
    // On a segment falling from 1 to 0, a handle dropped at 0.25 gives (0.25 − 1) / −1 = 0.75. The
    // limits keep the bend off 0 and 1, where the logarithms in segmentValue become infinite.
    bends[segment] = std::clamp((value - start) / rise, 0.03, 0.97);
}

void LFOCurve::insertPoint(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const auto next = std::find_if(points.begin(), points.end(), [x](const LFOPoint& point) { return point.x > x; });
    // There must be a point on both sides, so an x before the first point or at or past the last
    // one is refused.
    if (next == points.end() || next == points.begin())
        return;
    const auto i = static_cast<size_t>(next - points.begin());
    if (points[i].x - x < minimumGap || x - points[i - 1].x < minimumGap)
        return;
    double clampedY = y <= 0 ? 0.0 : y;
    clampedY = std::min(clampedY, 1.0);
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), LFOPoint { x, clampedY });
    // The split segment becomes two straight ones: its own bend is reset and a second one is added
    // after it.
    if (i - 1 < bends.size()) {
        bends[i - 1] = 0.5;
        bends.insert(bends.begin() + static_cast<std::ptrdiff_t>(i), 0.5);
    }
}

// Removing an inner point joins the segments on either side. The bend to its right goes and the
// one to its left becomes straight, so two bends around point 1 shrink to a single 0.5.
void LFOCurve::removePoint(size_t index)
{
    if (index == 0 || index + 1 >= points.size())
        return;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < bends.size()) {
        bends.erase(bends.begin() + static_cast<std::ptrdiff_t>(index));
        bends[index - 1] = 0.5;
    }
}

void LFOCurve::setTripletOn(bool on)
{
    tripletOn = on;
    if (!on && syncValue.kind == LFONoteKind::triplet)
        syncValue.kind = LFONoteKind::straight;
}

// Besides dropping a dotted value when dots go off, this checks the current value against the
// offered list. A dotted 32-bar note lasts 48 bars, is not offered, and so becomes straight.
void LFOCurve::setDottedOn(bool on)
{
    dottedOn = on;
    if (!on && syncValue.kind == LFONoteKind::dotted)
        syncValue.kind = LFONoteKind::straight;
    const std::vector<LFOSyncValue> offered = LFOSyncValue::options(tripletOn, dottedOn);
    if (std::find(offered.begin(), offered.end(), syncValue) == offered.end())
        syncValue.kind = LFONoteKind::straight;
}

// In sync mode the note label is returned whatever inSeconds says. In hertz mode 0.25 Hz reads
// "0.25 Hz" or, as a period, "4.00 s"; from 10 upwards one decimal is shown.
std::string LFOCurve::rateLabel(bool inSeconds) const
{
    if (rateMode == LFORateMode::sync)
        return syncValue.label();
    if (!inSeconds)
        return format(hz >= 10 ? "%.1f Hz" : "%.2f Hz", hz);
    if (hz <= 0)
        return "\u221e s";
    const double period = 1.0 / hz;
    return format(period >= 10 ? "%.1f s" : "%.2f s", period);
}
