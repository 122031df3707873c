/*
 * Checks the editor model apart from its editing gestures: how it loads a slot's sequence, writes
 * it back, outlives the slot, and handles zoom, grid and note lookup. A model reads the slot when
 * it is built or reloaded, and commit sends a sorted sequence in whole bars the other way, which
 * the shared hub announces. Zoom and grid belong to the model's viewport, which also depends on
 * the number of bars.
 */
#include "app/midi/MIDIEditorModel.h"

#include "chain/PluginModuleInstance.h"
#include "core/NotificationHub.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

MIDISequence sequence(std::vector<MIDINote> notes, double lengthBeats, QString name = "Riff")
{
    return MIDISequence { std::move(name), std::move(notes), lengthBeats };
}

// Counts the "midiSequenceChanged" announcements of one slot.
struct SequenceAnnouncements {
    explicit SequenceAnnouncements(PluginModuleInstance* slot)
    {
        // The context member ends the connection when the counter is destroyed, so the lambda
        // cannot run on a dead object.
        QObject::connect(&NotificationHub::shared(), &NotificationHub::midiSequenceChanged, &context,
            [this, slot](QObject* object) {
                if (object == slot)
                    ++count;
            });
    }
    int count = 0;
    QObject context;
};

} // namespace

TEST(MIDIEditorModel, LoadsTheSlotsSequenceWithFreshIdentifiersAndWholeBars)
{
    struct Case {
        double lengthBeats;
        int bars;
    };
    // Lengths are rounded up to bars of four beats and held between 1 and 256: 10 beats give 3
    // bars and 2000 beats give 256. The value 1e300 fits no integer, so the limit has to be
    // applied before converting.
    for (const Case& c : std::vector<Case> { { 10, 3 }, { 0, 1 }, { 2000, 256 }, { -8, 1 }, { 16, 4 }, { 1e300, 256 } }) {
        PluginModuleInstance slot;
        slot.setMIDISequence(sequence({ { 0, 1, 60, 100 } }, c.lengthBeats));
        MIDIEditorModel model(&slot);
        EXPECT_EQ(model.bars(), c.bars) << c.lengthBeats;
        EXPECT_EQ(model.name(), "Riff");
        ASSERT_EQ(model.notes().size(), 1u);
        EXPECT_FALSE(model.notes()[0].id.isNull());
        EXPECT_EQ(model.notes()[0].note, (MIDINote { 0, 1, 60, 100 }));
    }

    // A slot without a sequence gives the defaults: four empty bars named "MIDI".
    PluginModuleInstance empty;
    MIDIEditorModel model(&empty);
    EXPECT_TRUE(model.notes().empty());
    EXPECT_EQ(model.name(), "MIDI");
    EXPECT_EQ(model.bars(), 4);
    EXPECT_EQ(model.tool(), MIDIEditorTool::pencil);
    EXPECT_EQ(model.viewport().grid(), (MIDIGrid { { -4, LFONoteKind::straight } }));
    EXPECT_EQ(model.viewport().pointsPerBeat(), 40);
    EXPECT_EQ(model.viewport().rowHeight(), 14);
    EXPECT_EQ(model.newNoteVelocity(), 100);
}

