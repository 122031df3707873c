#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QUuid>

class PluginModuleInstance;
struct SlotRenderPlan;

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a render remembers of how it was made: per slot that took part, the
// normalised values of its lit parameters, and the note an instrument played.
// A value: made once while its render is made, never changed afterwards, and
// safe to pass between threads. Capturing from and applying to slots happen on
// the main thread, since they read and write the slots' published values;
// capturing from a slot's render plan happens wherever the render runs.
struct DNA {
    // Which kind of slot an entry was taken from.
    enum class Role { effect, sampler, instrument };

    struct Value {
        uint64_t parameterID = 0;
        double value = 0; // normalised 0…1, as the backend reported it

        bool operator==(const Value&) const = default;
    };

    struct Slot {
        QUuid slotID;
        Role role = Role::effect;
        std::optional<std::string> pluginID; // descriptor identifier; absent when the slot was empty
        std::vector<Value> values; // in the order of the slot's tracked parameters

        bool operator==(const Slot&) const = default;

        // The slot's lit parameters that `values` (the values a render job used,
        // keyed by parameter identifier) holds, in tracking order.
        static Slot capture(const PluginModuleInstance& slot, Role role, const std::map<uint64_t, double>& values);
        // The same from a slot's render plan, which holds what capture reads of
        // the slot. Any thread.
        static Slot capture(const SlotRenderPlan& plan, Role role, const std::map<uint64_t, double>& values);
    };

    // MIDI note number, MIDI velocity and transposition in semitones.
    struct Note {
        int pitch = 0;
        int velocity = 0;
        int transpose = 0;

        bool operator==(const Note&) const = default;
    };

    // The DNA's slots (Qt reserves the word "slots" as a macro): effect chain
    // first, in chain order, then the input's.
    std::vector<Slot> slotEntries;
    std::optional<Note> note; // absent when no instrument played

    bool operator==(const DNA&) const = default;

    // A copy with only the instrument slots (order kept) and the same note.
    DNA keepingInstrument() const;

    // The first slot taken from an instrument, or nothing.
    std::optional<Slot> instrumentSlot() const;

    // Writes every slot's values into the first of `targets` with the same
    // identifier, when that one holds the same plug-in (identifier compared
    // exactly); the note goes into an instrument slot as its current flags allow.
    void apply(const std::vector<std::shared_ptr<PluginModuleInstance>>& targets) const;

    // Writes each value whose parameter the slot still tracks (and, with
    // `onlyLit`, has lit) through the backend unchanged, raising the slot's
    // parameterRevision once per value written, with or without a backend.
    static void applyValues(const std::vector<Value>& values, bool onlyLit, PluginModuleInstance& slot);

    // In MIDI mode only the transposition (−48…48), when pitch evolves;
    // otherwise pitch (0…127) and velocity (1…127), each when its flag is set.
    static void applyNote(const Note& note, PluginModuleInstance& slot);

    // A JSON object {"slots": [...], "note": {...}}; parameter identifiers are
    // written as exact integers.
    nlohmann::json toJson() const;

    // Nothing when a required key is missing or of the wrong type, or a value
    // is not a finite number; values are clamped into 0…1.
    static std::optional<DNA> fromJson(const nlohmann::json& object);
};
