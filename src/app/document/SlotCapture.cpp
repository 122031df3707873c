/*
 * Turns a plug-in slot into a storable record and puts such a record back into a slot. Capturing
 * reads the live slot, unless its plug-in is missing: then the record kept from the document is
 * given back whole, so saving loses nothing. Restoring has two stages: startSlotRestore applies
 * the settings that need no plug-in, finds the catalogue entry and leaves the record in the slot,
 * then finishSlotRestore loads the plug-in with its state and applies the tracked parameters. The
 * slot can go away at an await, so both stages check it before touching it again.
 */
#include "app/document/SlotCapture.h"

#include "chain/LFOState.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/RenderThreadPool.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <memory>
#include <variant>

namespace {

// The component codes of a catalogue identifier "au:<type>:<subtype>:<manufacturer>".
std::optional<std::array<uint32_t, 3>> audioUnitCodes(const std::string& descriptorID)
{
    std::array<uint32_t, 3> codes {};
    const char* position = descriptorID.data();
    const char* const end = descriptorID.data() + descriptorID.size();
    if (!descriptorID.starts_with("au:"))
        return std::nullopt;
    position += 3;
    // Codes are decimal and must fit 32 bits. "au:1:2:3" gives 1, 2 and 3; "au:1:2" fails after
    // its second code, where another colon is due.
    for (size_t index = 0; index < codes.size(); ++index) {
        const auto [next, error] = std::from_chars(position, end, codes[index]);
        if (error != std::errc() || next == position)
            return std::nullopt;
        position = next;
        if (index + 1 < codes.size()) {
            if (position == end || *position != ':')
                return std::nullopt;
            ++position;
        }
    }
    // Text after the third code refuses the identifier, as in "au:1:2:3:4".
    if (position != end)
        return std::nullopt;
    return codes;
}

// Reads back the text recordWithoutState makes with std::to_string. The whole text must be one
// unsigned decimal number: "12" is 12, while "", "-1", "12a" or a number beyond 64 bits gives
// none.
std::optional<uint64_t> parameterID(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end)
        return std::nullopt;
    return value;
}

// More notes than this are made playable off the main thread: sorting the
// most a document may hold takes longer than a frame.
constexpr size_t notesSortedAtOnce = 16384;

