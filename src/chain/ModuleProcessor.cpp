/*
 * Turns a module type and a set of named values into processed audio, either for a whole buffer or
 * as a stream fed in pieces. Both ways first build a ModuleParameters, which completes the values
 * and prepares the curves, then switch on the type and pull out by name what that processor takes.
 * Whole buffers go straight to processor functions, while streams are wrapped in small classes
 * that keep processor state between calls. The names have to match the module's table, because an
 * unknown one reads as 0 instead of failing.
 */
#include "chain/ModuleProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/AmplitudeProcessor.h"
#include "chain/modules/ChorusProcessor.h"
#include "chain/modules/DelayProcessor.h"
#include "chain/modules/EQProcessor.h"
#include "chain/modules/FilterProcessor.h"
#include "chain/modules/FlangerProcessor.h"
#include "chain/modules/GranularProcessor.h"
#include "chain/modules/PhaserProcessor.h"
#include "chain/modules/PitchProcessor.h"
#include "chain/modules/ReverbProcessor.h"
#include "chain/modules/ReverseProcessor.h"
#include "chain/modules/StretchProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

ModuleParameters::ModuleParameters(ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, int64_t frameCount, double sampleRate, double maxFileSeconds)
{
    // The order of the steps below matters: defaults, then given values, then curves, because the
    // curves are built from the completed values.
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    for (const ParameterDefinition& definition : definitions)
        values_[definition.name] = definition.defaultValue;
    // A NaN or infinite value leaves the default in place. A finite one is stored even when its
    // name is not in the table.
    for (const auto& [name, value] : values) {
        if (std::isfinite(value))
            values_[name] = value;
    }
    // Without automation `curves_` stays empty, and `curve` then answers with constant curves.
    if (automation)
        curves_ = automation->curves(values_, curveFrameCount(type, values_, frameCount, sampleRate), sampleRate);

    // For example, 10 seconds at 48000 Hz give 480000 frames. A limit of 0 seconds, as
    // makeModuleStream passes, gives 0 and so becomes 1. NaN fails the `>= 1` test and infinity
    // the `isfinite` test, so neither reaches the cast, whose result would be undefined.
    const double frames = maxFileSeconds * sampleRate;
    maximumFrames_ = frames >= 1 && std::isfinite(frames) ? static_cast<int64_t>(frames) : 1;
}

int64_t ModuleParameters::curveFrameCount(ModuleType type, const ParameterValues& completedValues,
    int64_t inputFrames, double sampleRate)
{
    // Only the granular module can need curves that run on past the end of its input.
    if (type != ModuleType::granular)
        return inputFrames;
    // The 4 seconds stand in only when the values hold no "Duration". With a Duration of 4 at
    // 44100 Hz the result is 176400 frames for an input of 100000, but 200000 for an input of
    // 200000.
    const auto duration = completedValues.find("Duration");
    const double frames = (duration != completedValues.end() ? duration->second : 4.0) * sampleRate;
    // Bounded by the granular module's own table (at most 15 s), so the cast is safe.
    return std::max(inputFrames, frames > 0 && std::isfinite(frames) ? static_cast<int64_t>(frames) : int64_t { 0 });
}

ParameterCurve ModuleParameters::curve(std::string_view name) const
{
    return curveForParameter(name, values_, curves_);
}

double ModuleParameters::constant(std::string_view name) const
{
    const auto found = values_.find(name);
    return found != values_.end() ? found->second : 0.0;
}

long long ModuleParameters::roundedConstant(std::string_view name) const
{
    // For example, 2.4 gives 2 and 2.5 gives 3.
    return std::llround(constant(name));
}

namespace {

// The EQ's eight bands from the completed values, each with the curves of its
// frequency, gain and Q.
std::array<EQProcessor::ModulatedBand, EQProcessor::bandCount> eqBands(const ModuleParameters& parameters)
{
    // The bands carry the unmodulated settings; the curves are added beside them in the loop.
    const std::array<EQProcessor::Band, EQProcessor::bandCount> bands = EQProcessor::bands(parameters.values());
    std::array<EQProcessor::ModulatedBand, EQProcessor::bandCount> result;
    for (size_t index = 0; index < bands.size(); ++index) {
        // Parameter names count bands from 1 while the arrays count from 0, so index 0 reads "1
        // Freq", "1 Gain" and "1 Q".
        const std::string number = std::to_string(index + 1);
        result[index] = { bands[index], parameters.curve(number + " Freq"), parameters.curve(number + " Gain"),
            parameters.curve(number + " Q") };
    }
    return result;
}

} // namespace

