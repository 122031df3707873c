// The developer tab's rules: the font family with its restart, the sea
// background, the default blue and the colour report.

#include "app/settings/SettingsModel.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the double and the bool fields. The change is made on a copy and compared with the
// current background, so setting a field to the value it already has neither updates the colors
// nor writes the preference.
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

QString SettingsModel::nextStartFontFamily() const
{
    // The stored family counts only while the Dev tab is visible and the family is among those
    // offered. Hiding the tab therefore brings the default font back at the next start without
    // erasing the choice.
    const QString stored = text("devFontFamily");
    if (devTabVisible() && fonts_.families().contains(stored))
        return stored;
    return defaultThemeFontFamily;
}

const QString& SettingsModel::fontFamilyInUse() const
{
    return fonts_.family();
}

const QStringList& SettingsModel::fontFamilies() const
{
    return fonts_.families();
}

QString SettingsModel::nowShowingText() const
{
    return QStringLiteral("Now showing: ") + fontFamilyInUse();
}

bool SettingsModel::restartChangesFont() const
{
    return nextStartFontFamily() != fontFamilyInUse();
}

void SettingsModel::updateSeaBackground(ThemeColors& colors, double SeaBackground::*field, double value)
{
    updateField(colors, field, value);
}

void SettingsModel::updateSeaBackground(ThemeColors& colors, bool SeaBackground::*field, bool value)
{
    updateField(colors, field, value);
}

// Unlike updateField, this writes the preference even when the value is the same as before.
void SettingsModel::setUsesDefaultBlue(ThemeColors& colors, bool uses)
{
    colors.setUsesDefaultBlue(uses);
    PreferenceStore::shared().setValue("usesDefaultBlue", uses);
}

// Shows a share as a whole percentage without the sign: 0.256 gives "26", and −0.001 gives "0".
QString SettingsModel::seaValueText(double value)
{
    // Adding zero turns −0 into 0; printing keeps a hand-edited 1e308 away
    // from any integer conversion.
    return QString::asprintf("%.0f", std::round(value * 100) + 0.0);
}

// Cuts the fraction off instead of rounding, so 359.9 shows as "359°".
QString SettingsModel::directionText(double degrees)
{
    return QString::asprintf("%.0f°", std::trunc(degrees) + 0.0);
}

// Snaps to steps of 5 within 0 to 360: 182 / 5 is 36.4, which rounds to 36 and gives 180, while
// 183 gives 185.
double SettingsModel::directionFromSlider(double degrees)
{
    return std::round(std::clamp(degrees, 0.0, 360.0) / 5) * 5;
}

void SettingsModel::copyColors(const ThemeColors& colors)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(colors.printColors());
}
