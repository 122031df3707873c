/*
 * Copies parameter state out of plug-in slots into plain values, puts it back, and converts it to
 * and from JSON. capture reads the live slots; apply hands each stored slot to applySlot, which
 * matches first the plug-in and then each parameter by identifier, so a snapshot can meet a chain
 * that has changed since. The JSON writers and readers share their key names only by spelling, so
 * a key must be changed on both sides. In reading, one bad part rejects the whole record.
 */
#include "engine/StartingPoint.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "engine/JsonFields.h"

#include <algorithm>

namespace {

StartingPoint::Slot captureSlot(const PluginModuleInstance& slot)
{
    StartingPoint::Slot result;
    // An empty slot leaves pluginID absent, and holdsPlugin matches that to nothing, so putting it
    // back changes nothing.
    if (slot.descriptor())
        result.pluginID = slot.descriptor()->id;
    for (const TrackedParameter& parameter : slot.trackedParameters()) {
        const std::optional<double> value = slot.backend() ? slot.backend()->normalizedValue(parameter.id) : std::nullopt;
        result.entries.push_back({ parameter.id, value.value_or(0.0), parameter.isIncluded });
    }
    return result;
}

bool holdsPlugin(const PluginModuleInstance& slot, const std::optional<std::string>& pluginID)
{
    // An absent identifier is no match even for an empty slot; the restoring code relies on this
    // to leave such slots alone.
    return pluginID && slot.descriptor() && slot.descriptor()->id == *pluginID;
}

nlohmann::json slotToJson(const StartingPoint::Slot& slot)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const StartingPoint::Entry& entry : slot.entries) {
        entries.push_back({
            { "parameterID", entry.parameterID },
            { "value", entry.value },
            { "isIncluded", entry.isIncluded },
        });
    }
    // The inner braces are one key and value pair, which makes this an object. An absent pluginID
    // is written as a missing key, which slotFromJson reads as an empty slot.
    nlohmann::json object = { { "entries", std::move(entries) } };
    if (slot.pluginID)
        object["pluginID"] = *slot.pluginID;
    return object;
}

std::optional<StartingPoint::Slot> slotFromJson(const nlohmann::json& object)
{
    const nlohmann::json* entries = JsonFields::find(object, "entries");
    if (!entries || !entries->is_array())
        return std::nullopt;
    StartingPoint::Slot slot;
    // Presence is tested apart from the type: a missing key means an empty slot, while a key that
    // is there but gives no string rejects the slot.
    if (JsonFields::find(object, "pluginID")) {
        slot.pluginID = JsonFields::string(object, "pluginID");
        if (!slot.pluginID)
            return std::nullopt;
    }
    for (const nlohmann::json& entry : *entries) {
        const std::optional<uint64_t> parameterID = JsonFields::parameterID(entry, "parameterID");
        const std::optional<double> value = JsonFields::normalizedValue(entry, "value");
        const std::optional<bool> isIncluded = JsonFields::boolean(entry, "isIncluded");
        // A single bad entry fails the whole slot instead of being dropped, so a slot that was
        // read holds every stored entry.
        if (!parameterID || !value || !isIncluded)
            return std::nullopt;
        slot.entries.push_back({ *parameterID, *value, *isIncluded });
    }
    return slot;
}

std::optional<StartingPoint::Instrument> instrumentFromJson(const nlohmann::json& object)
{
    const nlohmann::json* slotObject = JsonFields::find(object, "slot");
    // A missing slot and a malformed one both end as nothing here, and the check below turns
    // either into a failure.
    std::optional<StartingPoint::Slot> slot = slotObject ? slotFromJson(*slotObject) : std::nullopt;
    const std::optional<double> pitch = JsonFields::finiteNumber(object, "pitch");
    const std::optional<double> velocity = JsonFields::finiteNumber(object, "velocity");
    const std::optional<double> transpose = JsonFields::finiteNumber(object, "transpose");
    const std::optional<bool> evolvePitch = JsonFields::boolean(object, "evolvePitch");
    const std::optional<bool> evolveVelocity = JsonFields::boolean(object, "evolveVelocity");
    if (!slot || !pitch || !velocity || !transpose || !evolvePitch || !evolveVelocity)
        return std::nullopt;
    // Filled by position: pitch, velocity and transpose are all doubles, so a changed field order
    // in Instrument would still compile and swap them silently. capture fills it the same way.
    return StartingPoint::Instrument { std::move(*slot), *pitch, *velocity, *transpose, *evolvePitch, *evolveVelocity };
}

} // namespace

