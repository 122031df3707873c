/*
 * Keeps a list of tracked parameters per plug-in as JSON in the preference store and turns a
 * stored list back into tracking entries. All lists share one dictionary under one preference key,
 * so save reads it whole, changes one member and writes it whole. trackingList ties the steps
 * together: it derives the plug-in's key, loads and decodes the list, then matches it against the
 * parameters the backend offers now.
 */
#include "chain/DefaultConfigurations.h"

#include "chain/PluginBackend.h"
#include "chain/PluginDescriptor.h"
#include "core/PreferenceStore.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace {

nlohmann::json storedDictionary(const PreferenceStore& store)
{
    std::optional<nlohmann::json> value = store.value(DefaultConfigurations::preferenceKey);
    if (!value || !value->is_object())
        return nlohmann::json::object();
    return *value;
}

// A whole number that fits an unsigned 64-bit identifier; 5.0 and −1 do not.
std::optional<uint64_t> identifier(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    // A JSON integer can be held as signed although it is not negative, for instance when built
    // from an int, so 5 is accepted in either form.
    if (value.is_number_integer() && value.get<int64_t>() >= 0)
        return static_cast<uint64_t>(value.get<int64_t>());
    return std::nullopt;
}

// Decoding is all or nothing: one malformed entry makes the whole list absent rather than
// shortening it. An empty array decodes to an empty list.
std::optional<std::vector<DefaultConfigurations::Entry>> decodeEntries(const nlohmann::json& list)
{
    if (!list.is_array())
        return std::nullopt;
    std::vector<DefaultConfigurations::Entry> entries;
    for (const nlohmann::json& item : list) {
        if (!item.is_object())
            return std::nullopt;
        const auto id = item.find("id");
        const auto name = item.find("name");
        const auto isIncluded = item.find("isIncluded");
        if (id == item.end() || name == item.end() || isIncluded == item.end() || !name->is_string()
            || !isIncluded->is_boolean())
            return std::nullopt;
        const std::optional<uint64_t> parameterID = identifier(*id);
        if (!parameterID)
            return std::nullopt;
        entries.push_back({ *parameterID, name->get<std::string>(), isIncluded->get<bool>() });
    }
    return entries;
}

} // namespace

DefaultConfigurations::DefaultConfigurations(PreferenceStore* store)
    : store_(store ? *store : PreferenceStore::shared())
{
}

void DefaultConfigurations::save(const std::vector<Entry>& entries, const std::string& key)
{
    nlohmann::json dictionary = storedDictionary(store_);
    nlohmann::json list = nlohmann::json::array();
    for (const Entry& entry : entries)
        list.push_back({ { "id", entry.id }, { "name", entry.name }, { "isIncluded", entry.isIncluded } });
    try {
        // Text that is not UTF-8 cannot be written to the preference file.
        (void)list.dump();
        // Reached only when the trial dump above did not throw, so a name that cannot be encoded
        // never enters the dictionary that is written.
        dictionary[key] = std::move(list);
    } catch (const nlohmann::json::exception&) {
        // Also removes a list stored earlier under this key, so a later load finds none instead of
        // an outdated one.
        dictionary.erase(key);
    }
    store_.setValue(preferenceKey, std::move(dictionary));
}

std::optional<std::vector<DefaultConfigurations::Entry>> DefaultConfigurations::load(const std::string& key) const
{
    const nlohmann::json dictionary = storedDictionary(store_);
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    return decodeEntries(*found);
}

std::optional<std::string> DefaultConfigurations::key(const PluginDescriptor& descriptor, const PluginBackend& backend)
{
    switch (descriptor.format) {
    case PluginDescriptor::Format::vst3:
        // A missing or empty class identifier falls through to the descriptor's id; otherwise
        // classes without one would share a single key per kind.
        if (const std::optional<std::string> classID = backend.classID(); classID && !classID->empty())
            return "vst3:" + std::string(kindName(descriptor.kind)) + ":" + *classID;
        return descriptor.id;
    case PluginDescriptor::Format::au:
        return descriptor.id;
    case PluginDescriptor::Format::module:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<TrackedParameter>> DefaultConfigurations::trackingList(const PluginDescriptor& descriptor,
    const PluginBackend& backend, PreferenceStore* store)
{
    const std::optional<std::string> pluginKey = key(descriptor, backend);
    if (!pluginKey)
        return std::nullopt;
    const std::optional<std::vector<Entry>> entries = DefaultConfigurations(store).load(*pluginKey);
    if (!entries)
        return std::nullopt;

    const std::vector<PluginParameterInfo> offered = backend.parameters();
    std::unordered_map<uint64_t, std::string> currentNames;
    // try_emplace keeps the first name when the plug-in offers the same identifier twice.
    for (const PluginParameterInfo& parameter : offered)
        currentNames.try_emplace(parameter.id, parameter.name);

    std::vector<TrackedParameter> list;
    for (const Entry& entry : *entries) {
        std::string name = entry.name;
        // With stored entries 7 "Cutoff" and 9 "Drive" and a plug-in that offers only 7, now named
        // "Filter Cutoff", the result is the single entry 7 "Filter Cutoff". Stored order is kept,
        // and if every entry is dropped the result is an empty list, not none.
        if (!offered.empty()) {
            const auto current = currentNames.find(entry.id);
            if (current == currentNames.end())
                continue;
            name = current->second;
        }
        list.push_back(newTrackedParameter(entry.id, std::move(name), entry.isIncluded));
    }
    return list;
}
