// The grid's left-button gestures without a widget: presses, drag steps and
// releases in grid coordinates, asserted on the model they change.

#include "ui/midi/PianoRollGesture.h"

#include "chain/PluginModuleInstance.h"
#include "app/midi/MIDIEditorModel.h"

#include "app/midi/MIDIEditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The default zoom: 40 points per beat, rows of 14; the default grid is 1/16
// (cells of 0.25 beat, 10 points).
constexpr double pointsPerBeat = 40;
constexpr double rowHeight = 14;

// The middle of `pitch`'s row at `beat`.
QPointF at(double beat, int64_t pitch)
{
    return QPointF(beat * pointsPerBeat, (127 - double(pitch)) * rowHeight + rowHeight / 2);
}

struct Roll {
    explicit Roll(std::vector<MIDINote> notes, MIDIEditorTool tool = MIDIEditorTool::arrow)
    {
        slot.setMIDISequence(MIDISequence { "Riff", std::move(notes), 16 });
        model = std::make_unique<MIDIEditorModel>(&slot);
        model->setTool(tool);
        gesture = std::make_unique<PianoRollGesture>(*model);
    }

    std::vector<MIDINote> notes() const { return noteValues(*model); }
    const QUuid& id(size_t index) const { return model->notes().at(index).id; }
    void select(std::initializer_list<size_t> indices)
    {
        QSet<QUuid> selection;
        for (const size_t index : indices)
            selection.insert(id(index));
        model->setSelection(selection);
    }
    void press(const QPointF& point, Qt::KeyboardModifiers modifiers = {}, int clicks = 1)
    {
        gesture->press(point, Qt::LeftButton, modifiers, clicks);
    }
    void click(const QPointF& point, Qt::KeyboardModifiers modifiers = {}, int clicks = 1)
    {
        press(point, modifiers, clicks);
        gesture->release();
    }

    PluginModuleInstance slot;
    std::unique_ptr<MIDIEditorModel> model;
    std::unique_ptr<PianoRollGesture> gesture;
};

using Notes = std::vector<MIDINote>;

} // namespace

TEST(PianoRollGesture, APencilPressDrawsOneCellFromTheCellStartAndSetsThePastePosition)
{
    Roll roll({}, MIDIEditorTool::pencil);
    roll.press(QPointF(2.3 * pointsPerBeat, at(0, 60).y()));
    EXPECT_EQ(roll.notes(), (Notes { { 2.25, 0.25, 60, 100 } }));
    EXPECT_DOUBLE_EQ(roll.model->insertBeat(), 2.25);
    ASSERT_TRUE(roll.gesture->drag());
    EXPECT_TRUE(std::holds_alternative<PianoRollGesture::Paint>(*roll.gesture->drag()));
    roll.gesture->release();
    EXPECT_FALSE(roll.gesture->isActive());
    EXPECT_EQ(roll.model->undoManager().index(), 1);
    EXPECT_EQ(roll.model->undoManager().undoText(), PianoRollGesture::paintActionName);
}

TEST(PianoRollGesture, AFastStrokeFillsEveryCellOnAStraightLineAsOneStep)
{
    Roll roll({}, MIDIEditorTool::pencil);
    roll.press(at(0.1, 60));
    roll.gesture->dragTo(at(1.1, 64)); // cell 0 → cell 4 in one step
    EXPECT_EQ(roll.notes(),
        (Notes { { 0, 0.25, 60, 100 }, { 0.25, 0.25, 61, 100 }, { 0.5, 0.25, 62, 100 }, { 0.75, 0.25, 63, 100 },
            { 1, 0.25, 64, 100 } }));
    roll.gesture->dragTo(at(1.2, 64)); // the same cell and pitch: nothing
    EXPECT_EQ(roll.notes().size(), 5u);
    roll.gesture->release();
    EXPECT_EQ(roll.model->undoManager().index(), 1);
    roll.model->undo();
    EXPECT_TRUE(roll.notes().empty());

    // Up and down within one cell: a note per pitch, none twice.
    Roll cell({}, MIDIEditorTool::pencil);
    cell.press(at(0.6, 60));
    for (const int64_t pitch : { 61, 62, 61, 60 })
        cell.gesture->dragTo(at(0.6, pitch));
    cell.gesture->release();
    EXPECT_EQ(cell.notes(), (Notes { { 0.5, 0.25, 60, 100 }, { 0.5, 0.25, 61, 100 }, { 0.5, 0.25, 62, 100 } }));
}

