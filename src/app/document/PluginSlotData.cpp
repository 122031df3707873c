/*
 * Turns plug-in slots, their identities and their tracked parameters into JSON and back.
 * PluginSlotData sits at the top: its writer and reader call those of the identity and of each
 * parameter. Writers replace numbers that JSON cannot hold and leave out optional members that
 * have no value. Readers start from a default record and overwrite what they can read, except for
 * the MIDI sequence, which is taken whole or not at all.
 */
#include "app/document/PluginSlotData.h"

#include "app/document/DocumentFields.h"

#include <cmath>

using DocumentFields::storedReal;

MIDINote storedNote(const MIDINote& note)
{
    const MIDINote defaults;
    // Starts from a full copy, so members other than the two times pass through unchanged.
    MIDINote stored = note;
    stored.start = storedReal(note.start, defaults.start);
    stored.duration = storedReal(note.duration, defaults.duration);
    return stored;
}

MIDISequence storedSequence(const MIDISequence& sequence)
{
    MIDISequence stored = sequence;
    for (MIDINote& note : stored.notes)
        note = storedNote(note);
    stored.lengthBeats = storedReal(stored.lengthBeats, MIDISequence {}.lengthBeats);
    return stored;
}

namespace {

// Gives none both when the member is absent and when it cannot be converted, so the caller cannot
// tell the two apart.
std::optional<MIDISequence> strictSequence(const nlohmann::json& object)
{
    const nlohmann::json* value = DocumentFields::member(object, "midiSequence");
    if (!value)
        return std::nullopt;
    // The conversion throws on a missing or mistyped member, and the library's base exception
    // covers both cases. A single bad note therefore costs the whole sequence, not just that note.
    try {
        return value->get<MIDISequence>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

nlohmann::json PluginIdentity::toJson() const
{
    // These four texts are written even when empty. The optional members below get a key only when
    // they hold a value, so a code of 0 or an empty text stays distinct from none after a reload.
    nlohmann::json object = {
        { "format", format },
        { "kind", kind },
        { "name", name },
        { "manufacturer", manufacturer },
    };
    if (auType)
        object["auType"] = *auType;
    if (auSubType)
        object["auSubType"] = *auSubType;
    if (auManufacturer)
        object["auManufacturer"] = *auManufacturer;
    if (vst3ClassID)
        object["vst3ClassID"] = *vst3ClassID;
    if (vst3Path)
        object["vst3Path"] = *vst3Path;
    if (moduleType)
        object["moduleType"] = *moduleType;
    return object;
}

std::optional<PluginIdentity> PluginIdentity::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    PluginIdentity identity;
    identity.format = text(value, "format").value_or(identity.format);
    identity.kind = text(value, "kind").value_or(identity.kind);
    identity.name = text(value, "name").value_or(identity.name);
    identity.manufacturer = text(value, "manufacturer").value_or(identity.manufacturer);
    // From here on no default is filled in: a member that cannot be read stays none and is not
    // written at the next save.
    identity.auType = unsigned32(value, "auType");
    identity.auSubType = unsigned32(value, "auSubType");
    identity.auManufacturer = unsigned32(value, "auManufacturer");
    identity.vst3ClassID = text(value, "vst3ClassID");
    identity.vst3Path = text(value, "vst3Path");
    identity.moduleType = text(value, "moduleType");
    return identity;
}

nlohmann::json TrackedParameterData::toJson() const
{
    // Supplies the fallback for an amount that is not finite, so the writer and the reader share
    // one default: NaN is stored as 0.5, the same amount a missing member reads as.
    const TrackedParameterData defaults;
    nlohmann::json object = {
        { "id", id },
        { "name", name },
        { "isIncluded", isIncluded },
        { "lfoAmount", storedReal(lfoAmount, defaults.lfoAmount) },
        { "lfoBipolar", lfoBipolar },
    };
    if (lfoIndex)
        object["lfoIndex"] = *lfoIndex;
    // A value that is not finite is no value.
    if (value && std::isfinite(*value))
        object["value"] = storedReal(*value, 0);
    return object;
}

std::optional<TrackedParameterData> TrackedParameterData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    TrackedParameterData parameter;
    parameter.id = text(value, "id").value_or(parameter.id);
    parameter.name = text(value, "name").value_or(parameter.name);
    parameter.isIncluded = boolean(value, "isIncluded").value_or(parameter.isIncluded);
    // Stays none when unreadable, since 0 would name the first curve.
    parameter.lfoIndex = integer(value, "lfoIndex");
    parameter.lfoAmount = real(value, "lfoAmount").value_or(parameter.lfoAmount);
    parameter.lfoBipolar = boolean(value, "lfoBipolar").value_or(parameter.lfoBipolar);
    parameter.value = real(value, "value");
    return parameter;
}

// Adds the two potentially large members to the settings tree. A new setting belongs in
// settingsJson, from where it reaches both trees.
nlohmann::json PluginSlotData::toJson() const
{
    nlohmann::json object = settingsJson();
    // An absent state gets no key. ProjectFile's writer relies on this: it takes the states out
    // before building the tree and puts them back under this same key.
    if (stateBase64)
        object["stateBase64"] = *stateBase64;
    if (midiSequence)
        object["midiSequence"] = storedSequence(*midiSequence);
    return object;
}

nlohmann::json PluginSlotData::settingsJson() const
{
    // A default slot provides the fallbacks, so changing a default in the header also changes what
    // is stored for a number that is not finite.
    const PluginSlotData defaults;
    nlohmann::json parameters = nlohmann::json::array();
    for (const TrackedParameterData& parameter : trackedParameters)
        parameters.push_back(parameter.toJson());
    nlohmann::json object = {
        { "isEnabled", isEnabled },
        { "trackedParameters", std::move(parameters) },
        { "feedbackIterations", storedReal(feedbackIterations, defaults.feedbackIterations) },
        { "iterationDeviation", storedReal(iterationDeviation, defaults.iterationDeviation) },
        { "loopBackTo", loopBackTo },
        { "loopIterations", storedReal(loopIterations, defaults.loopIterations) },
        { "notePitch", storedReal(notePitch, defaults.notePitch) },
        { "noteVelocity", storedReal(noteVelocity, defaults.noteVelocity) },
        { "evolvePitch", evolvePitch },
        { "evolveVelocity", evolveVelocity },
        { "playsMIDIFile", playsMIDIFile },
        { "noteLengthExponent", noteLengthExponent },
        { "midiLoop", midiLoop },
        { "midiTranspose", storedReal(midiTranspose, defaults.midiTranspose) },
        { "midiIsEdited", midiIsEdited },
    };
    // An empty slot has no identity member, yet its other settings are still written.
    if (identity)
        object["identity"] = identity->toJson();
    return object;
}

// Each member is read on its own, so one that is missing or mistyped does not disturb the rest.
// Numbers are not brought into range here: a loopBackTo beyond the chain or a pitch of 500 stays
// in the record as it was read.
std::optional<PluginSlotData> PluginSlotData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    PluginSlotData slot;
    // Without a readable identity the slot counts as empty, but the remaining settings are still
    // loaded.
    slot.identity = record<PluginIdentity>(value, "identity");
    slot.stateBase64 = text(value, "stateBase64");
    slot.isEnabled = boolean(value, "isEnabled").value_or(slot.isEnabled);
    slot.trackedParameters = recordList<TrackedParameterData>(value, "trackedParameters").value_or(slot.trackedParameters);
    slot.feedbackIterations = real(value, "feedbackIterations").value_or(slot.feedbackIterations);
    slot.iterationDeviation = real(value, "iterationDeviation").value_or(slot.iterationDeviation);
    slot.loopBackTo = integer(value, "loopBackTo").value_or(slot.loopBackTo);
    slot.loopIterations = real(value, "loopIterations").value_or(slot.loopIterations);
    slot.notePitch = real(value, "notePitch").value_or(slot.notePitch);
    slot.noteVelocity = real(value, "noteVelocity").value_or(slot.noteVelocity);
    slot.evolvePitch = boolean(value, "evolvePitch").value_or(slot.evolvePitch);
    slot.evolveVelocity = boolean(value, "evolveVelocity").value_or(slot.evolveVelocity);
    slot.playsMIDIFile = boolean(value, "playsMIDIFile").value_or(slot.playsMIDIFile);
    slot.noteLengthExponent = integer(value, "noteLengthExponent").value_or(slot.noteLengthExponent);
    // No default sequence takes the place of a rejected one, and playsMIDIFile keeps its stored
    // value even then.
    slot.midiSequence = strictSequence(value);
    slot.midiLoop = boolean(value, "midiLoop").value_or(slot.midiLoop);
    slot.midiTranspose = real(value, "midiTranspose").value_or(slot.midiTranspose);
    slot.midiIsEdited = boolean(value, "midiIsEdited").value_or(slot.midiIsEdited);
    return slot;
}
