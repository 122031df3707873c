#pragma once

#include "chain/ConfigureSnapshot.h"
#include "chain/EditorWindowPresenter.h"
#include "chain/LFOCurve.h"
#include "chain/LFOSyncValue.h"
#include "chain/ModulationSetup.h"
#include "chain/PluginDescriptor.h"
#include "chain/PreparedPluginRender.h"
#include "chain/SlotRenderPlan.h"
#include "chain/TrackedParameter.h"
#include "midi/MIDISequence.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PluginBackend;
class PluginEditorView;
class PreferenceStore;
class QTimer;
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
// sampler's pitch slot. It holds a descriptor and the backend made from it, the
// tracking list, the feedback and loop settings, the instrument's note and MIDI
// settings, and what a project said about a plug-in that could not be found.
//
// The type is implemented in one file per job, named in each section below.
//
// Main thread only. Each published value has a change signal, emitted only when
// the value really changes; the side effects of an assignment (the chain-change
// action for `descriptor`, `isEnabled` and `loopBackTo`, the notification
// "lfoConnectionsMayHaveChanged" for `trackedParameters`) run on every
// assignment. The render plan that renderPlan gives, and the jobs prepared from
// it, are the only things of a slot that render threads touch.
class PluginModuleInstance : public QObject {
    Q_OBJECT
public:
    explicit PluginModuleInstance(QObject* parent = nullptr);
    ~PluginModuleInstance() override;

    const QUuid& id() const { return id_; }

    // ---- The slot's state and its place in the chain (PluginModuleInstance.cpp)

    const std::optional<PluginDescriptor>& descriptor() const { return descriptor_; }
    void setDescriptor(std::optional<PluginDescriptor> descriptor);