TEST(MIDIEditorModel, CommitWritesTheSortedSequenceAndAnnouncesItEveryTime)
{
    PluginModuleInstance slot;
    // The notes are out of order and tie on purpose. They are written by start, then pitch, then
    // duration, so the two at beat 0 and pitch 60 come out with length 1 before 2. The 10 beats
    // are written as 3 bars, or 12.
    slot.setMIDISequence(sequence({ { 2, 1, 64, 90 }, { 0, 1, 62, 80 }, { 0, 1, 60, 70 }, { 0, 2, 60, 71 } }, 10));
    MIDIEditorModel model(&slot);
    SequenceAnnouncements announcements(&slot);

    model.commit();
    model.commit();
    EXPECT_EQ(announcements.count, 2) << "written whole every time, also when nothing differs";
    ASSERT_TRUE(slot.midiSequence());
    EXPECT_EQ(*slot.midiSequence(),
        sequence({ { 0, 1, 60, 70 }, { 0, 2, 60, 71 }, { 0, 1, 62, 80 }, { 2, 1, 64, 90 } }, 12));
    EXPECT_EQ(model.makeSequence(), *slot.midiSequence());
    EXPECT_TRUE(slot.midi().midiIsEdited());
    EXPECT_TRUE(slot.midi().playsMIDIFile());

    // An empty editor writes an empty sequence and leaves the play flag alone.
    PluginModuleInstance other;
    MIDIEditorModel empty(&other);
    empty.commit();
    EXPECT_EQ(other.midiSequence(), sequence({}, 16, "MIDI"));
    EXPECT_TRUE(other.midi().midiIsEdited());
    EXPECT_FALSE(other.midi().playsMIDIFile());
}

TEST(MIDIEditorModel, AGoneSlotIsNeverWrittenAndEditingGoesOn)
{
    // Held by pointer so that the slot can be destroyed while the model lives on. The model then
    // reports no instrument, keeps new notes to itself, and falls back to the empty defaults on
    // reload.
    auto slot = std::make_unique<PluginModuleInstance>();
    MIDIEditorModel model(slot.get());
    slot.reset();
    EXPECT_EQ(model.instrument(), nullptr);
    EXPECT_TRUE(model.drawNote(0, 60));
    EXPECT_EQ(model.notes().size(), 1u);
    model.reload();
    EXPECT_TRUE(model.notes().empty());
    EXPECT_EQ(model.name(), "MIDI");
}

TEST(MIDIEditorModel, ZoomFitsTheVisibleSize)
{
    PluginModuleInstance slot;
    MIDIEditorModel model(&slot);
    // No size is known yet, so fitting can only raise the values to their minimums of 8 and 6.
    model.viewport().setPointsPerBeat(5);
    model.viewport().setRowHeight(4);
    model.viewport().fitZoom();
    EXPECT_EQ(model.viewport().pointsPerBeat(), 8);
    EXPECT_EQ(model.viewport().rowHeight(), 6);

    // Four bars are 16 beats, so 800 / 16 = 50, and 1280 over 128 pitches gives 10.
    model.viewport().setVisibleSize(800, 1280); // fit 50 points per beat, 10 per row
    EXPECT_EQ(model.viewport().pointsPerBeat(), 50) << "the first report does not scale";
    EXPECT_EQ(model.viewport().rowHeight(), 10);
    model.viewport().setPointsPerBeat(300);
    model.viewport().fitZoom();
    EXPECT_EQ(model.viewport().pointsPerBeat(), 200);
    model.viewport().setPointsPerBeat(100);
    model.viewport().setVisibleSize(800.4, 1280);
    EXPECT_EQ(model.viewport().pointsPerBeat(), 100) << "less than half a point does not scale";
    // The zoom follows the width: 100 * 1200.6 / 800.4 = 150. The result is exact only because
    // 800.4 was remembered even though it did not scale.
    model.viewport().setVisibleSize(1200.6, 1280);
    EXPECT_DOUBLE_EQ(model.viewport().pointsPerBeat(), 150);
    // A width of zero is ignored, so the last usable size stays as the base for later scaling.
    model.viewport().setVisibleSize(0, 1280);
    EXPECT_EQ(model.viewport().visibleSize().width(), 1200.6);

    model.viewport().setVisibleSize(3200, 1280);
    // Eight beats across 3200 points need 400 each. Filling the view takes precedence over the
    // upper limit of 200 seen above.
    model.setBars(2); // fit 400
    EXPECT_EQ(model.viewport().pointsPerBeat(), 400);
}

