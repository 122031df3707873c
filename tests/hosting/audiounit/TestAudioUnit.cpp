/*
 * Implements an Audio Unit in memory whose sound can be computed by hand: an effect with gain,
 * echo and optional latency, or an instrument with one sine voice. Parameter and MIDI events wait
 * in pending_ until a render call, which splits the block at their frames, applies each and writes
 * the audio between them. Along the way it records the events and the host's transport answers for
 * the tests. Bus formats must be set before allocateRenderResources, and render returns an error
 * until that has run. recordLock_ guards the queue and records, callbackLock_ the host's
 * callbacks.
 */
#include "hosting/audiounit/TestAudioUnit.h"

#include "hosting/audiounit/AudioUnitError.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Raised by the constructor and lowered by the destructor, so a test can see whether a unit is
// still held somewhere.
std::atomic<int> live { 0 };

constexpr uint32_t testVersion = 0x00010203;

std::vector<AudioUnitParameter::Definition> effectParameters()
{
    constexpr uint32_t readWrite = AudioUnitParameter::flagIsReadable | AudioUnitParameter::flagIsWritable;
    // Addresses double as indexes into initial_ and dsp_, and fullState walks them from 0 to 4, so
    // a new parameter also needs the counts there changed. Feedback stops at 0.9, below 1, so that
    // echoes die away.
    return {
        { TestEffect::gain, "Gain", 0, 2, readWrite, 1, {} },
        { TestEffect::feedback, "Feedback", 0, 0.9f, readWrite, 0, {} },
        { TestEffect::tone, "Tone", 20, 20000, readWrite | AudioUnitParameter::flagDisplayLogarithmic, 1000, {} },
        { TestEffect::meter, "Output Level", 0, 1, AudioUnitParameter::flagIsReadable, 0, {} },
        { TestEffect::mode, "Mode", 0, 3, readWrite, 0, { "Off", "Low", "Mid", "High" } },
    };
}

std::vector<AudioUnitParameter::Definition> instrumentParameters()
{
    constexpr uint32_t readWrite = AudioUnitParameter::flagIsReadable | AudioUnitParameter::flagIsWritable;
    return {
        { TestInstrument::level, "Level", 0, 1, readWrite, 0.5f, {} },
        { TestInstrument::release, "Release", 0, 1, readWrite, 0.05f, {} },
    };
}

bool isRelative(int64_t sampleTime)
{
    // A relative time is eventSampleTimeImmediate plus a frame offset below 2^32: the constant
    // plus 64 means frame 64 of the next call. Other values are absolute sample times.
    return sampleTime >= AudioUnit::eventSampleTimeImmediate
        && sampleTime < AudioUnit::eventSampleTimeImmediate + (int64_t { 1 } << 32);
}

std::shared_ptr<const AudioUnitComponent> makeComponent(const char* name, uint32_t type, uint32_t subtype,
    bool instrument, TestAudioUnitSettings settings)
{
    return std::make_shared<const AudioUnitComponent>(AudioComponentDescription { type, subtype, testManufacturer },
        name, "Tidewhelk Tests", testVersion,
        [settings, instrument, name = std::string(name)](const AudioUnitComponent& component,
            const AudioUnitInstantiationOptions& options) -> std::shared_ptr<AudioUnit> {
            // Runs at instantiation, so a component that is set to fail can still be made. The
            // closure owns copies of the name and settings and can start several units.
            if (settings.failsToInstantiate)
                throw AudioUnitError(AudioUnitError::failedInitialization, name + " refused to start.");
            return std::make_shared<TestAudioUnit>(component.audioComponentDescription(), instrument, settings, options);
        });
}

} // namespace

std::shared_ptr<const AudioUnitComponent> makeTestEffectComponent(TestAudioUnitSettings settings)
{
    return makeComponent("Test Echo", AudioComponentDescription::effectType, testEffectSubType, false, std::move(settings));
}

std::shared_ptr<const AudioUnitComponent> makeTestInstrumentComponent(TestAudioUnitSettings settings)
{
    return makeComponent("Test Tone", AudioComponentDescription::musicDeviceType, testInstrumentSubType, true,
        std::move(settings));
}

