/*
 * Runs the editing operations of the editor model against a real instrument slot and checks what
 * each leaves behind. An edit changes the model's notes or bars, is written to the slot's
 * sequence, is announced through the shared hub, and ends as a step on the undo stack. Moving,
 * resizing and changing velocity open a gesture by themselves and become a step only when
 * endGesture names them, while drawing, deleting and pasting on their own close themselves.
 * Repeated calls within a drag take the notes as they were at its start, so offsets replace one
 * another and do not add up. The clipboard is shared by all models, so copied notes outlive the
 * model they came from.
 */
#include "app/midi/MIDIEditorModel.h"

#include "chain/PluginModuleInstance.h"
#include "core/NotificationHub.h"

#include "app/midi/MIDIEditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// An instrument slot with notes, its editor, and the count of announcements
// of the slot's sequence and of the model's change hook.
struct Editor {
    explicit Editor(std::vector<MIDINote> notes, double lengthBeats = 16)
    {
        // The sequence has to be in the slot before the model is built, because the model loads it
        // on construction. The listeners come after both, so loading is not counted in written or
        // hookCalls.
        slot.setMIDISequence(MIDISequence { "Riff", std::move(notes), lengthBeats });
        model = std::make_unique<MIDIEditorModel>(&slot);
        QObject::connect(&NotificationHub::shared(), &NotificationHub::midiSequenceChanged, &context,
            [this](QObject* object) {
                // The hub is shared by all slots, so announcements are told apart by the address
                // of the object they name.
                if (object == &slot)
                    ++written;
            });
        model->setOnChange([this] { ++hookCalls; });
    }

    std::vector<MIDINote> notes() const { return noteValues(*model); }
    const QUuid& id(size_t index) const { return model->notes().at(index).id; }
    // Returns copies, taken in the model's own order, that stay as they were while the model
    // changes. Drags need this, since they measure their offsets from the starting notes. An index
    // out of range throws.
    std::vector<EditorNote> starting(std::initializer_list<size_t> indices) const
    {
        std::vector<EditorNote> result;
        for (size_t index : indices)
            result.push_back(model->notes().at(index));
        return result;
    }

    PluginModuleInstance slot;
    // Declared after the slot, so the model is destroyed first and does not outlive the slot it
    // edits.
    std::unique_ptr<MIDIEditorModel> model;
    int written = 0;
    int hookCalls = 0;
    // Ties the hub connection to this object's lifetime. As the last member it is destroyed first,
    // which disconnects the lambda before the slot and the counters it uses are gone.
    QObject context;
};

using Notes = std::vector<MIDINote>;

} // namespace

