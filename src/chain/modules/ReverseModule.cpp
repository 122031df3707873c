/*
 * Supplies an empty parameter table, leaving nothing to set or modulate.
 */
#include "chain/modules/ReverseModule.h"

std::vector<ParameterDefinition> reverseParameterDefinitions()
{
    return {};
}