TEST(MIDIEditorModel, GridCellsStepsAndTripletToggle)
{
    PluginModuleInstance slot;
    MIDIEditorModel model(&slot);
    ASSERT_EQ(MIDIGrid::choices().size(), 13u);
    EXPECT_EQ(MIDIGrid::choices().front(), (MIDIGrid { { 0, LFONoteKind::straight } }));
    EXPECT_EQ(MIDIGrid::choices().back(), (MIDIGrid { { -6, LFONoteKind::straight } }));
    // Positions before the start count as cell 0, and others round down: 0.99 / 0.25 is 3.96, so
    // cell 3.
    EXPECT_EQ(model.viewport().gridCellIndex(-3), 0);
    EXPECT_EQ(model.viewport().gridCellIndex(0.99), 3);

    const auto straight = [](int exponent) { return MIDIGrid { { exponent, LFONoteKind::straight } }; };
    const auto triplet = [](int exponent) { return MIDIGrid { { exponent, LFONoteKind::triplet } }; };
    struct Case {
        MIDIGrid from;
        bool finer;
        MIDIGrid to;
    };
    // A step changes the exponent by one, downwards for finer, and keeps straight or triplet. At
    // either end the grid stays as it is.
    const std::vector<Case> steps {
        { straight(-6), true, straight(-6) },
        { straight(0), false, straight(0) },
        { triplet(-4), true, triplet(-5) },
        { triplet(0), true, triplet(-1) },
        { triplet(0), false, triplet(0) },
        { straight(-4), false, straight(-3) },
    };
    for (const Case& c : steps) {
        model.viewport().setGrid(c.from);
        model.viewport().stepGrid(c.finer);
        EXPECT_EQ(model.viewport().grid(), c.to) << c.from.value.label() << (c.finer ? " finer" : " coarser");
    }

    int hookCalls = 0;
    model.setOnChange([&hookCalls] { ++hookCalls; });
    // Toggling keeps the exponent except at straight -6, which goes to triplet -5. Toggling again
    // then gives straight -5, so that pair is not a round trip.
    const std::vector<std::pair<MIDIGrid, MIDIGrid>> toggles {
        { straight(-4), triplet(-4) }, { triplet(-4), straight(-4) }, { triplet(0), straight(0) },
        { straight(-6), triplet(-5) }, { triplet(-5), straight(-5) },
    };
    for (const auto& [from, to] : toggles) {
        model.viewport().setGrid(from);
        model.viewport().toggleTripletGrid();
        EXPECT_EQ(model.viewport().grid(), to) << from.value.label();
    }
    // Five pairs with two calls each. The second and fifth pairs set the grid that is already in
    // use, so the hook is called even without a change.
    EXPECT_EQ(hookCalls, 10) << "setting the grid calls the change hook";
}

TEST(MIDIEditorModel, FindsNotesByIndexIdentifierAndRectangle)
{
    PluginModuleInstance slot;
    slot.setMIDISequence(sequence({ { 0, 1, 60, 100 }, { 2, 1, 62, 100 } }, 16));
    MIDIEditorModel model(&slot);
    const QUuid first = model.notes()[0].id;
    const QUuid second = model.notes()[1].id;
    EXPECT_EQ(model.noteAtIndex(1)->id, second);
    EXPECT_FALSE(model.noteAtIndex(2));
    EXPECT_FALSE(model.noteAtIndex(-1));
    EXPECT_EQ(model.indexOfNote(second), 1);
    EXPECT_FALSE(model.indexOfNote(QUuid::createUuid()));
    // The pitch range comes first, then the beats. The first note ends at beat 1 and the second
    // starts at beat 2, and both count as touched.
    EXPECT_EQ(model.notesInRect(60, 62, 1, 2), (QSet<QUuid> { first, second })) << "edges touch";
    // Pitch 60 lies below the range and the other note starts after beat 1.5, so neither is found.
    EXPECT_EQ(model.notesInRect(61, 62, 0, 1.5), QSet<QUuid> {});
}
