#pragma once

#include "midi/MIDISequence.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A sequence as the writer stores it: a value that is not finite takes the
// default of its note or sequence, −0 becomes 0.
MIDISequence storedSequence(const MIDISequence& sequence);
// One note of it.
MIDINote storedNote(const MIDINote& note);

// Which plug-in a saved slot held, as the document names it. `format` is "au",
// "vst3" or "mod" (a built-in module); a text the program does not know names
// no plug-in it can find.
struct PluginIdentity {
    std::string format;
    std::string kind; // "instrument" or "effect"
    std::string name;
    std::string manufacturer;
    // Audio Unit component type, subtype and manufacturer codes.
    std::optional<uint32_t> auType;
    std::optional<uint32_t> auSubType;
    std::optional<uint32_t> auManufacturer;
    std::optional<std::string> vst3ClassID;
    std::optional<std::string> vst3Path; // the bundle's absolute path
    std::optional<std::string> moduleType; // the built-in module type's raw value

    bool operator==(const PluginIdentity&) const = default;

    nlohmann::json toJson() const;
    // None unless the value is an object; each member read tolerantly.
    static std::optional<PluginIdentity> fromJson(const nlohmann::json& value);
};

// One entry of a saved tracking list.
struct TrackedParameterData {
    std::string id; // the parameter's unsigned 64-bit identifier in decimal digits
    std::string name;
    bool isIncluded = true;
    std::optional<int64_t> lfoIndex; // 0-based curve index
    double lfoAmount = 0.5; // −1…1
    bool lfoBipolar = false;
    // The backend's normalised value (0…1) when the document was made.
    std::optional<double> value;

    bool operator==(const TrackedParameterData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<TrackedParameterData> fromJson(const nlohmann::json& value);
};

// One slot of the working state: a chain slot, the instrument slot or the
// sampler's pitch slot. Values are kept as the document holds them; they are
// clamped where they enter a live slot, so a record kept for a missing plug-in
// is saved again unchanged.
class PluginSlotData {
public:
    std::optional<PluginIdentity> identity; // none for an empty slot
    std::optional<std::string> stateBase64; // the backend's saved state, standard Base64
    bool isEnabled = true;
    std::vector<TrackedParameterData> trackedParameters;
    double feedbackIterations = 1;
    double iterationDeviation = 0.1;
    int64_t loopBackTo = 0; // 1-based slot number; 0 for no loop
    double loopIterations = 1;
    double notePitch = 60;
    double noteVelocity = 100;
    bool evolvePitch = false;
    bool evolveVelocity = false;
    bool playsMIDIFile = false;
    int64_t noteLengthExponent = -2;
    std::optional<MIDISequence> midiSequence;
    bool midiLoop = false;
    double midiTranspose = 0;
    bool midiIsEdited = false;

    bool operator==(const PluginSlotData&) const = default;

    nlohmann::json toJson() const;
    // The tree of toJson without the saved state and the MIDI sequence.
    nlohmann::json settingsJson() const;
    // None unless the value is an object. The MIDI sequence is read strictly: a
    // sequence with a missing or mistyped member leaves the slot without one.
    static std::optional<PluginSlotData> fromJson(const nlohmann::json& value);
};
