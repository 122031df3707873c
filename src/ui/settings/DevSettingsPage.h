#pragma once

#include "app/creatures/SeaBackground.h"

#include <QScrollArea>

#include <array>

class QComboBox;
class QLabel;
class QSlider;
class RelaunchRequest;
class SettingsPicker;
class SettingsValueText;
class SettingsModel;
class SlotCheckbox;
class ThemeButton;
class ThemeColors;

// The developer tab, in a vertical scroll area: the font family with "Now
// showing" and "Restart Now", the separate-process toggle, random GUI colours
// with the colour report and the default blue, the creature depth effects and
// marine snow, the colour of chosen renders, and the sea background (the
// second colour and the direction only while the gradient is on). The sea
// rows change the theme through DeveloperSettings::updateSeaBackground. Follows
// the store and the theme; writes only on the user's acts. Main thread only.
class DevSettingsPage : public QScrollArea {
    Q_OBJECT
public:
    // Without `relaunch`, "Restart Now" does nothing.
    DevSettingsPage(SettingsModel& view, ThemeColors& colors, RelaunchRequest* relaunch, QWidget* parent = nullptr);

    QComboBox* fontPicker() const { return fontPicker_; }
    QLabel* nowShowingLabel() const { return nowShowing_; }
    ThemeButton* restartButton() const { return restart_; }
    // "Random 2", "Random 3", "To Clipboard".
    ThemeButton* colorButton(int index) const { return colorButtons_[static_cast<size_t>(index)]; }
    SlotCheckbox* defaultBlueToggle() const { return defaultBlue_; }
    SettingsPicker* chosenColorPicker() const { return chosenColor_; }
    SlotCheckbox* gradientToggle() const { return gradient_; }
    // hue1, saturation1, brightness1, hue2, saturation2, brightness2: sliders
    // in thousandths.
    QSlider* seaSlider(int index) const { return seaSliders_[static_cast<size_t>(index)]; }
    SettingsValueText* seaText(int index) const { return seaTexts_[static_cast<size_t>(index)]; }
    // Steps of 5 degrees.
    QSlider* directionSlider() const { return direction_; }
    SettingsValueText* directionText() const { return directionText_; }
    // The second colour's rows and the direction row.
    QWidget* gradientRows() const { return gradientRows_; }

    static constexpr int seaSliderScale = 1000;
    static constexpr double directionStep = 5;
    static constexpr std::array<double SeaBackground::*, 6> seaFields { &SeaBackground::hue1,
        &SeaBackground::saturation1, &SeaBackground::brightness1, &SeaBackground::hue2, &SeaBackground::saturation2,
        &SeaBackground::brightness2 };

private:
    void refreshFont();
    void refreshSea();

    SettingsModel& view_;
    ThemeColors& colors_;
    QComboBox* fontPicker_ = nullptr;
    QLabel* nowShowing_ = nullptr;
    ThemeButton* restart_ = nullptr;
    std::array<ThemeButton*, 3> colorButtons_ {};
    SlotCheckbox* defaultBlue_ = nullptr;
    SettingsPicker* chosenColor_ = nullptr;
    SlotCheckbox* gradient_ = nullptr;
    std::array<QSlider*, 6> seaSliders_ {};
    std::array<SettingsValueText*, 6> seaTexts_ {};
    QSlider* direction_ = nullptr;
    SettingsValueText* directionText_ = nullptr;
    QWidget* gradientRows_ = nullptr;
};