TEST(PianoRollGesture, AClickOnANoteDeletesOrSelectsByToolAndClickCount)
{
    struct Case {
        const char* what;
        MIDIEditorTool tool;
        int clicks;
        bool deleted;
    };
    for (const Case& c : { Case { "pencil click", MIDIEditorTool::pencil, 1, true },
             Case { "arrow click", MIDIEditorTool::arrow, 1, false },
             Case { "arrow double click", MIDIEditorTool::arrow, 2, true } }) {
        Roll roll({ { 1, 1, 60, 100 }, { 3, 1, 62, 100 } }, c.tool);
        const QUuid first = roll.id(0);
        roll.press(at(1.2, 60), {}, c.clicks);
        EXPECT_EQ(roll.gesture->isActive(), !c.deleted) << c.what;
        roll.gesture->release();
        EXPECT_EQ(roll.notes().size(), c.deleted ? 1u : 2u) << c.what;
        if (c.deleted) {
            EXPECT_EQ(roll.model->undoManager().undoText(), "Delete Note") << c.what;
        } else {
            EXPECT_EQ(roll.model->selection(), QSet<QUuid> { first }) << c.what;
            EXPECT_EQ(roll.model->undoManager().index(), 0) << c.what << ": a press without a move is no step";
        }
    }
}

TEST(PianoRollGesture, ShiftClickTogglesAndOnlyAnAddedNoteDrags)
{
    Roll roll({ { 1, 1, 60, 100 }, { 3, 1, 62, 100 } });
    roll.select({ 0 });
    roll.press(at(1.5, 60), Qt::ShiftModifier);
    EXPECT_TRUE(roll.model->selection().isEmpty());
    EXPECT_FALSE(roll.gesture->isActive()) << "a deselecting shift-click starts no drag";

    roll.select({ 0 });
    roll.press(at(3.5, 62), Qt::ShiftModifier);
    EXPECT_EQ(roll.model->selection(), (QSet<QUuid> { roll.id(0), roll.id(1) }));
    roll.gesture->dragTo(at(4.5, 63));
    roll.gesture->release();
    EXPECT_EQ(roll.notes(), (Notes { { 2, 1, 61, 100 }, { 4, 1, 63, 100 } })) << "the whole selection moves";
    EXPECT_EQ(roll.model->undoManager().undoText(), "Move Notes");
}

TEST(PianoRollGesture, AMoveSnapsThePressedNotesStartAndEndsWhereThePointerEnds)
{
    // On the grid: less than half a cell leaves the notes where they are.
    Roll onGrid({ { 1, 1, 60, 100 } });
    onGrid.press(at(1.5, 60));
    onGrid.gesture->dragTo(at(1.5 + 0.1, 60));
    EXPECT_EQ(onGrid.notes(), (Notes { { 1, 1, 60, 100 } }));
    onGrid.gesture->release();
    EXPECT_EQ(onGrid.model->undoManager().index(), 0);

    // Off the grid: the pressed note jumps to the nearest boundary at the first
    // step, the other selected note by the same offset.
    Roll offGrid({ { 1.05, 1, 60, 100 }, { 2, 1, 64, 100 } });
    offGrid.select({ 0, 1 });
    offGrid.press(at(1.5, 60));
    offGrid.gesture->dragTo(at(1.5, 60) + QPointF(1, 0));
    const Notes jumped = offGrid.notes();
    ASSERT_EQ(jumped.size(), 2u);
    EXPECT_DOUBLE_EQ(jumped[0].start, 1.0);
    EXPECT_DOUBLE_EQ(jumped[1].start, 1.95);

    // Forty steps to and fro, then the final place: every step is taken from the
    // press, so the notes end where the pointer says, in one undo step.
    for (int step = 0; step < 40; ++step) {
        const double beat = step % 2 == 0 ? 1.5 + 0.37 * step : 1.5 - 0.013 * step;
        offGrid.gesture->dragTo(at(beat, 60 + (step % 7) - 3));
    }
    offGrid.gesture->dragTo(at(1.5 + 1.5, 63));
    offGrid.gesture->release();
    const Notes moved = offGrid.notes();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[0].start, 2.5); // 1.05 + 1.5 = 2.55, nearest cell boundary 2.5
    EXPECT_EQ(moved[0].pitch, 63);
    EXPECT_DOUBLE_EQ(moved[1].start, 3.45);
    EXPECT_EQ(moved[1].pitch, 67);
    EXPECT_EQ(offGrid.model->undoManager().index(), 1);
    offGrid.model->undo();
    EXPECT_EQ(offGrid.notes(), (Notes { { 1.05, 1, 60, 100 }, { 2, 1, 64, 100 } }));
}

