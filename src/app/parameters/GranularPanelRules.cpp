/*
 * Supplies the granular panel's section table and the rules that tie its controls to a slot's
 * parameters. A parameter is found by name in a definition list built once, and its position there
 * serves as the id for reading the backend's 0…1 value and for writing through the slot's
 * tracking. The quantize mode and the custom notes mask both rely on that lookup, while dimming
 * depends only on the name and mode passed in.
 */
#include "app/parameters/GranularPanelRules.h"

#include "chain/ModuleType.h"
#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"

#include <algorithm>

namespace {

// The mask with its twelve low bits set; it corresponds to a normalized value of 1.
constexpr double maskTop = 4095;

const std::vector<ParameterDefinition>& granularDefinitions()
{
    static const std::vector<ParameterDefinition> definitions = parameterDefinitions(ModuleType::granular);
    return definitions;
}

// The backend's 0…1 value of `id`; 0 without a backend or a value.
double normalizedValue(const PluginModuleInstance& slot, uint64_t id)
{
    const std::shared_ptr<PluginBackend>& backend = slot.backend();
    if (!backend)
        return 0;
    return std::clamp(backend->normalizedValue(id).value_or(0.0), 0.0, 1.0);
}

} // namespace

const std::vector<GranularPanelRules::Section>& GranularPanelRules::sections()
{
    static const std::vector<Section> table {
        { QStringLiteral("Playhead"), { { "Position", "Pos Random", "Scan" } } },
        { QStringLiteral("Grains"),
            { { "Grains", "Grains Random" }, { "Length", "Length Random" }, { "Level", "Level Random" },
                { "Direction", "Envelope", "Width" } } },
        { QStringLiteral("Tuning"), { { "Tune", "Tune Random" }, { "Quantize", "Scale" } } },
        { QStringLiteral("Global"), { { "Duration", "Fade In", "Fade Out" } } },
    };
    return table;
}

// Matches the exact, case-sensitive name. Index 0 is a valid result, so callers must test the
// optional itself.
std::optional<int> GranularPanelRules::definitionIndex(const QString& name)
{
    const std::vector<ParameterDefinition>& definitions = granularDefinitions();
    const std::string wanted = name.toStdString();
    const auto found = std::find_if(definitions.begin(), definitions.end(),
        [&wanted](const ParameterDefinition& definition) { return definition.name == wanted; });
    if (found == definitions.end())
        return std::nullopt;
    return static_cast<int>(found - definitions.begin());
}

GranularProcessor::Quantize GranularPanelRules::quantizeMode(const PluginModuleInstance& slot)
{
    using GranularProcessor::Quantize;
    const std::optional<int> index = definitionIndex(QStringLiteral("Quantize"));
    if (!index)
        return Quantize::off;
    const ParameterDefinition& definition = granularDefinitions()[static_cast<size_t>(*index)];
    // Rounding comes first so that the exact comparisons below tolerate a value slightly off 1 or
    // 2; any other result reads as off.
    const double value = roundHalfAwayFromZero(
        definition.unsnappedValue(normalizedValue(slot, static_cast<uint64_t>(*index))));
    if (value == 1)
        return Quantize::scale;
    if (value == 2)
        return Quantize::custom;
    return Quantize::off;
}

bool GranularPanelRules::isDimmed(const QString& name, GranularProcessor::Quantize mode)
{
    return name == QStringLiteral("Scale") && mode != GranularProcessor::Quantize::scale;
}

std::optional<Binding<int>> GranularPanelRules::customNotesMask(const std::shared_ptr<PluginModuleInstance>& slot)
{
    const std::optional<int> index = definitionIndex(QStringLiteral("Custom Notes"));
    if (!index)
        return std::nullopt;
    const auto id = static_cast<uint64_t>(*index);
    // Both closures hold the slot weakly, so a view keeping the binding does not keep the slot
    // alive. Once it is gone, reads give 0 and writes do nothing.
    const std::weak_ptr<PluginModuleInstance> weak = slot;
    return Binding<int> {
        [weak, id] {
            const std::shared_ptr<PluginModuleInstance> live = weak.lock();
            // Rounds instead of truncating: mask 5 is written as 5 / 4095, and a product a hair
            // under 5 must still read back as 5, not 4.
            return live ? static_cast<int>(roundHalfAwayFromZero(normalizedValue(*live, id) * maskTop)) : 0;
        },
        [weak, id](int mask) {
            const std::shared_ptr<PluginModuleInstance> live = weak.lock();
            if (!live)
                return;
            // maskTop is a double, so the fraction survives; integer division would turn every
            // mask from 0 to 4094 into 0.
            live->tracking().setParameterValue(id, mask / maskTop);
        },
    };
}
