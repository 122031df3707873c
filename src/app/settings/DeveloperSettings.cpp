// The developer tab's rules: the font family with its restart, the sea
// background, the default blue and the colour report.

#include "app/settings/DeveloperSettings.h"

#include "app/settings/SettingsModel.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// One template serves both the double and the bool fields. The edit is made on a copy, and the
// store receives the JSON of the whole background, not of the single field.
template <typename Value>
void updateField(ThemeColors& colors, Value SeaBackground::*field, Value value)
{
    SeaBackground changed = colors.seaBackground();
    changed.*field = value;
    if (changed == colors.seaBackground())
        return;
    colors.setSeaBackground(changed);
    PreferenceStore::shared().setValue("seaBackground", changed.toJson());
}

} // namespace

DeveloperSettings::DeveloperSettings(const SettingsModel& values, ThemeFonts& fonts)
    : values_(values)
    , fonts_(fonts)
{
}

// The stored name is checked at each call. When it does not qualify, the default is returned and
// the stored choice stays as it is, so it can count again later.
QString DeveloperSettings::nextStartFontFamily() const
{
    const QString stored = values_.text("devFontFamily");
    if (values_.devTabVisible() && fonts_.families().contains(stored))
        return stored;
    return defaultThemeFontFamily;
}

const QString& DeveloperSettings::fontFamilyInUse() const
{
    return fonts_.family();
}

const QStringList& DeveloperSettings::fontFamilies() const
{
    return fonts_.families();
}

QString DeveloperSettings::nowShowingText() const
{
    return QStringLiteral("Now showing: ") + fontFamilyInUse();
}

// Hiding the developer tab can also make this true, because the next start then falls back to the
// default family.
bool DeveloperSettings::restartChangesFont() const
{
    return nextStartFontFamily() != fontFamilyInUse();
}

void DeveloperSettings::updateSeaBackground(ThemeColors& colors, double SeaBackground::*field, double value)
{
    updateField(colors, field, value);
}

void DeveloperSettings::updateSeaBackground(ThemeColors& colors, bool SeaBackground::*field, bool value)
{
    updateField(colors, field, value);
}

// Unlike updateField, this compares nothing first: each call writes to the store.
void DeveloperSettings::setUsesDefaultBlue(ThemeColors& colors, bool uses)
{
    colors.setUsesDefaultBlue(uses);
    PreferenceStore::shared().setValue("usesDefaultBlue", uses);
}

// Halves are rounded away from zero before printing: 0.625 becomes 62.5, then "63".
QString DeveloperSettings::seaValueText(double value)
{
    // Adding zero turns −0 into 0; printing keeps a hand-edited 1e308 away
    // from any integer conversion.
    return QString::asprintf("%.0f", std::round(value * 100) + 0.0);
}

// Without the cut, "%.0f" would round 137.9 up to "138".
QString DeveloperSettings::directionText(double degrees)
{
    return QString::asprintf("%.0f°", std::trunc(degrees) + 0.0);
}

// Both limits are multiples of 5, so rounding after the clamp cannot leave the range: 137 gives
// 27.4, then 27, then 135.
double DeveloperSettings::directionFromSlider(double degrees)
{
    return std::round(std::clamp(degrees, 0.0, 360.0) / 5) * 5;
}

void DeveloperSettings::copyColors(const ThemeColors& colors)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(colors.printColors());
}