TEST(PianoRollGesture, AGripPressResizesToTheNearestCellBoundary)
{
    Roll roll({ { 1, 1, 60, 100 } });
    roll.press(at(1.95, 60)); // 2 points left of the end: on the grip
    ASSERT_TRUE(roll.gesture->drag());
    EXPECT_TRUE(std::holds_alternative<PianoRollGesture::Resize>(*roll.gesture->drag()));
    roll.gesture->dragTo(at(3.4, 60));
    roll.gesture->release();
    EXPECT_EQ(roll.notes(), (Notes { { 1, 2.5, 60, 100 } }));
    EXPECT_EQ(roll.model->undoManager().undoText(), "Resize Notes");
}

TEST(PianoRollGesture, ACtrlDragChangesVelocitiesAndLabelsTheFirst)
{
    Roll roll({ { 1, 1, 60, 100 }, { 2, 1, 62, 125 } });
    roll.select({ 0, 1 });
    roll.press(at(1.5, 60), Qt::ControlModifier);
    roll.gesture->dragTo(at(1.5, 60) - QPointF(0, 10));
    EXPECT_EQ(roll.model->notes()[0].note.velocity, 106);
    EXPECT_EQ(roll.model->notes()[1].note.velocity, 127) << "clamped by the model";
    ASSERT_TRUE(roll.gesture->velocityLabel());
    EXPECT_EQ(roll.gesture->velocityLabel()->text, "Velocity 106");
    EXPECT_EQ(roll.gesture->velocityLabel()->point, QPointF(1 * pointsPerBeat, 67 * rowHeight));
    roll.gesture->release();
    EXPECT_FALSE(roll.gesture->velocityLabel());
    EXPECT_EQ(roll.model->undoManager().undoText(), "Change Velocity");
    EXPECT_EQ(roll.model->undoManager().index(), 1);
}

TEST(PianoRollGesture, AnAltDragCopiesOnlyPastThreePointsAndUndoesAsOne)
{
    Roll roll({ { 1, 1, 60, 100 }, { 2, 1, 64, 90 } });
    roll.select({ 0, 1 });
    roll.press(at(1.5, 60), Qt::AltModifier);
    roll.gesture->dragTo(at(1.5, 60) + QPointF(2, 2)); // 2.8 points
    roll.gesture->release();
    EXPECT_EQ(roll.notes().size(), 2u);
    EXPECT_EQ(roll.model->undoManager().index(), 0);

    roll.press(at(1.5, 60), Qt::AltModifier);
    roll.gesture->dragTo(at(1.5, 60) + QPointF(2.5, 2.5)); // 3.5 points: the copies, not yet moved
    EXPECT_EQ(roll.notes().size(), 4u);
    roll.gesture->dragTo(at(3.5, 61));
    roll.gesture->release();
    EXPECT_EQ(roll.notes(),
        (Notes { { 1, 1, 60, 100 }, { 2, 1, 64, 90 }, { 3, 1, 61, 100 }, { 4, 1, 65, 90 } }))
        << "the originals stay, the copies moved";
    EXPECT_EQ(roll.model->selection(), (QSet<QUuid> { roll.id(2), roll.id(3) }));
    EXPECT_EQ(roll.model->undoManager().index(), 1);
    EXPECT_EQ(roll.model->undoManager().undoText(), PianoRollGesture::copyActionName);
    roll.model->undo();
    EXPECT_EQ(roll.notes(), (Notes { { 1, 1, 60, 100 }, { 2, 1, 64, 90 } }));
}