// Every edit that stands alone or is a whole drag: what it leaves, the name of
// its one undo step, and that undo and redo go back and forth under that name.
TEST(MIDIEditorEdits, EachEditIsOneUndoStepUnderItsName)
{
    // Bars stay at 4 unless a case says otherwise, because the 16 beats loaded by default make
    // four bars of four beats.
    struct Case {
        std::string what;
        Notes before;
        std::function<void(Editor&)> edit;
        QString actionName;
        Notes after;
        int bars = 4;
    };
    const Notes two { { 0, 1, 60, 100 }, { 2, 1, 62, 90 } };
    // Cells are a quarter of a beat on the default grid, so drawing in cell 8 gives a note at beat
    // 2 that is 0.25 long.
    const std::vector<Case> cases {
        { "draw", {}, [](Editor& e) { e.model->drawNote(8, 60); }, "Draw Notes", { { 2, 0.25, 60, 100 } } },
        { "delete selection", two, [](Editor& e) { e.model->setSelection({ e.id(1) }); e.model->deleteSelection(); },
            "Delete Notes", { { 0, 1, 60, 100 } } },
        { "delete one note", two, [](Editor& e) { e.model->deleteNote(e.id(0)); }, "Delete Note", { { 2, 1, 62, 90 } } },
        { "set bars", two, [](Editor& e) { e.model->setBars(8); }, "Set Bars", two, 8 },
        { "paste", two,
            [](Editor& e) {
                e.model->selectAll();
                e.model->copySelection();
                // The earliest copied note lands on the insert beat and the others keep their
                // distance from it: 0 and 2 become 8 and 10.
                e.model->setInsertBeat(8);
                e.model->paste();
            },
            "Paste Notes", { { 0, 1, 60, 100 }, { 2, 1, 62, 90 }, { 8, 1, 60, 100 }, { 10, 1, 62, 90 } } },
        { "move", two,
            [](Editor& e) {
                // Both moves start from this copy, so only the last one counts: beats 0 and 2
                // become 1 and 3, and pitch 60 becomes 62. Adding the moves up would give beat 1.5
                // and pitch 63.
                const auto start = e.starting({ 0, 1 });
                e.model->moveNotes(start, 1, 0.5);
                e.model->moveNotes(start, 2, 1);
                e.model->endGesture("Move Notes");
            },
            "Move Notes", { { 1, 1, 62, 100 }, { 3, 1, 64, 90 } } },
        { "resize", two,
            [](Editor& e) {
                // The last offset replaces the first here too: the length is 1 + 1 = 2, not 2.5.
                const auto start = e.starting({ 0 });
                e.model->resizeNotes(start, 0.5);
                e.model->resizeNotes(start, 1);
                e.model->endGesture("Resize Notes");
            },
            "Resize Notes", { { 0, 2, 60, 100 }, { 2, 1, 62, 90 } } },
        { "velocity", two,
            [](Editor& e) {
                e.model->changeVelocity(e.starting({ 0, 1 }), -10);
                e.model->endGesture("Change Velocity");
            },
            "Change Velocity", { { 0, 1, 60, 90 }, { 2, 1, 62, 80 } } },
        { "copying drag", two,
            [](Editor& e) {
                // Duplicating opens the gesture and returns the copies. Moving those instead of
                // the originals leaves the note at beat 0 in place, and both calls end up in the
                // one step named below.
                const auto copies = e.model->duplicateNotes(e.starting({ 0 }));
                e.model->moveNotes(copies, 0, 4);
                e.model->endGesture("Copy Notes");
            },
            "Copy Notes", { { 0, 1, 60, 100 }, { 2, 1, 62, 90 }, { 4, 1, 60, 100 } } },
    };
    for (const Case& c : cases) {
        Editor e(c.before);
        c.edit(e);
        // No gesture may still be open, or the next edit would join this step instead of making
        // its own.
        EXPECT_FALSE(e.model->gestureStart()) << c.what;
        EXPECT_EQ(e.notes(), c.after) << c.what;
        EXPECT_EQ(e.model->bars(), c.bars) << c.what;
        EXPECT_EQ(e.slot.midiSequence(), e.model->makeSequence()) << c.what << ": written back";
        EXPECT_TRUE(e.slot.midi().midiIsEdited()) << c.what;
        EXPECT_EQ(e.model->undoManager().index(), 1) << c.what;
        EXPECT_EQ(e.model->undoManager().undoText(), c.actionName) << c.what;

        // Edits write a different number of times, a drag once per move, so the undo is counted
        // from here.
        const int writtenBeforeUndo = e.written;
        e.model->undoManager().undo();
        EXPECT_EQ(e.notes(), c.before) << c.what << ": undone";
        EXPECT_EQ(e.model->bars(), 4) << c.what;
        EXPECT_EQ(e.slot.midiSequence()->notes.size(), c.before.size()) << c.what;
        EXPECT_EQ(e.written, writtenBeforeUndo + 1) << c.what << ": undo writes once";
        EXPECT_EQ(e.model->undoManager().redoText(), c.actionName) << c.what;
        // Loading leaves no step of its own, so a single undo reaches the bottom of the history.
        EXPECT_FALSE(e.model->undoManager().canUndo()) << c.what;

        e.model->undoManager().redo();
        EXPECT_EQ(e.notes(), c.after) << c.what << ": redone";
        EXPECT_EQ(e.model->bars(), c.bars) << c.what;
        EXPECT_EQ(e.model->undoManager().undoText(), c.actionName) << c.what;
        EXPECT_FALSE(e.model->undoManager().canRedo()) << c.what;
    }
}

