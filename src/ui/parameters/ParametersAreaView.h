#pragma once

#include <QUuid>
#include <QWidget>

class ChainPanelState;
class KeyboardNavigation;
class ParameterPanelView;
class SamplerSettingsView;
class SourcePanelState;
class ThemeColors;

// The main window's parameters area: the sampler settings while the source
// panel has the keyboard focus in the sample tab with a sample loaded, the
// Parameters panel otherwise. The sampler settings are made for the loaded
// sample's sound: another sample gets a fresh view. They edit the source
// panel's sample settings and its sampler-pitch slot. Main thread only.
class ParametersAreaView : public QWidget {
    Q_OBJECT
public:
    ParametersAreaView(SourcePanelState& sourcePanel, ChainPanelState& chainPanel, KeyboardNavigation& keyboard,
        const ThemeColors& colors, QWidget* parent = nullptr);
    ~ParametersAreaView() override;

    ParameterPanelView* parameterPanel() const { return panel_; }
    // None while the Parameters panel shows.
    SamplerSettingsView* samplerSettings() const { return sampler_; }
    // The least height at which what the area shows reads whole: a whole
    // first row of cards under the header at its shortest.
    int leastHeight() const;

signals:
    void leastHeightChanged();

private:
    void follow();

    SourcePanelState& sourcePanel_;
    const ThemeColors& colors_;
    ParameterPanelView* panel_;
    SamplerSettingsView* sampler_ = nullptr;
    QUuid samplerSoundID_;
};