TEST(PianoRollGesture, AMarqueeSelectsWhatItCoversAddingWithShift)
{
    Roll roll({ { 1, 1, 60, 100 }, { 2, 1, 62, 100 }, { 8, 1, 70, 100 } });
    roll.select({ 2 });
    roll.press(at(0.5, 63), Qt::ShiftModifier);
    roll.gesture->dragTo(at(2.5, 59));
    EXPECT_EQ(roll.model->selection(), (QSet<QUuid> { roll.id(0), roll.id(1), roll.id(2) }));
    ASSERT_TRUE(roll.gesture->marquee());
    EXPECT_EQ(*roll.gesture->marquee(), QRectF(at(0.5, 63), at(2.5, 59)).normalized());
    // Shrinking lets go of what it no longer covers, never of the base.
    roll.gesture->dragTo(at(1.5, 59));
    EXPECT_EQ(roll.model->selection(), (QSet<QUuid> { roll.id(0), roll.id(2) }));
    roll.gesture->release();
    EXPECT_FALSE(roll.gesture->marquee());
    EXPECT_EQ(roll.model->undoManager().index(), 0);

    // Without Shift it replaces the selection, from the press on.
    roll.press(at(0.5, 63));
    EXPECT_TRUE(roll.model->selection().isEmpty());
    roll.gesture->dragTo(at(1.5, 59));
    EXPECT_EQ(roll.model->selection(), (QSet<QUuid> { roll.id(0) }));
    roll.gesture->release();
}

TEST(PianoRollGesture, TheCursorShowsTheGripThenTheTool)
{
    Roll roll({ { 1, 1, 60, 100 }, { 3, 0.1, 62, 100 } });
    struct Case {
        QPointF point;
        MIDIEditorTool tool;
        PianoRollGesture::Cursor cursor;
    };
    using Cursor = PianoRollGesture::Cursor;
    for (const Case& c : { Case { at(1.95, 60), MIDIEditorTool::arrow, Cursor::resize },
             Case { at(1.95, 60), MIDIEditorTool::pencil, Cursor::resize },
             Case { at(1.5, 60), MIDIEditorTool::arrow, Cursor::arrow },
             Case { at(1.5, 60), MIDIEditorTool::pencil, Cursor::pencil },
             Case { at(1.5, 61), MIDIEditorTool::arrow, Cursor::arrow },
             // A 4-point note: its right half is the grip.
             Case { at(3, 62) + QPointF(3, 0), MIDIEditorTool::arrow, Cursor::resize },
             Case { at(3, 62) + QPointF(1, 0), MIDIEditorTool::pencil, Cursor::pencil } }) {
        roll.model->setTool(c.tool);
        EXPECT_EQ(roll.gesture->cursorFor(c.point), c.cursor) << c.point.x() << "," << c.point.y();
    }
}

// Undo while a drag is open would restore a state the release then records as
// the gesture's start: the step is refused until the release.
TEST(PianoRollGesture, UndoAndRedoWaitForTheRelease)
{
    Roll roll({ { 1, 1, 60, 100 } });
    roll.model->setBars(5); // a step to undo
    roll.press(at(1.5, 60));
    roll.gesture->dragTo(at(2.5, 62));
    roll.model->undo();
    roll.model->redo();
    EXPECT_EQ(roll.model->bars(), 5);
    EXPECT_EQ(roll.notes(), (Notes { { 2, 1, 62, 100 } }));
    roll.gesture->release();
    EXPECT_EQ(roll.model->undoManager().index(), 2);
    roll.model->undo();
    EXPECT_EQ(roll.notes(), (Notes { { 1, 1, 60, 100 } }));
    EXPECT_EQ(roll.model->bars(), 5);
    roll.model->undo();
    EXPECT_EQ(roll.model->bars(), 4);
}

// A press while a gesture is still open (its release never came) ends that
// gesture first, so later edits do not join it unrecorded.
TEST(PianoRollGesture, APressWithoutAReleaseBeforeItEndsTheOpenGesture)
{
    Roll roll({ { 1, 1, 60, 100 }, { 6, 1, 70, 100 } });
    roll.press(at(1.5, 60));
    roll.gesture->dragTo(at(2.5, 60));
    roll.press(at(6.5, 70));
    EXPECT_EQ(roll.model->undoManager().index(), 1);
    EXPECT_EQ(roll.model->undoManager().undoText(), "Move Notes");
    roll.gesture->release();
    roll.model->deleteSelection();
    EXPECT_EQ(roll.model->undoManager().index(), 2) << "the deletion is a step of its own";
}
