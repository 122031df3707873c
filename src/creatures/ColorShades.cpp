#include "creatures/ColorShades.h"

#include <algorithm>

namespace {

QColor shifted(const QColor& hsv, float saturationChange, float brightnessChange)
{
    // QColor reports hue −1 for greys; taken as is, the shade would stay grey
    // instead of gaining the saturation it is given.
    const float hue = std::max(hsv.hsvHueF(), 0.0f);
    return QColor::fromHsvF(hue, std::clamp(hsv.hsvSaturationF() + saturationChange, 0.0f, 1.0f),
        std::clamp(hsv.valueF() + brightnessChange, 0.0f, 1.0f), hsv.alphaF());
}

} // namespace

ColorShades ColorShades::of(const QColor& base)
{
    if (!base.isValid())
        return { base, base, base };
    const QColor hsv = base.toHsv();
    return { base, shifted(hsv, 0.12f, 0.18f), shifted(hsv, -0.12f, -0.22f) };
}
