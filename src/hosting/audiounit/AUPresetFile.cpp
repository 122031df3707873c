/*
 * Builds preset bytes from a unit's state, or reads existing ones and writes them back under
 * another name; both end in the XML writer.
 */
#include "hosting/audiounit/AUPresetFile.h"

std::optional<QByteArray> makeAUPresetData(PropertyList::Dictionary fullState, uint32_t type, uint32_t subtype,
    uint32_t manufacturer, const std::string& name)
{
    fullState.try_emplace("type", type);
    fullState.try_emplace("subtype", subtype);
    fullState.try_emplace("manufacturer", manufacturer);
    fullState.try_emplace("version", 0);
    fullState.insert_or_assign("name", name);
    // Only a failed write becomes none here; `renameAUPresetData` lets the same error through to
    // its caller.
    try {
        return propertyListData(fullState, PropertyListFormat::xml);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> renameAUPresetData(const QByteArray& data, const std::string& name)
{
    const PropertyList root = propertyListFromData(data);
    const auto* dictionary = root.as<PropertyList::Dictionary>();
    if (!dictionary)
        return std::nullopt;
    // `dictionary` points into the const `root`, so the name is changed in a copy.
    PropertyList::Dictionary renamed = *dictionary;
    renamed.insert_or_assign("name", name);
    return propertyListData(renamed, PropertyListFormat::xml);
}
