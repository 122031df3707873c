#pragma once

#include <QWidget>

class CreatureSettings;
class QComboBox;
class QSlider;
class SettingsPicker;
class SettingsValueText;
class SettingsModel;
class ThemeButton;
class ThemeColors;

// The Appearance tab: the waveform colour and opacity behind the creatures,
// the habitat boundary and the number of creatures on screen, "Randomize
// Creature" (enabled while the creature settings allow it), and the GUI
// colour preset, which follows the theme ("(custom)", disabled, only while
// the colours are random). Sliders show the stored value at their nearer end
// and store on their grain only when the user moves them. Main thread only.
class AppearanceSettingsPage : public QWidget {
    Q_OBJECT
public:
    AppearanceSettingsPage(SettingsModel& view, ThemeColors& colors, CreatureSettings& creatures,
        QWidget* parent = nullptr);

    SettingsPicker* waveformColorPicker() const { return waveformColor_; }
    // Thousandths of full opacity.
    QSlider* opacitySlider() const { return opacity_; }
    // Hundredths of a column's width.
    QSlider* habitatSlider() const { return habitat_; }
    // Tens of creatures.
    QSlider* maxCreaturesSlider() const { return maxCreatures_; }
    SettingsValueText* opacityText() const { return opacityText_; }
    SettingsValueText* habitatText() const { return habitatText_; }
    SettingsValueText* maxCreaturesText() const { return maxCreaturesText_; }
    ThemeButton* randomizeButton() const { return randomize_; }
    QComboBox* presetPicker() const { return preset_; }

    static constexpr int opacitySliderScale = 1000;

private:
    void refresh();
    void refreshPresets();

    SettingsModel& view_;
    ThemeColors& colors_;
    SettingsPicker* waveformColor_;
    QSlider* opacity_;
    QSlider* habitat_;
    QSlider* maxCreatures_;
    SettingsValueText* opacityText_;
    SettingsValueText* habitatText_;
    SettingsValueText* maxCreaturesText_;
    ThemeButton* randomize_;
    QComboBox* preset_;
};