TestAudioUnit::TestAudioUnit(const AudioComponentDescription& description, bool instrument,
    TestAudioUnitSettings settings, AudioUnitInstantiationOptions options)
    : description_(description)
    , instrument_(instrument)
    , settings_(std::move(settings))
    , options_(options)
{
    ++live;
    const std::vector<AudioUnitParameter::Definition> definitions = instrument_ ? instrumentParameters() : effectParameters();
    for (const AudioUnitParameter::Definition& definition : definitions) {
        initial_[definition.address] = definition.value;
        dsp_[definition.address] = definition.value;
    }
    if (settings_.hasParameterTree) {
        tree_ = std::make_shared<AudioUnitParameterTree>(definitions);
        // A value set in the tree goes straight to dsp_, which processFrames reads. The observer
        // holds a plain this, so the tree must not be set after the unit is gone.
        tree_->setImplementorValueObserver([this](uint64_t address, float value) {
            if (address < dsp_.size())
                dsp_[address] = value;
        });
    }
}

TestAudioUnit::~TestAudioUnit()
{
    --live;
}

int TestAudioUnit::liveInstances()
{
    return live.load();
}

std::optional<float> TestAudioUnit::parameterDefaultValue(uint64_t address) const
{
    if (!settings_.reportsDefaults || address >= initial_.size())
        return std::nullopt;
    return initial_[address];
}

std::optional<PropertyList::Dictionary> TestAudioUnit::fullState() const
{
    const size_t count = instrument_ ? 2 : 5;
    QByteArray data(static_cast<qsizetype>(4 * count), '\0');
    for (size_t i = 0; i < count; ++i) {
        const float value = tree_ ? tree_->parameterWithAddress(i)->value() : dsp_[i].load();
        // Parameter i sits at byte 4i as a little-endian float, so an effect's data is 20 bytes
        // and an instrument's 8.
        qToLittleEndian(value, data.data() + 4 * i);
    }
    return PropertyList::Dictionary {
        { "type", description_.componentType },
        { "subtype", description_.componentSubType },
        { "manufacturer", description_.componentManufacturer },
        { "version", testVersion },
        { "name", "Untitled" },
        { "data", data },
    };
}

void TestAudioUnit::setFullState(const std::optional<PropertyList::Dictionary>& state)
{
    if (!state)
        return;
    const auto found = state->find("data");
    const QByteArray* data = found != state->end() ? found->second.as<QByteArray>() : nullptr;
    const size_t count = instrument_ ? 2 : 5;
    // A state of the wrong size is ignored whole and changes no parameter, such as an instrument's
    // 8 bytes given to an effect that wants 20.
    if (!data || static_cast<size_t>(data->size()) != 4 * count)
        return;
    for (size_t i = 0; i < count; ++i) {
        const float value = qFromLittleEndian<float>(data->constData() + 4 * i);
        if (tree_)
            tree_->parameterWithAddress(i)->setValue(value);
        else
            dsp_[i] = value;
    }
}

std::shared_ptr<PluginEditorView> TestAudioUnit::requestViewController()
{
    ++viewRequests_;
    return settings_.hasView ? std::make_shared<PluginEditorView>() : nullptr;
}

void TestAudioUnit::allocateRenderResources()
{
    if (settings_.failsToAllocate)
        throw AudioUnitError(AudioUnitError::failedInitialization, "The test unit could not allocate its resources.");
    if (!instrument_)
        inputBuffer_.emplace(inputFormat_.channelCount, maximumFrames_, inputFormat_.sampleRate);
    const auto channels = static_cast<size_t>(outputFormat_.channelCount);
    // At least one frame, because processFrames takes the position modulo this length. At 44100
    // Hz, 0.1 s gives 4410. Latency may be 0, and its line is then skipped.
    const auto echoFrames = static_cast<size_t>(std::max<long>(1, std::lround(TestEffect::echoSeconds * outputFormat_.sampleRate)));
    const auto latencyFrames = static_cast<size_t>(std::max<long>(0, std::lround(settings_.latencySeconds * outputFormat_.sampleRate)));
    echo_.assign(channels, std::vector<float>(echoFrames, 0.0f));
    latencyLine_.assign(channels, std::vector<float>(latencyFrames, 0.0f));
    echoPosition_ = 0;
    latencyPosition_ = 0;
    working_.reserve(1024);
    {
        std::lock_guard guard(recordLock_);
        pending_.reserve(1024);
    }
    allocated_ = true;
    ++allocations_;
}