TEST(MIDIEditorEdits, DrawingRefusesBadCellsAndRepeats)
{
    Editor e({});
    // A drawn note becomes selected, and because it overlaps nothing it costs exactly one write
    // and one hook call.
    const std::optional<QUuid> drawn = e.model->drawNote(8, 60);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(e.model->selection(), QSet<QUuid> { *drawn });
    EXPECT_EQ(e.written, 1);
    EXPECT_EQ(e.hookCalls, 1);
    EXPECT_FALSE(e.model->drawNote(8, 60)) << "a note of that pitch starts there";
    EXPECT_TRUE(e.model->drawNote(8, 61));
    EXPECT_FALSE(e.model->drawNote(-1, 60));
    EXPECT_FALSE(e.model->drawNote(0, 128));
    EXPECT_FALSE(e.model->drawNote(0, -1));
    // Cell 64 starts at 64 * 0.25 = 16 beats, which is the end itself, so 63 is the last cell that
    // can be drawn.
    EXPECT_FALSE(e.model->drawNote(64, 60)) << "at the end";
    EXPECT_EQ(e.model->notes().size(), 2u);
    // Only the two accepted notes, at pitches 60 and 61, made steps.
    EXPECT_EQ(e.model->undoManager().index(), 2);
    EXPECT_EQ(e.written, 2) << "refusals write nothing";

    // One bar with a one-bar-triplet grid: cell 1 is cut at the end, cell 2 is past it.
    Editor short_({}, 4);
    // A triplet of a whole note lasts 4 * 2/3 = 8/3 beats. Cell 1 would run from 8/3 to 16/3 and
    // is cut at beat 4, leaving 4/3. Cell 2 would start at 16/3, beyond the end.
    short_.model->viewport().setGrid({ { 0, LFONoteKind::triplet } });
    ASSERT_TRUE(short_.model->drawNote(1, 60));
    EXPECT_DOUBLE_EQ(short_.notes()[0].start, 8.0 / 3);
    EXPECT_DOUBLE_EQ(short_.notes()[0].duration, 4.0 / 3);
    EXPECT_FALSE(short_.model->drawNote(2, 60));

    // A pencil drag drawing several notes is one step.
    Editor pencil({});
    // Without an open gesture each drawNote would close its own step, and the undo below would
    // take back only the last note.
    pencil.model->beginGesture();
    pencil.model->drawNote(0, 60);
    pencil.model->drawNote(1, 60);
    pencil.model->drawNote(2, 60);
    pencil.model->endGesture("Draw Notes");
    EXPECT_EQ(pencil.model->undoManager().index(), 1);
    pencil.model->undoManager().undo();
    EXPECT_TRUE(pencil.model->notes().empty());
}

TEST(MIDIEditorEdits, PlacedNotesCutOrRemoveWhatTheyOverlapWhenTheGestureEnds)
{
    // Drawing a sixteenth at beat 2, pitch 60, among notes of that pitch.
    struct Case {
        // An empty settled value means that the existing note is removed.
        const char* what;
        MIDINote existing;
        std::optional<MIDINote> settled;
    };
    // The drawn note covers beats 2 to 2.25. A note from 1 to 4 is shortened to end at 2 and its
    // part after 2.25 is not kept, whereas a note starting at 2.1 goes entirely. Notes that only
    // touch at 2 or 2.25 do not overlap.
    const std::vector<Case> cases {
        { "longer note starting earlier is cut", { 1, 3, 60, 90 }, MIDINote { 1, 1, 60, 90 } },
        { "note starting inside is removed", { 2.1, 1, 60, 90 }, std::nullopt },
        { "note ending where it starts is untouched", { 1, 1, 60, 90 }, MIDINote { 1, 1, 60, 90 } },
        { "note starting where it ends is untouched", { 2.25, 1, 60, 90 }, MIDINote { 2.25, 1, 60, 90 } },
        { "other pitch is untouched", { 1, 3, 61, 90 }, MIDINote { 1, 3, 61, 90 } },
    };
    for (const Case& c : cases) {
        Editor e({ c.existing });
        // Drawing adds to the selection, so selecting the existing note first makes the count
        // below show whether a removed note was also dropped from it: 2 if it survives, 1 if not.
        e.model->selectAll();
        const int writtenBefore = e.written;
        ASSERT_TRUE(e.model->drawNote(8, 60)) << c.what;
        // The drawn note is expected last because the model appends it and does not sort its notes
        // by start.
        Notes expected;
        if (c.settled)
            expected.push_back(*c.settled);
        expected.push_back({ 2, 0.25, 60, 100 });
        EXPECT_EQ(e.notes(), expected) << c.what;
        EXPECT_TRUE(e.model->placed().isEmpty()) << c.what;
        EXPECT_EQ(e.model->selection().size(), c.settled ? 2 : 1) << c.what << ": removed notes leave the selection";
        // Settling that changed something writes once more.
        EXPECT_EQ(e.written - writtenBefore, c.settled == c.existing ? 1 : 2) << c.what;
        // Drawing and settling share one step, so this single undo also brings back a note that
        // was cut or removed.
        e.model->undoManager().undo();
        EXPECT_EQ(e.notes(), Notes { c.existing }) << c.what;
    }
}

