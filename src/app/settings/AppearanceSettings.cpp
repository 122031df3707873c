// The Appearance tab's rules: the value texts, the sliders' grains and the
// colour preset picker.

#include "app/settings/AppearanceSettings.h"

#include "app/settings/SettingsModel.h"
#include "app/theme/GUIColorPreset.h"
#include "app/theme/ThemeColors.h"

#include <algorithm>
#include <cmath>

namespace {

// A fraction as whole percent, halves away from zero. Stored values may come
// from a hand-edited file (1e308), so the rounding stays in double and the
// number is printed, never cast to an integer.
QString percentText(double fraction)
{
    const double percent = std::round(fraction * 100);
    if (std::isinf(percent))
        return percent > 0 ? QStringLiteral("∞%") : QStringLiteral("-∞%");
    return QString::asprintf("%.0f%%", percent + 0.0);
}

} // namespace

const QString AppearanceSettings::customPresetLabel = QStringLiteral("(custom)");

AppearanceSettings::AppearanceSettings(SettingsModel& values)
    : values_(values)
{
}

QString AppearanceSettings::waveformOpacityText() const
{
    const double opacity = values_.real("waveformOpacity");
    if (opacity < 0.005)
        return QStringLiteral("Off");
    return percentText(opacity);
}

QString AppearanceSettings::habitatBoundaryText() const
{
    return percentText(values_.real("creatureHabitatBoundary"));
}

QString AppearanceSettings::maxCreaturesText() const
{
    return QString::number(values_.integer("maxCreaturesOnScreen"));
}

void AppearanceSettings::setWaveformOpacity(double opacity)
{
    values_.setReal("waveformOpacity", opacity);
}

void AppearanceSettings::setHabitatBoundaryFromSlider(double boundary)
{
    // Hundredths as a whole number first, so that the stored value is the
    // double nearest to k/100.
    const double hundredths = std::round(std::clamp(boundary, 0.0, 0.7) * 100);
    values_.setReal("creatureHabitatBoundary", hundredths / 100);
}

void AppearanceSettings::setMaxCreaturesFromSlider(double count)
{
    const double tens = std::round(std::clamp(count, 10.0, 1000.0) / 10);
    values_.setInteger("maxCreaturesOnScreen", static_cast<long long>(tens) * 10);
}

std::vector<AppearanceSettings::PresetItem> AppearanceSettings::presetItems(const ThemeColors& colors)
{
    std::vector<PresetItem> items;
    for (const GUIColorPreset& preset : GUIColorPreset::all())
        items.push_back({ preset.name, preset.id, true });
    if (colors.presetID() == QLatin1String("custom"))
        items.push_back({ customPresetLabel, QStringLiteral("custom"), false });
    return items;
}