void TestAudioUnit::deallocateRenderResources()
{
    allocated_ = false;
    inputBuffer_.reset();
}

AudioFormat TestAudioUnit::inputBusFormat(int) const
{
    return inputFormat_;
}

AudioFormat TestAudioUnit::outputBusFormat(int) const
{
    return outputFormat_;
}

void TestAudioUnit::setInputBusFormat(int bus, const AudioFormat& format)
{
    // The checks come before the assignment, so a refused format leaves the old one in place and
    // the host can try another layout.
    if (bus != 0 || instrument_)
        throw AudioUnitError(AudioUnitError::invalidElement, "The test unit has no such input bus.");
    if (allocated_)
        throw AudioUnitError(AudioUnitError::initialized, "The test unit's render resources are allocated.");
    if (settings_.refusedInputChannels.contains(format.channelCount))
        throw AudioUnitError(AudioUnitError::formatNotSupported,
            "The test unit does not take " + std::to_string(format.channelCount) + " input channels.");
    inputFormat_ = format;
}

void TestAudioUnit::setOutputBusFormat(int bus, const AudioFormat& format)
{
    if (bus != 0 || !settings_.hasOutputBus)
        throw AudioUnitError(AudioUnitError::invalidElement, "The test unit has no such output bus.");
    if (allocated_)
        throw AudioUnitError(AudioUnitError::initialized, "The test unit's render resources are allocated.");
    if (settings_.refusedOutputChannels.contains(format.channelCount))
        throw AudioUnitError(AudioUnitError::formatNotSupported,
            "The test unit does not give " + std::to_string(format.channelCount) + " output channels.");
    outputFormat_ = format;
}

void TestAudioUnit::reset()
{
    // Silences the sound without touching parameters, waiting events or records. The line
    // positions can stay, since every slot is zero.
    ++resets_;
    for (std::vector<float>& line : echo_)
        std::fill(line.begin(), line.end(), 0.0f);
    for (std::vector<float>& line : latencyLine_)
        std::fill(line.begin(), line.end(), 0.0f);
    amplitude_ = 0;
    releasing_ = false;
    phase_ = 0;
}

int32_t TestAudioUnit::setOfflineRender(bool offline)
{
    offline_ = offline;
    return 0;
}

void TestAudioUnit::setMusicalContextCallback(MusicalContextCallback callback)
{
    std::lock_guard guard(callbackLock_);
    // Held by shared pointer so that askHost can go on with its copy when the host sets another
    // callback meanwhile. An empty callback clears it.
    musicalContext_ = callback ? std::make_shared<const MusicalContextCallback>(std::move(callback)) : nullptr;
}

void TestAudioUnit::setTransportStateCallback(TransportStateCallback callback)
{
    std::lock_guard guard(callbackLock_);
    transportState_ = callback ? std::make_shared<const TransportStateCallback>(std::move(callback)) : nullptr;
}

void TestAudioUnit::scheduleParameter(int64_t eventSampleTime, uint32_t, uint64_t address, float value)
{
    std::lock_guard guard(recordLock_);
    pending_.push_back({ false, eventSampleTime, address, value, {}, 0 });
}

void TestAudioUnit::scheduleMIDIEvent(int64_t eventSampleTime, uint8_t, const uint8_t* bytes, size_t length)
{
    Event event { true, eventSampleTime, 0, 0, {}, std::min<size_t>(length, 3) };
    std::copy(bytes, bytes + event.length, event.bytes.begin());
    std::lock_guard guard(recordLock_);
    pending_.push_back(event);
}

