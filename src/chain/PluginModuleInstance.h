#pragma once

#include "chain/ConfigureMode.h"
#include "chain/InstrumentMIDI.h"
#include "chain/LFOCurve.h"
#include "chain/ParameterTracking.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginDescriptor.h"
#include "chain/PluginPresets.h"
#include "chain/PreparedPluginRender.h"
#include "chain/SlotEditorWindow.h"
#include "chain/SlotRenderPlan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PluginBackend;
// The document layer's saved form of a slot; opaque here.
class PluginSlotData;

// What a project said about a slot whose plug-in was not found: the saved record,
// kept whole so that saving the project again writes it back, and the name of the
// plug-in it names (none when the record names none), for the slot's title.
struct MissingPluginData {
    std::shared_ptr<const PluginSlotData> slotData;
    std::optional<std::string> identityName;

    bool operator==(const MissingPluginData&) const = default;
};

// One slot: an effect slot of the chain, the instrument slot of the source or the
// sampler's pitch slot. It hosts a plug-in: the descriptor, the backend made from
// it and the loading that fills and empties the slot; it holds the feedback and
// loop settings, what a project said about a plug-in that could not be found, and
// what its renders are made from. The slot's other jobs are parts it owns, each
// with its own state and signals:
//
//   tracking()       the tracking list and the parameter values' revision
//   midi()           an instrument's note and MIDI sequence
//   editor()         the plug-in's editor window
//   configureMode()  adding the parameters the user touches to the tracking list
//   presets()        the plug-in's state as a preset file
//
// A handful of the parts' most used calls are forwarded below.
//
// Main thread only, the parts too. Each published value has a change signal,
// emitted only when the value really changes; the side effects of an assignment
// (the chain-change action for `descriptor`, `isEnabled` and `loopBackTo`, the
// notification "lfoConnectionsMayHaveChanged" for the tracking list) run on
// every assignment. The render plan that renderPlan gives, and the jobs prepared
// from it, are the only things of a slot that render threads touch.
class PluginModuleInstance : public QObject {
    Q_OBJECT
public:
    explicit PluginModuleInstance(QObject* parent = nullptr);
    ~PluginModuleInstance() override;

    const QUuid& id() const { return id_; }

    // ---- The parts

    ParameterTracking& tracking() { return tracking_; }
    const ParameterTracking& tracking() const { return tracking_; }
    InstrumentMIDI& midi() { return midi_; }
    const InstrumentMIDI& midi() const { return midi_; }
    SlotEditorWindow& editor() { return editor_; }
    const SlotEditorWindow& editor() const { return editor_; }
    ConfigureMode& configureMode() { return configureMode_; }
    const ConfigureMode& configureMode() const { return configureMode_; }
    const PluginPresets& presets() const { return presets_; }

    // The parts' most used calls, kept on the slot for its many callers.
    const std::vector<TrackedParameter>& trackedParameters() const { return tracking_.trackedParameters(); }
    int parameterRevision() const { return tracking_.parameterRevision(); }
    const std::optional<MIDISequence>& midiSequence() const { return midi_.midiSequence(); }
    void setMIDISequence(std::optional<MIDISequence> sequence) { midi_.setMIDISequence(std::move(sequence)); }
    bool isEditorWindowOpen() const { return editor_.isOpen(); }
    void setEditorWindowOpen(bool open) { editor_.setOpen(open); }
    void openEditorWindow() { editor_.open(); }
    void closeEditorWindow(bool keepForReuse) { editor_.close(keepForReuse); }

    // ---- The slot's state and its place in the chain (PluginModuleInstance.cpp)

    const std::optional<PluginDescriptor>& descriptor() const { return descriptor_; }
    void setDescriptor(std::optional<PluginDescriptor> descriptor);