TEST(MIDIEditorEdits, MovingClampsTheGroupAsAWhole)
{
    // dp is the offset in pitch and db the offset in beats. An empty moved list means that only
    // the bounds are checked.
    struct Case {
        const char* what;
        Notes group;
        int64_t dp;
        double db;
        Notes moved;
    };
    // The offset is limited once for the whole group, so the distances between its notes stay. At
    // pitches 2 and 10 a move by -5 becomes -2, giving 0 and 8. A group ending at beat 5 can go 11
    // further in 16 beats, so 20 becomes 11. If the group cannot fit, the start wins: notes at 2
    // and 10 ending at 20 move back by 2 although the drag asked for 3 forward.
    const std::vector<Case> cases {
        { "below pitch 0", { { 0, 1, 2, 100 }, { 1, 1, 10, 100 } }, -5, 0, { { 0, 1, 0, 100 }, { 1, 1, 8, 100 } } },
        { "above pitch 127", { { 0, 1, 120, 100 }, { 1, 1, 125, 100 } }, 5, 0, { { 0, 1, 122, 100 }, { 1, 1, 127, 100 } } },
        { "before beat 0", { { 1, 1, 60, 100 }, { 3, 1, 61, 100 } }, 0, -4, { { 0, 1, 60, 100 }, { 2, 1, 61, 100 } } },
        { "past the end", { { 1, 1, 60, 100 }, { 3, 2, 61, 100 } }, 0, 20, { { 12, 1, 60, 100 }, { 14, 2, 61, 100 } } },
        { "longer than the sequence", { { 2, 1, 60, 100 }, { 10, 10, 61, 100 } }, 0, 3, { { 0, 1, 60, 100 }, { 8, 10, 61, 100 } } },
        // Ends that do not add back exactly must still stay inside.
        { "awkward fractions", { { 0.1, 0.2, 60, 100 }, { 0.7, 0.1, 61, 100 } }, 0, 99, {} },
    };
    for (const Case& c : cases) {
        Editor e(c.group);
        e.model->moveNotes(e.starting({ 0, 1 }), c.dp, c.db);
        e.model->endGesture("Move Notes");
        if (!c.moved.empty()) {
            EXPECT_EQ(e.notes(), c.moved) << c.what;
        }
        for (const MIDINote& note : e.notes()) {
            EXPECT_GE(note.start, 0) << c.what;
            EXPECT_GE(note.pitch, 0) << c.what;
            EXPECT_LE(note.pitch, 127) << c.what;
            // That group still ends at 8 + 10 = 18 after the move, so only its start can be held
            // inside.
            if (std::string(c.what) != "longer than the sequence") {
                EXPECT_LE(note.start + note.duration, 16.0) << c.what;
            }
        }
    }

    // Undo restores the places and keeps the moved notes selected.
    Editor e({ { 0, 1, 60, 100 }, { 2, 1, 62, 90 } });
    e.model->selectAll();
    const QSet<QUuid> selected = e.model->selection();
    const int writtenBefore = e.written;
    const auto start = e.starting({ 0, 1 });
    e.model->moveNotes(start, 0, 1);
    e.model->moveNotes(start, 0, 2);
    // Offset 0 puts the notes back where they began. The call still writes, but endGesture then
    // finds no difference and adds no step.
    e.model->moveNotes(start, 0, 0);
    EXPECT_EQ(e.written - writtenBefore, 3) << "a drag is heard while it goes on";
    e.model->endGesture("Move Notes");
    EXPECT_FALSE(e.model->undoManager().canUndo()) << "a drag back to where it began leaves no step";
    e.model->moveNotes(start, 0, 2);
    e.model->endGesture("Move Notes");
    e.model->undoManager().undo();
    EXPECT_EQ(e.notes(), (Notes { { 0, 1, 60, 100 }, { 2, 1, 62, 90 } }));
    // The selection holds identifiers, so it survives only because undo brings the notes back
    // under the same ones.
    EXPECT_EQ(e.model->selection(), selected);
    EXPECT_EQ(e.slot.midiSequence(), e.model->makeSequence());
}

