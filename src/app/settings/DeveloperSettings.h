#pragma once

#include "app/creatures/SeaBackground.h"

#include <QString>
#include <QStringList>

class SettingsModel;
class ThemeColors;
class ThemeFonts;

// The Dev tab's rules: the font family with its restart, the sea background,
// the default blue and the colour report. Reads the shown values of its
// settings model; the theme's settings go to the theme and the store at once.
// Main thread only.
class DeveloperSettings {
public:
    // `fonts` must outlive this.
    DeveloperSettings(const SettingsModel& values, ThemeFonts& fonts);

    // The family the next start uses: the stored one while the developer tab
    // is visible and the family is still among the resources' families, else
    // "Figtree".
    QString nextStartFontFamily() const;
    // The family this run uses.
    const QString& fontFamilyInUse() const;
    const QStringList& fontFamilies() const;
    // "Now showing: <family in use>".
    QString nowShowingText() const;
    // A restart would show another family: "Now showing" turns blue and
    // "Restart Now" is enabled.
    bool restartChangesFont() const;

    // Sets one field of the sea background: nothing is published or stored
    // when the field already has the value; otherwise the theme publishes it
    // and it is stored as JSON under "seaBackground".
    static void updateSeaBackground(ThemeColors& colors, double SeaBackground::*field, double value);
    static void updateSeaBackground(ThemeColors& colors, bool SeaBackground::*field, bool value);
    // The default-blue toggle: the theme publishes it and it is stored under
    // "usesDefaultBlue".
    static void setUsesDefaultBlue(ThemeColors& colors, bool uses);
    // A sea slider's text: the value in hundredths, "62".
    static QString seaValueText(double value);
    // The direction, cut to whole degrees: "137°".
    static QString directionText(double degrees);
    // The direction slider's grain: multiples of 5 within 0…360.
    static double directionFromSlider(double degrees);
    // Replaces the clipboard's content with the colour report as plain text.
    static void copyColors(const ThemeColors& colors);

private:
    const SettingsModel& values_;
    ThemeFonts& fonts_;
};
