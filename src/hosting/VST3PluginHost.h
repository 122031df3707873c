#pragma once

#include "hosting/HostCallbacks.h"
#include "hosting/VST3EventList.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3ParameterChanges.h"
#include "hosting/VST3PlugProvider.h"
#include "hosting/VST3ProcessData.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A failure of the VST3 host bridge: the domain "VST3PluginHost", code 1, and an
// English sentence for the user.
struct VST3PluginHostError {
    static constexpr const char* domain = "VST3PluginHost";
    static constexpr int code = 1;
    std::string message;
};

// One instance of one VST3 plug-in class: the bridge between the application and
// the VST3 interfaces. Made loaded (bundle opened, class chosen, component and
// controller instantiated and connected) or not at all; prepared for a sample rate
// and block size; released on the main thread, which stops and deactivates the
// plug-in before any of its objects is let go of, and closes its bundle last.
//
// Creation, loading and release run on the main thread. Everything that touches
// the audio side (set-up, activation, processing) is serialised by one recursive
// process lock.
class VST3PluginHost {
public:
    using Error = VST3PluginHostError;

    // An effect host for the bundle's first effect class.
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(const std::string& bundlePath, Error* error = nullptr);
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(
        const std::string& bundlePath, bool isInstrument, Error* error = nullptr);
    // A host for the class with the identifier `classID` (32 hexadecimal digits, any
    // case) or, when it is empty, for the bundle's first class of the kind. None,
    // with the reason in `error`, when the bundle cannot be loaded or has no such
    // class. Whichever thread lets go of the host last, it is destroyed on the main
    // thread. Main thread.
    static std::shared_ptr<VST3PluginHost> hostWithBundlePath(
        const std::string& bundlePath, bool isInstrument, const std::string& classID, Error* error = nullptr);

    ~VST3PluginHost();
    VST3PluginHost(const VST3PluginHost&) = delete;
    VST3PluginHost& operator=(const VST3PluginHost&) = delete;

    // Opens the bundle, chooses the class and instantiates it. Main thread.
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

    // Tempo in beats per minute given to the plug-in; 120 for a new host. Takes the
    // process lock; any thread.
    void setTempo(double beatsPerMinute);
    double tempo() const;
    // The processor's latency in frames; 0 without a processor. Any thread.
    int32_t latencySamples() const;

    // Hands the component's current state to the controller, ignoring the edits the
    // controller reports back meanwhile. Main thread.
    void syncControllerFromComponent();

private:
    VST3PluginHost(bool isInstrument, std::string requestedClassID);

    bool failWith(Error* error, std::string message);
    void initializeProcessContextWithSampleRate(double sampleRate);

    HostCallbacks callbacks_;
    std::shared_ptr<VST3Module> module_;
    std::unique_ptr<VST3PlugProvider> provider_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    // Main thread: the host is pushing values into the controller itself.
    bool syncingFromComponent_ = false;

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
    const bool isInstrument_;
    const std::string requestedClassID_;
    VST3ParameterChanges inputChanges_;
    VST3ParameterChanges outputChanges_;
    // maxBlockSize zeros, read when an effect is given no input.
    std::vector<float> silence_;
    int32_t maxBlockSize_ = 0;
    bool processing_ = false;
    bool active_ = false;
    bool prepared_ = false;
    mutable std::recursive_mutex processLock_;
    Steinberg::int32 processMode_ = Steinberg::Vst::kRealtime;
    double sampleRate_ = 0.0;
    std::string activationLog_;
    bool countedAsLive_ = false;
    double tempo_ = 120.0;
    std::string pluginName_;
    std::string classID_;
};