namespace {

// Holds curve objects of its own, because the ModuleParameters it is built from is a local of
// makeModuleStream and is gone before `process` is first called.
class ChorusModuleStream final : public ModuleStream {
public:
    ChorusModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : rate_(parameters.curve("Rate"))
        , amount_(parameters.curve("Amount"))
        , feedback_(parameters.curve("Feedback"))
        , mix_(parameters.curve("Dry/Wet"))
        , stream_(channels, sampleRate, rate_, amount_, feedback_, mix_)
    {
    }
    // Pieces have to arrive in the order of the sound, since the same `stream_` takes each one.
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    // Members are initialised in the order they are declared, so the curves have to stand above
    // `stream_`, whose constructor is given them. Moving `stream_` up would hand it curves that do
    // not exist yet. The other wrappers with curve members depend on the same order.
    const ParameterCurve rate_, amount_, feedback_, mix_;
    ChorusStream stream_;
};

// "Stages" is read once as a plain number when the stream is made, so it stays fixed for the whole
// sound, unlike the five curves.
class PhaserModuleStream final : public ModuleStream {
public:
    PhaserModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : rate_(parameters.curve("Rate"))
        , depth_(parameters.curve("Depth"))
        , frequency_(parameters.curve("Frequency"))
        , feedback_(parameters.curve("Feedback"))
        , mix_(parameters.curve("Dry/Wet"))
        , stream_(channels, sampleRate, rate_, depth_, frequency_, feedback_, mix_, parameters.constant("Stages"))
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    const ParameterCurve rate_, depth_, frequency_, feedback_, mix_;
    PhaserStream stream_;
};

// "Mode" is passed as a curve and can therefore change within the sound, whereas "Slope" is a
// single number fixed at construction.
class FilterModuleStream final : public ModuleStream {
public:
    FilterModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : cutoff_(parameters.curve("Cutoff"))
        , resonance_(parameters.curve("Resonance"))
        , mode_(parameters.curve("Mode"))
        , drive_(parameters.curve("Drive"))
        , mix_(parameters.curve("Dry/Wet"))
        , stream_(channels, sampleRate, cutoff_, resonance_, mode_, drive_, mix_, parameters.constant("Slope"))
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    const ParameterCurve cutoff_, resonance_, mode_, drive_, mix_;
    FilterStream stream_;
};

// Takes its three curves in the same order as processDelay does in renderModuleWithin; a change to
// one list of parameters needs the same change in the other for both ways to agree.
class DelayModuleStream final : public ModuleStream {
public:
    DelayModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : time_(parameters.curve("Time"))
        , feedback_(parameters.curve("Feedback"))
        , mix_(parameters.curve("Dry/Wet"))
        , stream_(channels, sampleRate, time_, feedback_, mix_)
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    const ParameterCurve time_, feedback_, mix_;
    DelayStream stream_;
};

// The one wrapper that is given no sample rate: its stream needs just the channel count and the
// gain curve.
class AmplitudeModuleStream final : public ModuleStream {
public:
    AmplitudeModuleStream(const ModuleParameters& parameters, int channels)
        : gain_(parameters.curve("Gain"))
        , stream_(channels, gain_)
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    const ParameterCurve gain_;
    AmplitudeStream stream_;
};

// Depth and delay are adjacent arguments of the same type, so the compiler would not notice if
// they were swapped.
class FlangerModuleStream final : public ModuleStream {
public:
    FlangerModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : rate_(parameters.curve("Rate"))
        , depth_(parameters.curve("Depth"))
        , delay_(parameters.curve("Delay"))
        , feedback_(parameters.curve("Feedback"))
        , mix_(parameters.curve("Dry/Wet"))
        , stream_(channels, sampleRate, rate_, depth_, delay_, feedback_, mix_)
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    const ParameterCurve rate_, depth_, delay_, feedback_, mix_;
    FlangerStream stream_;
};

// Has no curve members, because `eqBands` gathers each band together with its curves and the
// stream receives them as one array.
class EQModuleStream final : public ModuleStream {
public:
    EQModuleStream(const ModuleParameters& parameters, int channels, double sampleRate)
        : stream_(channels, sampleRate, eqBands(parameters))
    {
    }
    void process(const float* const* input, float* const* output, int64_t frames) override
    {
        stream_.process(input, output, frames);
    }

private:
    EQProcessor::Stream stream_;
};

} // namespace

