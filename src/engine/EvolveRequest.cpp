#include "engine/EvolveRequest.h"

#include "engine/ChainRender.h"

#include <algorithm>

int64_t EvolveRequest::totalSteps() const
{
    const int64_t passes = pluginPassesPerSound(plugins, false).value_or(0);
    const auto stepsPerRender = [passes](const EvolutionInputPtr& input) {
        return std::max<int64_t>(1, (input ? input->inputSteps() : 0) + passes);
    };
    const int64_t samples = options.samples;
    int64_t total = stepsPerRender(inputs.first) * samples;
    int64_t renders = samples;
    for (int generation = 2; generation <= options.generations; ++generation) {
        renders = options.pick == EvolveOptions::Pick::all ? renders * samples : samples;
        total += stepsPerRender(inputs.later) * renders;
    }
    return total;
}
