/*
 * Computes a knob's numbers and layout: a value's fraction of its range, the modulation span, the
 * painter angles and the nested circles. The functions are pure, and fractions from 0 to 1 link
 * the value side to the drawing side.
 */
#include "app/parameters/KnobMath.h"

#include <algorithm>
#include <cmath>

double KnobMath::normalizedValue(double value, double lower, double upper)
{
    // The negated comparison also catches NaN bounds, for which every ordering test is false.
    if (!(lower < upper) || std::isnan(value))
        return 0;
    const double n = (std::clamp(value, lower, upper) - lower) / (upper - lower);
    return std::isfinite(n) ? n : 0; // a range too wide for a double
}

double KnobMath::clampToRange(double value, double lower, double upper)
{
    if (!(lower <= upper) || std::isnan(value))
        return lower;
    return std::clamp(value, lower, upper);
}

KnobSpan KnobMath::ringSpan(double n, double amount, bool bipolar)
{
    if (std::isnan(amount))
        amount = 0;
    double low;
    double high;
    if (bipolar) {
        // With n = 0.8 and an amount of 0.3 this gives 0.5 to 1.1, clipped to 1 below.
        low = n - std::abs(amount);
        high = n + std::abs(amount);
    } else {
        low = std::min(n, n + amount);
        high = std::max(n, n + amount);
    }
    return { std::clamp(low, 0.0, 1.0), std::clamp(high, 0.0, 1.0) };
}

KnobArcAngles KnobMath::arcAngles(KnobSpan span)
{
    // A span from 0 to 0.5 starts at -135 and sweeps -135, ending at -270, the top of the dial.
    return { -135.0 - 270.0 * span.from, -270.0 * (span.to - span.from) };
}

QString KnobMath::defaultValueText(double value)
{
    return QString::asprintf("%.2f", value);
}

KnobGeometry KnobGeometry::of(QSizeF area, bool hasRing)
{
    KnobGeometry geometry;
    const double side = std::max(0.0, std::min(area.width(), area.height()));
    // The stroke grows only once the side exceeds 250; below that it stays 2.
    const double w = std::max(2.0, 0.008 * side);
    geometry.square = QRectF(0, 0, side, side);
    geometry.strokeWidth = w;
    geometry.ringStrokeWidth = 0.7 * w;
    // Half a stroke inwards, because a pen paints to both sides of its path.
    geometry.ringCircle = geometry.square.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // The ring's stroke reaches 0.85 w inwards, so an inset of 1.9 w leaves a gap before the dial.
    const double inset = hasRing ? 1.9 * w : 0.0;
    geometry.dial = geometry.square.adjusted(inset, inset, -inset, -inset);
    geometry.trackCircle = geometry.dial.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    geometry.textBox = geometry.dial.adjusted(2.2 * w, 0, -2.2 * w, 0);
    geometry.fontSize = 0.27 * side;
    return geometry;
}

bool KnobGeometry::hits(QPointF point) const
{
    const QPointF offset = point - square.center();
    const double radius = square.width() / 2;
    // Compares squares, which spares a root; the rim itself counts as a hit.
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}
