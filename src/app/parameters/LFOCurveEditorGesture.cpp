/*
 * Maps an LFO curve to editor coordinates and turns presses, drags and double clicks into edited
 * copies of it. dragChanged picks the target once, at the press point, and reports an edited curve
 * for each step after the threshold; dragEnded treats a release without such movement as a click
 * and pairs it with the previous one. The class stores no curve, only the target's index, so
 * during a drag the caller must keep passing a curve in which that index still means the same
 * point or segment.
 */
#include "app/parameters/LFOCurveEditorGesture.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

// How much farther than its drawn radius a point or handle still takes a press.
constexpr double grabMargin = 5;
// The drawn bends stay this far inside 0 and 1, where log2 is finite.
constexpr double bendLimit = 1e-6;

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

} // namespace

QPointF LFOCurveGeometry::viewPosition(double x, double y) const
{
    // Curve y grows upwards and view y downwards, hence 1 - y.
    return { inset + x * plotWidth(), inset + (1 - y) * plotHeight() };
}

LFOPoint LFOCurveGeometry::curvePosition(QPointF location) const
{
    // In a 228 × 128 editor with inset 14 the plot is 200 × 100, so location (64, 39) gives x =
    // 0.25 and y = 0.75.
    return { (location.x() - inset) / plotWidth(), 1 - (location.y() - inset) / plotHeight() };
}

QPointF LFOCurveGeometry::pointCentre(const LFOCurve& curve, size_t point) const
{
    return viewPosition(curve.points[point].x, curve.points[point].y);
}

QPointF LFOCurveGeometry::handleCentre(const LFOCurve& curve, size_t segment) const
{
    const LFOPoint& from = curve.points[segment];
    const LFOPoint& to = curve.points[segment + 1];
    // A segment without a stored bend counts as 0.5, which puts its handle midway between the two
    // end heights.
    const double bend = segment < curve.bends.size() ? curve.bends[segment] : 0.5;
    return viewPosition((from.x + to.x) / 2, from.y + bend * (to.y - from.y));
}

QPolygonF LFOCurveGeometry::polyline(const LFOCurve& curve) const
{
    QPolygonF line;
    // This test also protects the size() - 1 below, which would wrap around for an empty curve.
    if (curve.points.size() < 2)
        return line;
    // Works on a copy, so the clamped bends are used for drawing and never reach the caller's
    // curve.
    LFOCurve drawn;
    drawn.points = curve.points;
    drawn.bends.clear();
    drawn.bends.reserve(curve.points.size() - 1);
    for (size_t segment = 0; segment + 1 < curve.points.size(); ++segment) {
        const double bend = segment < curve.bends.size() ? curve.bends[segment] : 0.5;
        drawn.bends.push_back(std::isnan(bend) ? 0.5 : std::clamp(bend, bendLimit, 1 - bendLimit));
    }
    line.reserve(static_cast<qsizetype>(drawn.bends.size()) * samplesPerSegment);
    for (size_t segment = 0; segment < drawn.bends.size(); ++segment) {
        const LFOPoint& from = drawn.points[segment];
        const LFOPoint& to = drawn.points[segment + 1];
        for (int sample = 0; sample < samplesPerSegment; ++sample) {
            // Dividing by 48 makes u run from exactly 0 to exactly 1. Each inner point is
            // therefore appended twice, as one segment's end and the next one's start.
            const double u = sample / double(samplesPerSegment - 1);
            line.append(viewPosition(from.x + u * (to.x - from.x), drawn.segmentValue(segment, u)));
        }
    }
    return line;
}

// Both functions are called without a test for emptiness, so both must be set.
LFOCurveEditorGesture::LFOCurveEditorGesture(
    Settings settings, std::function<double()> clock, std::function<void(const LFOCurve&)> onChange)
    : settings_(settings)
    , clock_(std::move(clock))
    , onChange_(std::move(onChange))
{
}

std::optional<LFOCurveEditorGesture::Target> LFOCurveEditorGesture::hitTest(
    const LFOCurve& curve, QSizeF size, QPointF location) const
{
    const LFOCurveGeometry g = geometry(size);
    // Points are tried before handles, so a point wins where their grab areas overlap.
    for (size_t point = 0; point < curve.points.size(); ++point) {
        if (distance(g.pointCentre(curve, point), location) <= settings_.pointRadius + grabMargin)
            return Target { Target::Kind::point, point };
    }
    for (size_t segment = 0; segment + 1 < curve.points.size(); ++segment) {
        if (distance(g.handleCentre(curve, segment), location) <= settings_.handleRadius + grabMargin)
            return Target { Target::Kind::handle, segment };
    }
    return std::nullopt;
}

void LFOCurveEditorGesture::dragChanged(const LFOCurve& curve, QSizeF size, QPointF start, QPointF location)
{
    if (!dragHasStarted_) {
        dragHasStarted_ = true;
        dragHasMoved_ = false;
        // Uses the press point, not the current location: by the first step the pointer may
        // already have left what was pressed.
        target_ = hitTest(curve, size, start);
    }
    // Once set, the flag holds until release, so returning to the press point does not turn the
    // drag back into a click. A distance of exactly 3 is not yet a drag.
    if (distance(start, location) > dragThreshold)
        dragHasMoved_ = true;
    const LFOCurveGeometry g = geometry(size);
    // A drag that began in empty space edits nothing, yet it still counts as moved, so its release
    // is no click.
    if (!dragHasMoved_ || !target_ || !g.hasArea())
        return;
    const LFOPoint at = g.curvePosition(location);
    LFOCurve edited = curve;
    if (target_->kind == Target::Kind::handle)
        edited.setBend(target_->index, at.y);
    else
        edited.movePoint(target_->index, at.x, at.y);
    onChange_(edited);
}

void LFOCurveEditorGesture::dragEnded(const LFOCurve& curve, QSizeF size, QPointF location)
{
    if (dragHasMoved_) {
        endPress();
        return;
    }
    const double now = clock_();
    if (!geometry(size).hasArea()) {
        // A click in a collapsed editor is no click: it neither edits nor starts a double click.
        endPress();
        return;
    }
    // Both limits are strict. With the default window, clicks at 10.00 s and 10.30 s that lie 5 pt
    // apart form a double click.
    if (lastTap_ && now - lastTap_->time < settings_.doubleClickWindow
        && distance(location, lastTap_->location) < doubleClickDistance) {
        // Forgetting the first click keeps a quick third one from pairing with the second.
        lastTap_.reset();
        doubleClick(curve, size, location);
    } else {
        // A click too late or too far away is not dropped: it becomes the first of a possible new
        // pair.
        lastTap_ = Tap { now, location };
    }
    endPress();
}

void LFOCurveEditorGesture::doubleClick(const LFOCurve& curve, QSizeF size, QPointF location)
{
    LFOCurve edited = curve;
    const std::optional<Target> hit = hitTest(curve, size, location);
    // A double click on a bend handle matches neither branch, so the unchanged curve is reported.
    if (!hit) {
        const LFOPoint at = geometry(size).curvePosition(location);
        edited.insertPoint(at.x, at.y);
    } else if (hit->kind == Target::Kind::point) {
        // The ends are never removed (removePoint refuses them).
        edited.removePoint(hit->index);
    }
    onChange_(edited);
}

// Leaves lastTap_ alone, since a double click spans two presses.
void LFOCurveEditorGesture::endPress()
{
    dragHasStarted_ = false;
    dragHasMoved_ = false;
    target_.reset();
}
