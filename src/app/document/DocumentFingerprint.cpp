/*
 * Turns the working state into bytes that can be compared: the encoded shell, then a row of
 * SHA-256 digests for the slots, the LFO curves and the starting point. make first compares ids,
 * revisions and shared pointers with those of its last call and reuses the whole row when they
 * match. Otherwise missingDigests collects what has no digest yet, Work::run computes it, remember
 * stores it, and the row is put together again from the stores. A caller can take the same three
 * steps ahead of make, which then finds less to do.
 */
#include "app/document/DocumentFingerprint.h"

#include "app/document/SlotCapture.h"
#include "chain/PluginModuleInstance.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using Digest = DocumentFingerprint::Digest;

// SHA-256 over a sequence of fields, each preceded by its length, so that no
// two sequences of fields give the same bytes.
class Hasher {
public:
    // Hashes the eight bytes as they lie in memory, so a digest depends on the machine's byte
    // order.
    void addSize(uint64_t size) { addRaw(&size, sizeof size); }
    void addText(std::string_view text)
    {
        addSize(text.size());
        addRaw(text.data(), text.size());
    }
    void addTree(const nlohmann::json& tree)
    {
        // Compact text, with invalid UTF-8 replaced as DocumentTree::write does; the strict
        // default would throw on such a string.
        addText(tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // Adds no length of its own, so a caller whose data varies in size has to add the size first.
    void addRaw(const void* bytes, size_t size)
    {
        hash_.addData(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(size)));
    }
    Digest result() const
    {
        const QByteArrayView hash = hash_.resultView();
        Digest digest {};
        // The view refers to memory inside hash_, so the 32 bytes are copied out before the hasher
        // goes away.
        std::memcpy(digest.data(), hash.data(), digest.size());
        return digest;
    }

private:
    QCryptographicHash hash_ { QCryptographicHash::Sha256 };
};

Digest treeDigest(const nlohmann::json& tree)
{
    Hasher hasher;
    hasher.addTree(tree);
    return hasher.result();
}

Digest stateDigest(const std::optional<std::string>& stateBase64)
{
    Hasher hasher;
    // The leading 1 or 0 keeps a missing state apart from an empty one: none hashes the number 0,
    // an empty text the numbers 1 and 0.
    hasher.addSize(stateBase64 ? 1 : 0);
    if (stateBase64)
        hasher.addText(*stateBase64);
    return hasher.result();
}

// The sequence as a document stores it, its notes as plain numbers rather than
// a tree of a million objects: two sequences store the same text exactly when
// these fields are the same, as the writer prints every number exactly.
Digest sequenceDigest(const std::optional<MIDISequence>& sequence)
{
    Hasher hasher;
    hasher.addSize(sequence ? 1 : 0);
    if (!sequence)
        return hasher.result();
    // The notes are left out here, so the tree stays small; they follow as raw numbers behind
    // their count.
    hasher.addTree(storedSequence(MIDISequence { sequence->name, {}, sequence->lengthBeats }));
    hasher.addSize(sequence->notes.size());
    constexpr size_t notesPerBlock = 4096;
    // 32 bytes a note make 131072 bytes, so the hash is fed in large pieces and not once per
    // field.
    std::array<char, notesPerBlock * 4 * 8> block;
    size_t filled = 0;
    for (const MIDINote& note : sequence->notes) {
        const MIDINote stored = storedNote(note);
        // The fields are copied one by one to fixed offsets, so padding in the struct cannot get
        // into the digest.
        std::memcpy(block.data() + filled, &stored.start, 8);
        std::memcpy(block.data() + filled + 8, &stored.duration, 8);
        std::memcpy(block.data() + filled + 16, &stored.pitch, 8);
        std::memcpy(block.data() + filled + 24, &stored.velocity, 8);
        filled += 32;
        // Exact equality is enough, as the block's size is a multiple of 32.
        if (filled == block.size()) {
            hasher.addRaw(block.data(), filled);
            filled = 0;
        }
    }
    // The remainder: of 5000 notes, 4096 went in as a full block and 904 follow here as 28928
    // bytes. After an exact multiple nothing is added.
    hasher.addRaw(block.data(), filled);
    return hasher.result();
}

// An estimate for Work::size, with no effect on a digest. One slot with 1635 tracked parameters
// comes to 262112 and still fits quickWork; 1636 do not.
size_t settingsSize(const PluginSlotData& record)
{
    // About what a tracked parameter takes as text.
    return 512 + record.trackedParameters.size() * 160;
}

size_t sequenceSize(const std::optional<MIDISequence>& sequence)
{
    // 32 is what sequenceDigest hashes for a note; 8190 notes give 262144, exactly quickWork.
    return 64 + (sequence ? sequence->notes.size() * 32 : 0);
}

size_t pointSize(const std::optional<StartingPoint>& point)
{
    if (!point)
        return 0;
    size_t entries = 0;
    for (const StartingPoint::Slot& slot : point->chain)
        entries += slot.entries.size();
    return 64 + point->chain.size() * 64 + entries * 48;
}

} // namespace