    // The slot takes part in rendering; becomes true when a load succeeds.
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);

    bool isConfiguring() const { return isConfiguring_; }
    void setConfiguring(bool configuring);

    bool isLoading() const { return isLoading_; }
    // Why the last load failed.
    const std::optional<std::string>& loadError() const { return loadError_; }

    // Changing it starts or stops the backend's editor audio.
    bool isEditorWindowOpen() const { return isEditorWindowOpen_; }
    void setEditorWindowOpen(bool open);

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

    // Raised whenever the plug-in reports changed parameter values or names, and by
    // every value written back from a stored render; views redraw on it.
    int parameterRevision() const { return parameterRevision_; }
    void setParameterRevision(int revision);

    // Raised by every change of what a project document holds of the slot: its
    // plug-in, settings, tracking list, MIDI and (through parameterRevision)
    // parameter values. Whoever keeps something made from the slot compares it
    // to know whether to make it again.
    uint64_t revision() const { return revision_; }

    const std::optional<MissingPluginData>& missingPluginData() const { return missingPluginData_; }
    void setMissingPluginData(std::optional<MissingPluginData> data);

    // The instrument note renderer has judged the first render of the loaded instrument.
    bool instrumentStartJudged() const { return instrumentStartJudged_; }
    void setInstrumentStartJudged(bool judged) { instrumentStartJudged_ = judged; }
    // The instrument note renderer has shown its silent-instrument notice.
    bool silentNoticeShown() const { return silentNoticeShown_; }
    void setSilentNoticeShown(bool shown) { silentNoticeShown_ = shown; }

    // Called after every change of the chain's shape (descriptor, enabled flag,
    // loop target); the chain installs it.
    void setOnChainChange(std::function<void()> action) { onChainChange_ = std::move(action); }

    const std::shared_ptr<PluginBackend>& backend() const { return backend_; }

    // ---- Loading (PluginModuleInstanceLoading.cpp)

    // Loads the descriptor. On failure `loadError` tells why and the previous
    // plug-in, if any, stays. A load overtaken by a later load or an unload
    // installs nothing: its backend is released. The picker passes openEditor true.
    QCoro::Task<> load(PluginDescriptor descriptor, bool openEditor);
    // Empties the slot, keeping the note, MIDI, feedback and loop settings.
    void unload();

    // ---- Editor window and configure mode (PluginModuleInstanceEditor.cpp)

    // How long a closed VST3 editor window is kept hidden for a quick reopen.
    static constexpr std::chrono::milliseconds editorTeardownDelay { 150 };
    // How long after a click in configure mode the values are compared.
    static constexpr std::chrono::milliseconds configureCompareDelay { 300 };

    // Shows the plug-in's editor in its own window (through the installed
    // EditorWindowPresenter), making the window when there is none; the window is
    // made once the backend has made the editor view, and not at all when the
    // slot has meanwhile been given another plug-in.
    void openEditorWindow();
    // Sets isEditorWindowOpen false and hides or closes the window. With
    // `keepForReuse` a VST3 window is only hidden and torn down after
    // editorTeardownDelay unless it is opened again; without, it is torn down at
    // once. Other windows are closed and kept for the next open.
    void closeEditorWindow(bool keepForReuse);
    // Detaches the editor from the backend and destroys the window.
    void tearDownEditorWindow();
    // The window's close button: an Audio Unit window is hidden and kept, any
    // other closes as closeEditorWindow(true).
    void hideEditorWindow();
    EditorWindow* editorWindow() const { return editorWindow_.get(); }
    bool isEditorTeardownPending() const;

    // Starts configure mode: every parameter the plug-in reports as edited in its
    // window is added lit to the tracking list, and the window opens. A backend
    // that cannot report edits leaves isConfiguring false. The application's
    // clicks are watched too: when one click changed exactly one parameter, that
    // one is added. Configure mode is ended by its callers: isConfiguring false,
    // stopConfigureMonitor and the backend's removeParameterEditHandler.
    void beginConfigure();
    // Stops watching clicks and drops a pending comparison.
    void stopConfigureMonitor();
    // A click's comparison is waiting for configureCompareDelay to pass.
    bool isConfigureComparePending() const { return configureCompare_ != nullptr; }
    // Appends the parameter lit unless it is on the list already.
    void addTouchedParameter(uint64_t parameterID, const std::string& name);

    // ---- Tracking list (PluginModuleInstanceTracking.cpp)

    // In display order; also the order of the lit identifiers and the modulations.
    const std::vector<TrackedParameter>& trackedParameters() const { return trackedParameters_; }
    void setTrackedParameters(std::vector<TrackedParameter> parameters);

    // The handler installed on the backend: renames tracked parameters when the
    // titles changed, and always raises parameterRevision.
    void parameterListDidChange(bool titlesChanged);

    // Offered parameters not on the list; 0 without a backend.
    int untrackedParameterCount() const;
    // Appends every offered parameter not on the list yet, lit as asked.
    void trackAllParameters(bool isIncluded);
    // Removes every entry with the identifier; stores (and announces) the list
    // even when there was none.
    void untrackParameter(uint64_t parameterID);
    // These change the first entry with the identifier, and nothing (announcing
    // nothing) when there is none.
    void setIncluded(bool isIncluded, uint64_t parameterID);
    // Connecting is refused when the backend says the parameter cannot be
    // modulated; disconnecting (none) always works. The index is not checked
    // against the number of curves.
    void setLFOIndex(std::optional<int> lfoIndex, uint64_t parameterID);
    // Clamped into −1…1.
    void setLFOAmount(double amount, uint64_t parameterID);
    void setLFOBipolar(bool bipolar, uint64_t parameterID);
    // Stores the list as the plug-in's default list in `store` (the shared one when
    // none); nothing for an empty slot or a built-in module.
    void saveDefaultConfiguration(PreferenceStore* store = nullptr) const;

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
    // One modulation per tracked parameter connected to one of the curves with a
    // non-zero amount that the backend lets be modulated, lit or not.
    ModulationSetup modulationSetup(const std::vector<LFOCurve>& curves, double quarterNoteSeconds) const;

    // The setting rounded half away from zero, below 2 becoming 1, at most the
    // maxFeedbackIterations preference. Not a number gives 1, +∞ the maximum.
    static int effectiveIterations(double setting);
    int effectiveLoopIterations() const { return effectiveIterations(loopIterations_); }

    // ---- The instrument's note and MIDI (PluginModuleInstanceMIDI.cpp)

    // The instrument's note: MIDI note number, velocity and length. Ranges are kept
    // by those who set them.
    double notePitch() const { return notePitch_; }
    void setNotePitch(double pitch);
    double noteVelocity() const { return noteVelocity_; }
    void setNoteVelocity(double velocity);
    bool evolvePitch() const { return evolvePitch_; }
    void setEvolvePitch(bool evolve);
    bool evolveVelocity() const { return evolveVelocity_; }
    void setEvolveVelocity(bool evolve);
    const LFOSyncValue& noteLength() const { return noteLength_; }
    void setNoteLength(LFOSyncValue length);

    // The instrument plays midiSequence instead of one note.
    bool playsMIDIFile() const { return playsMIDIFile_; }
    void setPlaysMIDIFile(bool plays);
    const std::optional<MIDISequence>& midiSequence() const { return midiSequence_; }
    // Posts "midiSequenceChanged" on the NotificationHub once per call, changed
    // or not; midiSequenceChanged() is emitted on a real change only.
    void setMIDISequence(std::optional<MIDISequence> sequence);
    bool midiLoop() const { return midiLoop_; }
    void setMIDILoop(bool loop);
    // The sequence was made or changed in the MIDI editor since it was imported.
    bool midiIsEdited() const { return midiIsEdited_; }
    void setMIDIIsEdited(bool edited);
    // Semitones added to every note of the sequence.
    double midiTranspose() const { return midiTranspose_; }
    void setMIDITranspose(double semitones);

    bool usesMIDISequence() const;
    bool hasEditedMIDINotes() const;
    // Replaces the sequence with a standard MIDI file, asking first when that would
    // replace notes made in the MIDI editor; a file that cannot be used is
    // reported in an alert. True when the sequence was replaced.
    bool importMIDIFile(const QString& filePath);
    // Removes the sequence, asking first when it holds edited notes. True when it
    // was removed.
    bool clearMIDISequence();

    // ---- Titles and texts (PluginModuleInstanceDisplay.cpp)

    // The plug-in's name, "Missing: " and the name of a plug-in a project could not
    // find, or "Choose Plugin…".
    std::string displayName() const;
    // The backend's text for the value, else the value as a whole percentage.
    std::string displayValue(uint64_t parameterID) const;
    bool hasPluginEditor() const;
    bool isAudioUnit() const;

    // ---- Presets (PluginModuleInstancePresets.cpp)

    // "vstpreset" or "aupreset"; none for a built-in module or an empty slot.
    std::optional<std::string> presetFileExtension() const;
    // The plug-in's state as a preset file, or none.
    QCoro::Task<std::optional<QByteArray>> presetData() const;

