/*
 * Renders an effect over a buffer, or an instrument from note events, by pulling the unit in
 * blocks. Both renders follow the same order: prepareUnit resets the unit and installs a
 * transport, OfflineUnitDriver connects a channel layout and allocates resources, and the shared
 * block renderer then calls back for each stretch of audio. Before each of those pulls the
 * transport is moved to the stretch's first frame, and active modulation cuts the stretches into
 * slices that get their parameter values first. An effect's input reaches the unit through
 * InputFeed while it renders.
 */
#include "hosting/audiounit/AudioUnitOfflineRendering.h"

#include "chain/BufferOperations.h"
#include "core/RenderContext.h"
#include "engine/BufferConversion.h"
#include "engine/OfflinePluginRendering.h"
#include "hosting/audiounit/AUHostTransport.h"
#include "hosting/audiounit/AUModulationContext.h"
#include "hosting/audiounit/AudioUnit.h"
#include "hosting/audiounit/AudioUnitError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

namespace {

// The most frames one render call asks of the unit.
constexpr uint32_t maximumFramesPerCall = 4096;
// Frames between two schedulings of modulated parameter values.
constexpr int64_t modulationSliceFrames = 128;

// A non-interleaved float format, or none when there is no such format.
std::optional<AudioFormat> standardFormat(double sampleRate, int channelCount)
{
    // Written as a negation so that NaN fails too; infinity passes the comparison and needs the
    // second test.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || channelCount < 1)
        return std::nullopt;
    return AudioFormat { sampleRate, channelCount };
}

bool isAnyCount(int count)
{
    return count == -1 || count == -2;
}

// Plays an input buffer into the unit's input bus from its first frame on, and
// silence after its end.
class InputFeed final : public AudioUnitInputProvider {
public:
    explicit InputFeed(AudioBufferPtr input) : input_(std::move(input)) { }

    // Ignores the timestamp and the bus and advances with each request, so the unit has to pull
    // every frame once and in order; a repeated pull for one block would get the next frames
    // instead.
    int32_t provideInput(const AudioUnitTimeStamp&, uint32_t frameCount, int, AudioBuffer& into) override
    {
        // The difference goes negative once position_ has passed the end, which the clamp turns
        // into zero. For a 5000-frame input pulled in calls of 4096, the second call copies 904
        // frames and fills 3192 with silence.
        const int64_t available = input_ ? std::clamp<int64_t>(input_->frameLength() - position_, 0, frameCount) : 0;
        for (int c = 0; c < into.channelCount(); ++c) {
            float* out = into.channel(c);
            int64_t copied = 0;
            if (input_ && c < input_->channelCount() && available > 0) {
                std::memcpy(out, input_->channel(c) + position_, static_cast<size_t>(available) * sizeof(float));
                copied = available;
            }
            std::fill(out + copied, out + frameCount, 0.0f);
        }
        into.setFrameLength(frameCount);
        position_ += frameCount;
        return 0;
    }

private:
    AudioBufferPtr input_;
    int64_t position_ = 0;
};

// Stands where the platform's offline audio engine would: it connects the unit
// in a channel layout it accepts, prepares it for at most 4096 frames per call,
// pulls it, and maps the unit's output channels onto the render format's (a mono
// output fills every channel; channels beyond the unit's stay silent). Its
// destructor tears the unit down again, on every path.
class OfflineUnitDriver {
public:
    explicit OfflineUnitDriver(AudioUnit& unit) : unit_(unit) { }
    ~OfflineUnitDriver()
    {
        const RenderContext::PluginCall tearingDown;
        unit_.deallocateRenderResources();
    }
    OfflineUnitDriver(const OfflineUnitDriver&) = delete;
    OfflineUnitDriver& operator=(const OfflineUnitDriver&) = delete;

    // Connects an effect; answers the input format it was connected with.
    AudioFormat connectEffect(double sampleRate)
    {
        const RenderContext::PluginCall connecting;
        std::string detail = "no channel layout was accepted";
        // Setting either format may throw, which only rejects this layout: the next attempt starts
        // again from the input bus. If none is accepted, the last error's text goes into the
        // exception.
        for (const ChannelLayout& layout : orderChannelCandidates(unit_, true)) {
            const std::optional<AudioFormat> inputFormat = standardFormat(sampleRate, layout.inputs);
            const std::optional<AudioFormat> outputFormat = standardFormat(sampleRate, layout.outputs);
            if (!inputFormat || !outputFormat)
                continue;
            try {
                unit_.setInputBusFormat(0, *inputFormat);
                unit_.setOutputBusFormat(0, *outputFormat);
                return *inputFormat;
            } catch (const std::exception& error) {
                detail = error.what();
            }
        }
        throw PluginRenderError::formatNotSupported(detail);
    }