// ---- Work

bool DocumentFingerprint::Work::isEmpty() const
{
    return settings_.empty() && kept_.empty() && sequences_.empty() && !point_;
}

size_t DocumentFingerprint::Work::size() const
{
    size_t size = 0;
    for (const Settings& settings : settings_)
        size += settingsSize(settings.record);
    for (const Kept& kept : kept_) {
        // A kept record brings its saved state and its sequence along, so all three parts count; a
        // live slot's sequence is counted in sequences_ below.
        size += settingsSize(*kept.record) + sequenceSize(kept.record->midiSequence);
        size += kept.record->stateBase64 ? kept.record->stateBase64->size() : 0;
    }
    for (const Sequence& sequence : sequences_)
        size += sequenceSize(*sequence.sequence);
    if (point_)
        size += pointSize(*point_->point);
    return size;
}

// Reads the values this work holds and writes its own digests, with no access to the
// DocumentFingerprint; that is what lets it run on another thread.
void DocumentFingerprint::Work::run()
{
    for (Settings& settings : settings_)
        settings.digest = treeDigest(settings.record.settingsJson());
    for (Kept& kept : kept_) {
        // Settings, state, sequence: the same order in which make appends the digests of a live
        // slot.
        kept.digests = { treeDigest(kept.record->settingsJson()), stateDigest(kept.record->stateBase64),
            sequenceDigest(kept.record->midiSequence) };
    }
    for (Sequence& sequence : sequences_)
        sequence.digest = sequenceDigest(*sequence.sequence);
    // A missing starting point is hashed as JSON null, so it too has a digest that make can find.
    if (point_)
        point_->digest = treeDigest(*point_->point ? (*point_->point)->toJson() : nlohmann::json());
}

void DocumentFingerprint::Work::append(Work&& other)
{
    for (Settings& settings : other.settings_)
        settings_.push_back(std::move(settings));
    for (Kept& kept : other.kept_)
        kept_.push_back(std::move(kept));
    for (Sequence& sequence : other.sequences_)
        sequences_.push_back(std::move(sequence));
    // A starting point in `other` replaces the one here; without one, the present one stays.
    if (other.point_)
        point_ = std::move(other.point_);
    // Moving the elements out leaves the vectors at their old length, so `other` is reset to be
    // empty.
    other = Work {};
}

// ---- Digests kept

template <typename Digests>
const Digests* DocumentFingerprint::find(const SharedDigests<Digests>& digests, const std::shared_ptr<const void>& value)
{
    const auto found = digests.find(value.get());
    if (found == digests.end() || found->second.value.lock() != value)
        return nullptr;
    // Points into the map and holds until that entry is erased, so a caller should use it before
    // the next remember.
    return &found->second.digests;
}

void DocumentFingerprint::addMissing(Work& work, const PluginModuleInstance& slot) const
{
    // A slot with a kept record is covered by that record's three digests, so its settings and
    // sequence are not queued.
    if (std::shared_ptr<const PluginSlotData> kept = keptRecord(slot)) {
        // Several slots may share one record, which is then digested once.
        const bool queued = std::any_of(
            work.kept_.begin(), work.kept_.end(), [&kept](const Work::Kept& item) { return item.record == kept; });
        if (!find(kept_, kept) && !queued)
            work.kept_.push_back({ std::move(kept), {} });
        return;
    }
    const auto known = settings_.constFind(slot.id());
    // The settings are copied now, together with the revision they belong to, so the slot may
    // change while the work runs elsewhere.
    if (known == settings_.constEnd() || known->revision != slot.revision())
        work.settings_.push_back({ slot.id(), slot.revision(), makeSlotSettings(slot), {} });
    std::shared_ptr<const std::optional<MIDISequence>> sequence = slot.midi().sharedMIDISequence();
    if (!find(sequences_, sequence))
        work.sequences_.push_back({ std::move(sequence), {} });
}

DocumentFingerprint::Work DocumentFingerprint::missingDigests(const PluginModuleInstance& slot)
{
    Work work;
    addMissing(work, slot);
    return work;
}

DocumentFingerprint::Work DocumentFingerprint::missingDigests(
    const std::shared_ptr<const std::optional<StartingPoint>>& startingPoint)
{
    Work work;
    if (!find(points_, startingPoint))
        work.point_ = Work::Point { startingPoint, {} };
    return work;
}

DocumentFingerprint::Work DocumentFingerprint::missingDigests(const Parts& parts)
{
    Work work = missingDigests(parts.startingPoint);
    for (const PluginModuleInstance* slot : parts.slotList)
        addMissing(work, *slot);
    return work;
}