TEST(MIDIEditorEdits, ResizingStopsAtTheNextNoteAndAtOneCell)
{
    struct Case {
        const char* what;
        Notes notes;
        double offset;
        double duration; // of the first note afterwards
    };
    // The length is held between one cell and the nearer of the next note of that pitch and the
    // end. Growing 1 by 5 stops at 2 before a note at beat 2, and a note at 14 can reach 16 - 14 =
    // 2. When a note at 0.1 leaves less room than a cell, the cell wins and the length is 0.25.
    // The limit applies even at offset 0, where 4 becomes 2.
    const std::vector<Case> cases {
        { "grows up to the next note", { { 0, 1, 60, 100 }, { 2, 1, 60, 100 } }, 5, 2 },
        { "other pitches do not stop it", { { 0, 1, 60, 100 }, { 2, 1, 61, 100 } }, 5, 6 },
        { "grows up to the end", { { 14, 1, 60, 100 } }, 5, 2 },
        { "shrinks to one cell", { { 0, 1, 60, 100 } }, -5, 0.25 },
        { "one cell even over a closer note", { { 0, 1, 60, 100 }, { 0.1, 1, 60, 100 } }, -5, 0.25 },
        { "already past the limit is cut back", { { 0, 4, 60, 100 }, { 2, 1, 60, 100 } }, 0, 2 },
    };
    for (const Case& c : cases) {
        Editor e(c.notes);
        e.model->resizeNotes(e.starting({ 0 }), c.offset);
        e.model->endGesture("Resize Notes");
        EXPECT_DOUBLE_EQ(e.notes()[0].duration, c.duration) << c.what;
        EXPECT_TRUE(e.model->placed().isEmpty()) << c.what;
    }
}

TEST(MIDIEditorEdits, VelocityIsClampedAndBecomesTheNextDrawnNotes)
{
    Editor e({ { 0, 1, 60, 120 }, { 1, 1, 60, 5 } });
    // Unlike a move, each note is clamped alone, to 1 through 127, and from its starting value. So
    // 120 + 20 stops at 127, yet the later offset of -10 gives 110 and not 117, while 5 - 10 stops
    // at 1.
    const auto start = e.starting({ 0, 1 });
    e.model->changeVelocity(start, 20);
    EXPECT_EQ(e.notes()[0].velocity, 127);
    EXPECT_EQ(e.notes()[1].velocity, 25);
    e.model->changeVelocity(start, -10);
    EXPECT_EQ(e.notes()[0].velocity, 110);
    EXPECT_EQ(e.notes()[1].velocity, 1);
    // Taken from the first changed note, now 110, and not from the second, now 1.
    EXPECT_EQ(e.model->newNoteVelocity(), 110);
    e.model->endGesture("Change Velocity");
    EXPECT_EQ(e.model->undoManager().index(), 1);
}

