#pragma once

#include "chain/PluginBackend.h"
#include "core/AudioBuffer.h"
#include "engine/BufferConversion.h"
#include "hosting/audiounit/AudioUnitComponent.h"
#include "hosting/audiounit/AudioUnitParameterTree.h"
#include "hosting/audiounit/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The time of a render call: the sample position of its first frame.
struct AudioUnitTimeStamp {
    static constexpr uint32_t sampleTimeValid = 1;

    double sampleTime = 0;
    uint32_t flags = sampleTimeValid;
};

// Hands a unit its input for one render call: `frameCount` frames into `input`,
// whose channels are the input bus's. Answers 0 or an error status. Called on the
// render thread, inside the unit's render.
class AudioUnitInputProvider {
public:
    virtual ~AudioUnitInputProvider() = default;
    virtual int32_t provideInput(const AudioUnitTimeStamp& timestamp, uint32_t frameCount, int inputBus,
        AudioBuffer& input)
        = 0;
};

// One instance of an Audio Unit component, as a host drives it: its parameters,
// its full state, its buses and formats, rendering a block with scheduled
// parameter values and MIDI events, and the host's transport callbacks. On macOS
// this is the platform's unit; here it is implemented by components that live in
// this process.
//
// Set-up (state, buses, resources, callbacks) happens on one thread at a time,
// never while the unit renders; `render` and the two scheduling calls are made
// on the rendering thread. A unit is released on the main thread.
class AudioUnit {
public:
    // An event time meaning "at the start of the next render"; a time up to
    // 2^32 frames above it means that many frames after that start.
    static constexpr int64_t eventSampleTimeImmediate = static_cast<int64_t>(0xFFFFFFFF00000000ULL);
    // The parameter address that means every parameter.
    static constexpr uint64_t anyParameterAddress = 0xFFFFFFFF;
    // The transport state flag for a moving transport.
    static constexpr uint32_t transportStateMoving = 2;

    // The host's answer about its musical context: any place may be null, and the
    // host fills only those that are not. Answers whether it could answer.
    // Called on the rendering thread.
    using MusicalContextCallback = std::function<bool(double* currentTempo, double* timeSignatureNumerator,
        int64_t* timeSignatureDenominator, double* currentBeatPosition, int64_t* sampleOffsetToNextBeat,
        double* currentMeasureDownbeatPosition)>;
    // The host's answer about its transport: state flags, sample position, cycle
    // start and end in beats; places as above. Called on the rendering thread.
    using TransportStateCallback = std::function<bool(uint32_t* flags, double* currentSamplePosition,
        double* cycleStartBeatPosition, double* cycleEndBeatPosition)>;

    virtual ~AudioUnit() = default;

    virtual const AudioComponentDescription& componentDescription() const = 0;

    // Parameters: the tree (null for a unit without parameters), and the default
    // value the unit reports for one (none when it cannot say).
    virtual std::shared_ptr<AudioUnitParameterTree> parameterTree() const = 0;
    virtual std::optional<float> parameterDefaultValue(uint64_t address) const = 0;

    // Everything the unit needs to come back as it is: a dictionary of property
    // list values, or none. Setting none leaves the unit as it is.
    virtual std::optional<PropertyList::Dictionary> fullState() const = 0;
    virtual void setFullState(const std::optional<PropertyList::Dictionary>& state) = 0;

    // The unit's own editor view, or none when it has none.
    virtual std::shared_ptr<PluginEditorView> requestViewController() = 0;

    // Rendering set-up. Formats are non-interleaved 32-bit float; a bus format is
    // refused (AudioUnitError) when the unit cannot work in it or while render
    // resources are allocated. Allocating fails with AudioUnitError.
    virtual uint32_t maximumFramesToRender() const = 0;
    virtual void setMaximumFramesToRender(uint32_t frames) = 0;
    virtual void allocateRenderResources() = 0;
    virtual void deallocateRenderResources() = 0;
    virtual bool renderResourcesAllocated() const = 0;
    virtual int inputBusCount() const = 0;
    virtual int outputBusCount() const = 0;
    virtual AudioFormat inputBusFormat(int bus) const = 0;
    virtual AudioFormat outputBusFormat(int bus) const = 0;
    virtual void setInputBusFormat(int bus, const AudioFormat& format) = 0;
    virtual void setOutputBusFormat(int bus, const AudioFormat& format) = 0;
    // Pairs of (input, output) channel counts the unit supports; −1 and −2 mean
    // any. Empty when the unit does not say.
    virtual std::vector<int> channelCapabilities() const = 0;
    // Seconds by which the unit delays its output.
    virtual double latency() const = 0;
    // Clears what the unit holds from earlier rendering (delay lines, voices).
    virtual void reset() = 0;
    // Whether the unit renders offline (faster or slower than real time); answers
    // a status.
    virtual int32_t setOfflineRender(bool offline) = 0;
    // The host's callbacks, replacing earlier ones; an empty one removes it.
    virtual void setMusicalContextCallback(MusicalContextCallback callback) = 0;
    virtual void setTransportStateCallback(TransportStateCallback callback) = 0;

    // Renders `frameCount` frames (at most maximumFramesToRender) of the output
    // bus into `output` (at least the bus's channels and room for the frames) and
    // sets its frame length. A unit with an input bus pulls its input from
    // `input`. Answers 0 or an error status. Rendering thread; allocates nothing.
    virtual int32_t render(uint32_t& actionFlags, const AudioUnitTimeStamp& timestamp, uint32_t frameCount,
        int outputBus, AudioBuffer& output, AudioUnitInputProvider* input)
        = 0;
    // A parameter value from a sample time on, ramped over `rampFrames`.
    // Rendering thread.
    virtual void scheduleParameter(int64_t eventSampleTime, uint32_t rampFrames, uint64_t address, float value) = 0;
    // Whether the unit takes MIDI events.
    virtual bool hasMIDIInput() const = 0;
    // One MIDI message at a sample time. Rendering thread.
    virtual void scheduleMIDIEvent(int64_t eventSampleTime, uint8_t cable, const uint8_t* bytes, size_t length) = 0;
};
