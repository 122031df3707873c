#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// A part of the knob's 270° arc, as fractions 0…1 of it (from ≤ to).
struct KnobSpan {
    double from = 0;
    double to = 0;

    bool operator==(const KnobSpan&) const = default;
};

// A span in QPainter's angles: degrees counter-clockwise from 3 o'clock. The
// arc starts at the lower left (7:30) and runs clockwise over the top to the
// lower right (4:30), so its angles are negative.
struct KnobArcAngles {
    double startDegrees = 0;
    double spanDegrees = 0;

    bool operator==(const KnobArcAngles&) const = default;
};

// The value arithmetic of the rotary control. Every function is total: NaN,
// infinities, empty and inverted ranges give finite, in-range answers where
// the inputs allow one.
struct KnobMath {
    // The value's place in lower…upper: 0 at lower, 1 at upper, clamped; 0
    // for an empty or inverted range and for a NaN value.
    static double normalizedValue(double value, double lower, double upper);

    // `value` clamped to lower…upper. A NaN value and an inverted range give
    // lower (std::clamp with lo > hi is undefined).
    static double clampToRange(double value, double lower, double upper);

    // The span the modulation ring shows around the normalised value `n`:
    // bipolar, |amount| to both sides; otherwise from the value towards the
    // amount's sign. Clipped to the arc; a NaN amount counts as none.
    static KnobSpan ringSpan(double n, double amount, bool bipolar);

    // The span's angles for QPainter.
    static KnobArcAngles arcAngles(KnobSpan span);

    // The text of a value without a text of its own: two decimals, C locale.
    static QString defaultValueText(double value);
};

// Where the knob's parts go inside an area. The knob is the largest square at
// the area's top left; every stroke and inset derives from its side.
struct KnobGeometry {
    QRectF square;
    double strokeWidth = 2; // max(2, 0.008 × side)
    double ringStrokeWidth = 1.4; // 0.7 × strokeWidth
    QRectF ringCircle; // the modulation ring's stroke path
    QRectF dial; // the filled disc: the square inset 1.9 × strokeWidth when there is a ring
    QRectF trackCircle; // the track's and value arc's stroke path
    QRectF textBox; // the dial less 2.2 × strokeWidth at the left and the right
    double fontSize = 0; // 0.27 × side, the full side

    static KnobGeometry of(QSizeF area, bool hasRing);

    // Whether `point` lies on the knob: in the circle filling the square.
    bool hits(QPointF point) const;
};
