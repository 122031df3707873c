/*
 * Holds the notes, bar count and selection of a MIDI editor and writes edits back to the
 * instrument slot. An edit publishes a new note list through setNotes, then commitAndAnnounce
 * sends the sorted sequence to the slot and tells the listeners. beginGesture keeps a snapshot of
 * notes and bars; endGesture settles overlaps and pushes one undo step when the result differs.
 * moveNotes, resizeNotes, changeVelocity and duplicateNotes leave their gesture open, so the
 * caller has to end it. placed_ gathers the notes a gesture puts down until resolveOverlaps lets
 * them win over the others.
 */
#include "app/midi/MIDIEditorModel.h"

#include "chain/PluginModuleInstance.h"
#include "core/SetIfChanged.h"

#include <QHash>
#include <QScopedValueRollback>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

namespace {

// Two positions closer than this are the same place.
constexpr double overlapTolerance = 1e-9;

// The notes by identifier (the last of equal ones), so that a drag step of
// many notes among many finds each in one pass.
QHash<QUuid, const EditorNote*> byIdentifier(const std::vector<EditorNote>& notes)
{
    QHash<QUuid, const EditorNote*> result;
    result.reserve(static_cast<qsizetype>(notes.size()));
    // The pointers lead into the caller's vector, so the result holds only while that vector stays
    // unchanged.
    for (const EditorNote& note : notes)
        result.insert(note.id, &note);
    return result;
}

// One step of the editor's history: it holds the notes and bars on the other
// side of the step and swaps them with the editor's each time it is performed,
// so the undo and the redo of a gesture mirror each other under one name.
class GestureStep final : public QUndoCommand {
public:
    GestureStep(MIDIEditorModel& model, MIDIEditorModel::Snapshot before, const QString& name)
        : QUndoCommand(name)
        , model_(model)
        , other_(std::move(before))
    {
    }

    void undo() override { swap(); }

    // The stack performs a step as it is pushed; the gesture has already made
    // its change and written it to the slot by then.
    void redo() override
    {
        // Only the first call, made by the push itself, is skipped; later ones are real redos.
        if (pushed_)
            swap();
        pushed_ = true;
    }

private:
    void swap()
    {
        // Taken before the restore overwrites the model: after an undo, other_ holds the state
        // that a redo brings back.
        MIDIEditorModel::Snapshot current { model_.notes(), model_.bars() };
        model_.restoreSnapshot(other_);
        other_ = std::move(current);
    }

    MIDIEditorModel& model_;
    MIDIEditorModel::Snapshot other_;
    bool pushed_ = false;
};

} // namespace

MIDIEditorModel::MIDIEditorModel(PluginModuleInstance* instrument, QObject* parent)
    : QObject(parent)
    , instrument_(instrument)
    , viewport_(*this)
{
    reload();
}

MIDIEditorModel::~MIDIEditorModel() = default;

PluginModuleInstance* MIDIEditorModel::instrument() const
{
    return instrument_.data();
}

std::vector<MIDINote>& MIDIEditorModel::clipboard()
{
    // One list for the whole process, so notes copied in one editor can be pasted in another. It
    // holds notes without identifiers, and paste() gives them new ones.
    static std::vector<MIDINote> notes;
    return notes;
}

// ---- Published values

void MIDIEditorModel::setNotes(std::vector<EditorNote> notes)
{
    if (setIfChanged(notes_, std::move(notes)))
        emit notesChanged();
}

void MIDIEditorModel::setBarsValue(int bars)
{
    if (setIfChanged(bars_, bars))
        emit barsChanged();
}

void MIDIEditorModel::setSelectionValue(QSet<QUuid> selection)
{
    if (setIfChanged(selection_, std::move(selection)))
        emit selectionChanged();
}

void MIDIEditorModel::setTool(MIDIEditorTool tool)
{
    if (setIfChanged(tool_, tool))
        emit toolChanged();
    // Called even when the tool was already the chosen one; unlike announce(), this does not emit
    // changed().
    if (onChange_)
        onChange_();
}

void MIDIEditorModel::setNewNoteVelocity(int velocity)
{
    if (setIfChanged(newNoteVelocity_, velocity))
        emit newNoteVelocityChanged();
}

void MIDIEditorModel::announce()
{
    if (onChange_)
        onChange_();
    emit changed();
}

