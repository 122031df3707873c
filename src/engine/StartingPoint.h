#pragma once

#include <nlohmann/json.hpp>

#include <QString>

class PluginModuleInstance;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A snapshot of the user's own settings taken before Evolve moves them: the
// values and lit flags of every tracked parameter of the chain, the
// sampler-pitch slot and the instrument slot, and the instrument's note
// settings. A value; stored in the project document under "startingPoint".
struct StartingPoint {
    struct Entry {
        uint64_t parameterID = 0;
        double value = 0; // normalised 0…1
        bool isIncluded = false;

        bool operator==(const Entry&) const = default;
    };

    struct Slot {
        std::optional<std::string> pluginID; // descriptor identifier; absent for an empty slot
        std::vector<Entry> entries; // in the order of the slot's tracked parameters

        bool operator==(const Slot&) const = default;
    };

    struct Instrument {
        Slot slot;
        double pitch = 60;
        double velocity = 100;
        double transpose = 0;
        bool evolvePitch = false;
        bool evolveVelocity = false;

        bool operator==(const Instrument&) const = default;
    };

    std::vector<Slot> chain; // one per chain slot, in chain order, empty slots included
    std::optional<Slot> sampler; // always present in a snapshot the program takes
    std::optional<Instrument> instrument; // absent when no instrument was loaded

    bool operator==(const StartingPoint&) const = default;

    // Taking and putting back run on the main thread: they read and write the
    // slots' published values.

    // Every tracked parameter, lit or not, with its current value (0 when the
    // slot has no backend or the backend gives none). The instrument is left
    // out when its slot is empty.
    static StartingPoint capture(const std::vector<std::shared_ptr<PluginModuleInstance>>& chainSlots,
        const PluginModuleInstance& samplerSlot, const PluginModuleInstance& instrumentSlot);

    // Chain slots by position, as far as both lists go; each slot, and the
    // instrument's note settings, only where the same plug-in sits now.
    void apply(const std::vector<std::shared_ptr<PluginModuleInstance>>& chainSlots,
        PluginModuleInstance& samplerSlot, PluginModuleInstance& instrumentSlot) const;

    // Restores lit flag and value of every stored entry the slot still tracks,
    // raising parameterRevision once per entry restored; nothing when the slot
    // holds another plug-in or none. Entries are never added to the tracking list.
    static void applySlot(const Slot& stored, PluginModuleInstance& slot);

    // The stored record: "chain", "sampler" and "instrument" (the last two left
    // out when absent); identifiers written as exact integers.
    nlohmann::json toJson() const;

    // Nothing when a required key is missing or of the wrong type, or a number
    // is not finite; the document then has no starting point. Entry values are
    // clamped into 0…1.
    static std::optional<StartingPoint> fromJson(const nlohmann::json& object);
};
