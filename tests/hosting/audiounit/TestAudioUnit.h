#pragma once

// Our own in-process Audio Unit components for the tests: an echo effect and a
// sine instrument that implement the component layer, with switches for the
// ways units differ (channel capabilities, refused formats, latency, an own view,
// no output bus, no parameters, failures) and a record of what the host did to
// them (scheduled values, MIDI, transport answers per render call).

#include "hosting/audiounit/AudioUnit.h"
#include "hosting/audiounit/AudioUnitComponent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct TestAudioUnitSettings {
    std::vector<int> channelCapabilities {};
    // Channel counts the unit refuses as bus formats.
    std::set<int> refusedInputChannels {};
    std::set<int> refusedOutputChannels {};
    double latencySeconds = 0;
    bool hasView = false;
    bool hasOutputBus = true;
    bool hasParameterTree = true;
    bool hasMIDIInput = true;
    // Whether the unit can say a parameter's default value.
    bool reportsDefaults = true;
    bool failsToAllocate = false;
    bool failsToRender = false;
    bool failsToInstantiate = false;
};

// The effect's parameters: address 0 gain (0…2, 1), 1 feedback of the 0.1 s echo
// (0…0.9, 0), 2 tone (20…20000, logarithmic, 1000; does not change the sound),
// 3 an output meter (read-only), 4 mode (0…3, named "Off", "Low", "Mid", "High").
namespace TestEffect {
inline constexpr uint64_t gain = 0;
inline constexpr uint64_t feedback = 1;
inline constexpr uint64_t tone = 2;
inline constexpr uint64_t meter = 3;
inline constexpr uint64_t mode = 4;
inline constexpr double echoSeconds = 0.1;
} // namespace TestEffect

// The instrument's parameters: address 0 level (0…1, 0.5), 1 release in seconds
// (0…1, 0.05). It plays one sine voice at the MIDI pitch, velocity ÷ 127 × level.
namespace TestInstrument {
inline constexpr uint64_t level = 0;
inline constexpr uint64_t release = 1;
} // namespace TestInstrument

class TestAudioUnit final : public AudioUnit {
public:
    struct AppliedParameter {
        uint64_t address;
        float value;
        int64_t sampleTime; // of the frame it took effect at
    };
    struct ReceivedMIDI {
        std::vector<uint8_t> bytes;
        int64_t sampleTime;
    };
    // What the host's callbacks answer, every place asked for; −1 (99 for the
    // flags) where they filled nothing.
    struct HostAnswers {
        bool musicalContextAnswered = false;
        double tempo = -1;
        double timeSignatureNumerator = -1;
        int64_t timeSignatureDenominator = -1;
        double beatPosition = -1;
        int64_t sampleOffsetToNextBeat = -1;
        double measureDownbeatPosition = -1;
        bool transportStateAnswered = false;
        uint32_t flags = 99;
        double samplePosition = -1;
        double cycleStart = -1;
        double cycleEnd = -1;
    };
    // What the host answered at the start of one render call.
    struct TransportAnswer {
        int64_t sampleTime; // of the render call
        uint32_t frames;
        HostAnswers host;
    };

    TestAudioUnit(const AudioComponentDescription& description, bool instrument, TestAudioUnitSettings settings,
        AudioUnitInstantiationOptions options);
    ~TestAudioUnit() override;

    // How many instances live now.
    static int liveInstances();