void MIDIEditorModel::commitAndAnnounce()
{
    commit();
    announce();
}

void MIDIEditorModel::pruneSelection()
{
    // The selection may name only notes that exist. Notes vanish when overlaps are settled or a
    // snapshot is restored, so both end up here.
    QSet<QUuid> existing;
    existing.reserve(static_cast<qsizetype>(notes_.size()));
    for (const EditorNote& note : notes_)
        existing.insert(note.id);
    QSet<QUuid> kept;
    for (const QUuid& id : selection_) {
        if (existing.contains(id))
            kept.insert(id);
    }
    setSelectionValue(std::move(kept));
}

EditorNote* MIDIEditorModel::findNote(const QUuid& id)
{
    // The pointer leads into notes_ and is good only until the next setNotes.
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&id](const EditorNote& note) { return note.id == id; });
    return found == notes_.end() ? nullptr : &*found;
}

// ---- Loading and writing back

void MIDIEditorModel::reload()
{
    // Without an instrument, or with one that has no sequence, the editor starts empty at 4 bars.
    const std::optional<MIDISequence> sequence = instrument_ ? instrument_->midiSequence() : std::nullopt;
    std::vector<EditorNote> loaded;
    if (sequence) {
        for (const MIDINote& note : sequence->notes)
            loaded.push_back({ QUuid::createUuid(), note });
        name_ = sequence->name;
        // A length that is not a finite number has no bars; such a sequence
        // opens at the default length.
        const double length = sequence->lengthBeats;
        // Part of a bar counts as a whole one: 17 beats give 4.25, so 5 bars. The clamp works on
        // doubles, before the cast, because a huge length would not fit an int.
        setBarsValue(std::isfinite(length)
                ? static_cast<int>(std::clamp(std::ceil(length / 4.0), double(minimumBars), double(maximumBars)))
                : 4);
    } else {
        name_ = QStringLiteral("MIDI");
        setBarsValue(4);
    }
    // The loaded notes have new identifiers, so the old selection and the snapshots in the undo
    // history would name notes that are gone; both are emptied. Nothing is written back to the
    // slot here.
    setNotes(std::move(loaded));
    setSelectionValue({});
    undoManager_.clear();
    announce();
}

MIDISequence MIDIEditorModel::makeSequence() const
{
    MIDISequence sequence;
    sequence.name = name_;
    sequence.notes.reserve(notes_.size());
    for (const EditorNote& note : notes_)
        sequence.notes.push_back(note.note);
    // The editor's own order follows the edits, so the sequence is sorted on the way out, by start
    // and then pitch. Notes equal in both keep their order in notes_.
    std::stable_sort(sequence.notes.begin(), sequence.notes.end(), [](const MIDINote& a, const MIDINote& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.pitch < b.pitch;
    });
    // The length is written in whole bars of 4 beats: a sequence loaded with 17 beats goes back
    // with 20.
    sequence.lengthBeats = bars_ * 4.0;
    return sequence;
}

void MIDIEditorModel::commit()
{
    PluginModuleInstance* slot = instrument_.data();
    if (!slot)
        return;
    {
        // committing_ is true only while the slot takes the sequence. The inner scope puts it back
        // before the flags below are set.
        const QScopedValueRollback<bool> committing(committing_, true);
        slot->setMIDISequence(makeSequence());
    }
    slot->midi().setMIDIIsEdited(true);
    // Removing the last note leaves this setting as it was.
    if (!notes_.empty())
        slot->midi().setPlaysMIDIFile(true);
}

// ---- Finding notes

std::optional<EditorNote> MIDIEditorModel::noteAtIndex(int64_t index) const
{
    if (index < 0 || index >= static_cast<int64_t>(notes_.size()))
        return std::nullopt;
    return notes_[static_cast<size_t>(index)];
}

std::optional<int64_t> MIDIEditorModel::indexOfNote(const QUuid& id) const
{
    for (size_t index = 0; index < notes_.size(); ++index) {
        if (notes_[index].id == id)
            return static_cast<int64_t>(index);
    }
    return std::nullopt;
}

bool MIDIEditorModel::containsNote(const QUuid& id) const
{
    return indexOfNote(id).has_value();
}