int32_t TestAudioUnit::render(uint32_t&, const AudioUnitTimeStamp& timestamp, uint32_t frameCount, int outputBus,
    AudioBuffer& output, AudioUnitInputProvider* input)
{
    // Every early return comes before the record is written, so renderCount counts the calls that
    // got past the checks and the input pull.
    if (!allocated_)
        return AudioUnitError::uninitialized;
    if (frameCount > maximumFrames_)
        return AudioUnitError::tooManyFramesToProcess;
    if (outputBus != 0 || !settings_.hasOutputBus)
        return AudioUnitError::invalidElement;
    if (output.channelCount() < outputFormat_.channelCount || output.frameCapacity() < frameCount)
        return AudioUnitError::invalidParameter;
    if (settings_.failsToRender)
        return -1;
    const auto sampleTime = static_cast<int64_t>(std::llround(timestamp.sampleTime));

    const TransportAnswer answer { sampleTime, frameCount, askHost() };

    if (!instrument_) {
        if (!input)
            return AudioUnitError::noConnection;
        inputBuffer_->setFrameLength(frameCount);
        const int32_t status = input->provideInput(timestamp, frameCount, 0, *inputBuffer_);
        if (status != 0)
            return status;
    }

    {
        std::lock_guard guard(recordLock_);
        transport_.push_back(answer);
        ++renders_;
        // working_ is empty here, so the swap empties pending_ and keeps both reserved buffers.
        // The lock ends with this block because apply takes it again.
        working_.swap(pending_);
        pending_.clear();
    }
    // Each event's time becomes its frame within this call; later ones wait.
    for (Event& event : working_)
        event.sampleTime = isRelative(event.sampleTime) ? event.sampleTime - eventSampleTimeImmediate
                                                        : std::max<int64_t>(event.sampleTime - sampleTime, 0);
    // At time 4096 an event for 4196 is now at frame 100, and one for 4000 at frame 0. A stable
    // sort keeps events of one frame in the order they were scheduled, so a level set before a
    // note-on counts for that note.
    std::stable_sort(working_.begin(), working_.end(),
        [](const Event& a, const Event& b) { return a.sampleTime < b.sampleTime; });
    int64_t frame = 0;
    for (const Event& event : working_) {
        // Goes back with an absolute time: frame 5000 of a call at 8192 becomes 13192, which a
        // following call at 12288 finds at frame 904.
        if (event.sampleTime >= frameCount) {
            Event later = event;
            later.sampleTime += sampleTime;
            std::lock_guard guard(recordLock_);
            pending_.push_back(later);
            continue;
        }
        // The frames before the event are rendered with the old values first. An event at frame
        // 100 of 4096 splits the call into 100 and 3996 frames; a second event on the same frame
        // adds no split.
        if (event.sampleTime > frame) {
            processFrames(sampleTime, frame, event.sampleTime - frame, output);
            frame = event.sampleTime;
        }
        apply(event, sampleTime + frame);
    }
    working_.clear();
    processFrames(sampleTime, frame, frameCount - frame, output);
    output.setFrameLength(frameCount);
    return 0;
}

float TestAudioUnit::dspValue(uint64_t address) const
{
    return dsp_[address].load();
}

void TestAudioUnit::apply(const Event& event, int64_t sampleTime)
{
    if (!event.isMIDI) {
        // Written to dsp_ and not to the tree, so with a tree fullState still gives the value last
        // set there. An unknown address is recorded without effect.
        if (event.address < dsp_.size())
            dsp_[event.address] = event.value;
        std::lock_guard guard(recordLock_);
        applied_.push_back({ event.address, event.value, sampleTime });
        return;
    }
    {
        std::lock_guard guard(recordLock_);
        midi_.push_back({ std::vector<uint8_t>(event.bytes.begin(), event.bytes.begin() + static_cast<long>(event.length)),
            sampleTime });
    }
    if (event.length < 3)
        return;
    // Drops the channel, so all 16 channels play the one voice.
    const uint8_t status = event.bytes[0] & 0xF0;
    if (status == 0x90 && event.bytes[2] > 0) {
        // Note 69 is 440 Hz and twelve notes double it, so note 60 gives about 261.6 Hz. Velocity
        // 100 at level 0.5 gives 100 / 127 × 0.5, about 0.39.
        frequency_ = 440.0 * std::pow(2.0, (event.bytes[1] - 69) / 12.0);
        amplitude_ = event.bytes[2] / 127.0 * static_cast<double>(dspValue(TestInstrument::level));
        releasing_ = false;
    } else if (status == 0x80 || status == 0x90) {
        // A note-on with velocity 0 lands here too, as MIDI has it. The note number is not
        // compared, so any note-off releases the voice.
        releasing_ = true;
    }
}

