#pragma once

#include "chain/ModuleAutomation.h"
#include "chain/ModuleType.h"
#include "chain/ParameterCurve.h"
#include "chain/ParameterDefinition.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// What a built-in module's processor reads for one render: the values completed
// from the module's table (defaults first, then the given values; entries that are
// not finite numbers are dropped) and the curves of the modulated parameters.
class ModuleParameters {
public:
    ModuleParameters(ModuleType type, const ParameterValues& values, const std::optional<ModuleAutomation>& automation,
        int64_t frameCount, double sampleRate);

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
// Never fails. Called on a render thread; touches no shared state, so renders of
// different slots may run at once.
AudioBufferPtr renderModule(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type);

// Anything that renders a module as renderModule does (tests put a fake module here).
using ModuleRenderer = std::function<AudioBufferPtr(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type)>;