QSet<QUuid> MIDIEditorModel::notesInRect(int64_t lowPitch, int64_t highPitch, double fromBeat, double toBeat) const
{
    QSet<QUuid> result;
    for (const EditorNote& note : notes_) {
        // All edges count: a note from beat 1 to 2 is found by a rectangle that begins at beat 2.
        // The pitches must come in order, as a low one above the high one finds nothing.
        if (note.note.pitch >= lowPitch && note.note.pitch <= highPitch && note.note.start <= toBeat && fromBeat <= note.end())
            result.insert(note.id);
    }
    return result;
}

// ---- Gestures and undo

void MIDIEditorModel::beginGesture()
{
    // Each step of a drag calls this again; only the first snapshot is kept, so the undo goes back
    // to where the drag began.
    if (!gestureStart_)
        gestureStart_ = Snapshot { notes_, bars_ };
}

void MIDIEditorModel::endGesture(const QString& actionName)
{
    if (!gestureStart_)
        return;
    Snapshot start = std::move(*gestureStart_);
    gestureStart_.reset();
    // Settled before the comparison below, so that notes trimmed or removed by the gesture belong
    // to its undo step.
    if (resolveOverlaps())
        commitAndAnnounce();
    if (notes_ == start.notes && bars_ == start.bars)
        return;
    // The gesture's many edits become one step here; a drag is never pushed
    // edit by edit, so one that comes back to where it began leaves the redo
    // history as it was.
    undoManager_.push(new GestureStep(*this, std::move(start), actionName));
}

bool MIDIEditorModel::resolveOverlaps()
{
    if (placed_.isEmpty())
        return false;
    // These pointers lead into notes_, which must stay as it is until setNotes replaces it below.
    std::vector<const EditorNote*> placedNotes;
    for (const EditorNote& note : notes_) {
        if (placed_.contains(note.id))
            placedNotes.push_back(&note);
    }
    bool changedAny = false;
    std::vector<EditorNote> settled;
    for (const EditorNote& note : notes_) {
        // Placed notes are kept whole, even where they overlap each other; only the remaining
        // notes give way.
        if (placed_.contains(note.id)) {
            settled.push_back(note);
            continue;
        }
        std::optional<double> earliestStart;
        bool removed = false;
        for (const EditorNote* other : placedNotes) {
            // The tolerance lets notes touch: one ending at beat 1 and one starting there do not
            // overlap, despite rounding.
            if (other->note.pitch != note.note.pitch || !(other->note.start < note.end() - overlapTolerance)
                || !(note.note.start < other->end() - overlapTolerance))
                continue;
            // A placed note that starts at or before this one replaces it whole, even if this one
            // would sound longer.
            if (other->note.start <= note.note.start + overlapTolerance)
                removed = true;
            earliestStart = earliestStart ? std::min(*earliestStart, other->note.start) : other->note.start;
        }
        if (removed) {
            changedAny = true;
            continue;
        }
        EditorNote kept = note;
        if (earliestStart) {
            // Cut at the first placed note that starts inside it. A note from 0 to 4 with one
            // placed from 1 to 2 becomes 0 to 1; the part after beat 2 is not kept.
            kept.note.duration = *earliestStart - note.note.start;
            changedAny = true;
        }
        settled.push_back(kept);
    }
    // Emptied so that the next gesture does not favour notes put down in this one.
    placed_.clear();
    setNotes(std::move(settled));
    pruneSelection();
    return changedAny;
}

void MIDIEditorModel::restoreSnapshot(const Snapshot& snapshot)
{
    setNotes(snapshot.notes);
    setBarsValue(snapshot.bars);
    // Snapshots carry no selection, so the present one stays, less the notes that the restored
    // list lacks.
    pruneSelection();
    commitAndAnnounce();
}

void MIDIEditorModel::undo()
{
    // Refused during a gesture: its starting snapshot would no longer match the history, and
    // endGesture would record the undo as part of the edit.
    if (!gestureStart_)
        undoManager_.undo();
}

void MIDIEditorModel::redo()
{
    if (!gestureStart_)
        undoManager_.redo();
}

void MIDIEditorModel::withinGesture(const QString& actionName, const std::function<void()>& change)
{
    // Inside a gesture that is already open, the change joins it: no step is pushed here, and the
    // name given to the outer endGesture is the one used.
    const bool ownGesture = !gestureStart_;
    if (ownGesture)
        beginGesture();
    change();
    if (ownGesture)
        endGesture(actionName);
}