    void connectInstrument(double sampleRate)
    {
        const RenderContext::PluginCall connecting;
        std::string detail = "no channel layout was accepted";
        for (const ChannelLayout& layout : orderChannelCandidates(unit_, false)) {
            const std::optional<AudioFormat> outputFormat = standardFormat(sampleRate, layout.outputs);
            if (!outputFormat)
                continue;
            try {
                unit_.setOutputBusFormat(0, *outputFormat);
                return;
            } catch (const std::exception& error) {
                detail = error.what();
            }
        }
        throw PluginRenderError::formatNotSupported(detail);
    }

    // Fails as the unit reports it (AudioUnitError).
    void start(AudioUnitInputProvider* input)
    {
        const RenderContext::PluginCall starting;
        // Kept as a raw pointer and handed over with each render, so the provider must outlive the
        // last render() call; an instrument passes null.
        input_ = input;
        // The limit has to be known before allocation, when a unit sizes its buffers.
        unit_.setMaximumFramesToRender(maximumFramesPerCall);
        unit_.allocateRenderResources();
        // Read back from the unit, so the buffer follows the channel count in force after
        // allocation.
        const AudioFormat format = unit_.outputBusFormat(0);
        try {
            unitOutput_.emplace(format.channelCount, maximumFramesPerCall, format.sampleRate);
        } catch (const std::exception&) {
            throw PluginRenderError::couldNotAllocateOutputBuffer();
        }
    }

    // The unit's latency in whole frames at the rate.
    int64_t latencyFrames(double sampleRate) const
    {
        const RenderContext::PluginCall asking;
        return wholeFrames(unit_.latency(), sampleRate);
    }

    // Renders `frames` (at most 4096) into `destination` from its frame 0 and sets
    // its frame length. A unit's error status throws renderFailed.
    void render(int64_t frames, AudioBuffer& destination)
    {
        uint32_t flags = 0;
        // This clock starts at 0 and counts every frame the driver has rendered, including an
        // instrument's pre-roll, so it can run ahead of the transport position.
        const AudioUnitTimeStamp timestamp { sampleTime_, AudioUnitTimeStamp::sampleTimeValid };
        int32_t status = 0;
        {
            const RenderContext::PluginCall rendering;
            status = unit_.render(flags, timestamp, static_cast<uint32_t>(frames), 0, *unitOutput_, input_);
        }
        if (status != 0)
            throw PluginRenderError::renderFailed();
        sampleTime_ += static_cast<double>(frames);
        const int sourceChannels = unitOutput_->channelCount();
        for (int c = 0; c < destination.channelCount(); ++c) {
            float* out = destination.channel(c);
            // With a stereo unit and 6 destination channels, 0 and 1 are copied and 2 to 5
            // cleared, so nothing from an earlier block stays in them; a unit's channels beyond
            // the destination's are dropped.
            if (c < sourceChannels || sourceChannels == 1) {
                std::memcpy(out, unitOutput_->channel(c < sourceChannels ? c : 0),
                    static_cast<size_t>(frames) * sizeof(float));
            } else {
                std::fill(out, out + frames, 0.0f);
            }
        }
        destination.setFrameLength(frames);
    }

private:
    AudioUnit& unit_;
    AudioUnitInputProvider* input_ = nullptr;
    std::optional<AudioBuffer> unitOutput_;
    double sampleTime_ = 0;
};

std::shared_ptr<AUHostTransport> prepareUnit(AudioUnit& unit, double tempo, double sampleRate)
{
    const RenderContext::PluginCall preparing;
    unit.reset();
    unit.setOfflineRender(true);
    // Tempo is held at 1 or above; with 1.0 as its first argument, std::max also turns NaN into
    // 1.0.
    std::shared_ptr<AUHostTransport> transport = AUHostTransport::make(std::max(1.0, tempo), sampleRate);
    transport->install(unit);
    return transport;
}

AudioBuffer makeRenderBuffer(int channelCount, int64_t frames, double sampleRate)
{
    try {
        return AudioBuffer(channelCount, frames, sampleRate);
    } catch (const std::exception&) {
        throw PluginRenderError::couldNotAllocateOutputBuffer();
    }
}

void sendMIDI(AudioUnit& unit, uint8_t status, int64_t data1, int64_t data2)
{
    // Clamping keeps the top bit clear, which MIDI reserves for status bytes: pitch 130 is sent as
    // 127 and velocity -5 as 0.
    const std::array<uint8_t, 3> bytes { status, static_cast<uint8_t>(std::clamp<int64_t>(data1, 0, 127)),
        static_cast<uint8_t>(std::clamp<int64_t>(data2, 0, 127)) };
    unit.scheduleMIDIEvent(AudioUnit::eventSampleTimeImmediate, 0, bytes.data(), bytes.size());
}

} // namespace