// Compared as QString so that letters outside ASCII fold their case too.
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// std::clamp would let NaN through, so finiteness is tested first. An infinite value also takes
// the fallback, not the nearer limit.
double clampedOr(double value, double low, double high, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// What a slot's instrument may play: notes within MIDI's ranges, none that
// starts before the sequence or has no length, in canonical order.
MIDISequence playableSequence(MIDISequence sequence)
{
    // Unplayable notes go before the sort, so that it sees finite times only.
    std::erase_if(sequence.notes, [](const MIDINote& note) {
        return !(std::isfinite(note.start) && note.start >= 0 && std::isfinite(note.duration) && note.duration > 0);
    });
    // Out-of-range values are pulled in and the note stays: pitch 130 plays as 127. This too
    // precedes the sort, so the order is that of the final values.
    for (MIDINote& note : sequence.notes) {
        note.pitch = std::clamp<int64_t>(note.pitch, 0, 127);
        note.velocity = std::clamp<int64_t>(note.velocity, 0, 127);
    }
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

// Converts everything but the stored value, which finishSlotRestore sets once the parameters are
// tracked. An unreadable id drops the parameter.
std::optional<TrackedParameter> trackedParameter(const TrackedParameterData& data)
{
    const std::optional<uint64_t> id = parameterID(data.id);
    if (!id)
        return std::nullopt;
    TrackedParameter parameter;
    parameter.id = *id;
    parameter.name = data.name;
    parameter.isIncluded = data.isIncluded;
    // The range is checked before the cast, so a huge stored index cannot wrap round to a real
    // curve. An index outside it leaves the parameter's default.
    if (data.lfoIndex && *data.lfoIndex >= 0 && *data.lfoIndex < LFOState::curveCount)
        parameter.lfoIndex = static_cast<int>(*data.lfoIndex);
    parameter.lfoAmount = clampedOr(data.lfoAmount, -1, 1, TrackedParameterData {}.lfoAmount);
    parameter.lfoBipolar = data.lfoBipolar;
    return parameter;
}

std::optional<QByteArray> strictBase64(const std::string& text)
{
    const QByteArray encoded = QByteArray::fromStdString(text);
    // For example "QQ==" is the single byte 0x41. "QR==" has stray bits after that same byte,
    // which encodes as "QQ==", so it is refused.
    QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Only the canonical text of the bytes: padded, no spaces or line breaks,
    // no stray bits in the last character.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Moved, not copied: a kept record may hold a large plug-in state.
void keepMissing(PluginModuleInstance& slot, PluginSlotData record)
{
    // Copied out first, because the record is moved before the name is used below. The record must
    // have an identity; startSlotRestore returns earlier when it has none.
    std::string name = record.identity->name;
    slot.setMissingPluginData(
        MissingPluginData { std::make_shared<const PluginSlotData>(std::move(record)), std::move(name) });
}

// 32 hexadecimal digits: a class identifier a bundle can hold.
bool isClassIdentifier(const std::optional<std::string>& text)
{
    // The cast is needed because isxdigit is undefined for negative values, which bytes outside
    // ASCII have where char is signed.
    return text && text->size() == 32
        && std::all_of(text->begin(), text->end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

// These words are stored in documents and compared by findPluginDescriptor, so changing one would
// stop saved identities of that format from matching.
std::string_view identityFormat(PluginDescriptor::Format format)
{
    switch (format) {
    case PluginDescriptor::Format::au:
        return "au";
    case PluginDescriptor::Format::vst3:
        return "vst3";
    case PluginDescriptor::Format::module:
        return "mod";
    }
    return {};
}

// The kind of source decides which identifying fields are filled; the others stay unset. Audio
// unit codes are not in the source and are parsed from the descriptor's id.
PluginIdentity makePluginIdentity(const PluginDescriptor& descriptor, const std::optional<std::string>& fallbackClassID)
{
    PluginIdentity identity;
    identity.format = identityFormat(descriptor.format);
    identity.kind = descriptor.kind == PluginDescriptor::Kind::instrument ? "instrument" : "effect";
    identity.name = descriptor.name;
    identity.manufacturer = descriptor.manufacturer;
    if (const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source)) {
        // A catalogue entry may name a bundle without a class. The caller's fallback, the class
        // the loaded backend reports, then completes the identity.
        identity.vst3ClassID = vst3->classID ? vst3->classID : fallbackClassID;
        identity.vst3Path = vst3->bundleURL.toLocalFile().toStdString();
    } else if (const auto* moduleType = std::get_if<ModuleType>(&descriptor.source)) {
        identity.moduleType = std::string(rawValue(*moduleType));
    } else if (const std::optional<std::array<uint32_t, 3>> codes = audioUnitCodes(descriptor.id)) {
        identity.auType = (*codes)[0];
        identity.auSubType = (*codes)[1];
        identity.auManufacturer = (*codes)[2];
    }
    return identity;
}

// Looks among entries of the same format only, in two full passes: exact identity, then name. Were
// both tests made in one pass, an earlier entry that merely shares the name would win over the
// exact one. Within a pass the first match wins.
std::optional<PluginDescriptor> findPluginDescriptor(const PluginIdentity& identity,
    const std::vector<PluginDescriptor>& descriptors)
{
    // Pointers into the caller's list, which stays unchanged here; the match is returned as a
    // copy.
    std::vector<const PluginDescriptor*> candidates;
    for (const PluginDescriptor& descriptor : descriptors) {
        if (identityFormat(descriptor.format) == identity.format)
            candidates.push_back(&descriptor);
    }

    const auto matchesExactly = [&identity](const PluginDescriptor& candidate) {
        if (const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&candidate.source)) {
            if (!identity.vst3Path || *identity.vst3Path != vst3->bundleURL.toLocalFile().toStdString())
                return false;
            // Classes are compared only when both sides know theirs; otherwise the same bundle
            // path is enough.
            return !vst3->classID || !identity.vst3ClassID || equalIgnoringCase(*vst3->classID, *identity.vst3ClassID);
        }
        if (const auto* moduleType = std::get_if<ModuleType>(&candidate.source))
            return identity.moduleType && *identity.moduleType == rawValue(*moduleType);
        const std::optional<std::array<uint32_t, 3>> codes = audioUnitCodes(candidate.id);
        return codes && identity.auType && identity.auSubType && identity.auManufacturer
            && *codes == std::array { *identity.auType, *identity.auSubType, *identity.auManufacturer };
    };
    for (const PluginDescriptor* candidate : candidates) {
        if (matchesExactly(*candidate))
            return *candidate;
    }
    // Finds a plug-in whose bundle path or codes differ from the stored ones, so "Reverb" still
    // matches "reverb". The manufacturer is not compared.
    for (const PluginDescriptor* candidate : candidates) {
        if (equalIgnoringCase(candidate->name, identity.name))
            return *candidate;
    }
    return std::nullopt;
}

// Gives the record only while the slot has no descriptor. Once it has one, captures read the live
// values.
std::shared_ptr<const PluginSlotData> keptRecord(const PluginModuleInstance& slot)
{
    if (!slot.descriptor() && slot.missingPluginData())
        return slot.missingPluginData()->slotData;
    return nullptr;
}

namespace {

// Reads the slot's present settings without asking the plug-in for its state. Without a descriptor
// the record has no identity, which a restore treats as an empty slot.
PluginSlotData recordWithoutState(const PluginModuleInstance& slot, bool withSequence = true)
{
    PluginSlotData record;
    const std::shared_ptr<PluginBackend>& backend = slot.backend();
    if (slot.descriptor())
        record.identity = makePluginIdentity(*slot.descriptor(), backend ? backend->classID() : std::nullopt);
    record.isEnabled = slot.isEnabled();
    for (const TrackedParameter& parameter : slot.trackedParameters()) {
        TrackedParameterData data;
        data.id = std::to_string(parameter.id);
        data.name = parameter.name;
        data.isIncluded = parameter.isIncluded;
        data.lfoIndex = parameter.lfoIndex;
        data.lfoAmount = parameter.lfoAmount;
        data.lfoBipolar = parameter.lfoBipolar;
        // Without a backend the value stays unset, and a restore then leaves that parameter's
        // value alone.
        if (backend)
            data.value = backend->normalizedValue(parameter.id);
        record.trackedParameters.push_back(std::move(data));
    }
    record.feedbackIterations = slot.feedbackIterations();
    record.iterationDeviation = slot.iterationDeviation();
    record.loopBackTo = slot.loopBackTo();
    record.loopIterations = slot.loopIterations();
    record.notePitch = slot.midi().notePitch();
    record.noteVelocity = slot.midi().noteVelocity();
    record.evolvePitch = slot.midi().evolvePitch();
    record.evolveVelocity = slot.midi().evolveVelocity();
    record.playsMIDIFile = slot.midi().playsMIDIFile();
    // Only the exponent is stored; startSlotRestore makes a straight note of it.
    record.noteLengthExponent = slot.midi().noteLength().exponent;
    if (withSequence)
        record.midiSequence = slot.midiSequence();
    record.midiLoop = slot.midi().midiLoop();
    record.midiTranspose = slot.midi().midiTranspose();
    record.midiIsEdited = slot.midi().midiIsEdited();
    return record;
}

// Standard Base64 with padding, made straight into the text the record keeps.
std::string base64Text(const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    // Four characters for each started group of three bytes, filled with "=" beforehand so that
    // the padding is already there. No bytes give an empty text.
    std::string text((size + 2) / 3 * 4, '=');
    size_t out = 0;
    size_t index = 0;
    // Written as index + 2 < size because size - 2 would wrap round for fewer than two bytes.
    for (; index + 2 < size; index += 3) {
        // Three bytes make 24 bits, read as four groups of six: 0x4D 0x61 0x6E gives 19, 22, 5 and
        // 46, which is "TWFu".
        const uint32_t triple = (uint32_t { data[index] } << 16) | (uint32_t { data[index + 1] } << 8) | data[index + 2];
        text[out++] = alphabet[(triple >> 18) & 63];
        text[out++] = alphabet[(triple >> 12) & 63];
        text[out++] = alphabet[(triple >> 6) & 63];
        text[out++] = alphabet[triple & 63];
    }
    // One or two bytes are left. A missing second byte counts as zero, so the unused bits are zero
    // as strictBase64 demands: 0x41 alone gives 16 and 16, "QQ==".
    if (index < size) {
        const uint32_t first = data[index];
        const uint32_t second = index + 1 < size ? data[index + 1] : 0;
        const uint32_t pair = (first << 16) | (second << 8);
        text[out++] = alphabet[(pair >> 18) & 63];
        text[out++] = alphabet[(pair >> 12) & 63];
        if (index + 1 < size)
            text[out++] = alphabet[(pair >> 6) & 63];
    }
    return text;
}

} // namespace

// A kept record comes back with whatever state it holds, even when includeState is false.
PluginSlotData makeSlotData(const PluginModuleInstance& slot, bool includeState)
{
    if (const std::shared_ptr<const PluginSlotData> kept = keptRecord(slot))
        return *kept;
    PluginSlotData record = recordWithoutState(slot);
    if (includeState && slot.backend()) {
        // A plug-in that gives no state leaves the field unset, so a later restore loads it
        // without one.
        if (const std::optional<QByteArray> state = slot.backend()->saveState())
            record.stateBase64 = base64Text(*state);
    }
    return record;
}

// Leaves out both the state and the MIDI sequence. Unlike makeSlotData it passes over a kept
// record, so a slot with a missing plug-in gives its live settings and no identity.
PluginSlotData makeSlotSettings(const PluginModuleInstance& slot)
{
    return recordWithoutState(slot, false);
}

// Does the part of a capture that needs the slot. The state stays raw bytes here; record makes the
// text later from the snapshot alone, so the slot may have changed or gone by then.
SlotSnapshot SlotSnapshot::take(const PluginModuleInstance& slot)
{
    SlotSnapshot snapshot;
    snapshot.kept_ = keptRecord(slot);
    if (snapshot.kept_)
        return snapshot;
    snapshot.withoutState_ = recordWithoutState(slot);
    if (slot.backend())
        snapshot.state_ = slot.backend()->saveState();
    return snapshot;
}

// Uses the snapshot up, hence the && qualifier: call it once. A kept record is shared and
// constant, so it is copied, while a fresh one is moved out.
PluginSlotData SlotSnapshot::record() &&
{
    if (kept_)
        return *kept_;
    PluginSlotData record = std::move(withoutState_);
    if (state_) {
        record.stateBase64 = base64Text(*state_);
        // Frees the raw bytes as soon as their text exists, since both may be large.
        state_.reset();
    }
    return record;
}

// Runs both stages in turn and returns the remarks for the user.
QCoro::Task<std::vector<std::string>> restoreSlotData(PluginModuleInstance& slot, PluginSlotData record,
    std::vector<PluginDescriptor> descriptors, PluginLoadCheck check)
{
    // Named before it is awaited: g++ 12 destroys a co_await expression's temporaries twice.
    QCoro::Task<SlotRestoreStart> starting = startSlotRestore(slot, std::move(record), std::move(descriptors));
    SlotRestoreStart started = co_await std::move(starting);
    // No load means an empty slot, a plug-in that was not found or a slot that went away. The
    // reference is therefore not used again after the slot is gone.
    if (!started.load)
        co_return std::move(started.remarks);
    // Named before it is awaited: g++ 12 destroys a co_await expression's temporaries twice.
    QCoro::Task<std::optional<std::vector<std::string>>> finishing
        = finishSlotRestore(slot, std::move(*started.load), std::move(check));
    // A restore that was overtaken or lost its slot reports nothing, just like one that went well.
    co_return (co_await std::move(finishing)).value_or(std::vector<std::string> {});
}

// Applies what needs no plug-in and prepares the load. The tracked parameters and the enabled flag
// wait for finishSlotRestore. When there is something to load, the slot and the result share one
// record.
QCoro::Task<SlotRestoreStart> startSlotRestore(PluginModuleInstance& slotReference, PluginSlotData record,
    std::vector<PluginDescriptor> descriptors)
{
    // The slot may go away while a long MIDI sequence is sorted: after the
    // await only `slot` is trusted.
    const QPointer<PluginModuleInstance> slot(&slotReference);
    // Supplies the fallbacks for numbers that are not finite.
    const PluginSlotData defaults;

    slot->unload();
    slot->setFeedbackIterations(record.feedbackIterations);
    slot->setIterationDeviation(clampedOr(record.iterationDeviation, 0, 1, defaults.iterationDeviation));
    // Limited in 64 bits before the cast to int: -3 becomes 0, 5 stays 5 and 3000000000 becomes
    // INT_MAX.
    slot->setLoopBackTo(static_cast<int>(record.loopBackTo < 1 ? 0 : std::min<int64_t>(record.loopBackTo, INT_MAX)));

    slot->setLoopIterations(record.loopIterations);
    slot->midi().setNotePitch(clampedOr(record.notePitch, 0, 127, defaults.notePitch));
    slot->midi().setNoteVelocity(clampedOr(record.noteVelocity, 0, 127, defaults.noteVelocity));
    slot->midi().setEvolvePitch(record.evolvePitch);
    slot->midi().setEvolveVelocity(record.evolveVelocity);
    slot->midi().setPlaysMIDIFile(record.playsMIDIFile);
    // An exponent outside -8 to 5 is replaced by -2, not moved to the nearer end: 9 becomes -2.
    const bool lengthOffered = record.noteLengthExponent >= -8 && record.noteLengthExponent <= 5;
    slot->midi().setNoteLength(
        { lengthOffered ? static_cast<int>(record.noteLengthExponent) : -2, LFONoteKind::straight });
    if (record.midiSequence && record.midiSequence->notes.size() > notesSortedAtOnce) {
        // Copied and sorted on a render thread from the record's own sequence,
        // which then comes back into the record (a kept record is whole).
        auto source = std::make_shared<MIDISequence>(std::move(*record.midiSequence));
        // The task holds its own share of the source, so the notes outlive this coroutine if need
        // be. It only reads them, and they are moved back after the await, when it has finished.
        QFuture<std::shared_ptr<MIDISequence>> sorting
            = RenderThreadPool::run([source] { return std::make_shared<MIDISequence>(playableSequence(*source)); });
        // Shared, not copied: awaiting a future copies its result.
        const std::shared_ptr<MIDISequence> playable = co_await sorting;
        if (!slot)
            co_return SlotRestoreStart {};
        record.midiSequence = std::move(*source);
        slot->setMIDISequence(std::move(*playable));
    } else {
        // The slot gets a filtered copy. The record keeps its sequence as read, so that a kept
        // record can be saved unchanged.
        slot->setMIDISequence(record.midiSequence ? std::optional(playableSequence(*record.midiSequence)) : std::nullopt);
    }
    slot->midi().setMIDILoop(record.midiLoop);
    slot->midi().setMIDIIsEdited(record.midiIsEdited);
    slot->midi().setMIDITranspose(clampedOr(record.midiTranspose, -48, 48, defaults.midiTranspose));

    // An empty slot: its settings are applied, and there is nothing to load or remark on.
    if (!record.identity)
        co_return SlotRestoreStart {};
    std::optional<PluginDescriptor> descriptor = findPluginDescriptor(*record.identity, descriptors);
    if (!descriptor) {
        // Copied because the next line moves the record away.
        const std::string name = record.identity->name;
        keepMissing(*slot, std::move(record));
        co_return SlotRestoreStart { std::nullopt,
            { "Plugin not found: " + name + ". Its settings are kept in the project." } };
    }
    // The class the document used, also where the catalogue lists its bundle as a
    // whole. The identifier stays the catalogue's, which renders' DNA names.
    if (auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor->source);
        vst3 && !vst3->classID && isClassIdentifier(record.identity->vst3ClassID))
        vst3->classID = record.identity->vst3ClassID;
    // Kept while the plug-in loads, and after when it cannot be: a save
    // meanwhile writes the record as it was read.
    keepMissing(*slot, std::move(record));
    // The load shares the record just put into the slot, so it is still there for
    // finishSlotRestore if the slot lets go of it.
    co_return SlotRestoreStart { PendingPluginLoad { std::move(*descriptor), slot->missingPluginData()->slotData }, {} };
}

// Returns none when the slot went away or the load was overtaken, else the remarks, an empty list
// meaning that all went well. The load's record must have an identity, as startSlotRestore
// ensures.
QCoro::Task<std::optional<std::vector<std::string>>> finishSlotRestore(PluginModuleInstance& slotReference,
    PendingPluginLoad load, PluginLoadCheck check)
{
    using Ending = PluginModuleInstance::LoadOutcome::Ending;
    // The slot may go away while its plug-in loads: after the await only `slot`
    // is trusted.
    const QPointer<PluginModuleInstance> slot(&slotReference);
    // This share keeps the record alive through the await and the steps after it, whatever the
    // slot does with its own.
    const std::shared_ptr<const PluginSlotData> record = load.record;
    const std::string name = record->identity->name;

    // The state is decoded and loaded on the thread that makes the plug-in's
    // instance, however large it is, straight from the kept record.
    SavedStateReader stateReader;
    // The lambda holds its own share of the record for as long as the reader lives. Without stored
    // state the reader stays empty.
    if (record->stateBase64)
        stateReader = [record] { return strictBase64(*record->stateBase64); };
    PluginModuleInstance::LoadGate gate;
    // The gate takes a copy of the descriptor, because the original is moved into the load below.
    if (check)
        gate = [check = std::move(check), descriptor = load.descriptor] { return check(descriptor); };
    QCoro::Task<PluginModuleInstance::LoadOutcome> loading
        = slot->load(std::move(load.descriptor), false, std::move(stateReader), std::move(gate));
    const PluginModuleInstance::LoadOutcome outcome = co_await std::move(loading);
    // Nothing of this record is applied in either case: the slot is gone, or another operation has
    // overtaken this load.
    if (!slot || outcome.ending == Ending::overtaken)
        co_return std::nullopt;
    const std::shared_ptr<PluginBackend> backend = slot->backend();
    if (outcome.ending == Ending::failed || !backend) {
        // With the name Verb and the error "File missing." this gives "Could not load Verb: File
        // missing."; with no error, "Could not load Verb."
        std::string remark = "Could not load " + name;
        if (slot->loadError())
            remark += ": " + *slot->loadError();
        // Errors are sentences already; one full stop is enough.
        if (!remark.ends_with('.'))
            remark += '.';
        co_return std::vector<std::string> { remark };
    }

    std::vector<std::string> remarks;
    // A refused state is only remarked on; the tracked parameters and their values below are
    // applied all the same.
    if (outcome.stateAccepted == false)
        remarks.push_back(name + " did not accept its saved settings.");

    // Entries with unreadable ids are left out, and the rest keep their stored order.
    std::vector<TrackedParameter> parameters;
    for (const TrackedParameterData& data : record->trackedParameters) {
        if (std::optional<TrackedParameter> parameter = trackedParameter(data))
            parameters.push_back(std::move(*parameter));
    }
    slot->tracking().setTrackedParameters(std::move(parameters));

    // Values come after the state has loaded and the parameters are tracked, so a stored value is
    // set on top of the plug-in's state. Entries without a readable id or a finite value are
    // passed over.
    for (const TrackedParameterData& data : record->trackedParameters) {
        const std::optional<uint64_t> id = parameterID(data.id);
        if (!id || !data.value || !std::isfinite(*data.value))
            continue;
        // Values are normalised, so 1.2 is set as 1.
        slot->tracking().setParameterValue(*id, std::clamp(*data.value, 0.0, 1.0));
    }

    // Reached only after a successful load; the earlier returns leave the slot's enabled flag as
    // it was.
    slot->setEnabled(record->isEnabled);
    co_return remarks;
}