// ---- Edits

std::optional<QUuid> MIDIEditorModel::drawNote(int64_t cellIndex, int64_t pitch)
{
    if (cellIndex < 0 || pitch < 0 || pitch > 127)
        return std::nullopt;
    const double cell = viewport_.grid().beats();
    const double end = bars_ * 4.0;
    const double start = static_cast<double>(cellIndex) * cell;
    // With 4 bars the end is beat 16, so a cell starting there is refused.
    if (!(start < end - overlapTolerance))
        return std::nullopt;
    for (const EditorNote& note : notes_) {
        // A stroke that passes the same cell again adds no second note on top of the first.
        if (note.note.pitch == pitch && std::fabs(note.note.start - start) < 1e-6)
            return std::nullopt;
    }
    // The last cell may be cut short: with cells of 1.5 beats in 16, index 10 starts at 15 and its
    // note lasts 1 beat.
    const EditorNote note { QUuid::createUuid(), { start, std::min(cell, end - start), pitch, newNoteVelocity_ } };
    withinGesture(QStringLiteral("Draw Notes"), [this, &note] { insertNote(note); });
    // endGesture commits only when overlaps changed something, and not at all inside an outer
    // gesture, so the new note is written here.
    commitAndAnnounce();
    return note.id;
}

void MIDIEditorModel::insertNote(const EditorNote& note)
{
    std::vector<EditorNote> notes = notes_;
    notes.push_back(note);
    setNotes(std::move(notes));
    placed_.insert(note.id);
    QSet<QUuid> selection = selection_;
    // Added to the selection, not replacing it, so the notes of one stroke end up selected
    // together.
    selection.insert(note.id);
    setSelectionValue(std::move(selection));
}

void MIDIEditorModel::deleteSelection()
{
    if (selection_.isEmpty())
        return;
    // An undo brings the notes back but not their selection.
    withinGesture(QStringLiteral("Delete Notes"), [this] {
        std::vector<EditorNote> kept;
        for (const EditorNote& note : notes_) {
            if (!selection_.contains(note.id))
                kept.push_back(note);
        }
        setNotes(std::move(kept));
        setSelectionValue({});
    });
    commitAndAnnounce();
}

void MIDIEditorModel::deleteNote(const QUuid& id)
{
    if (!containsNote(id))
        return;
    withinGesture(QStringLiteral("Delete Note"), [this, &id] {
        std::vector<EditorNote> kept;
        for (const EditorNote& note : notes_) {
            if (note.id != id)
                kept.push_back(note);
        }
        setNotes(std::move(kept));
        QSet<QUuid> selection = selection_;
        selection.remove(id);
        setSelectionValue(std::move(selection));
    });
    commitAndAnnounce();
}

void MIDIEditorModel::moveNotes(const std::vector<EditorNote>& startingNotes, int64_t pitchOffset, double beatOffset)
{
    if (startingNotes.empty())
        return;
    // Both offsets count from the starting notes, not from the last step, so a drag does not build
    // up rounding errors and notes held at a border return to their spacing.
    const double sequenceEnd = bars_ * 4.0;
    double earliestStart = startingNotes.front().note.start;
    double latestEnd = startingNotes.front().end();
    int64_t lowestPitch = startingNotes.front().note.pitch;
    int64_t highestPitch = lowestPitch;
    for (const EditorNote& note : startingNotes) {
        earliestStart = std::min(earliestStart, note.note.start);
        latestEnd = std::max(latestEnd, note.end());
        lowestPitch = std::min(lowestPitch, note.note.pitch);
        highestPitch = std::max(highestPitch, note.note.pitch);
    }
    // One offset for the whole group, so it keeps its shape: never before beat
    // 0, never past the end (a group longer than the sequence stays at beat 0),
    // and pitches within 0…127.
    double db = std::max(beatOffset, -earliestStart);
    // With 16 beats and a group from 2 to 15, an offset of 3 becomes 1. A group from 1 to 18 gets
    // -1 and starts at beat 0, still running past the end.
    db = std::min(db, std::max(sequenceEnd - latestEnd, -earliestStart));
    // For pitches 60 to 120, an offset of 10 becomes 7, which puts the highest at 127.
    const int64_t dp = std::min(std::max(pitchOffset, -lowestPitch), 127 - highestPitch);

    beginGesture();
    const QHash<QUuid, const EditorNote*> starting = byIdentifier(startingNotes);
    // Overlaps wait for endGesture, so notes that the group merely passes over during a drag are
    // left whole.
    for (const EditorNote& note : startingNotes)
        placed_.insert(note.id);
    std::vector<EditorNote> notes = notes_;
    for (EditorNote& target : notes) {
        // QHash gives a null pointer for an identifier it lacks, which leaves notes outside the
        // group alone.
        const EditorNote* from = starting.value(target.id);
        if (!from)
            continue;
        double start = from->note.start + db;
        // Adding the offset back can round a note that ended exactly at the
        // sequence end just past it; a note that was inside stays inside.
        if (from->end() <= sequenceEnd && start + from->note.duration > sequenceEnd)
            start = sequenceEnd - from->note.duration;
        target.note.start = std::max(start, 0.0);
        target.note.pitch = from->note.pitch + dp;
    }
    setNotes(std::move(notes));
    commitAndAnnounce();
}

