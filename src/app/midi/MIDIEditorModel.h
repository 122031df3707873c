#pragma once

#include "midi/MIDISequence.h"
#include "app/midi/EditorNote.h"
#include "app/midi/MIDIEditorTool.h"
#include "app/midi/MIDIEditorViewport.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUndoStack>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class PluginModuleInstance;

// An editable copy of one instrument slot's MIDI sequence with the editor's
// view state (selection, tool, velocity of new notes; the grid and zoom in its
// viewport) and its undo history. After every edit it writes the whole
// sequence back into the slot, so renders and previews always use the notes as
// they stand here.
//
// Positions and lengths are in beats (a bar is four beats), pitches MIDI note
// numbers. Edits that work on a drag take the starting notes (copies of the
// dragged notes from the mouse press) and total offsets from them; starting
// notes no longer in the editor are skipped.
//
// To announce is to call the change hook, then emit `changed`. Main thread only.
class MIDIEditorModel : public QObject {
    Q_OBJECT
public:
    // The editable content at one moment: for gestures and undo.
    struct Snapshot {
        std::vector<EditorNote> notes;
        int bars = 4;

        bool operator==(const Snapshot&) const = default;
    };

    static constexpr int minimumBars = 1;
    static constexpr int maximumBars = 256;

    // Keeps a guarded pointer to the slot (it never keeps it alive) and loads it.
    explicit MIDIEditorModel(PluginModuleInstance* instrument, QObject* parent = nullptr);
    ~MIDIEditorModel() override;

    // ---- State

    // In editing order; sorted only when written back.
    const std::vector<EditorNote>& notes() const { return notes_; }
    int bars() const { return bars_; }
    const QSet<QUuid>& selection() const { return selection_; }
    MIDIEditorTool tool() const { return tool_; }
    // Stores the tool, then calls the change hook.
    void setTool(MIDIEditorTool tool);
    // The zoom, the visible area and the snap grid.
    MIDIEditorViewport& viewport() { return viewport_; }
    const MIDIEditorViewport& viewport() const { return viewport_; }
    int newNoteVelocity() const { return newNoteVelocity_; }
    void setNewNoteVelocity(int velocity);
    // One step per gesture that changed notes or bars, named after the gesture.
    QUndoStack& undoManager() { return undoManager_; }
    void setOnChange(std::function<void()> hook) { onChange_ = std::move(hook); }
    PluginModuleInstance* instrument() const;
    const QString& name() const { return name_; }
    const std::optional<Snapshot>& gestureStart() const { return gestureStart_; }
    // Notes drawn, moved, duplicated or pasted during the open gesture.
    const QSet<QUuid>& placed() const { return placed_; }
    // Where the next paste lands, in beats; the piano roll sets it on each press.
    double insertBeat() const { return insertBeat_; }
    void setInsertBeat(double beat) { insertBeat_ = beat; }

    // The editors' clipboard, one for the whole process: notes with absolute
    // starts. Undo and redo never touch it.
    static std::vector<MIDINote>& clipboard();

    // ---- Loading and writing back

    // Replaces notes (fresh identifiers), name and bars with the slot's sequence,
    // empties the selection and the undo history, and announces.
    void reload();
    // Notes sorted by start, then pitch (ties keep editing order); length bars × 4.
    MIDISequence makeSequence() const;
    // Writes the sequence into the slot (which is announced with
    // "midiSequenceChanged"), marks it edited and, with notes, makes the slot
    // play it. Nothing when the slot is gone.
    void commit();
    // True while commit writes into the slot: the "midiSequenceChanged" post
    // that comes of it carries the editor's own sequence.
    bool isCommitting() const { return committing_; }

    // ---- Finding notes

    std::optional<EditorNote> noteAtIndex(int64_t index) const;
    std::optional<int64_t> indexOfNote(const QUuid& id) const;
    bool containsNote(const QUuid& id) const;
    // Bounds inclusive: a note touching the rectangle's edge is inside.
    QSet<QUuid> notesInRect(int64_t lowPitch, int64_t highPitch, double fromBeat, double toBeat) const;

    // ---- Gestures and undo

    // Takes the snapshot the gesture's undo step restores; nothing when one is open.
    void beginGesture();
    // Settles overlaps and registers one undo step under the name when notes or
    // bars differ from the snapshot. Nothing when no gesture is open.
    void endGesture(const QString& actionName);
    // Placed notes cut or remove the other notes of their pitch they overlap;
    // empties `placed`. True when a note was cut or removed.
    bool resolveOverlaps();
    // What an undo or redo step does: notes and bars become the snapshot's, the
    // selection keeps the notes that still exist, then commit and announce.
    // Only the steps on `undoManager` call it.
    void restoreSnapshot(const Snapshot& snapshot);
    // One step back or forward in the history; nothing while a gesture is open,
    // whose release would otherwise register a snapshot from before the step.
    void undo();
    void redo();

    // ---- Edits. The stand-alone ones (draw, delete, paste, bars) join the open
    // gesture, or make one undo step of their own; the drag ones (move, resize,
    // velocity, duplicate) open a gesture and leave it open.

    // None for a negative cell, a pitch outside 0…127, a start at or past the end,
    // or a note of that pitch already starting there.
    std::optional<QUuid> drawNote(int64_t cellIndex, int64_t pitch);
    void insertNote(const EditorNote& note);
    void deleteSelection();
    void deleteNote(const QUuid& id);
    void moveNotes(const std::vector<EditorNote>& startingNotes, int64_t pitchOffset, double beatOffset);
    void resizeNotes(const std::vector<EditorNote>& startingNotes, double endOffset);
    void changeVelocity(const std::vector<EditorNote>& startingNotes, int64_t velocityOffset);
    std::vector<EditorNote> duplicateNotes(const std::vector<EditorNote>& notes);
    void copySelection();
    // False with an empty clipboard.
    bool paste();
    void insertPasted(const std::vector<EditorNote>& notes);
    void setBars(int64_t bars);
    void selectAll();
    void setSelection(const QSet<QUuid>& selection);

signals:
    // The announcement after every edit, load and visible-size change.
    void changed();
    void notesChanged();
    void barsChanged();
    void selectionChanged();
    void toolChanged();
    void newNoteVelocityChanged();

private:
    // The viewport announces through the editor and calls its change hook.
    friend class MIDIEditorViewport;

    void announce();
    void commitAndAnnounce();
    void setNotes(std::vector<EditorNote> notes);
    void setBarsValue(int bars);
    void setSelectionValue(QSet<QUuid> selection);
    // Keeps only identifiers of notes that exist.
    void pruneSelection();
    EditorNote* findNote(const QUuid& id);
    // Runs the change inside the open gesture, or in one of its own ended with
    // the name.
    void withinGesture(const QString& actionName, const std::function<void()>& change);

    std::vector<EditorNote> notes_;
    int bars_ = 4;
    QSet<QUuid> selection_;
    MIDIEditorTool tool_ = MIDIEditorTool::pencil;
    int newNoteVelocity_ = 100;
    QUndoStack undoManager_;
    std::function<void()> onChange_;
    QPointer<PluginModuleInstance> instrument_;
    QString name_ = QStringLiteral("MIDI");
    std::optional<Snapshot> gestureStart_;
    QSet<QUuid> placed_;
    double insertBeat_ = 0;
    bool committing_ = false;
    MIDIEditorViewport viewport_;
};
