/*
 * Checks what a MIDIEditorModel holds as soon as it is built on a slot: the stored sequence's
 * name, notes and length in bars, or the defaults when the slot was given no sequence.
 */
#include "ui/midi/MIDIEditorModel.h"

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
        QObject::connect(&NotificationHub::shared(), &NotificationHub::midiSequenceChanged, &context,
            [this, slot](QObject* object) {
                // The hub is shared, so changes to other slots arrive here too and are left out by
                // comparing pointers.
                if (object == slot)
                    ++count;
            });
    }
    int count = 0;
    // Ends the connection when the counter is destroyed, so the lambda can't run with a dangling
    // `this`.
    QObject context;
};

} // namespace

TEST(MIDIEditorModel, LoadsTheSlotsSequenceWithFreshIdentifiersAndWholeBars)
{
    struct Case {
        double lengthBeats;
        int bars;
    };
    // Lengths round up to bars of four beats, kept within 1 to 256: 10 beats make 2.5 bars, so 3;
    // 2000 make 500, so 256; 0 and -8 give 1. The bar count for 1e300 would not fit an int, yet
    // must still come out as 256.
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

    // A slot without a sequence differs from one holding a zero-length sequence: four bars here,
    // one above.
    PluginModuleInstance empty;
    MIDIEditorModel model(&empty);
    EXPECT_TRUE(model.notes().empty());
    EXPECT_EQ(model.name(), "MIDI");
    EXPECT_EQ(model.bars(), 4);
    EXPECT_EQ(model.tool(), MIDIEditorTool::pencil);
    EXPECT_EQ(model.grid(), (MIDIGrid { { -4, LFONoteKind::straight } }));
    EXPECT_EQ(model.pointsPerBeat(), 40);
    EXPECT_EQ(model.rowHeight(), 14);
    EXPECT_EQ(model.newNoteVelocity(), 100);
}
