// PluginModuleInstance: what the slot hands to a render.

#include "chain/PluginModuleInstance.h"

#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"
#include "core/AppSettings.h"

#include <algorithm>

std::optional<PreparedPluginRender> PluginModuleInstance::prepareRender(const std::vector<LFOCurve>& curves,
    bool singlePass, double deviation, double quarterNoteSeconds) const
{
    if (!backend_)
        return std::nullopt;
    std::vector<uint64_t> parameterIDs;
    for (const TrackedParameter& parameter : trackedParameters_) {
        if (parameter.isIncluded)
            parameterIDs.push_back(parameter.id);
    }
    std::shared_ptr<PluginRenderJob> job
        = backend_->makeRenderJob(parameterIDs, deviation, modulationSetup(curves, quarterNoteSeconds));
    if (!job)
        return std::nullopt;
    return PreparedPluginRender { std::move(job), singlePass ? 1 : effectiveIterations(feedbackIterations_),
        iterationDeviation_, std::move(parameterIDs) };
}

ModulationSetup PluginModuleInstance::modulationSetup(const std::vector<LFOCurve>& curves,
    double quarterNoteSeconds) const
{
    ModulationSetup setup;
    setup.quarterNoteSeconds = quarterNoteSeconds;
    for (const TrackedParameter& parameter : trackedParameters_) {
        if (!parameter.lfoIndex || *parameter.lfoIndex < 0 || static_cast<size_t>(*parameter.lfoIndex) >= curves.size())
            continue;
        if (parameter.lfoAmount == 0)
            continue;
        if (backend_ && !backend_->isModulatable(parameter.id))
            continue;
        setup.items.push_back({ parameter.id, curves[static_cast<size_t>(*parameter.lfoIndex)], parameter.lfoAmount,
            parameter.lfoBipolar });
    }
    return setup;
}

int PluginModuleInstance::effectiveIterations(double setting)
{
    const double rounded = roundHalfAwayFromZero(setting);
    if (!(rounded >= 2))
        return 1;
    return static_cast<int>(std::min(rounded, static_cast<double>(AppSettings::maxFeedbackIterations())));
}
