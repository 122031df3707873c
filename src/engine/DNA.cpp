/*
 * Records the normalised parameter values and the note behind a render, puts them back into
 * plug-in slots and converts them to and from JSON. The two capture functions each build one
 * entry, from a live slot or from a render plan. Applying goes the other way: entries are matched
 * to live slots by identifier, then applyValues writes the parameters and applyNote the note.
 * Reading JSON is all or nothing, while applying skips whatever no longer fits and carries on with
 * the rest.
 */
#include "engine/DNA.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "engine/JsonFields.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Used in both directions, so these texts are part of the saved format: after renaming one,
// fromJson rejects documents that hold the old text.
constexpr std::array<std::pair<DNA::Role, std::string_view>, 3> roleNames { {
    { DNA::Role::effect, "effect" },
    { DNA::Role::sampler, "sampler" },
    { DNA::Role::instrument, "instrument" },
} };

// A role missing from the table is written as "effect" and so would read back as an effect; a new
// role needs its own row.
std::string_view roleName(DNA::Role role)
{
    for (const auto& [candidate, name] : roleNames) {
        if (candidate == role)
            return name;
    }
    return "effect";
}

// The match is exact: "sampler" gives Role::sampler, "Sampler" gives nothing, and slotFromJson
// then rejects the entry.
std::optional<DNA::Role> roleNamed(const std::string& name)
{
    for (const auto& [role, candidate] : roleNames) {
        if (candidate == name)
            return role;
    }
    return std::nullopt;
}

std::optional<DNA::Slot> slotFromJson(const nlohmann::json& object)
{
    const std::optional<QUuid> slotID = JsonFields::uuid(object, "slotID");
    const nlohmann::json* roleValue = JsonFields::find(object, "role");
    const nlohmann::json* values = JsonFields::find(object, "values");
    if (!slotID || !roleValue || !roleValue->is_string() || !values || !values->is_array())
        return std::nullopt;
    const std::optional<DNA::Role> role = roleNamed(roleValue->get<std::string>());
    if (!role)
        return std::nullopt;

    DNA::Slot slot { *slotID, *role, std::nullopt, {} };
    // A missing pluginID is valid and stays empty, as for a slot captured without a plug-in. One
    // that is present but unreadable rejects the whole slot.
    if (JsonFields::find(object, "pluginID")) {
        slot.pluginID = JsonFields::string(object, "pluginID");
        if (!slot.pluginID)
            return std::nullopt;
    }
    for (const nlohmann::json& entry : *values) {
        const std::optional<uint64_t> parameterID = JsonFields::parameterID(entry, "parameterID");
        const std::optional<double> value = JsonFields::normalizedValue(entry, "value");
        if (!parameterID || !value)
            return std::nullopt;
        slot.values.push_back({ *parameterID, *value });
    }
    return slot;
}

} // namespace

// Walks the tracked parameters rather than the map, so the entry keeps tracking order. With 7 lit,
// 3 unlit and 9 lit, and values {3: 0.2, 7: 0.5}, only 7 with 0.5 is recorded: 3 is not lit and 9
// has no value.
DNA::Slot DNA::Slot::capture(const PluginModuleInstance& slot, Role role, const std::map<uint64_t, double>& values)
{
    Slot result { slot.id(), role, std::nullopt, {} };
    if (slot.descriptor())
        result.pluginID = slot.descriptor()->id;
    for (const TrackedParameter& parameter : slot.trackedParameters()) {
        if (!parameter.isIncluded)
            continue;
        const auto found = values.find(parameter.id);
        if (found != values.end())
            result.values.push_back({ parameter.id, found->second });
    }
    return result;
}

// There is no isIncluded test here: the plan's parameterIDs alone decide which parameters count
// and in which order.
DNA::Slot DNA::Slot::capture(const SlotRenderPlan& plan, Role role, const std::map<uint64_t, double>& values)
{
    Slot result { plan.slotID, role, plan.pluginID, {} };
    for (const uint64_t id : plan.parameterIDs) {
        const auto found = values.find(id);
        if (found != values.end())
            result.values.push_back({ id, found->second });
    }
    return result;
}

void DNA::apply(const std::vector<std::shared_ptr<PluginModuleInstance>>& targets) const
{
    for (const Slot& stored : slotEntries) {
        // Null pointers among the targets are passed over, and the first slot with the identifier
        // wins.
        const auto target = std::find_if(targets.begin(), targets.end(),
            [&stored](const std::shared_ptr<PluginModuleInstance>& candidate) {
                return candidate && candidate->id() == stored.slotID;
            });
        if (target == targets.end())
            continue;
        PluginModuleInstance& slot = **target;
        // Parameter identifiers only mean something within one plug-in, so an entry is skipped
        // when the slot is empty or now holds another one. Entries captured without a plug-in are
        // skipped too.
        if (!stored.pluginID || !slot.descriptor() || slot.descriptor()->id != *stored.pluginID)
            continue;
        // Passing true leaves parameters that are no longer lit at their current value, even if
        // the entry holds one for them.
        applyValues(stored.values, true, slot);
        if (stored.role == Role::instrument && note)
            applyNote(*note, slot);
    }
}

