#pragma once

#include <QWidget>

#include <array>

class QSlider;
class SettingsValueText;
class SettingsModel;

// The General tab: the longest sound, the silence after which a render is cut,
// and the highest iteration count, each a header (title and value text), a
// slider and an explanation. A slider shows the stored value (at its nearer
// end when the value lies outside its range, without storing anything) and
// stores on the setting's grain only when the user moves it. Main thread only.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(SettingsModel& view, QWidget* parent = nullptr);

    // Slider positions: whole seconds, hundredths of a second, whole iterations.
    QSlider* maxFileSecondsSlider() const { return sliders_[0]; }
    QSlider* trimSilenceSlider() const { return sliders_[1]; }
    QSlider* maxIterationsSlider() const { return sliders_[2]; }
    SettingsValueText* maxFileSecondsText() const { return texts_[0]; }
    SettingsValueText* trimSilenceText() const { return texts_[1]; }
    SettingsValueText* maxIterationsText() const { return texts_[2]; }

    // Hundredths of a second per step of the trim slider.
    static constexpr int trimSliderScale = 100;

private:
    void refresh();

    SettingsModel& view_;
    std::array<QSlider*, 3> sliders_ {};
    std::array<SettingsValueText*, 3> texts_ {};
};