void MIDIEditorModel::resizeNotes(const std::vector<EditorNote>& startingNotes, double endOffset)
{
    if (startingNotes.empty())
        return;
    beginGesture();
    const double cell = viewport_.grid().beats();
    const double sequenceEnd = bars_ * 4.0;
    std::vector<EditorNote> notes = notes_;
    for (const EditorNote& starting : startingNotes) {
        const auto target = std::find_if(notes.begin(), notes.end(),
            [&starting](const EditorNote& note) { return note.id == starting.id; });
        if (target == notes.end())
            continue;
        const double start = starting.note.start;
        const double oldEnd = starting.end();
        double next = sequenceEnd;
        bool found = false;
        // Finds the next note on the same pitch. Only starts and pitches are read, which a resize
        // does not change, so notes already resized in this loop do not affect the result.
        for (const EditorNote& other : notes) {
            if (other.id == starting.id || other.note.pitch != starting.note.pitch
                || !(other.note.start >= start + overlapTolerance))
                continue;
            next = found ? std::min(next, other.note.start) : other.note.start;
            found = true;
        }
        // The end stops at the next note or the sequence end, whichever comes first. From 0 to 1
        // with the next note at 3, cells of 1 beat and an offset of 5, the note ends at 3.
        const double limit = std::min(sequenceEnd, next);
        double wanted = std::min(std::max(limit, oldEnd), oldEnd + endOffset);
        // A note is at least one cell long, and this wins over the limit: with the next note at
        // 0.5 and cells of 1 beat, the end is 1.
        wanted = std::max(wanted, start + cell);
        const double end = std::min(std::max(limit, start + cell), wanted);
        // The end is already a cell or more after the start, so 0.01 matters only for cells
        // shorter than that.
        target->note.duration = std::max(0.01, end - start);
    }
    setNotes(std::move(notes));
    commitAndAnnounce();
}

void MIDIEditorModel::changeVelocity(const std::vector<EditorNote>& startingNotes, int64_t velocityOffset)
{
    beginGesture();
    const QHash<QUuid, const EditorNote*> starting = byIdentifier(startingNotes);
    std::vector<EditorNote> notes = notes_;
    for (EditorNote& target : notes) {
        // Counted from the starting velocity: 120 raised by 20 stops at 127, and dragging back to
        // 0 gives 120 again. The range starts at 1 because MIDI takes a note-on with velocity 0 as
        // a note-off.
        if (const EditorNote* from = starting.value(target.id))
            target.note.velocity = std::clamp<int64_t>(from->note.velocity + velocityOffset, 1, 127);
    }
    setNotes(std::move(notes));
    if (!startingNotes.empty()) {
        // Notes drawn next take the velocity of the first changed note, after clamping.
        if (const EditorNote* first = findNote(startingNotes.front().id))
            setNewNoteVelocity(static_cast<int>(first->note.velocity));
    }
    commitAndAnnounce();
}

