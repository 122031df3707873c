#pragma once

#include "chain/ModulationSetup.h"
#include "chain/PreparedPluginRender.h"
#include "chain/RenderJobSource.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One slot as the renders of a sound see it: the source its backend's jobs are
// made from, what the slot lights and modulates, how often it renders a sound,
// and what a render's DNA and failure line name it by. Taken on the main thread
// (PluginModuleInstance::renderPlan) and then only read, on any thread, so that
// renders running side by side all prepare from the slot as it was then.
struct SlotRenderPlan {
    std::shared_ptr<const RenderJobSource> source;
    // The lit parameters, in tracking-list order.
    std::vector<uint64_t> parameterIDs;
    ModulationSetup modulation;
    // At least 1.
    int iterations = 1;
    double iterationDeviation = 0.1;

    QUuid slotID;
    // The descriptor's identifier; none for an empty slot.
    std::optional<std::string> pluginID;
    std::string displayName;

    // The render of one sound: a job with the lit parameters moved within the
    // deviation; none when the source makes no job. Any thread.
    std::optional<PreparedPluginRender> prepare(double deviation) const;
};
