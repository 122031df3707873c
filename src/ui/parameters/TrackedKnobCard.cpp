/*
 * Turns one tracked parameter into the fields and callbacks of a knob card. The value and its text
 * are read live from the slot, while the title, the lit flag and the LFO settings are copies taken
 * at the call, so a card needs new fields when those change. Writes go to the slot's tracking
 * under the parameter's id.
 */
#include "ui/parameters/TrackedKnobCard.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "chain/TrackedParameter.h"

KnobCard::Fields trackedKnobCardFields(
    const std::shared_ptr<PluginModuleInstance>& slot, const TrackedParameter& tracked, bool isHighlighted)
{
    const std::weak_ptr<PluginModuleInstance> weak = slot;
    const uint64_t id = tracked.id;
    // Calls `use` with the slot while it lives.
    const auto with = [weak](auto use) {
        return [weak, use](auto... arguments) {
            if (const std::shared_ptr<PluginModuleInstance> live = weak.lock())
                use(*live, arguments...);
        };
    };

    KnobCard::Fields fields;
    fields.title = QString::fromStdString(tracked.name);
    fields.isHighlighted = isHighlighted;
    fields.hasFrame = true;
    fields.value = {
        [weak, id] {
            const std::shared_ptr<PluginModuleInstance> live = weak.lock();
            if (!live || !live->backend())
                return 0.0;
            return live->backend()->normalizedValue(id).value_or(0.0);
        },
        with([id](PluginModuleInstance& live, double value) { live.tracking().setParameterValue(id, value); }),
    };
    fields.valueText = [weak, id] {
        const std::shared_ptr<PluginModuleInstance> live = weak.lock();
        return live ? QString::fromStdString(live->tracking().displayValue(id)) : QString();
    };
    // Without a backend the default value is left as KnobCard::Fields initialises it.
    if (slot->backend())
        fields.defaultValue = slot->backend()->defaultNormalizedValue(id);
    fields.isSelected = { [isIncluded = tracked.isIncluded] { return isIncluded; },
        with([id](PluginModuleInstance& live, bool lit) { live.tracking().setIncluded(lit, id); }) };
    fields.lfoIndex = tracked.lfoIndex;
    fields.lfoAmount = Binding<double> { [amount = tracked.lfoAmount] { return amount; },
        with([id](PluginModuleInstance& live, double amount) { live.tracking().setLFOAmount(amount, id); }) };
    fields.lfoBipolar = Binding<bool> { [bipolar = tracked.lfoBipolar] { return bipolar; },
        with([id](PluginModuleInstance& live, bool bipolar) { live.tracking().setLFOBipolar(bipolar, id); }) };
    if (!slot->backend() || slot->backend()->isModulatable(id))
        fields.onDropLFO
            = with([id](PluginModuleInstance& live, int index) { live.tracking().setLFOIndex(index, id); });
    // Removing an LFO is the same write as dropping one, with no index.
    fields.onRemoveLFO = with([id](PluginModuleInstance& live) { live.tracking().setLFOIndex(std::nullopt, id); });
    // The mode is read once here, so entering or leaving it takes a fresh set of fields to add or
    // drop the removal.
    if (slot->configureMode().isActive())
        fields.onRemove = with([id](PluginModuleInstance& live) { live.tracking().untrackParameter(id); });
    return fields;
}