void TestAudioUnit::processFrames(int64_t, int64_t offset, int64_t count, AudioBuffer& output)
{
    const int channels = outputFormat_.channelCount;
    const double rate = outputFormat_.sampleRate;
    if (instrument_) {
        const double release = static_cast<double>(dspValue(TestInstrument::release));
        // The share of the level lost per frame: 0.05 s at 44100 Hz gives 1 / 2205. A release of 0
        // gives 1, and the voice is silent after one frame.
        const double step = release > 0 ? 1.0 / (release * rate) : 1.0;
        for (int64_t i = offset; i < offset + count; ++i) {
            const auto sample = static_cast<float>(amplitude_ * std::sin(phase_));
            phase_ = std::fmod(phase_ + 2 * std::numbers::pi * frequency_ / rate, 2 * std::numbers::pi);
            // The level falls by a share of itself, which alone would never reach 0; the extra
            // 1e-7 takes it there and max keeps it from going below.
            if (releasing_)
                amplitude_ = std::max(0.0, amplitude_ - step * amplitude_ - 1e-7);
            for (int c = 0; c < channels; ++c)
                output.channel(c)[i] = sample;
        }
        return;
    }
    // Read once per stretch. That is enough because render ends a stretch at each scheduled
    // change.
    const float gain = dspValue(TestEffect::gain);
    const float feedback = dspValue(TestEffect::feedback);
    const int inputChannels = inputBuffer_->channelCount();
    const auto echoFrames = static_cast<int64_t>(echo_[0].size());
    const auto latencyFrames = static_cast<int64_t>(latencyLine_[0].size());
    for (int64_t i = offset; i < offset + count; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float x = inputBuffer_->channel(std::min(c, inputChannels - 1))[i];
            // The slot holds the output of echoFrames ago, with earlier echoes in it. With
            // feedback 0.5 a single 1 at gain 1 returns as 0.5, then 0.25.
            float& echo = echo_[static_cast<size_t>(c)][static_cast<size_t>(echoPosition_)];
            const float y = gain * x + feedback * echo;
            echo = y;
            float out = y;
            if (latencyFrames > 0) {
                float& delayed = latencyLine_[static_cast<size_t>(c)][static_cast<size_t>(latencyPosition_)];
                out = delayed;
                delayed = y;
            }
            output.channel(c)[i] = out;
        }
        // Moves once per frame, after all channels have used the position.
        echoPosition_ = (echoPosition_ + 1) % echoFrames;
        if (latencyFrames > 0)
            latencyPosition_ = (latencyPosition_ + 1) % latencyFrames;
    }
}

TestAudioUnit::HostAnswers TestAudioUnit::askHost()
{
    std::shared_ptr<const MusicalContextCallback> musicalContext;
    std::shared_ptr<const TransportStateCallback> transportState;
    {
        // The lock covers just the copying, so a callback that sets callbacks does not wait on a
        // lock its own thread holds.
        std::lock_guard guard(callbackLock_);
        musicalContext = musicalContext_;
        transportState = transportState_;
    }
    HostAnswers answers;
    if (musicalContext) {
        answers.musicalContextAnswered = (*musicalContext)(&answers.tempo, &answers.timeSignatureNumerator,
            &answers.timeSignatureDenominator, &answers.beatPosition, &answers.sampleOffsetToNextBeat,
            &answers.measureDownbeatPosition);
    }
    if (transportState) {
        answers.transportStateAnswered
            = (*transportState)(&answers.flags, &answers.samplePosition, &answers.cycleStart, &answers.cycleEnd);
    }
    return answers;
}

std::vector<TestAudioUnit::AppliedParameter> TestAudioUnit::appliedParameters() const
{
    std::lock_guard guard(recordLock_);
    return applied_;
}

std::vector<TestAudioUnit::ReceivedMIDI> TestAudioUnit::receivedMIDI() const
{
    std::lock_guard guard(recordLock_);
    return midi_;
}

std::vector<TestAudioUnit::TransportAnswer> TestAudioUnit::transportAnswers() const
{
    std::lock_guard guard(recordLock_);
    return transport_;
}

int TestAudioUnit::renderCount() const
{
    std::lock_guard guard(recordLock_);
    return renders_;
}

void TestAudioUnit::clearRecord()
{
    // Clears what render and apply recorded. Waiting events and the counts of resets and
    // allocations stay.
    std::lock_guard guard(recordLock_);
    applied_.clear();
    midi_.clear();
    transport_.clear();
    renders_ = 0;
}
