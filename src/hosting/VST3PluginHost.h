#pragma once

#include "core/PluginWork.h"
#include "hosting/HostCallbacks.h"
#include "hosting/VST3EventList.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3ParameterChanges.h"
#include "hosting/VST3PlugProvider.h"
#include "hosting/VST3ProcessData.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <QByteArray>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// A failure of the VST3 host bridge: the domain "VST3PluginHost", code 1, and an
// English sentence for the user.
struct VST3PluginHostError {
    static constexpr const char* domain = "VST3PluginHost";
    static constexpr int code = 1;
    std::string message;
};

// A parameter the application offers the user: its id and title.
struct VST3ParameterRecord {
    Steinberg::Vst::ParamID id = 0;
    std::string title;

    bool operator==(const VST3ParameterRecord&) const = default;
};

// One instance of one VST3 plug-in class: the bridge between the application and
// the VST3 interfaces. Made loaded (bundle opened, class chosen, component and
// controller instantiated and connected) or not at all; prepared for a sample rate
// and block size; fed blocks of 32-bit float audio or notes; its parameters read
// and written normalised to 0…1; its state saved and loaded as one blob;
// released on the main thread, which stops and deactivates the plug-in before any
// of its objects is let go of, and closes its bundle last.
//
// Threads: a host may be made and loaded on any thread; then it belongs to one
// thread at a time for its controller calls (values, texts, titles, parameter
// lists, state): an editor instance to the main thread, which alone also runs its
// editor view and restart handling, a render instance to the render thread of the
// job that has it checked out. Release happens on the main thread. Instances of
// one bundle are instantiated one at a time (VST3Module::instantiationLock).
// Everything that touches the audio side (set-up, activation, processing, state
// loading) is serialised by one recursive process lock; one thread processes a
// host at a time, others wait on the lock. Notes, queued parameter changes and
// editor edits may be added from any thread: they wait in three small queues,
// each under its own mutex, which is held only to add or to swap a queue out and
// never together with another or while the plug-in is called. The plug-in's
// requests to the host (edits, restarts) may come from any thread; restarts and
// the processor's values for the controller are acted on from the main thread's
// event loop, holding the host weakly.
class PluginEditorContainer;

class VST3PluginHost : public std::enable_shared_from_this<VST3PluginHost> {
public:
    using Error = VST3PluginHostError;
    // Told every size (width, height) the editor view asks for, in the
    // container's points (the plug-in's device pixels divided by the container's
    // scale, rounded up).
    using EditorResizeHandler = std::function<void(int32_t width, int32_t height)>;
    using ParameterEditHandler = std::function<void(Steinberg::Vst::ParamID id, const std::string& title)>;
    using ParametersChangedHandler = std::function<void()>;

    // The events a block hands the plug-in at most; further notes wait for the next block.
    static constexpr int eventsPerBlock = 64;

    // An effect host for the bundle's first effect class.
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(const std::string& bundlePath, Error* error = nullptr);
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(
        const std::string& bundlePath, bool isInstrument, Error* error = nullptr);
    // A host for the class with the identifier `classID` (32 hexadecimal digits, any
    // case) or, when it is empty, for the bundle's first class of the kind. None,
    // with the reason in `error`, when the bundle cannot be loaded or has no such
    // class. Whichever thread lets go of the host last, it is destroyed on the main
    // thread. Any thread.
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(
        const std::string& bundlePath, bool isInstrument, const std::string& classID, Error* error = nullptr);

    ~VST3PluginHost();
    VST3PluginHost(const VST3PluginHost&) = delete;
    VST3PluginHost& operator=(const VST3PluginHost&) = delete;

    // Opens the bundle, chooses the class and instantiates it. The thread that
    // makes the host.
    bool loadBundleAtPath(const std::string& bundlePath, Error* error);
    // Agrees the main bus layout with the processor: stereo is proposed for the main
    // buses, every other bus keeps its own; what the plug-in chose is read back.
    // Under the process lock; any thread.
    bool configureBusArrangements(Error* error);
    // Switches the main buses on (for an effect the audio input, for an instrument
    // the event input) and every other bus off. Under the process lock; any thread.
    void activateBuses();
    // Allocates the process buffers of every bus and checks the main buses against
    // the agreed channel counts. Under the process lock; any thread.
    bool prepareProcessBuffersWithMaxBlockSize(int32_t maxBlockSize, Error* error);
    // No channel of any bus is marked silent. Under the process lock; any thread.
    void resetSilenceFlags();
    // Appends to the activation log (shown by busDescription). Under the process lock; any thread.
    void noteActivation(const std::string& text);
    // A readable report of every bus: count, names, channels, main or aux, default
    // activation, arrangement, and what this host activates. Any thread.
    std::string busDescription() const;