    // The slot takes part in rendering; becomes true when a load succeeds.
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);

    bool isLoading() const { return isLoading_; }
    // Why the last load failed.
    const std::optional<std::string>& loadError() const { return loadError_; }

    // Renders of this slot per sound as set in the panel (see effectiveIterations).
    double feedbackIterations() const { return feedbackIterations_; }
    void setFeedbackIterations(double iterations);

    // 0…1 of each parameter's range, for every feedback pass.
    double iterationDeviation() const { return iterationDeviation_; }
    void setIterationDeviation(double deviation);

    // 1-based number of the slot the chain jumps back to after this one; 0 for none.
    int loopBackTo() const { return loopBackTo_; }
    void setLoopBackTo(int slotNumber);

    double loopIterations() const { return loopIterations_; }
    void setLoopIterations(double iterations);

    // Raised by every change of what a project document holds of the slot: its
    // plug-in, settings, tracking list, MIDI and (through the tracking's
    // parameterRevision) parameter values; `revised` announces each raise.
    // Whoever keeps something made from the slot compares it to know whether
    // to make it again.
    uint64_t revision() const { return revision_; }

    const std::optional<MissingPluginData>& missingPluginData() const { return missingPluginData_; }
    void setMissingPluginData(std::optional<MissingPluginData> data);

    // Called after every change of the chain's shape (descriptor, enabled flag,
    // loop target); the chain installs it.
    void setOnChainChange(std::function<void()> action) { onChainChange_ = std::move(action); }

    const std::shared_ptr<PluginBackend>& backend() const { return backend_; }

    // ---- Loading (PluginModuleInstanceLoading.cpp)

    // A step a load passes before its plug-in is made (a document's check of
    // its plug-in), awaited while the slot shows the load: a reason refuses
    // the load and becomes its load error.
    using LoadGate = std::function<QCoro::Task<std::optional<std::string>>()>;
    // How a load ended.
    struct LoadOutcome {
        enum class Ending { loaded, failed, overtaken };
        Ending ending = Ending::failed;
        // Whether the plug-in took the saved state; none when none was loaded.
        std::optional<bool> stateAccepted;
    };

    // Loads the descriptor. On failure `loadError` tells why and the previous
    // plug-in, if any, stays. A load overtaken by a later load or an unload
    // installs nothing: its backend is released. The picker passes openEditor true.
    QCoro::Task<> load(PluginDescriptor descriptor, bool openEditor);
    // The same, the plug-in taking `state` as it is made (see SavedStateReader),
    // once `gate`, when given, lets it.
    QCoro::Task<LoadOutcome> load(PluginDescriptor descriptor, bool openEditor, SavedStateReader state,
        LoadGate gate = {});
    // Empties the slot, keeping the note, MIDI, feedback and loop settings.
    void unload();

    // ---- Rendering (PluginModuleInstanceRendering.cpp)

    // The slot as its renders see it now: what its backend's jobs are made from,
    // its lit parameters, modulation and passes; none without a backend. A single
    // pass renders once whatever the feedback setting.
    std::optional<SlotRenderPlan> renderPlan(const std::vector<LFOCurve>& curves, bool singlePass,
        double quarterNoteSeconds) const;
    // The render of one sound, prepared at once from renderPlan: none without a
    // backend or when it makes no job.
    std::optional<PreparedPluginRender> prepareRender(const std::vector<LFOCurve>& curves, bool singlePass,
        double deviation, double quarterNoteSeconds) const;

    // The setting rounded half away from zero, below 2 becoming 1, at most the
    // maxFeedbackIterations preference. Not a number gives 1, +∞ the maximum.
    static int effectiveIterations(double setting);
    int effectiveLoopIterations() const { return effectiveIterations(loopIterations_); }

    // ---- Titles (PluginModuleInstanceDisplay.cpp)

    // The plug-in's name; "Missing: " and the name of a plug-in a project could
    // not restore, or just that name while it still loads; or "Choose Plugin…".
    std::string displayName() const;
    bool hasPluginEditor() const;
    bool isAudioUnit() const;

signals:
    void descriptorChanged();
    void enabledChanged();
    void loadingChanged();
    void loadErrorChanged();
    void feedbackIterationsChanged();
    void iterationDeviationChanged();
    void loopBackToChanged();
    void loopIterationsChanged();
    void missingPluginDataChanged();
    // The revision was raised; goes out before the signal of the change itself.
    void revised();

private:
    // The parts that hold what a project document keeps raise the revision.
    friend class ParameterTracking;
    friend class InstrumentMIDI;
    void markRevised();

    // PluginModuleInstance.cpp
    void setLoading(bool loading);
    void setLoadError(std::optional<std::string> error);
    void callOnChainChange();

    const QUuid id_ = QUuid::createUuid();
    std::optional<PluginDescriptor> descriptor_;
    bool isEnabled_ = false;
    bool isLoading_ = false;
    std::optional<std::string> loadError_;
    double feedbackIterations_ = 1.0;
    double iterationDeviation_ = 0.1;
    int loopBackTo_ = 0;
    std::function<void()> onChainChange_;
    double loopIterations_ = 1.0;
    uint64_t revision_ = 0;
    // Declared before the parts, which use it up to their own end.
    std::shared_ptr<PluginBackend> backend_;
    std::optional<MissingPluginData> missingPluginData_;
    // Raised by every load and unload; a load whose tag is no longer current has
    // been overtaken.
    uint64_t loadTag_ = 0;

    ParameterTracking tracking_ { *this };
    InstrumentMIDI midi_ { *this };
    SlotEditorWindow editor_ { *this };
    ConfigureMode configureMode_ { *this };
    PluginPresets presets_ { *this };
};
