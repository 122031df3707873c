#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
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

    // The stored record: "chain", "sampler" and "instrument" (the last two left
    // out when absent); identifiers written as exact integers.
    nlohmann::json toJson() const;

    // Nothing when a required key is missing or of the wrong type, or a number
    // is not finite; the document then has no starting point. Entry values are
    // clamped into 0…1.
    static std::optional<StartingPoint> fromJson(const nlohmann::json& object);
};
