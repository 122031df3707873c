#include "chain/ModuleProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/GranularModule.h"
#include "core/AppSettings.h"

#include <algorithm>
#include <cmath>

ModuleParameters::ModuleParameters(ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, int64_t frameCount, double sampleRate)
{
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    for (const ParameterDefinition& definition : definitions)
        values_[definition.name] = definition.defaultValue;
    for (const auto& [name, value] : values) {
        if (std::isfinite(value))
            values_[name] = value;
    }
    if (automation)
        curves_ = automation->curves(values_, curveFrameCount(type, values_, frameCount, sampleRate), sampleRate);

    const double frames = AppSettings::maxFileSeconds() * sampleRate;
    maximumFrames_ = frames >= 1 && std::isfinite(frames) ? static_cast<int64_t>(frames) : 1;
}

int64_t ModuleParameters::curveFrameCount(ModuleType type, const ParameterValues& completedValues,
    int64_t inputFrames, double sampleRate)
{
    if (type != ModuleType::granular)
        return inputFrames;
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
    return std::llround(constant(name));
}

AudioBufferPtr renderModule(const AudioBufferPtr& input, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, ModuleType type)
{
    if (!hasFloatChannelData(input))
        return input;
    const ModuleParameters parameters(type, values, automation, input->frameLength(), input->sampleRate());

    // One case per module: each hands the input and `parameters` to its processor
    // (in the module's file under modules/) and returns what that gives back.
    switch (type) {
    case ModuleType::chorus:
    case ModuleType::delay:
    case ModuleType::filter:
    case ModuleType::phaser:
    case ModuleType::flanger:
    case ModuleType::eq:
    case ModuleType::reverse:
    case ModuleType::pitch:
    case ModuleType::amplitude:
    case ModuleType::reverb:
    case ModuleType::stretch:
        // No processor yet: the sound passes through unchanged.
        return input;
    case ModuleType::granular:
        return GranularProcessor::process(input, granularSettings(parameters));
    }
    return input;
}
