#pragma once

#include <QColor>

// Three shades of one colour for painting a creature or a waveform: the
// colour itself, a lighter and more saturated one, and a darker and duller one.
struct ColorShades {
    QColor base;
    QColor light;
    QColor dark;

    // The shades of `base`: in HSB, light adds 0.12 saturation and 0.18
    // brightness, dark takes away 0.12 and 0.22, each clamped to 0…1; hue and
    // alpha stay. A grey has no hue of its own and takes hue 0 (red). An
    // invalid colour is its own light and dark shade.
    static ColorShades of(const QColor& base);

    bool operator==(const ColorShades&) const = default;
};