std::vector<ChannelLayout> orderChannelCandidates(const AudioUnit& unit, bool hasInput)
{
    const std::vector<ChannelLayout> candidates = hasInput
        ? std::vector<ChannelLayout> { { 2, 2 }, { 1, 1 }, { 1, 2 }, { 2, 1 } }
        : std::vector<ChannelLayout> { { 0, 2 }, { 0, 1 } };
    const std::vector<int> capabilities = unit.channelCapabilities();
    // Without a single full pair of counts the unit states no preference, so the default order
    // stands.
    if (capabilities.size() < 2)
        return candidates;

    const auto accepts = [&](const ChannelLayout& candidate) {
        for (size_t i = 0; i + 1 < capabilities.size(); i += 2) {
            const int inputs = capabilities[i];
            const int outputs = capabilities[i + 1];
            const bool outputMatches = isAnyCount(outputs) || outputs == candidate.outputs;
            // For an instrument the declared input count is ignored, since its candidates carry 0
            // inputs: a pair of 2 and 2 still accepts (0, 2).
            if (!hasInput || isAnyCount(inputs)) {
                if (outputMatches)
                    return true;
            } else if (candidate.inputs == inputs && outputMatches) {
                return true;
            }
        }
        return false;
    };
    std::vector<ChannelLayout> ordered;
    // Two passes keep the candidate order within each group: an effect declaring only 1 in and 1
    // out yields (1, 1), (2, 2), (1, 2), (2, 1). Layouts that do not match stay in the list as
    // fallbacks, because the driver tries each until one is taken.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(ordered), accepts);
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(ordered),
        [&](const ChannelLayout& candidate) { return !accepts(candidate); });
    return ordered;
}

void sendNoteOn(AudioUnit& unit, int64_t pitch, int64_t velocity)
{
    sendMIDI(unit, 0x90, pitch, velocity);
}

void sendNoteOff(AudioUnit& unit, int64_t pitch)
{
    sendMIDI(unit, 0x80, pitch, 0);
}

AudioBufferPtr renderAudioUnitOffline(AudioUnit& unit, const AudioBufferPtr& input,
    const AUModulationContext* modulation, double tempo)
{
    if (!input)
        throw PluginRenderError::renderFailed();
    const std::shared_ptr<AUHostTransport> transport = prepareUnit(unit, tempo, input->sampleRate());
    const AudioFormat renderFormat { input->sampleRate(), input->channelCount() < 3 ? 2 : input->channelCount() };

    // Once the driver exists, every exit, including a failed connection, releases the unit's
    // resources.
    OfflineUnitDriver driver(unit);
    const AudioFormat inputFormat = driver.connectEffect(renderFormat.sampleRate);
    const AudioBufferPtr converted = convertBuffer(input, inputFormat);
    InputFeed feed(converted);
    driver.start(&feed);

    const bool modulated = modulation && modulation->isActive();
    std::optional<AudioBuffer> slice;
    std::vector<ModulationRuntime::Value> values;
    if (modulated) {
        // driver.render writes from frame 0 of its destination, so slices go through this buffer
        // before they are placed at their offset in the block.
        slice.emplace(makeRenderBuffer(renderFormat.channelCount, modulationSliceFrames, renderFormat.sampleRate));
        values.reserve(modulation->runtime->setup().items.size());
    }
    // Asked after start(), when the formats are set and resources allocated, since a unit's
    // latency may depend on them.
    const int64_t latencyFrames = driver.latencyFrames(renderFormat.sampleRate);
    int64_t transportPosition = 0;
    int64_t modulationPosition = 0;

    return renderEffectInBlocks(renderFormat, converted->frameLength(), latencyFrames, maximumFramesPerCall,
        [&](int64_t frameCount, AudioBuffer& block) {
            if (!modulated) {
                // Moved before the pull, so a unit that asks for the host position while rendering
                // gets this block's first frame.
                transport->setSamples(static_cast<double>(transportPosition));
                driver.render(frameCount, block);
                transportPosition += block.frameLength();
                return false;
            }
            int64_t done = 0;
            while (done < frameCount) {
                // A block of 300 frames is rendered as 128, 128 and 44, each with values scheduled
                // for its own first frame.
                const int64_t frames = std::min(frameCount - done, modulationSliceFrames);
                // modulationPosition moves only after the loop, so done is added here;
                // transportPosition already moves with each slice.
                modulation->scheduleValues(unit, modulationPosition + done, renderFormat.sampleRate, values);
                transport->setSamples(static_cast<double>(transportPosition));
                driver.render(frames, *slice);
                transportPosition += frames;
                for (int c = 0; c < renderFormat.channelCount; ++c)
                    std::memcpy(block.channel(c) + done, slice->channel(c), static_cast<size_t>(frames) * sizeof(float));
                done += frames;
            }
            modulationPosition += done;
            block.setFrameLength(done);
            return false;
        });
}