std::unique_ptr<ModuleStream> makeModuleStream(ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, int channels, int64_t frames, double sampleRate)
{
    // Written as a negated comparison so that a NaN rate is refused too, since `NaN > 0` is false.
    // An infinite rate is caught by the second test. Zero channels are accepted, negative counts
    // are not.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || channels < 0)
        return nullptr;
    // The streamed modules never make a sound longer than their input.
    const ModuleParameters parameters(type, values, automation, frames, sampleRate, 0);
    switch (type) {
    case ModuleType::chorus:
        return std::make_unique<ChorusModuleStream>(parameters, channels, sampleRate);
    case ModuleType::phaser:
        return std::make_unique<PhaserModuleStream>(parameters, channels, sampleRate);
    case ModuleType::eq:
        return std::make_unique<EQModuleStream>(parameters, channels, sampleRate);
    case ModuleType::filter:
        return std::make_unique<FilterModuleStream>(parameters, channels, sampleRate);
    case ModuleType::delay:
        return std::make_unique<DelayModuleStream>(parameters, channels, sampleRate);
    case ModuleType::amplitude:
        return std::make_unique<AmplitudeModuleStream>(parameters, channels);
    case ModuleType::flanger:
        return std::make_unique<FlangerModuleStream>(parameters, channels, sampleRate);
    // Reverse, pitch, reverb, stretch and granular end here, so a caller has to check for null
    // before using the stream.
    default:
        return nullptr;
    }
}

AudioBufferPtr renderModuleWithin(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type, double maxFileSeconds)
{
    // Comes before the parameters are built, as those read the buffer's length and rate. The
    // caller gets the same buffer back, not a copy.
    if (!hasFloatChannelData(input))
        return input;
    const ModuleParameters parameters(
        type, values, automation, input->frameLength(), input->sampleRate(), maxFileSeconds);

    // One case per module: each hands the input and `parameters` to its processor
    // (in the module's file under modules/) and returns what that gives back.
    switch (type) {
    // Slope here, Stages for the phaser and Size for the reverb are read as single numbers, so
    // modulation on them has no effect on the sound.
    case ModuleType::filter:
        return processFilter(input, parameters.curve("Cutoff"), parameters.curve("Resonance"), parameters.curve("Mode"),
            parameters.curve("Drive"), parameters.curve("Dry/Wet"), parameters.constant("Slope"));
    case ModuleType::phaser:
        return processPhaser(input, parameters.curve("Rate"), parameters.curve("Depth"), parameters.curve("Frequency"),
            parameters.curve("Feedback"), parameters.curve("Dry/Wet"), parameters.constant("Stages"));
    case ModuleType::eq:
        return EQProcessor::process(input, eqBands(parameters));
    // The only module that reads no parameters at all.
    case ModuleType::reverse:
        return reverseBuffer(input);
    // Pitch is handed the frame limit as an argument of its own, while stretch and granular get
    // their settings from the whole `parameters` object.
    case ModuleType::pitch:
        return pitchShift(input, parameters.curve("Pitch"), parameters.curve("Octave"), parameters.curve("Fine Tune"),
            parameters.curve("Coarse"), parameters.maximumFrames());
    case ModuleType::amplitude:
        return applyGain(input, parameters.curve("Gain"));
    case ModuleType::chorus:
        return processChorus(input, parameters.curve("Rate"), parameters.curve("Amount"),
            parameters.curve("Feedback"), parameters.curve("Dry/Wet"));
    case ModuleType::delay:
        return processDelay(input, parameters.curve("Time"), parameters.curve("Feedback"), parameters.curve("Dry/Wet"));
    case ModuleType::flanger:
        return processFlanger(input, parameters.curve("Rate"), parameters.curve("Depth"), parameters.curve("Delay"),
            parameters.curve("Feedback"), parameters.curve("Dry/Wet"));
    // A pre-delay of 20 in the table thus reaches the processor as 0.02.
    case ModuleType::reverb:
        // The table gives the pre-delay in milliseconds; the processor takes seconds.
        return ReverbProcessor::process(input, parameters.curve("Pre-delay").scaled(0.001), parameters.constant("Size"),
            parameters.curve("Decay"), parameters.curve("Damping"), parameters.curve("Width"),
            parameters.curve("Dry/Wet"));
    case ModuleType::stretch:
        return timeStretch(input, stretchSettings(parameters));
    case ModuleType::granular:
        return GranularProcessor::process(input, granularSettings(parameters));
    }
    // Reached only by a type value that matches no case. As the switch has no default, a compiler
    // that checks enum switches can warn when a new module type is not handled here.
    return input;
}
