/*
 * Turns a slot's snapshot into one render: the source makes the job, and the pass settings are
 * copied in beside it.
 */
#include "chain/SlotRenderPlan.h"

#include "chain/PluginRenderJob.h"

std::optional<PreparedPluginRender> SlotRenderPlan::prepare(double deviation) const
{
    if (!source)
        return std::nullopt;
    std::shared_ptr<PluginRenderJob> job = source->makeRenderJob(parameterIDs, deviation, modulation);
    if (!job)
        return std::nullopt;
    return PreparedPluginRender { std::move(job), iterations, iterationDeviation, parameterIDs };
}