    const AudioComponentDescription& componentDescription() const override { return description_; }
    std::shared_ptr<AudioUnitParameterTree> parameterTree() const override { return tree_; }
    std::optional<float> parameterDefaultValue(uint64_t address) const override;
    std::optional<PropertyList::Dictionary> fullState() const override;
    void setFullState(const std::optional<PropertyList::Dictionary>& state) override;
    std::shared_ptr<PluginEditorView> requestViewController() override;
    uint32_t maximumFramesToRender() const override { return maximumFrames_; }
    void setMaximumFramesToRender(uint32_t frames) override { maximumFrames_ = frames; }
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    bool renderResourcesAllocated() const override { return allocated_; }
    int inputBusCount() const override { return instrument_ ? 0 : 1; }
    int outputBusCount() const override { return settings_.hasOutputBus ? 1 : 0; }
    AudioFormat inputBusFormat(int bus) const override;
    AudioFormat outputBusFormat(int bus) const override;
    void setInputBusFormat(int bus, const AudioFormat& format) override;
    void setOutputBusFormat(int bus, const AudioFormat& format) override;
    std::vector<int> channelCapabilities() const override { return settings_.channelCapabilities; }
    double latency() const override { return settings_.latencySeconds; }
    void reset() override;
    int32_t setOfflineRender(bool offline) override;
    void setMusicalContextCallback(MusicalContextCallback callback) override;
    void setTransportStateCallback(TransportStateCallback callback) override;
    int32_t render(uint32_t& actionFlags, const AudioUnitTimeStamp& timestamp, uint32_t frameCount, int outputBus,
        AudioBuffer& output, AudioUnitInputProvider* input) override;
    void scheduleParameter(int64_t eventSampleTime, uint32_t rampFrames, uint64_t address, float value) override;
    bool hasMIDIInput() const override { return instrument_ && settings_.hasMIDIInput; }
    void scheduleMIDIEvent(int64_t eventSampleTime, uint8_t cable, const uint8_t* bytes, size_t length) override;

    // Asks the host's callbacks as the unit does when it renders.
    HostAnswers askHost();

    // What happened to the unit. Read them after the render that made them.
    const AudioUnitInstantiationOptions& options() const { return options_; }
    std::vector<AppliedParameter> appliedParameters() const;
    std::vector<ReceivedMIDI> receivedMIDI() const;
    std::vector<TransportAnswer> transportAnswers() const;
    int resetCount() const { return resets_; }
    int allocationCount() const { return allocations_; }
    int renderCount() const;
    bool isOffline() const { return offline_; }
    int viewRequests() const { return viewRequests_; }
    void clearRecord();

private:
    struct Event {
        bool isMIDI;
        int64_t sampleTime;
        uint64_t address;
        float value;
        std::array<uint8_t, 3> bytes;
        size_t length;
    };

    void processFrames(int64_t sampleTime, int64_t offset, int64_t count, AudioBuffer& output);
    void apply(const Event& event, int64_t sampleTime);
    float dspValue(uint64_t address) const;

    const AudioComponentDescription description_;
    const bool instrument_;
    const TestAudioUnitSettings settings_;
    const AudioUnitInstantiationOptions options_;
    std::shared_ptr<AudioUnitParameterTree> tree_;
    std::array<std::atomic<float>, 5> dsp_ {};
    std::array<float, 5> initial_ {};
    uint32_t maximumFrames_ = 1156;
    bool allocated_ = false;
    bool offline_ = false;
    int resets_ = 0;
    int allocations_ = 0;
    int viewRequests_ = 0;
    AudioFormat inputFormat_ { 44100, 2 };
    AudioFormat outputFormat_ { 44100, 2 };

    // Rendering state, made when render resources are allocated.
    std::optional<AudioBuffer> inputBuffer_;
    std::vector<std::vector<float>> echo_;
    std::vector<std::vector<float>> latencyLine_;
    int64_t echoPosition_ = 0;
    int64_t latencyPosition_ = 0;
    double phase_ = 0;
    double frequency_ = 0;
    double amplitude_ = 0;
    bool releasing_ = false;
    std::vector<Event> working_;

    std::mutex callbackLock_;
    std::shared_ptr<const MusicalContextCallback> musicalContext_;
    std::shared_ptr<const TransportStateCallback> transportState_;

    mutable std::mutex recordLock_;
    std::vector<Event> pending_;
    std::vector<AppliedParameter> applied_;
    std::vector<ReceivedMIDI> midi_;
    std::vector<TransportAnswer> transport_;
    int renders_ = 0;
};

// Components for the tests: "Test Echo" (type aufx, subtype "tEch") and "Test
// Tone" (aumu, "tTon"), both from manufacturer "Twlk", version 1.2.3.
std::shared_ptr<const AudioUnitComponent> makeTestEffectComponent(TestAudioUnitSettings settings = {});
std::shared_ptr<const AudioUnitComponent> makeTestInstrumentComponent(TestAudioUnitSettings settings = {});

inline constexpr uint32_t testManufacturer = fourCharCode("Twlk");
inline constexpr uint32_t testEffectSubType = fourCharCode("tEch");
inline constexpr uint32_t testInstrumentSubType = fourCharCode("tTon");