StartingPoint StartingPoint::capture(const std::vector<std::shared_ptr<PluginModuleInstance>>& chainSlots,
    const PluginModuleInstance& samplerSlot, const PluginModuleInstance& instrumentSlot)
{
    StartingPoint result;
    if (instrumentSlot.descriptor()) {
        result.instrument = Instrument {
            captureSlot(instrumentSlot),
            instrumentSlot.midi().notePitch(),
            instrumentSlot.midi().noteVelocity(),
            instrumentSlot.midi().midiTranspose(),
            instrumentSlot.midi().evolvePitch(),
            instrumentSlot.midi().evolveVelocity(),
        };
    }
    // A null slot is stored as an empty one, since apply pairs slots by index: dropping the second
    // of three would put the third one's values against the second.
    for (const std::shared_ptr<PluginModuleInstance>& slot : chainSlots)
        result.chain.push_back(slot ? captureSlot(*slot) : Slot {});
    result.sampler = captureSlot(samplerSlot);
    return result;
}

void StartingPoint::apply(const std::vector<std::shared_ptr<PluginModuleInstance>>& chainSlots,
    PluginModuleInstance& samplerSlot, PluginModuleInstance& instrumentSlot) const
{
    // With four stored slots and three present, the fourth is ignored. A plug-in that moved to
    // another position is not searched for.
    for (size_t index = 0; index < chain.size() && index < chainSlots.size(); ++index) {
        if (chainSlots[index])
            applySlot(chain[index], *chainSlots[index]);
    }
    if (sampler)
        applySlot(*sampler, samplerSlot);
    // applySlot makes this check itself, but the note settings are written outside it and would
    // otherwise reach a different instrument.
    if (instrument && holdsPlugin(instrumentSlot, instrument->slot.pluginID)) {
        applySlot(instrument->slot, instrumentSlot);
        instrumentSlot.midi().setNotePitch(instrument->pitch);
        instrumentSlot.midi().setNoteVelocity(instrument->velocity);
        instrumentSlot.midi().setMIDITranspose(instrument->transpose);
        instrumentSlot.midi().setEvolvePitch(instrument->evolvePitch);
        instrumentSlot.midi().setEvolveVelocity(instrument->evolveVelocity);
    }
}

void StartingPoint::applySlot(const Slot& stored, PluginModuleInstance& slot)
{
    if (!holdsPlugin(slot, stored.pluginID))
        return;
    for (const Entry& entry : stored.entries) {
        // Fetched again for each entry, so no reference into the tracked list is held across the
        // setter calls below.
        const std::vector<TrackedParameter>& tracked = slot.trackedParameters();
        const bool isTracked = std::any_of(tracked.begin(), tracked.end(),
            [&entry](const TrackedParameter& candidate) { return candidate.id == entry.parameterID; });
        if (!isTracked)
            continue;
        slot.tracking().setIncluded(entry.isIncluded, entry.parameterID);
        slot.tracking().setParameterValue(entry.parameterID, entry.value);
    }
}

nlohmann::json StartingPoint::toJson() const
{
    // Made an array explicitly because a default json value is null: an empty chain must be
    // written as [] for fromJson to accept it.
    nlohmann::json chainArray = nlohmann::json::array();
    for (const Slot& slot : chain)
        chainArray.push_back(slotToJson(slot));
    nlohmann::json object = { { "chain", std::move(chainArray) } };
    if (sampler)
        object["sampler"] = slotToJson(*sampler);
    if (instrument) {
        object["instrument"] = {
            { "slot", slotToJson(instrument->slot) },
            { "pitch", instrument->pitch },
            { "velocity", instrument->velocity },
            { "transpose", instrument->transpose },
            { "evolvePitch", instrument->evolvePitch },
            { "evolveVelocity", instrument->evolveVelocity },
        };
    }
    return object;
}

std::optional<StartingPoint> StartingPoint::fromJson(const nlohmann::json& object)
{
    const nlohmann::json* chainArray = JsonFields::find(object, "chain");
    if (!chainArray || !chainArray->is_array())
        return std::nullopt;
    StartingPoint result;
    for (const nlohmann::json& entry : *chainArray) {
        // An empty slot is still an object with an empty entries array, so it reads back in its
        // place and later slots keep their positions.
        std::optional<Slot> slot = slotFromJson(entry);
        if (!slot)
            return std::nullopt;
        result.chain.push_back(std::move(*slot));
    }
    // Without the key the sampler stays absent and reading goes on; with a key whose content
    // cannot be read, the whole record fails. The instrument below follows the same rule.
    if (const nlohmann::json* samplerObject = JsonFields::find(object, "sampler")) {
        result.sampler = slotFromJson(*samplerObject);
        if (!result.sampler)
            return std::nullopt;
    }
    if (const nlohmann::json* instrumentObject = JsonFields::find(object, "instrument")) {
        result.instrument = instrumentFromJson(*instrumentObject);
        if (!result.instrument)
            return std::nullopt;
    }
    return result;
}
