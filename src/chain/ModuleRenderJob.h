#pragma once

#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "chain/ModuleType.h"
#include "chain/PluginRenderJob.h"

#include <memory>
#include <mutex>
#include <optional>

// One render of a built-in module for one sound's pass through its slot: a
// snapshot of the slot's values in which the lit parameters were moved within the
// Deviation. Each feedback pass is a fresh variation around those starting values.
//
// Made on any thread, then used by one thread at a time: `render` and `mutate`
// follow one another, possibly on different threads. The lock hands the current
// values over: `mutate` builds new values outside it and swaps them in, `render`
// takes them under it and renders outside it.
class ModuleRenderJob final : public PluginRenderJob {
public:
    // Copies `values` and moves the listed parameters (ids beyond the table are
    // skipped; a parameter listed twice moves twice) within the deviation, clamped
    // into 0…1. The automation is kept only when the setup has items.
    ModuleRenderJob(ModuleType type, std::vector<ParameterDefinition> definitions, ParameterValues values,
        const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation,
        ModuleRenderer renderer = renderModule);

    ModuleType type() const { return type_; }
    const std::vector<ParameterDefinition>& definitions() const { return definitions_; }
    const std::optional<ModuleAutomation>& automation() const { return automation_; }
    // The values the job was made with, never changed afterwards.
    const ParameterValues& start() const { return *start_; }
    // The values the next render uses. Safe on any thread.
    ParameterValues current() const;

    // Echoes and reverberation ring out into a tail; the other modules keep to what
    // their processor makes. Never fails; stops within a block when the render is
    // cancelled (RenderCancelled).
    AudioBufferPtr render(const AudioBufferPtr& input) override;
    // One normalised value per row that is not hidden, from the starting values.
    // Safe on any thread.
    std::map<uint64_t, double> normalizedValues() const override;
    // A fresh variation of the listed parameters around the starting values; a
    // deviation not above 0, or no ids, restores the starting values.
    void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) override;

private:
    ParameterValues moved(ParameterValues values, const std::vector<uint64_t>& parameterIDs, double deviation) const;

    const ModuleType type_;
    const std::vector<ParameterDefinition> definitions_;
    const std::optional<ModuleAutomation> automation_;
    const ModuleRenderer renderer_;
    std::shared_ptr<const ParameterValues> start_;
    mutable std::mutex lock_;
    std::shared_ptr<const ParameterValues> current_;
};

// Whether a module's output outlasts its input, so that it renders with a tail.
bool rendersWithTail(ModuleType type);
