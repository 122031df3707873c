#pragma once

#include <QString>

#include <vector>

class SettingsModel;
class ThemeColors;

// The Appearance tab's rules over the settings it shows: the value texts, the
// sliders' grains and the colour preset picker. Reads the shown values of its
// settings model and writes through it. Main thread only.
class AppearanceSettings {
public:
    explicit AppearanceSettings(SettingsModel& values);

    // "Off" below 0.005, else whole percent: "75%".
    QString waveformOpacityText() const;
    QString habitatBoundaryText() const;
    QString maxCreaturesText() const;
    void setWaveformOpacity(double opacity);
    // Stored on the slider's grain: hundredths, and tens of creatures within
    // 10…1000.
    void setHabitatBoundaryFromSlider(double boundary);
    void setMaxCreaturesFromSlider(double count);

    // One item of the GUI colour preset picker.
    struct PresetItem {
        QString label;
        QString tag;
        bool enabled = true;
        bool operator==(const PresetItem&) const = default;
    };
    // Every built-in preset, then "(custom)", disabled, while the colours are
    // random.
    static std::vector<PresetItem> presetItems(const ThemeColors& colors);
    static const QString customPresetLabel;

private:
    SettingsModel& values_;
};