TEST(MIDIEditorEdits, PasteLandsOnTheGridWithinTheSequence)
{
    PluginModuleInstance source;
    source.setMIDISequence(MIDISequence { "A", { { 4, 1, 60, 100 }, { 4.5, 1.5, 62, 100 } }, 16 });
    {
        // This model is gone before anything is pasted, which shows that the clipboard does not
        // depend on it.
        MIDIEditorModel copyFrom(&source);
        copyFrom.selectAll();
        copyFrom.copySelection();
        copyFrom.setSelection({});
        copyFrom.copySelection(); // nothing selected: the clipboard stays
    }
    struct Case {
        double insertBeat;
        Notes landed;
        double nextInsertBeat;
    };
    // The copied notes span beats 4 to 6, two beats in all. Insert beat 10.1 snaps to 10 on the
    // quarter-beat grid, 15 is pulled back to 16 - 2 = 14 so that the group fits, and -3 becomes
    // 0. The insert beat then moves to the end of the pasted group, such as 10 + 2 = 12.
    const std::vector<Case> cases {
        { 10.1, { { 10, 1, 60, 100 }, { 10.5, 1.5, 62, 100 } }, 12 },
        { 15, { { 14, 1, 60, 100 }, { 14.5, 1.5, 62, 100 } }, 16 },
        { -3, { { 0, 1, 60, 100 }, { 0.5, 1.5, 62, 100 } }, 2 },
    };
    for (const Case& c : cases) {
        Editor e({}); // another slot: the clipboard is shared
        e.model->setInsertBeat(c.insertBeat);
        ASSERT_TRUE(e.model->paste());
        EXPECT_EQ(e.notes(), c.landed) << c.insertBeat;
        EXPECT_EQ(e.model->insertBeat(), c.nextInsertBeat) << c.insertBeat;
        EXPECT_EQ(e.model->selection().size(), 2);
    }

    // Twice in a row: the second copy follows the first and alone is selected.
    Editor twice({});
    // The first paste leaves the insert beat at 2, so the second lands at 2 and 2.5 without being
    // told where.
    twice.model->setInsertBeat(0);
    twice.model->paste();
    twice.model->paste();
    EXPECT_EQ(twice.notes(), (Notes { { 0, 1, 60, 100 }, { 0.5, 1.5, 62, 100 }, { 2, 1, 60, 100 }, { 2.5, 1.5, 62, 100 } }));
    EXPECT_EQ(twice.model->selection(), (QSet<QUuid> { twice.id(2), twice.id(3) }));
    EXPECT_EQ(twice.model->undoManager().index(), 2);

    // Pasted notes cut what they land on.
    Editor under({ { 9, 2, 60, 80 } });
    under.model->setInsertBeat(10);
    under.model->paste();
    EXPECT_EQ(under.notes(), (Notes { { 9, 1, 60, 80 }, { 10, 1, 60, 100 }, { 10.5, 1.5, 62, 100 } }));

    // Also keeps the copied notes from reaching tests that run later in the same process.
    MIDIEditorModel::clipboard().clear();
    EXPECT_FALSE(under.model->paste());
}

TEST(MIDIEditorEdits, BarsAndSelectionMakeNoStepWhenNothingChanges)
{
    // 24 beats make 6 bars, and the second note at beat 20 lies beyond the two bars set later.
    Editor e({ { 0, 1, 60, 100 }, { 20, 1, 60, 100 } }, 24);
    EXPECT_EQ(e.model->bars(), 6);
    e.model->setBars(0);
    EXPECT_EQ(e.model->bars(), 1);
    e.model->setBars(300);
    EXPECT_EQ(e.model->bars(), 256);
    const int steps = e.model->undoManager().index();
    const int written = e.written;
    e.model->setBars(256);
    EXPECT_EQ(e.model->undoManager().index(), steps);
    EXPECT_EQ(e.written, written);
    // Two bars are 8 beats. This is the one step and the one write that the + 1 checks further
    // down account for.
    e.model->setBars(2);
    EXPECT_EQ(e.notes().size(), 2u) << "notes past the end are kept";
    EXPECT_EQ(e.slot.midiSequence()->lengthBeats, 8);

    const int hooks = e.hookCalls;
    e.model->selectAll();
    e.model->setSelection(e.model->selection());
    EXPECT_EQ(e.hookCalls, hooks + 1) << "an unchanged selection announces nothing";
    e.model->setSelection({});
    EXPECT_EQ(e.written, written + 1) << "selection is not written";
    EXPECT_EQ(e.model->undoManager().index(), steps + 1);

    // Deleting while a drag is open joins the drag's step; an empty selection
    // and an unknown note change nothing.
    e.model->deleteSelection();
    e.model->deleteNote(QUuid::createUuid());
    EXPECT_EQ(e.model->undoManager().index(), steps + 1);
    // Opens a gesture, so the step count stays the same until endGesture.
    e.model->changeVelocity(e.starting({ 0 }), 5);
    e.model->setSelection({ e.id(1) });
    e.model->deleteSelection();
    EXPECT_EQ(e.model->undoManager().index(), steps + 1);
    e.model->endGesture("Change Velocity");
    EXPECT_EQ(e.model->undoManager().index(), steps + 2);
    // The step takes the name given to endGesture, not that of the deletion inside it, and undoing
    // it restores both the velocity and the deleted note.
    EXPECT_EQ(e.model->undoManager().undoText(), "Change Velocity");
    e.model->undoManager().undo();
    EXPECT_EQ(e.notes().size(), 2u);

    // Reloading forgets the history but keeps the view state.
    e.model->setTool(MIDIEditorTool::arrow);
    e.model->reload();
    EXPECT_FALSE(e.model->undoManager().canUndo());
    EXPECT_FALSE(e.model->undoManager().canRedo());
    EXPECT_TRUE(e.model->selection().isEmpty());
    EXPECT_EQ(e.model->tool(), MIDIEditorTool::arrow);
}

