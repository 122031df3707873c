#pragma once

#include "chain/TrackedParameter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PluginBackend;
class PreferenceStore;
struct PluginDescriptor;

// The default tracking lists of plug-ins, kept in one preference store: every
// later load of a plug-in starts from the list the user stored for it.
//
// Stored under "defaultPluginConfigurations" as a JSON object from plug-in key to
// the list: an array of {"id": unsigned integer, "name": text, "isIncluded":
// Boolean}, all three keys required. A stored value of another shape reads as an
// empty object; a list that does not decode reads as absent. LFO connections are
// not part of a default list. Main thread.
class DefaultConfigurations {
public:
    struct Entry {
        uint64_t id = 0;
        std::string name;
        bool isIncluded = false;

        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* preferenceKey = "defaultPluginConfigurations";

    // Works on `store`, or on PreferenceStore::shared() when none is given.
    explicit DefaultConfigurations(PreferenceStore* store = nullptr);

    // Stores the list under the key, keeping the other keys. A list that cannot be
    // encoded (a name that is not valid UTF-8) removes the key instead.
    void save(const std::vector<Entry>& entries, const std::string& key);
    std::optional<std::vector<Entry>> load(const std::string& key) const;

    // "vst3:<kind>:<class identifier>" for a VST3 class whose backend names its
    // class, so that a list survives the bundle moving and an effect and an
    // instrument class keep separate lists; the descriptor's id for other VST3
    // plug-ins and for Audio Units; none for built-in modules, which have no
    // default lists.
    static std::optional<std::string> key(const PluginDescriptor& descriptor, const PluginBackend& backend);

    // The stored default list of a freshly loaded plug-in, made ready for its slot:
    // entries the plug-in no longer offers are dropped and kept ones take its
    // current names (a plug-in that offers no parameters keeps every entry as
    // stored); no LFO, amount 0.5, not bipolar. None without a key or a stored
    // list; an empty list is a result.
    static std::optional<std::vector<TrackedParameter>> trackingList(const PluginDescriptor& descriptor,
        const PluginBackend& backend, PreferenceStore* store = nullptr);

private:
    PreferenceStore& store_;
};