    const std::string& pluginName() const { return pluginName_; }
    // The plug-in as the records of plug-in work name it: bundle, class, name.
    PluginWork::Plugin workPlugin() const;
    // The chosen class's identifier as 32 upper-case hexadecimal digits.
    const std::string& classID() const { return classID_; }
    bool isInstrument() const { return isInstrument_; }
    // The agreed main buses: 0 (instrument input), 1 (mono) or 2 (stereo) channels.
    int32_t mainInputChannels() const;
    int32_t mainOutputChannels() const;

    // Offline preparation (render jobs).
    bool prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, Error* error);
    // Makes the host ready to process blocks of up to `maxBlockSize` frames: buses
    // agreed and switched, processing set up, the plug-in activated and processing,
    // buffers made. Returns at once when already prepared alike; stops first when
    // prepared otherwise. A failed preparation leaves the plug-in stopped and
    // inactive. Takes the process lock; any thread.
    bool prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, bool realtime, Error* error);
    // Stops processing, deactivates the plug-in and releases the buffers. Takes the
    // process lock; any thread.
    void stopProcessing();
    bool isPrepared() const;
    // Prepared for exactly this rate, block size and mode. Takes the process lock;
    // any thread.
    bool isPreparedFor(double sampleRate, int32_t maxBlockSize, bool realtime) const;

    // Clears the plug-in's running state (tails, delay lines, held notes) by
    // deactivating and activating it, without a new preparation. Only when
    // prepared. Takes the process lock; any thread.
    void resetProcessing();

    // Queue a note-on or note-off for the next instrument block, where it
    // sounds from the block's first frame. Any thread.
    void sendNoteOn(int16_t pitch, float velocity);
    void sendNoteOff(int16_t pitch);

    // One instrument block of `frames` frames, written straight into the caller's
    // buffers (a mono instrument's left output is copied to the right). The queued
    // notes (at most eventsPerBlock; the rest wait for the next block), parameter
    // changes and editor edits go with it. True only when the plug-in's process
    // call succeeded; false without calling it, consuming nothing, when the host is
    // not prepared or not an instrument host, or `frames` is not in 1…the prepared
    // block size. Both outputs must hold `frames` floats. Takes the process lock;
    // the one thread that processes this host.
    bool processInstrumentLeftOut(float* leftOut, float* rightOut, int32_t frames);
    // One effect block: the caller's inputs (an absent one reads silence; a mono
    // plug-in gets their average) through the plug-in into the caller's outputs.
    // The plug-in reads the caller's stereo inputs in place. Otherwise as
    // processInstrumentLeftOut; an instrument host refuses it.
    bool processLeftIn(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t frames);

    // Queues a value the controller took (an editor edit) for the next block; the
    // last value per parameter wins, and over a queued host change of the same
    // parameter. Clamped to 0…1. Any thread.
    void receiveEditorEditForParameter(Steinberg::Vst::ParamID id, double value);
    // Hands the values the processor reported since the last call to the
    // controller, leaving out parameters whose new value is still on its way to
    // the processor. Realtime hosts queue it themselves after a block that
    // reported values. Main thread.
    void applyOutputParameterChanges();

    // Sets the song position back to 0. Takes the process lock; any thread.
    void resetTransport();
    // Tempo in beats per minute given to the plug-in; 120 for a new host. Takes the
    // process lock; any thread.
    void setTempo(double beatsPerMinute);
    double tempo() const;
    // The processor's latency in frames; 0 without a processor. Any thread.
    int32_t latencySamples() const;

    // Process calls made so far, successful or not. Any thread.
    int64_t processCallCount() const { return processCalls_.load(); }
    // Edits the controller has reported, echoes of the host included. Any thread.
    int64_t performEditCallCount() const { return callbacks_.performEditCount.load(); }
    // Values handed from the processor to the controller so far. Any thread.
    int64_t outputValueCount() const { return outputValueCount_.load(); }

    // Parameters. The host's own thread (see above) unless said otherwise. Titles
    // and value texts come cleaned for showing (cleanPluginText).

    // The controller's normalised value; 0 without a controller. A value that is
    // not finite reads as the parameter's default, or 0 when that is not finite
    // either, so it never reaches a card, a mutation or a document.
    double normalizedValueForParameter(Steinberg::Vst::ParamID id) const;
    // Sets the value (clamped to 0…1) on the controller and queues it for the
    // processor's next block.
    void setNormalizedValue(double value, Steinberg::Vst::ParamID id);
    // Queues the value (clamped to 0…1) for the processor's next block only. Any thread.
    void queueParameterChange(double value, Steinberg::Vst::ParamID id);
    // Sets the controller's value (clamped to 0…1) and hands it to the processor
    // as an editor edit. Nothing without a controller.
    void setControllerValue(double value, Steinberg::Vst::ParamID id);
    // The controller's text for the parameter's current value (as
    // normalizedValueForParameter reads it); none when the controller refuses or
    // is absent.
    std::optional<std::string> displayStringForParameter(Steinberg::Vst::ParamID id) const;
    // The parameter's index in the controller's list; -1 when unknown.
    int32_t indexOfParameter(Steinberg::Vst::ParamID id);
    // The default normalised value (0 when the plug-in's is not finite); -1 when
    // the parameter is unknown.
    double defaultNormalizedValueForParameter(Steinberg::Vst::ParamID id);
    std::optional<std::string> titleForParameter(Steinberg::Vst::ParamID id);
    // Every bypass parameter, in the controller's order.
    std::vector<Steinberg::Vst::ParamID> bypassParameterIDs() const;
    // Sets every bypass parameter to 0 on controller and processor.
    void switchBypassOff();
    // Every parameter the user may move: not read-only, hidden, a program change or
    // a bypass; in the controller's order. A title that cannot be read is "Parameter".
    std::vector<VST3ParameterRecord> operableParameters() const;

    // Told, on the main thread, the id and title ("Parameter" when it has none) of
    // every parameter the plug-in reports as touched (the user moved it in the
    // editor); none to stop. An edit reported from another thread reaches it
    // through the main thread's event loop.
    void setParameterEditHandler(ParameterEditHandler handler);
    const ParameterEditHandler& parameterEditHandler() const { return parameterEditHandler_; }
    // Called after the plug-in announced that parameter values changed.
    void setParameterValuesChangedHandler(ParametersChangedHandler handler);
    const ParametersChangedHandler& parameterValuesChangedHandler() const { return parameterValuesChangedHandler_; }
    // Called after the plug-in announced that parameter titles or the list changed.
    void setParameterTitlesChangedHandler(ParametersChangedHandler handler);
    const ParametersChangedHandler& parameterTitlesChangedHandler() const { return parameterTitlesChangedHandler_; }

    // State (VST3StateBlob). The host's own thread.

    // The component's and the controller's state; none when the component refuses.
    std::optional<QByteArray> saveState() const { return stateIncludingController(true); }
    // The component's state alone (no controller part): what render hosts need.
    std::optional<QByteArray> saveComponentState() const { return stateIncludingController(false); }
    // Does not take the process lock: the component's get-state may run while the
    // host processes on another thread.
    std::optional<QByteArray> stateIncludingController(bool includeController) const;
    // Gives component and controller the states in the blob, pausing a prepared
    // host meanwhile; notes, changes and edits queued before are dropped. False,
    // with the reason in `error` and the diagnostics log, when the blob is damaged
    // or too large (the plug-in is not touched) or the component refuses it.
    bool loadState(const QByteArray& blob, Error* error = nullptr);
    bool loadComponentState(const QByteArray& blob, Error* error = nullptr) { return loadState(blob, error); }
    // Hands the component's current state to the controller, ignoring the edits the
    // controller reports back meanwhile.
    void syncControllerFromComponent();

    // Restart requests. Main thread.

    // Acts on the plug-in's restart flags: buses set up again after an
    // input/output change, the titles handler after a titles change, the values
    // handler after a values change.
    void handleRestartFlags(Steinberg::int32 flags);
    // Sets up a prepared host's buses and processing again after an input/output
    // change. On failure the host is left unprepared (and the plug-in inactive),
    // which only the diagnostics log reports. Takes the process lock.
    void reconfigureBuses();

    // The editor view. Main thread. It embeds as an X11 window into a container
    // that the editor window makes, and is none, prepared (made, its size known)
    // or attached.

    // Whether the plug-in offers an editor that embeds in an X11 window; asked
    // once, then remembered.
    bool hasEditor();
    // Makes the editor view; its size (400 × 300 when it cannot tell), or none
    // without a view. The handler hears every size the view asks for later. A
    // view made before is kept, with its first handler, and its size given.
    // Before the view is attached its size is in device pixels.
    std::optional<QSize> prepareEditorViewWithResizeHandler(EditorResizeHandler handler);
    // Attaches the prepared view to the container (call it once the container is
    // in a window) and tells a view that can scale itself the container's scale;
    // then the handler hears the view's size. A resize the view asks for
    // goes to the handler, then to the container. A refused attach drops the view.
    bool attachPreparedEditor(std::shared_ptr<PluginEditorContainer> container);
    bool isEditorAttached() const { return editorAttached_; }
    // Detaches and drops the view, and whatever it left in the run loop.
    void closeEditor();
    // The attached view asks the host for a new size, as a plug-in does; false
    // when no view is attached.
    bool simulatePluginResizeRequest(QSize size);
    // Timers and watches the editor has in the host's run loop.
    const VST3RunLoop& runLoop() const { return callbacks_.runLoop; }

