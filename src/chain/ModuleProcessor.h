#pragma once

#include "chain/ModuleAutomation.h"
#include "chain/ModuleType.h"
#include "chain/ParameterCurve.h"
#include "chain/ParameterDefinition.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// The maxFileSeconds preference (core/AppSettings.h), declared here rather than
// included: that header brings in Qt, which nothing else of the modules needs.
namespace AppSettings {
double maxFileSeconds();
}

// What a built-in module's processor reads for one render: the values completed
// from the module's table (defaults first, then the given values; entries that are
// not finite numbers are dropped) and the curves of the modulated parameters.
class ModuleParameters {
public:
    // `maxFileSeconds`: the longest sound a render may make (maximumFrames); the
    // preference unless given.
    ModuleParameters(ModuleType type, const ParameterValues& values, const std::optional<ModuleAutomation>& automation,
        int64_t frameCount, double sampleRate, double maxFileSeconds = AppSettings::maxFileSeconds());

    const ParameterValues& values() const { return values_; }
    const ParameterCurves& modulatedCurves() const { return curves_; }

    // The modulated curve, or a constant curve of the value (0 for an unknown name).
    ParameterCurve curve(std::string_view name) const;
    // The unmodulated value (0 for an unknown name), for parameters a processor takes
    // as a single number; their modulation, if any, is not used.
    double constant(std::string_view name) const;
    // The constant rounded to the nearest whole number, halves away from zero: the
    // index of a choice or mode.
    long long roundedConstant(std::string_view name) const;

    // The longest sound a render may make, in frames: at least 1.
    int64_t maximumFrames() const { return maximumFrames_; }

    // The frames the curves span: the input's length, or for the granular module the
    // longer of that and its "Duration".
    static int64_t curveFrameCount(ModuleType type, const ParameterValues& completedValues, int64_t inputFrames,
        double sampleRate);

private:
    ParameterValues values_;
    ParameterCurves curves_;
    int64_t maximumFrames_ = 1;
};

// The single entry through which a built-in module's audio is made. Completes the
// values, builds the parameter curves and hands them to the module's processor;
// returns the processor's buffer, or the input itself when it has nothing to read.
// No sound it makes is longer than `maxFileSeconds`. Never fails; the processors
// look at the render's cancel between blocks (RenderContext) and stop by throwing
// RenderCancelled. Called on a render thread; touches no shared state, so renders
// of different slots may run at once.
AudioBufferPtr renderModuleWithin(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type, double maxFileSeconds);

// renderModuleWithin the maxFileSeconds preference. Kept apart so that a program
// which renders modules without the application's preferences (a bench driver)
// needs nothing of the preference store.
inline AudioBufferPtr renderModule(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type)
{
    return renderModuleWithin(input, values, automation, type, AppSettings::maxFileSeconds());
}

// A built-in module's processor over a sound that comes a piece at a time, for
// a program that streams a long sound through a module without holding it whole
// (the speed comparisons in bench/): the module's state carries on from one
// piece to the next, so the pieces give exactly what renderModule gives for the
// whole sound. Used on one thread.
class ModuleStream {
public:
    virtual ~ModuleStream() = default;
    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    virtual void process(const float* const* input, float* const* output, int64_t frames) = 0;
};

// A stream of the module for a sound of `frames` frames with `channels` channels
// at `sampleRate`; none for the modules that render whole sounds only (all but
// the chorus, the phaser, the EQ, the filter, the delay, the flanger and the
// amplitude) and for a rate that is not positive.
std::unique_ptr<ModuleStream> makeModuleStream(ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, int channels, int64_t frames, double sampleRate);

// Anything that renders a module as renderModule does (tests put a fake module here).
using ModuleRenderer = std::function<AudioBufferPtr(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type)>;