void DocumentFingerprint::remember(Work&& work)
{
    for (const Work::Settings& settings : work.settings_) {
        // A slot not seen before gets an entry with revision 0, which the test below lets through.
        // With revision 5 stored, a digest for revision 4 is dropped.
        SettingsDigest& kept = settings_[settings.slot];
        // Revisions only grow: a later digest made meanwhile stays.
        if (kept.revision <= settings.revision)
            kept = { settings.revision, settings.digest };
    }
    for (const Work::Kept& kept : work.kept_)
        kept_[kept.record.get()] = { kept.record, kept.digests };
    for (const Work::Sequence& sequence : work.sequences_)
        sequences_[sequence.sequence.get()] = { sequence.sequence, sequence.digest };
    if (work.point_)
        points_[work.point_->point.get()] = { work.point_->point, work.point_->digest };
    // Lets go of the shared values before the clean-up, so that those which lived on through this
    // work alone count as expired in the same call.
    work = Work {};
    forgetExpired();
}

void DocumentFingerprint::forgetExpired()
{
    // settings_ is not handled here, as its entries belong to slot ids and not to shared values;
    // make renews it.
    const auto expired = [](const auto& entry) { return entry.second.value.expired(); };
    std::erase_if(kept_, expired);
    std::erase_if(sequences_, expired);
    std::erase_if(points_, expired);
}

// ---- The fingerprint

QByteArray DocumentFingerprint::make(const ProjectFile& shell, bool hasFile, const Parts& parts)
{
    ProjectFile counted = shell;
    // Both options are set to fixed values in the copy, so changing them in an untitled document
    // leaves the fingerprint as it was.
    if (!hasFile) {
        counted.evolve.options.input = EvolveOptions::Input::original;
        counted.evolve.options.inheritDNA = true;
    }
    QByteArray fingerprint = counted.encoded();

    // Nothing moved since the last time: the digests stand, and checking that
    // costs one comparison per slot.
    bool unchanged = curvesRevision_ == lastCurvesRevision_ && parts.startingPoint == lastStartingPoint_.lock()
        && parts.slotList.size() == lastSlots_.size();
    // Compared by position, so two slots that trade places count as a change. The equal sizes
    // checked before keep the index inside lastSlots_.
    for (size_t index = 0; unchanged && index < parts.slotList.size(); ++index)
        unchanged = lastSlots_[index] == std::pair(parts.slotList[index]->id(), parts.slotList[index]->revision());

    if (!unchanged) {
        // Must come before the row is built: the lookups below dereference what find returns and
        // rely on remember having stored it.
        Work work = missingDigests(parts);
        work.run();
        remember(std::move(work));
        // Has its own revision, so a change to a slot alone does not ask for the curves' tree.
        if (curvesDigestRevision_ != curvesRevision_) {
            curvesDigest_ = treeDigest(parts.curves());
            curvesDigestRevision_ = curvesRevision_;
        }

        // Stands in the state's place for live slots, so that a slot takes three digests whether
        // it is live or kept.
        static const Digest noState = stateDigest(std::nullopt);
        lastDigests_.clear();
        // Three digests a slot, one for the curves and one for the starting point: 10 slots give
        // 32 digests, or 1024 bytes.
        lastDigests_.reserve(static_cast<qsizetype>((parts.slotList.size() * 3 + 2) * sizeof(Digest)));
        const auto append = [this](const Digest& digest) {
            lastDigests_.append(digest.data(), static_cast<qsizetype>(digest.size()));
        };
        lastSlots_.clear();
        lastSlots_.reserve(parts.slotList.size());
        QHash<QUuid, SettingsDigest> seen;
        for (const PluginModuleInstance* slot : parts.slotList) {
            lastSlots_.emplace_back(slot->id(), slot->revision());
            if (const std::shared_ptr<const PluginSlotData> kept = keptRecord(*slot)) {
                for (const Digest& digest : *find(kept_, kept))
                    append(digest);
                continue;
            }
            const SettingsDigest settings = settings_.value(slot->id());
            append(settings.digest);
            append(noState);
            append(*find(sequences_, slot->midi().sharedMIDISequence()));
            // Gathers the live slots of this document; whatever is not in here is gone from
            // settings_ after the swap below.
            seen.insert(slot->id(), settings);
        }
        // Slots that left the document are forgotten.
        settings_ = std::move(seen);
        append(curvesDigest_);
        append(*find(points_, parts.startingPoint));
        // Stored together with the new row, so the check at the top compares with exactly what
        // lastDigests_ was made of.
        lastCurvesRevision_ = curvesRevision_;
        lastStartingPoint_ = parts.startingPoint;
    }
    fingerprint.append(lastDigests_);
    return fingerprint;
}