private:
    using ParameterValue = std::pair<Steinberg::Vst::ParamID, double>;

    VST3PluginHost(bool isInstrument, std::string requestedClassID);

    bool failWith(Error* error, std::string message);
    bool setUpProcessing(bool checkSampleSize, Error* error);
    void installPluginRequestClosures();
    void queueEvent(const Steinberg::Vst::Event& event);
    bool canProcess(int32_t frames) const;
    void takePendingChanges(bool includeEvents);
    void fillEventsFromTakenEvents();
    void mergeEditorEditsInto(std::vector<ParameterValue>& changes);
    void fillInputChangesFrom(const std::vector<ParameterValue>& changes);
    Steinberg::tresult callProcess(const char* callName, float* leftOut, float* rightOut, int32_t frames);
    void collectOutputParameterChanges();
    void finishBlock(float* leftOut, float* rightOut, int32_t frames);
    void initializeProcessContextWithSampleRate(double sampleRate);
    void advanceProcessContextBy(int32_t frames);
    std::optional<Steinberg::Vst::ParameterInfo> parameterInfoAt(int32_t index) const;
    std::optional<Steinberg::Vst::ParameterInfo> parameterInfoFor(Steinberg::Vst::ParamID id);
    void clearQueues();

protected:
    // What the plug-in calls on the host: its component handler and its editor
    // view's frame.
    HostCallbacks callbacks_;