AudioBufferPtr renderAudioUnitNoteOffline(AudioUnit& unit, const std::vector<NoteEvent>& events,
    const AUModulationContext* modulation, double seconds, double sampleRate, double tempo)
{
    const std::shared_ptr<AUHostTransport> transport = prepareUnit(unit, tempo, sampleRate);
    const std::optional<AudioFormat> format = standardFormat(sampleRate, 2);
    if (!format)
        throw PluginRenderError::renderFailed();

    OfflineUnitDriver driver(unit);
    driver.connectInstrument(sampleRate);
    driver.start(nullptr);
    // A unit that takes no MIDI could not be played by the events, so this is an error; the driver
    // still releases the unit.
    if (!unit.hasMIDIInput())
        throw PluginRenderError::renderFailed();
    AudioBuffer renderBuffer = makeRenderBuffer(format->channelCount, maximumFramesPerCall, sampleRate);

    const bool modulated = modulation && modulation->isActive();
    std::vector<ModulationRuntime::Value> values;
    if (modulated) {
        values.reserve(modulation->runtime->setup().items.size());
        // Scheduled before the pre-roll so that the unit runs through it with the values of
        // position 0.
        modulation->scheduleValues(unit, 0, sampleRate, values);
    }

    // The output is overwritten and never used. A pre-roll of 10000 frames would take calls of
    // 4096, 4096 and 1808; the loop body does the counting down.
    for (int64_t preRoll = wholeFrames(notePreRollSeconds(), sampleRate); preRoll > 0;) {
        const int64_t frames = std::min<int64_t>(preRoll, maximumFramesPerCall);
        driver.render(frames, renderBuffer);
        preRoll -= frames;
    }
    // Note time begins here: the pre-roll loop does not move the transport, while the driver's
    // sample clock has gone on.
    transport->setSamples(0);

    const int64_t frames = wholeFrames(seconds, sampleRate);
    const int64_t latencyFrames = driver.latencyFrames(sampleRate);
    std::vector<TimedNoteEvent> timed;
    timed.reserve(events.size());
    for (const NoteEvent& event : events) {
        // Bounded before rounding, so that a time far out of range cannot overflow.
        const double frame = std::clamp(event.time * sampleRate, 0.0, 1e15);
        // At 48000 Hz an event at 0.5 s lands on frame 24000, and a negative time on frame 0.
        // Clamping handles infinity but lets NaN through, which the finite test sends to 0.
        timed.push_back({ std::isfinite(frame) ? std::llround(frame) : 0, event });
    }

    int64_t position = 0;
    size_t nextEvent = 0;
    int64_t segmentPosition = 0;
    return renderInstrumentInBlocks(
        *format, frames, latencyFrames, maximumFramesPerCall, position, nextEvent, timed,
        [&unit](int64_t pitch, int64_t velocity) { sendNoteOn(unit, pitch, velocity); },
        [&unit](int64_t pitch, int64_t) { sendNoteOff(unit, pitch); },
        [&](int64_t frameCount, float* left, float* right) {
            int64_t done = 0;
            while (done < frameCount) {
                // Without modulation the whole segment goes in one call, so it must fit the 4096
                // frames of renderBuffer.
                const int64_t slice = modulated ? std::min(frameCount - done, modulationSliceFrames) : frameCount - done;
                if (modulated)
                    modulation->scheduleValues(unit, segmentPosition + done, sampleRate, values);
                transport->setSamples(static_cast<double>(segmentPosition + done));
                driver.render(slice, renderBuffer);
                std::memcpy(left + done, renderBuffer.channel(0), static_cast<size_t>(slice) * sizeof(float));
                std::memcpy(right + done, renderBuffer.channel(1), static_cast<size_t>(slice) * sizeof(float));
                done += slice;
            }
            segmentPosition += frameCount;
        });
}