std::vector<EditorNote> MIDIEditorModel::duplicateNotes(const std::vector<EditorNote>& notes)
{
    std::vector<EditorNote> copies;
    for (const EditorNote& note : notes)
        copies.push_back({ QUuid::createUuid(), note.note });
    if (copies.empty())
        return copies;
    beginGesture();
    std::vector<EditorNote> all = notes_;
    QSet<QUuid> selection;
    for (const EditorNote& copy : copies) {
        all.push_back(copy);
        // The copies lie exactly on their originals and win over them, so the caller should move
        // them before endGesture; otherwise originals not placed in the same gesture are removed.
        placed_.insert(copy.id);
        selection.insert(copy.id);
    }
    setNotes(std::move(all));
    setSelectionValue(std::move(selection));
    commitAndAnnounce();
    // Returned with their new identifiers, so they can serve as the starting notes of moveNotes.
    return copies;
}

void MIDIEditorModel::copySelection()
{
    std::vector<MIDINote> copied;
    for (const EditorNote& note : notes_) {
        if (selection_.contains(note.id))
            copied.push_back(note.note);
    }
    // Copying with nothing selected keeps what the clipboard held.
    if (!copied.empty())
        clipboard() = std::move(copied);
}

bool MIDIEditorModel::paste()
{
    const std::vector<MIDINote>& source = clipboard();
    if (source.empty())
        return false;
    double earliestStart = source.front().start;
    double latestEnd = source.front().start + source.front().duration;
    for (const MIDINote& note : source) {
        earliestStart = std::min(earliestStart, note.start);
        latestEnd = std::max(latestEnd, note.start + note.duration);
    }
    const double sequenceEnd = bars_ * 4.0;
    const double cell = viewport_.grid().beats();
    double target = std::min(sequenceEnd, std::max(insertBeat_, 0.0));
    // Snapped down to the grid: insert beat 5.3 with cells of 1 beat pastes at 5.
    target = std::floor(target / cell) * cell;
    double offset = target - earliestStart;
    // The end is fitted first and the start last, so beat 0 wins when both cannot hold. With 16
    // beats, notes from 2 to 6 and target 14, the offset 12 becomes 10 and they land at 12 to 16.
    offset = std::min(offset, sequenceEnd - latestEnd);
    offset = std::max(offset, -earliestStart);

    std::vector<EditorNote> pasted;
    for (const MIDINote& note : source) {
        MIDINote moved = note;
        moved.start += offset;
        pasted.push_back({ QUuid::createUuid(), moved });
    }
    withinGesture(QStringLiteral("Paste Notes"), [this, &pasted] { insertPasted(pasted); });
    double pastedEnd = pasted.front().end();
    for (const EditorNote& note : pasted)
        pastedEnd = std::max(pastedEnd, note.end());
    // The next paste follows this one. An end past the sequence is brought back by the min above.
    insertBeat_ = pastedEnd;
    commitAndAnnounce();
    return true;
}

void MIDIEditorModel::insertPasted(const std::vector<EditorNote>& pasted)
{
    std::vector<EditorNote> notes = notes_;
    QSet<QUuid> selection;
    for (const EditorNote& note : pasted) {
        notes.push_back(note);
        placed_.insert(note.id);
        // The pasted notes replace the selection, unlike in insertNote, so they can be moved at
        // once.
        selection.insert(note.id);
    }
    setNotes(std::move(notes));
    setSelectionValue(std::move(selection));
}

void MIDIEditorModel::setBars(int64_t bars)
{
    const int clamped = static_cast<int>(std::clamp<int64_t>(bars, minimumBars, maximumBars));
    // Compared after clamping, so asking for more than the maximum while at it does nothing.
    if (clamped == bars_)
        return;
    // Fewer bars do not delete or shorten the notes beyond the new end; they stay in the list.
    withinGesture(QStringLiteral("Set Bars"), [this, clamped] { setBarsValue(clamped); });
    viewport_.fitZoom();
    commitAndAnnounce();
}

void MIDIEditorModel::selectAll()
{
    QSet<QUuid> all;
    for (const EditorNote& note : notes_)
        all.insert(note.id);
    setSelectionValue(std::move(all));
    // Announced without a commit, as the selection is no part of the sequence or of the undo
    // history.
    announce();
}

void MIDIEditorModel::setSelection(const QSet<QUuid>& selection)
{
    if (selection == selection_)
        return;
    setSelectionValue(selection);
    announce();
}