// Several steps go back and forth in order, each under its own name, and
// keep doing so after a round trip; a gesture that changed nothing leaves the
// redo history alone, one that changed something drops it.
TEST(MIDIEditorEdits, HistoryStepsBackAndForthInOrder)
{
    const Notes loaded { { 0, 1, 60, 100 } };
    Editor e(loaded);
    ASSERT_TRUE(e.model->drawNote(8, 62));
    const Notes afterDraw { { 0, 1, 60, 100 }, { 2, 0.25, 62, 100 } };
    e.model->moveNotes(e.starting({ 0 }), 0, 4);
    e.model->endGesture("Move Notes");
    // The moved note stays first although it now starts later, since the model keeps its order
    // when notes move.
    const Notes afterMove { { 4, 1, 60, 100 }, { 2, 0.25, 62, 100 } };
    e.model->setBars(2);
    QUndoStack& history = e.model->undoManager();
    ASSERT_EQ(history.index(), 3);

    // Each entry holds the state before its step, which is what undoing that step must bring back.
    struct Step {
        const char* name;
        Notes notes; // before the step
        int bars;
    };
    const std::vector<Step> steps {
        { "Draw Notes", loaded, 4 },
        { "Move Notes", afterDraw, 4 },
        { "Set Bars", afterMove, 4 },
    };
    // The second round shows that undoing and redoing leave the stored steps intact.
    for (int round = 0; round < 2; ++round) {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            EXPECT_EQ(history.undoText(), step->name) << round;
            e.model->undo();
            EXPECT_EQ(e.notes(), step->notes) << step->name << " undone, round " << round;
            EXPECT_EQ(e.model->bars(), step->bars) << step->name << " undone, round " << round;
            EXPECT_EQ(history.redoText(), step->name) << round;
        }
        EXPECT_FALSE(history.canUndo());
        for (const Step& step : steps) {
            EXPECT_EQ(history.redoText(), step.name) << round;
            e.model->redo();
            EXPECT_EQ(history.undoText(), step.name) << round;
        }
        EXPECT_EQ(e.notes(), afterMove) << round;
        EXPECT_EQ(e.model->bars(), 2) << round;
        EXPECT_EQ(e.slot.midiSequence(), e.model->makeSequence()) << round;
    }

    // Takes back the bars and the move, leaving one step done and two that can be redone.
    e.model->undo();
    e.model->undo();
    EXPECT_EQ(e.notes(), afterDraw);
    const auto back = e.starting({ 1 });
    // Pushing onto a QUndoStack deletes the steps that could be redone, so a gesture with no net
    // change must not push at all.
    e.model->moveNotes(back, 3, 0);
    e.model->moveNotes(back, 0, 0);
    e.model->endGesture("Move Notes");
    EXPECT_EQ(history.index(), 1);
    EXPECT_EQ(history.redoText(), "Move Notes") << "a drag back to where it began keeps the redo history";

    // Velocity 100 becomes 105, a real difference, so this gesture is pushed and the undone move
    // and bar change are lost.
    e.model->changeVelocity(back, 5);
    e.model->endGesture("Change Velocity");
    EXPECT_EQ(history.undoText(), "Change Velocity");
    EXPECT_FALSE(history.canRedo()) << "a new step drops the redo history";
    e.model->undo();
    EXPECT_EQ(e.notes(), afterDraw);
}
