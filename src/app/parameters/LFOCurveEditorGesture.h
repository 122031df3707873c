#pragma once

#include "chain/LFOCurve.h"

#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <functional>
#include <optional>

// Where a curve lies in an editor of a given size: the plot area is the
// editor less `inset` on all four sides, y = 1 at its top. All in the
// editor's own coordinates, origin top-left, y down.
struct LFOCurveGeometry {
    QSizeF size;
    double inset = 14;

    // Every segment is drawn with this many samples, both ends included.
    static constexpr int samplesPerSegment = 49;

    double plotWidth() const { return size.width() - 2 * inset; }
    double plotHeight() const { return size.height() - 2 * inset; }
    // Whether the plot area has room: a collapsed editor has none, and the
    // pointer's curve position would divide by zero or a negative length.
    bool hasArea() const { return plotWidth() > 0 && plotHeight() > 0; }

    QPointF viewPosition(double x, double y) const;
    // The inverse of viewPosition, unclamped; only meaningful with hasArea().
    LFOPoint curvePosition(QPointF location) const;

    QPointF pointCentre(const LFOCurve& curve, size_t point) const;
    // The bend handle of segment i: halfway across it, at the bend's height.
    QPointF handleCentre(const LFOCurve& curve, size_t segment) const;

    // The curve as a polyline, samplesPerSegment points per segment (each
    // segment's first sample included), shaped as LFOCurve::segmentValue
    // shapes it. Bends outside (0, 1), which only hand-made documents hold,
    // are drawn clamped into it; a curve of fewer than two points draws nothing.
    QPolygonF polyline(const LFOCurve& curve) const;
};

// The curve editor's pointer gestures, without a widget: a press on a point
// or bend handle drags it once the pointer has moved more than 3 pt, to the
// pointer's absolute position; two clicks (releases without a drag) less than
// `doubleClickWindow` seconds and 8 pt apart insert a point in empty space or
// remove an inner point. The clock is injected (seconds, any origin) so the
// double click follows this editor's own timing, never the platform's.
//
// The view feeds every movement while pressed (dragChanged, with the press
// point) and the release (dragEnded); each edit is handed to `onChange` as a
// whole curve, also when the step changed nothing. While the plot area has
// no room, pointer edits are ignored. Main thread only.
class LFOCurveEditorGesture {
public:
    struct Settings {
        double inset = 14;
        double pointRadius = 6;
        double handleRadius = 4;
        double doubleClickWindow = 0.35;
    };

    struct Target {
        enum class Kind { point, handle };
        Kind kind = Kind::point;
        size_t index = 0;

        bool operator==(const Target&) const = default;
    };

    // How far the pointer travels before a press becomes a drag, and how far
    // apart two clicks may be to make a double click, in points.
    static constexpr double dragThreshold = 3;
    static constexpr double doubleClickDistance = 8;

    LFOCurveEditorGesture(Settings settings, std::function<double()> clock,
        std::function<void(const LFOCurve&)> onChange);

    const Settings& settings() const { return settings_; }

    // The point whose centre lies within pointRadius + 5 of `location`, the
    // first in index order; else such a bend handle (handleRadius + 5); else none.
    std::optional<Target> hitTest(const LFOCurve& curve, QSizeF size, QPointF location) const;

    void dragChanged(const LFOCurve& curve, QSizeF size, QPointF start, QPointF location);
    void dragEnded(const LFOCurve& curve, QSizeF size, QPointF location);

    std::optional<Target> target() const { return target_; }
    bool dragHasMoved() const { return dragHasMoved_; }

private:
    struct Tap {
        double time = 0;
        QPointF location;
    };

    LFOCurveGeometry geometry(QSizeF size) const { return { size, settings_.inset }; }
    void doubleClick(const LFOCurve& curve, QSizeF size, QPointF location);
    void endPress();

    Settings settings_;
    std::function<double()> clock_;
    std::function<void(const LFOCurve&)> onChange_;
    std::optional<Target> target_;
    bool dragHasStarted_ = false;
    bool dragHasMoved_ = false;
    std::optional<Tap> lastTap_;
};