signals:
    void descriptorChanged();
    void enabledChanged();
    void configuringChanged();
    void trackedParametersChanged();
    void loadingChanged();
    void loadErrorChanged();
    void editorWindowOpenChanged();
    void feedbackIterationsChanged();
    void iterationDeviationChanged();
    void loopBackToChanged();
    void loopIterationsChanged();
    void parameterRevisionChanged();
    void notePitchChanged();
    void noteVelocityChanged();
    void evolvePitchChanged();
    void evolveVelocityChanged();
    void noteLengthChanged();
    void playsMIDIFileChanged();
    void midiSequenceChanged();
    void midiLoopChanged();
    void midiIsEditedChanged();
    void midiTransposeChanged();
    void missingPluginDataChanged();

private:
    // PluginModuleInstance.cpp
    void setLoading(bool loading);
    void setLoadError(std::optional<std::string> error);
    void callOnChainChange();

    // PluginModuleInstanceEditor.cpp
    static QCoro::Task<> makeEditorWindow(
        QPointer<PluginModuleInstance> slot, std::shared_ptr<PluginBackend> backend, QString title);
    void observeEditorSize();
    void removeEditorSizeObservers();
    void fitEditorWindow();
    void positionEditorWindow();
    std::map<uint64_t, double> currentNormalizedValues() const;
    void handleConfigureClick(bool pressed);
    void compareAfterClick();

    // PluginModuleInstanceTracking.cpp. Stores a changed copy of the first entry
    // with the identifier; false when none.
    bool changeTrackedParameter(uint64_t parameterID, const std::function<void(TrackedParameter&)>& change);

    const QUuid id_ = QUuid::createUuid();
    std::optional<PluginDescriptor> descriptor_;
    bool isEnabled_ = false;
    bool isConfiguring_ = false;
    bool instrumentStartJudged_ = false;
    bool silentNoticeShown_ = false;
    std::vector<TrackedParameter> trackedParameters_;
    bool isLoading_ = false;
    std::optional<std::string> loadError_;
    bool isEditorWindowOpen_ = false;
    double feedbackIterations_ = 1.0;
    double iterationDeviation_ = 0.1;
    int loopBackTo_ = 0;
    std::function<void()> onChainChange_;
    double loopIterations_ = 1.0;
    int parameterRevision_ = 0;
    uint64_t revision_ = 0;
    double notePitch_ = 60.0;
    double noteVelocity_ = 100.0;
    bool evolvePitch_ = false;
    bool evolveVelocity_ = false;
    LFOSyncValue noteLength_ { -2, LFONoteKind::straight };
    bool playsMIDIFile_ = false;
    std::optional<MIDISequence> midiSequence_;
    bool midiLoop_ = false;
    bool midiIsEdited_ = false;
    double midiTranspose_ = 0.0;
    std::shared_ptr<PluginBackend> backend_;
    std::optional<MissingPluginData> missingPluginData_;
    // Raised by every load and unload; a load whose tag is no longer current has
    // been overtaken.
    uint64_t loadTag_ = 0;
    // The editor window and the view it shows; a hidden VST3 window's pending
    // teardown.
    std::unique_ptr<EditorWindow> editorWindow_;
    std::shared_ptr<PluginEditorView> editorView_;
    std::unique_ptr<QTimer> editorTeardown_;
    // Configure mode's click watch, the values before the last click and the
    // pending comparison after it.
    std::unique_ptr<ClickMonitor> configureClickMonitor_;
    ConfigureSnapshot configureSnapshot_;
    std::unique_ptr<QTimer> configureCompare_;
};
