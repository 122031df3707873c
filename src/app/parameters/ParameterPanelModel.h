#pragma once

#include "app/parameters/KnobGesture.h"
#include "chain/ModuleType.h"
#include "core/AlertPresenter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <set>

class ModuleStore;
class PluginModuleInstance;

// What the Parameters panel shows for one slot and the rules of its feedback
// and loop controls, without widgets. One model per slot: the panel makes a
// fresh one when another slot is selected, so the view state (the loop alert,
// "Saved", the selected curve handle) starts afresh with every slot. The model
// ends the slot's configure mode when it goes away.
//
// `maxIterations` is the stored preference "maxFeedbackIterations" as it is (10
// when absent), not the settings window's clamped reading; while the model
// lives it follows the preference and clamps the slot's iteration settings
// when it changes. Main thread only.
class ParameterPanelModel : public QObject {
    Q_OBJECT
public:
    // Loops the chain may hold; a change that would make one more is refused.
    static constexpr int maximumLoops = 50;

    // The line under "Tracked Parameters" when the list is empty.
    enum class EmptyListText { none, useConfigure, moduleHasNone, pluginHasNone };

    struct LoopKnob {
        KnobBindings bindings;
        QString text;
        bool isEnabled = true;
    };

    // `store` may be null (a slot outside any chain).
    ParameterPanelModel(std::shared_ptr<PluginModuleInstance> slot, ModuleStore* store, QObject* parent = nullptr);
    ~ParameterPanelModel() override;

    const std::shared_ptr<PluginModuleInstance>& slot() const { return slot_; }

    // ---- Contents
    // The module type of a slot holding a built-in module.
    static std::optional<ModuleType> builtInType(const PluginModuleInstance& slot);
    QString title() const;
    std::optional<QString> loadError() const;
    bool showsLoopControls() const;
    bool showsNoteControls() const;
    bool showsResponseCurve() const;
    bool showsButtonRow() const;
    EmptyListText emptyListText() const;
    static QString text(EmptyListText which);

    // ---- Feedback and loop controls
    int maxIterations() const { return maxIterations_; }
    // The slot's zero-based position in the chain; none outside it.
    std::optional<int> slotIndex() const;
    LoopKnob feedbackKnob() const;
    LoopKnob deviationKnob() const;
    // Its writes go through setLoopBack.
    LoopKnob loopBackKnob();
    LoopKnob loopIterationsKnob() const;
    // `value` is the knob's value, rounded here half away from zero.
    void setLoopBack(double value);
    void clampIterationsToPreference();
    bool showsMaxLoopsAlert() const { return showsMaxLoopsAlert_; }
    // The alert was closed.
    void dismissMaxLoopsAlert();
    // What the panel shows while showsMaxLoopsAlert.
    static Alert maxLoopsAlert();

    // ---- Tracked parameters
    std::optional<int> selectedCurveDot() const { return selectedCurveDot_; }
    void setSelectedCurveDot(std::optional<int> dot);
    std::set<QString> highlightedParameterNames() const;
    void toggleConfigure();
    void endConfigure();
    // Asks before tracking every untracked parameter; nothing when none is.
    void confirmAddAll();
    void removeAllTracked();
    void saveAsDefault();
    bool savedDefaultShown() const { return savedDefaultShown_; }

signals:
    void maxIterationsChanged();
    void showsMaxLoopsAlertChanged();
    void selectedCurveDotChanged();
    void savedDefaultShownChanged();

private:
    void preferenceDidChange(const QString& key);
    static int storedMaxIterations();
    double upperIterations() const;

    std::shared_ptr<PluginModuleInstance> slot_;
    ModuleStore* store_;
    int maxIterations_;
    bool showsMaxLoopsAlert_ = false;
    bool savedDefaultShown_ = false;
    std::optional<int> selectedCurveDot_;
};
