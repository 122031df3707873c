/*
 * Turns the stored numbers of a background into Qt colours and gradient end points, and carries
 * them to and from JSON. Numbers are kept as read and brought into range only when a colour is
 * made.
 */
#include "app/creatures/SeaBackground.h"

#include "engine/JsonFields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QColor hsbColor(double hue, double saturation, double brightness)
{
    // QColor rejects components outside 0 to 1, so a stored hue of 1.4 is drawn as 1.0.
    return QColor::fromHsvF(static_cast<float>(std::clamp(hue, 0.0, 1.0)),
        static_cast<float>(std::clamp(saturation, 0.0, 1.0)), static_cast<float>(std::clamp(brightness, 0.0, 1.0)));
}

} // namespace

QColor SeaBackground::color1() const { return hsbColor(hue1, saturation1, brightness1); }

QColor SeaBackground::color2() const { return hsbColor(hue2, saturation2, brightness2); }

nlohmann::json SeaBackground::toJson() const
{
    return {
        { "hue1", hue1 }, { "saturation1", saturation1 }, { "brightness1", brightness1 },
        { "useGradient", useGradient }, { "hue2", hue2 }, { "saturation2", saturation2 },
        { "brightness2", brightness2 }, { "angle", angle },
    };
}

// All or nothing: one field that cannot be read gives nullopt, not a partly filled background.
std::optional<SeaBackground> SeaBackground::fromJson(const nlohmann::json& json)
{
    const auto hue1 = JsonFields::finiteNumber(json, "hue1");
    const auto saturation1 = JsonFields::finiteNumber(json, "saturation1");
    const auto brightness1 = JsonFields::finiteNumber(json, "brightness1");
    const auto useGradient = JsonFields::boolean(json, "useGradient");
    const auto hue2 = JsonFields::finiteNumber(json, "hue2");
    const auto saturation2 = JsonFields::finiteNumber(json, "saturation2");
    const auto brightness2 = JsonFields::finiteNumber(json, "brightness2");
    const auto angle = JsonFields::finiteNumber(json, "angle");
    if (!hue1 || !saturation1 || !brightness1 || !useGradient || !hue2 || !saturation2 || !brightness2 || !angle)
        return std::nullopt;
    // Filled by position, so the order must match the fields' declaration; two swapped numbers
    // would still compile.
    return SeaBackground { *hue1, *saturation1, *brightness1, *useGradient, *hue2, *saturation2, *brightness2, *angle };
}

// The points lie half a unit either side of the centre (0.5, 0.5). Angle 0 runs from (0.5, 0) to
// (0.5, 1), and 90 from (0, 0.5) to (1, 0.5).
std::pair<QPointF, QPointF> seaGradientPoints(double angleDegrees)
{
    const double theta = angleDegrees * std::numbers::pi / 180.0;
    const double dx = 0.5 * std::sin(theta);
    const double dy = 0.5 * std::cos(theta);
    return { QPointF(0.5 - dx, 0.5 - dy), QPointF(0.5 + dx, 0.5 + dy) };
}
