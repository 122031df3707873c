#pragma once

#include "app/parameters/Binding.h"
#include "engine/SampleSettings.h"
#include "engine/SourceSample.h"

#include <QWidget>

#include <memory>

class ControlCard;
class KnobView;
class PillButton;
class PluginModuleInstance;
class QBoxLayout;
class QLabel;
class ThemeButton;
class ThemeColors;
class TrackedParameterGrid;

// Where the loaded sample is trimmed before it goes into the effect chain:
// "Sampler" and the file name, the Start, End, Fade In and Fade Out knobs in
// two groups (side by side when they fit), Auto Start, Reverse, and the cards
// of the sampler-pitch slot's tracked parameters, all in the pitch grid's one
// scroll area.
//
// Holds no model: the trim values are read through `settings` at every paint
// and every change is written back whole through it, after the rules of
// SamplerSettingsRules; the pitch cards read and write the slot. Made for one
// sample: another sample gets a new view. Call refresh() when the settings
// changed elsewhere. Main thread only.
class SamplerSettingsView : public QWidget {
    Q_OBJECT
public:
    enum TrimKnob { start, end, fadeIn, fadeOut };

    SamplerSettingsView(const ThemeColors& colors, SourceSample sample, Binding<SampleSettings> settings,
        std::shared_ptr<PluginModuleInstance> pitch, QWidget* parent = nullptr);
    ~SamplerSettingsView() override;

    const SourceSample& sample() const { return sample_; }
    // D: the top of every knob's range and the duration of every clamp.
    double top() const { return top_; }

    // The knobs' write rules, Auto Start and Reverse.
    void setStart(double value);
    void setEnd(double value);
    void setFadeIn(double value);
    void setFadeOut(double value);
    void autoStart();
    void toggleReverse();
    // Reads the settings into the knobs and the Reverse button.
    void refresh();

    // Parts, for tests and pictures.
    QLabel* fileNameLabel() const { return fileName_; }
    KnobView* trimKnob(TrimKnob which) const { return knobs_[which]; }
    ControlCard* trimCard(TrimKnob which) const { return cards_[which]; }
    ThemeButton* autoStartButton() const { return autoStart_; }
    PillButton* reverseButton() const { return reverse_; }
    TrackedParameterGrid* pitchGrid() const { return grid_; }
    // The two trim groups stand side by side.
    bool trimGroupsInRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTrimRow(const ThemeColors& colors);
    void arrangeTrimGroups();
    void write(SampleSettings settings);

    const ThemeColors& colors_;
    QWidget* header_ = nullptr;
    SourceSample sample_;
    Binding<SampleSettings> settings_;
    double top_;
    QLabel* fileName_ = nullptr;
    QBoxLayout* trimLayout_ = nullptr;
    ControlCard* cards_[4] {};
    KnobView* knobs_[4] {};
    ThemeButton* autoStart_ = nullptr;
    PillButton* reverse_ = nullptr;
    TrackedParameterGrid* grid_ = nullptr;
};
