// PluginModuleInstance: what the slot hands to a render.

#include "chain/PluginModuleInstance.h"

#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"
#include "core/AppSettings.h"

#include <algorithm>

std::optional<SlotRenderPlan> PluginModuleInstance::renderPlan(const std::vector<LFOCurve>& curves,
    bool singlePass, double quarterNoteSeconds) const
{
    if (!backend_)
        return std::nullopt;
    SlotRenderPlan plan;
    plan.source = backend_->renderJobSource();
    // Only the lit parameters are passed on, in the order of the tracking list.
    for (const TrackedParameter& parameter : tracking_.trackedParameters()) {
        if (parameter.isIncluded)
            plan.parameterIDs.push_back(parameter.id);
    }
    plan.modulation = tracking_.modulationSetup(curves, quarterNoteSeconds);
    plan.iterations = singlePass ? 1 : effectiveIterations(feedbackIterations_);
    plan.iterationDeviation = iterationDeviation_;
    plan.slotID = id_;
    if (descriptor_)
        plan.pluginID = descriptor_->id;
    plan.displayName = displayName();
    return plan;
}

std::optional<PreparedPluginRender> PluginModuleInstance::prepareRender(const std::vector<LFOCurve>& curves,
    bool singlePass, double deviation, double quarterNoteSeconds) const
{
    // None has two sources here: no plan because the slot has no backend, or a plan whose
    // preparation yields no job.
    const std::optional<SlotRenderPlan> plan = renderPlan(curves, singlePass, quarterNoteSeconds);
    return plan ? plan->prepare(deviation) : std::nullopt;
}

int PluginModuleInstance::effectiveIterations(double setting)
{
    const double rounded = roundHalfAwayFromZero(setting);
    // Written as a negation so that not a number, which fails every comparison, also gives 1. A
    // setting of 1.5 rounds to 2 and passes; 1.4 rounds to 1 and stops here.
    if (!(rounded >= 2))
        return 1;
    // The limit is applied before the conversion, since an infinite or huge double does not fit an
    // int.
    return static_cast<int>(std::min(rounded, static_cast<double>(AppSettings::maxFeedbackIterations())));
}
