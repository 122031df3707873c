/*
 * Renders one module from a snapshot of its values and varies that snapshot between passes. The
 * constructor moves the chosen parameters once to make `start_`, and `current_` begins as the same
 * object. After that `mutate` points `current_` at a new variation of `start_`, and `render` uses
 * whichever is current. Both point to const values, so the lock has to cover only the pointer.
 */
#include "chain/ModuleRenderJob.h"

#include "chain/ModuleTail.h"
#include "core/ParameterMutation.h"

#include <cmath>

namespace {

double valueOrDefault(const ParameterValues& values, const ParameterDefinition& definition)
{
    const auto found = values.find(definition.name);
    return found != values.end() ? found->second : definition.defaultValue;
}

} // namespace

bool rendersWithTail(ModuleType type)
{
    switch (type) {
    case ModuleType::chorus:
    case ModuleType::delay:
    case ModuleType::filter:
    case ModuleType::phaser:
    case ModuleType::flanger:
    case ModuleType::reverb:
        return true;
    case ModuleType::eq:
    case ModuleType::reverse:
    case ModuleType::pitch:
    case ModuleType::amplitude:
    case ModuleType::stretch:
    case ModuleType::granular:
        return false;
    }
    return false;
}

// `automation_` is built from the member `definitions_`, as the argument has been moved from by
// then; `definitions_` must stay declared first.
ModuleRenderJob::ModuleRenderJob(ModuleType type, std::vector<ParameterDefinition> definitions,
    ParameterValues values, const std::vector<uint64_t>& parameterIDs, double deviation,
    const ModulationSetup& modulation, ModuleRenderer renderer)
    : type_(type)
    , definitions_(std::move(definitions))
    , automation_(modulation.items.empty() ? std::nullopt
                                           : std::optional<ModuleAutomation>(ModuleAutomation { modulation, definitions_ }))
    , renderer_(std::move(renderer))
{
    start_ = std::make_shared<const ParameterValues>(moved(std::move(values), parameterIDs, deviation));
    current_ = start_;
}

ParameterValues ModuleRenderJob::moved(ParameterValues values, const std::vector<uint64_t>& parameterIDs,
    double deviation) const
{
    for (uint64_t id : parameterIDs) {
        if (id >= definitions_.size())
            continue;
        const ParameterDefinition& definition = definitions_[id];
        // The move happens in normalised position, so a deviation covers the same share of each
        // row's range. At position 0.95 with deviation 0.1 the result still stops at 1.
        const double position = definition.normalize(valueOrDefault(values, definition));
        values[definition.name] = definition.denormalize(mutateValue(position, deviation, 0, 1));
    }
    return values;
}

ParameterValues ModuleRenderJob::current() const
{
    std::lock_guard guard(lock_);
    return *current_;
}

AudioBufferPtr ModuleRenderJob::render(const AudioBufferPtr& input)
{
    std::shared_ptr<const ParameterValues> values;
    {
        std::lock_guard guard(lock_);
        // Sharing ownership keeps these values alive if `current_` is replaced during the render.
        values = current_;
    }
    if (rendersWithTail(type_))
        return renderModuleWithTail(input, type_, *values, automation_, renderer_);
    return renderer_(input, *values, automation_, type_);
}

std::map<uint64_t, double> ModuleRenderJob::normalizedValues() const
{
    std::map<uint64_t, double> result;
    for (size_t i = 0; i < definitions_.size(); ++i) {
        const ParameterDefinition& definition = definitions_[i];
        // Hidden rows leave gaps in the keys: with row 1 of three hidden, the keys are 0 and 2,
        // still the ids that `mutate` takes.
        if (!definition.isHidden)
            result[i] = definition.normalize(valueOrDefault(*start_, definition));
    }
    return result;
}

void ModuleRenderJob::mutate(const std::vector<uint64_t>& parameterIDs, double deviation)
{
    // Starting from `start_` and not `current_` keeps variations from drifting further with each
    // pass.
    std::shared_ptr<const ParameterValues> next = start_;
    if (deviation > 0 && !parameterIDs.empty())
        next = std::make_shared<const ParameterValues>(moved(*start_, parameterIDs, deviation));
    {
        std::lock_guard guard(lock_);
        current_ = std::move(next);
    }
}
