#pragma once

#include <QColor>
#include <QPointF>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// The colour behind the creatures: one colour, or a linear gradient from the
// first colour to the second. Hue, saturation and brightness are 0…1 (the HSB
// model), the angle in degrees. The default is a deep dark blue gradient.
struct SeaBackground {
    double hue1 = 0.62;
    double saturation1 = 0.85;
    double brightness1 = 0.12;
    bool useGradient = true;
    double hue2 = 0.62;
    double saturation2 = 0.85;
    double brightness2 = 0.15;
    double angle = 155;

    bool operator==(const SeaBackground&) const = default;

    // Opaque colours; components outside 0…1 are clamped into it.
    QColor color1() const;
    QColor color2() const;

    // An object with exactly the eight field names as keys.
    nlohmann::json toJson() const;
    // Nothing unless all eight keys are present with numbers (a Boolean for
    // "useGradient").
    static std::optional<SeaBackground> fromJson(const nlohmann::json& json);
};

// The start and end point of the gradient in the unit square of the view (x
// from 0 at the left to 1 at the right, y from 0 at the top to 1 at the
// bottom): angle 0 runs from the top centre to the bottom centre, 90 from the
// left to the right.
std::pair<QPointF, QPointF> seaGradientPoints(double angleDegrees);