void DNA::applyValues(const std::vector<Value>& values, bool onlyLit, PluginModuleInstance& slot)
{
    for (const Value& value : values) {
        // Looked up again for each value, so no iterator is carried across the setParameterValue
        // call below.
        const std::vector<TrackedParameter>& tracked = slot.trackedParameters();
        const auto parameter = std::find_if(tracked.begin(), tracked.end(),
            [&value](const TrackedParameter& candidate) { return candidate.id == value.parameterID; });
        if (parameter == tracked.end() || (onlyLit && !parameter->isIncluded))
            continue;
        slot.tracking().setParameterValue(value.parameterID, value.value);
    }
}

// The limits are enforced here because fromJson takes any integers for the note: a stored pitch of
// 200 is set as 127, a transposition of -60 as -48.
void DNA::applyNote(const Note& note, PluginModuleInstance& slot)
{
    if (slot.midi().playsMIDIFile()) {
        if (slot.midi().evolvePitch())
            slot.midi().setMIDITranspose(static_cast<double>(std::clamp(note.transpose, -48, 48)));
        // With a MIDI file the slot's own note pitch and velocity stay untouched.
        return;
    }
    if (slot.midi().evolvePitch())
        slot.midi().setNotePitch(static_cast<double>(std::clamp(note.pitch, 0, 127)));
    // The lower bound is 1 because MIDI treats a note-on with velocity 0 as a note-off.
    if (slot.midi().evolveVelocity())
        slot.midi().setNoteVelocity(static_cast<double>(std::clamp(note.velocity, 1, 127)));
}

DNA DNA::keepingInstrument() const
{
    DNA result;
    for (const Slot& slot : slotEntries) {
        if (slot.role == Role::instrument)
            result.slotEntries.push_back(slot);
    }
    // The note is copied even when no instrument entry was found.
    result.note = note;
    return result;
}

std::optional<DNA::Slot> DNA::instrumentSlot() const
{
    for (const Slot& slot : slotEntries) {
        if (slot.role == Role::instrument)
            return slot;
    }
    return std::nullopt;
}

nlohmann::json DNA::toJson() const
{
    // Created as an array explicitly: a default json value is null, and fromJson would refuse null
    // for "slots" when there are no entries.
    nlohmann::json slotArray = nlohmann::json::array();
    for (const Slot& slot : slotEntries) {
        nlohmann::json values = nlohmann::json::array();
        for (const Value& value : slot.values)
            values.push_back({ { "parameterID", value.parameterID }, { "value", value.value } });
        nlohmann::json object = {
            { "slotID", JsonFields::uuidText(slot.slotID) },
            { "role", roleName(slot.role) },
            { "values", std::move(values) },
        };
        if (slot.pluginID)
            object["pluginID"] = *slot.pluginID;
        slotArray.push_back(std::move(object));
    }
    nlohmann::json result = { { "slots", std::move(slotArray) } };
    if (note)
        result["note"] = { { "pitch", note->pitch }, { "velocity", note->velocity }, { "transpose", note->transpose } };
    return result;
}

// One bad slot or an incomplete note discards everything, so a caller never gets partly read DNA.
std::optional<DNA> DNA::fromJson(const nlohmann::json& object)
{
    const nlohmann::json* slotArray = JsonFields::find(object, "slots");
    if (!slotArray || !slotArray->is_array())
        return std::nullopt;
    DNA result;
    for (const nlohmann::json& entry : *slotArray) {
        std::optional<Slot> slot = slotFromJson(entry);
        if (!slot)
            return std::nullopt;
        result.slotEntries.push_back(std::move(*slot));
    }
    // The note may be missing, but once present it needs all three numbers.
    if (const nlohmann::json* noteObject = JsonFields::find(object, "note")) {
        const std::optional<int> pitch = JsonFields::integer(*noteObject, "pitch");
        const std::optional<int> velocity = JsonFields::integer(*noteObject, "velocity");
        const std::optional<int> transpose = JsonFields::integer(*noteObject, "transpose");
        if (!pitch || !velocity || !transpose)
            return std::nullopt;
        result.note = Note { *pitch, *velocity, *transpose };
    }
    return result;
}
