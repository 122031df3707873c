/*
 * Maps each module type to its persisted text, its display name and its parameter table. The list
 * of types drives the lookup from text, which compares against rawValue, and displayName is
 * derived from rawValue too. A new type therefore needs an entry in the list and a case in both
 * switches.
 */
#include "chain/ModuleType.h"

#include "chain/modules/AmplitudeModule.h"
#include "chain/modules/ChorusModule.h"
#include "chain/modules/DelayModule.h"
#include "chain/modules/EQModule.h"
#include "chain/modules/FilterModule.h"
#include "chain/modules/FlangerModule.h"
#include "chain/modules/GranularModule.h"
#include "chain/modules/PhaserModule.h"
#include "chain/modules/PitchModule.h"
#include "chain/modules/ReverbModule.h"
#include "chain/modules/ReverseModule.h"
#include "chain/modules/StretchModule.h"

#include <cctype>

const std::array<ModuleType, 12>& allModuleTypes()
{
    // A static array, so the returned reference stays valid for the whole run. A type left out
    // here could be written through rawValue but not read back by moduleTypeFromRawValue.
    static constexpr std::array<ModuleType, 12> types { ModuleType::chorus, ModuleType::delay, ModuleType::filter,
        ModuleType::phaser, ModuleType::flanger, ModuleType::eq, ModuleType::reverse, ModuleType::pitch,
        ModuleType::amplitude, ModuleType::reverb, ModuleType::stretch, ModuleType::granular };
    return types;
}

// The views point at string literals and never dangle. Changing one of these texts would stop
// documents that hold the old text from being matched.
std::string_view rawValue(ModuleType type)
{
    switch (type) {
    case ModuleType::chorus:
        return "chorus";
    case ModuleType::delay:
        return "delay";
    case ModuleType::filter:
        return "filter";
    case ModuleType::phaser:
        return "phaser";
    case ModuleType::flanger:
        return "flanger";
    case ModuleType::eq:
        return "eq";
    case ModuleType::reverse:
        return "reverse";
    case ModuleType::pitch:
        return "pitch";
    case ModuleType::amplitude:
        return "amplitude";
    case ModuleType::reverb:
        return "reverb";
    case ModuleType::stretch:
        return "stretch";
    case ModuleType::granular:
        return "granular";
    }
    // Reached only by a value outside the enumerators, which gets an empty text instead of
    // undefined behaviour.
    return {};
}

std::optional<ModuleType> moduleTypeFromRawValue(std::string_view text)
{
    for (ModuleType type : allModuleTypes()) {
        if (rawValue(type) == text)
            return type;
    }
    // Unknown text ends here, and so does empty text, because none of the listed types has an
    // empty raw value.
    return std::nullopt;
}

std::string displayName(ModuleType type)
{
    // Capitalising the first letter alone would give "Eq".
    if (type == ModuleType::eq)
        return "EQ";
    std::string name(rawValue(type));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Builds the table through the module's own function, so rows are defined beside the module that
// reads them. A value outside the enumerators gets an empty table.
std::vector<ParameterDefinition> parameterDefinitions(ModuleType type)
{
    switch (type) {
    case ModuleType::chorus:
        return chorusParameterDefinitions();
    case ModuleType::delay:
        return delayParameterDefinitions();
    case ModuleType::filter:
        return filterParameterDefinitions();
    case ModuleType::phaser:
        return phaserParameterDefinitions();
    case ModuleType::flanger:
        return flangerParameterDefinitions();
    case ModuleType::eq:
        return eqParameterDefinitions();
    case ModuleType::reverse:
        return reverseParameterDefinitions();
    case ModuleType::pitch:
        return pitchParameterDefinitions();
    case ModuleType::amplitude:
        return amplitudeParameterDefinitions();
    case ModuleType::reverb:
        return reverbParameterDefinitions();
    case ModuleType::stretch:
        return stretchParameterDefinitions();
    case ModuleType::granular:
        return granularParameterDefinitions();
    }
    return {};
}