private:
    std::shared_ptr<VST3Module> module_;
    std::unique_ptr<VST3PlugProvider> provider_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    // The thread pushing values into the controller itself, while it does.
    std::atomic<std::thread::id> syncingThread_;

    VST3ProcessData processData_;
    // The process data's own channel buffers of main input and output bus 0 (left,
    // right; null where absent).
    std::array<float*, 2> ownedInput0_ {};
    std::array<float*, 2> ownedOutput0_ {};
    int32_t mainInputChannels_ = 0;
    int32_t mainOutputChannels_ = 0;
    VST3EventList events_;
    VST3EventList outputEvents_;
    Steinberg::Vst::ProcessContext processContext_ {};
    // Note events queued for the next block (under pendingLock_).
    std::vector<Steinberg::Vst::Event> pendingEvents_;
    const bool isInstrument_;
    const std::string requestedClassID_;
    VST3ParameterChanges inputChanges_;
    VST3ParameterChanges outputChanges_;
    // Host-side changes queued for the next block (under pendingLock_).
    std::vector<ParameterValue> pendingChanges_;
    mutable std::mutex editorEditsLock_;
    // Values the controller took, at most one per parameter, for the next block.
    std::vector<ParameterValue> editorEdits_;
    // What a block took from the queues. Under the process lock; swapped with the
    // queues, so that in a steady flow of blocks nothing is allocated.
    std::vector<Steinberg::Vst::Event> takenEvents_;
    std::vector<ParameterValue> takenChanges_;
    std::vector<ParameterValue> takenEdits_;
    // maxBlockSize zeros, read when an effect is given no input.
    std::vector<float> silence_;
    int32_t maxBlockSize_ = 0;
    bool processing_ = false;
    bool active_ = false;
    bool prepared_ = false;
    mutable std::recursive_mutex processLock_;
    mutable std::mutex pendingLock_;
    std::atomic<int64_t> processCalls_ { 0 };
    std::mutex outputLock_;
    // The last value per parameter that the processor reported, ordered by id,
    // waiting for the controller (under outputLock_).
    std::vector<ParameterValue> outputValues_;
    // Main thread: the values applyOutputParameterChanges took, and the ids it skips.
    std::vector<ParameterValue> appliedOutputValues_;
    std::vector<Steinberg::Vst::ParamID> skippedOutputIDs_;
    std::atomic<bool> outputFlushScheduled_ { false };
    std::atomic<int64_t> outputValueCount_ { 0 };
    Steinberg::int32 processMode_ = Steinberg::Vst::kRealtime;
    double sampleRate_ = 0.0;
    // Main thread: parameter id → index in the controller's list, filled on first use.
    std::unordered_map<Steinberg::Vst::ParamID, int32_t> parameterIndexByID_;
    ParametersChangedHandler parameterValuesChangedHandler_;
    ParametersChangedHandler parameterTitlesChangedHandler_;
    std::string activationLog_;
    bool countedAsLive_ = false;
    double tempo_ = 120.0;
    std::string pluginName_;
    std::string classID_;
    std::string bundlePath_;
    ParameterEditHandler parameterEditHandler_;
    // The editor view (main thread).
    Steinberg::IPtr<Steinberg::IPlugView> plugView_;
    bool editorAttached_ = false;
    // In device pixels.
    QSize editorViewSize_;
    // The attached view's container's device pixels per point.
    double editorScale_ = 1.0;
    EditorResizeHandler editorResizeHandler_;
    std::optional<bool> hasEditorAnswer_;
};
