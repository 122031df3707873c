/*
 * Checks how a MIDISequence becomes timed note-on and note-off events, and how its notes are
 * sorted, measured for pitch range and stored as JSON. noteEvents takes a transposition, a loop
 * flag, the seconds per beat and the render length in seconds; it gives back the events and the
 * seconds they cover. Note times are in beats and event times in seconds, and an event of velocity
 * 0 is a note-off. The tests share no state, only two helpers: one builds a sequence, the other
 * checks the order of events too numerous to list.
 */
#include "midi/MIDISequence.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

MIDISequence sequenceOf(std::vector<MIDINote> notes, double lengthBeats)
{
    return MIDISequence { QStringLiteral("test"), std::move(notes), lengthBeats };
}

// Compares neighbours only: time may not go back, and a note-off may not follow a note-on at the
// same time. Other ties pass in either order, and so does a list of no events or one.
bool isSorted(const std::vector<NoteEvent>& events)
{
    for (size_t index = 1; index < events.size(); ++index) {
        const NoteEvent& a = events[index - 1];
        const NoteEvent& b = events[index];
        if (b.time < a.time || (b.time == a.time && b.velocity == 0 && a.velocity != 0))
            return false;
    }
    return true;
}

} // namespace

TEST(NoteEvents, NothingToPlayGivesNoEventsAndNoSeconds)
{
    // This note would sound under valid values, so in the rows that use it only the one spoilt
    // value can explain the silence.
    const MIDINote note { 0, 1, 60, 100 };
    struct Case {
        const char* what;
        MIDISequence sequence;
        double secondsPerBeat;
        double totalSeconds;
    };
    const Case cases[] = {
        { "no notes", sequenceOf({}, 4), 0.5, 15 },
        { "length 0", sequenceOf({ note }, 0), 0.5, 15 },
        { "negative length", sequenceOf({ note }, -4), 0.5, 15 },
        { "length not a number", sequenceOf({ note }, std::nan("")), 0.5, 15 },
        { "tempo of 0", sequenceOf({ note }, 4), 0, 15 },
        { "infinite seconds per beat", sequenceOf({ note }, 4), std::numeric_limits<double>::infinity(), 15 },
        { "infinite render length", sequenceOf({ note }, 4), 0.5, std::numeric_limits<double>::infinity() },
        { "render length not a number", sequenceOf({ note }, 4), 0.5, std::nan("") },
    };
    for (const Case& c : cases) {
        for (bool loop : { false, true }) {
            const NoteEventList result = c.sequence.noteEvents(0, loop, c.secondsPerBeat, c.totalSeconds);
            EXPECT_TRUE(result.events.empty()) << c.what << " loop " << loop;
            // The seconds must be 0 as well, not the render length asked for, even where that
            // length is infinite or not a number.
            EXPECT_EQ(result.seconds, 0) << c.what << " loop " << loop;
        }
    }
}

TEST(NoteEvents, LoopRepeatsEveryPassAndCutsAtPassEndAndSpan)
{
    // 4 beats at 120 beats per minute: a pass lasts 2 s; 15 s need 8 passes.
    const MIDISequence sequence = sequenceOf({ { 0, 1, 62, 90 }, { 3.5, 1, 60, 100 } }, 4);

    std::vector<NoteEvent> expected;
    // The times are multiples of a quarter second, which a double holds exactly, so the lists can
    // be compared for equality.
    for (int pass = 0; pass < 8; ++pass) {
        const double offset = 2.0 * pass;
        expected.push_back({ offset, 62, 90 });
        expected.push_back({ offset + 0.5, 62, 0 });
        if (pass < 7) { // the eighth pass's onset at 15.75 s lies beyond the span
            // Beat 3.5 at 0.5 s per beat is 1.75 s. The full beat would end at 2.25 s, past the 2
            // s pass.
            expected.push_back({ offset + 1.75, 60, 100 });
            expected.push_back({ offset + 2.0, 60, 0 }); // cut at the pass end, before the next note-on
        }
    }
    const NoteEventList looped = sequence.noteEvents(0, true, 0.5, 15);
    EXPECT_EQ(looped.events, expected);
    EXPECT_EQ(looped.seconds, 15);

    const NoteEventList once = sequence.noteEvents(0, false, 0.5, 15);
    // A single pass still cuts the second note at beat 4, and the seconds are the pass's 2, not
    // the 15 asked for.
    const std::vector<NoteEvent> single { { 0, 62, 90 }, { 0.5, 62, 0 }, { 1.75, 60, 100 }, { 2.0, 60, 0 } };
    EXPECT_EQ(once.events, single);
    EXPECT_EQ(once.seconds, 2);
}

TEST(NoteEvents, RenderShorterThanAPassIsOnePassCutAtTheSpan)
{
    // Beat 2 at 0.5 s per beat starts exactly at the 1 s span and is left out.
    const MIDISequence sequence = sequenceOf({ { 0, 4, 60, 100 }, { 2, 1, 64, 100 } }, 4);
    // Looping must change nothing here, since the 1 s span ends within the first 2 s pass.
    for (bool loop : { false, true }) {
        const NoteEventList result = sequence.noteEvents(0, loop, 0.5, 1.0);
        const std::vector<NoteEvent> expected { { 0, 60, 100 }, { 1.0, 60, 0 } };
        EXPECT_EQ(result.events, expected) << "loop " << loop;
        EXPECT_EQ(result.seconds, 1.0) << "loop " << loop;
    }
}

TEST(NoteEvents, VelocityIsClampedAndTranspositionSilencesOnlyNotesOutOfRange)
{
    const MIDISequence sequence = sequenceOf(
        {
            { 0, 1, 60, 0 },    // plays at velocity 1
            { 1, 1, 64, 200 },  // plays at velocity 127
            { 2, 1, 120, 100 }, // 130 after transposition: silent
            { 3, 0, 62, 100 },  // no length: silent
        },
        4);
    // Transposing by 10 gives 60 + 10 = 70 and 64 + 10 = 74. At 1 s the note-off of 70 comes
    // before the note-on of 74.
    const NoteEventList result = sequence.noteEvents(10, false, 1, 60);
    const std::vector<NoteEvent> expected { { 0, 70, 1 }, { 1, 70, 0 }, { 1, 74, 127 }, { 2, 74, 0 } };
    EXPECT_EQ(result.events, expected);

    // 5 - 10 = -5 lies below the range: the note is dropped rather than clamped to pitch 0, while
    // 60 still plays as 50.
    const NoteEventList down = sequenceOf({ { 0, 1, 5, 100 }, { 0, 1, 60, 100 } }, 1).noteEvents(-10, false, 1, 60);
    const std::vector<NoteEvent> onlyHigher { { 0, 50, 100 }, { 1, 50, 0 } };
    EXPECT_EQ(down.events, onlyHigher);
}

TEST(NoteEvents, NoteOffComesFirstAndEqualOnsetsKeepStoredOrder)
{
    // Stored out of canonical order on purpose: the result does not rely on it.
    const MIDISequence adjacent = sequenceOf({ { 1, 1, 60, 100 }, { 0, 1, 60, 90 } }, 2);
    // At 1 s the note-off must come first: both events have pitch 60, so a later note-off would
    // end the note just begun.
    const std::vector<NoteEvent> adjacentEvents { { 0, 60, 90 }, { 1, 60, 0 }, { 1, 60, 100 }, { 2, 60, 0 } };
    EXPECT_EQ(adjacent.noteEvents(0, false, 1, 60).events, adjacentEvents);

    const MIDISequence chord = sequenceOf({ { 0, 1, 64, 100 }, { 0, 1, 60, 100 } }, 1);
    // 64 stays ahead of 60 because it is stored first, in the note-offs too. The MIDI file writer
    // differs: it orders such ties by pitch.
    const std::vector<NoteEvent> chordEvents { { 0, 64, 100 }, { 0, 60, 100 }, { 1, 64, 0 }, { 1, 60, 0 } };
    EXPECT_EQ(chord.noteEvents(0, false, 1, 60).events, chordEvents);
}

TEST(NoteEvents, TransposeOverflowIsCheckedNotWrapped)
{
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    // Wrapped, lowest + lowest would come out as pitch 0 and play.
    EXPECT_TRUE(sequenceOf({ { 0, 1, lowest, 100 } }, 1).noteEvents(lowest, false, 1, 10).events.empty());
    // This sum would wrap to -2, which is out of range as well.
    EXPECT_TRUE(sequenceOf({ { 0, 1, highest, 100 } }, 1).noteEvents(highest, false, 1, 10).events.empty());
    const std::vector<NoteEvent> exact { { 0, 60, 100 }, { 1, 60, 0 } };
    // The sum need not be refused just because its terms are extreme: highest + lowest is -1, and
    // 61 more gives pitch 60.
    EXPECT_EQ(sequenceOf({ { 0, 1, highest, 100 } }, 1).noteEvents(lowest + 61, false, 1, 10).events, exact);
}

TEST(NoteEvents, WorkIsBoundedForTinyLengthsAndHugeSequences)
{
    // A pass of a trillionth of a beat against two minutes would need about
    // 2.4e14 passes; the render gets at most maxScheduledNotes notes instead.
    const MIDISequence tiny = sequenceOf({ { 0, 1e-12, 60, 100 } }, 1e-12);
    const NoteEventList looped = tiny.noteEvents(0, true, 0.5, 120);
    // A scheduled note gives two events, its note-on and its note-off, hence twice the cap.
    EXPECT_EQ(looped.events.size(), static_cast<size_t>(2 * MIDISequence::maxScheduledNotes));
    // The cap ends the notes early but leaves the reported length at the full span.
    EXPECT_EQ(looped.seconds, 120);
    EXPECT_TRUE(isSorted(looped.events));
    // ASSERT leaves the test at the first bad time, where EXPECT would print a message for every
    // one of a very long list.
    for (const NoteEvent& event : looped.events)
        ASSERT_TRUE(event.time >= 0 && event.time <= 120);

    // A note too short to sound after the first pass (its end rounds to its
    // start) still counts against the cap, so the passes end.
    const MIDISequence vanishing = sequenceOf({ { 0, 1e-300, 60, 100 } }, 1e-12);
    // The first pass starts at 0, where an end of 5e-301 s is still distinct and gives two events.
    // The next starts at 5e-13 s, and adding 5e-301 to that changes nothing.
    EXPECT_EQ(vanishing.noteEvents(0, true, 0.5, 1e9).events.size(), 2u);

    std::vector<MIDINote> many;
    // The notes run to about 50 beats, or 25 s, well inside the 100 beats and 120 s given below,
    // so only the cap can leave some out.
    for (int64_t index = 0; index < MIDISequence::maxScheduledNotes + 1000; ++index)
        many.push_back({ static_cast<double>(index) * 1e-4, 1e-4, 60, 100 });
    const NoteEventList crowded = sequenceOf(std::move(many), 100).noteEvents(0, false, 0.5, 120);
    EXPECT_EQ(crowded.events.size(), static_cast<size_t>(2 * MIDISequence::maxScheduledNotes));
    // The first notes in stored order are the ones kept: the last ends at 25 s.
    EXPECT_NEAR(crowded.events.back().time, 25.0, 1e-9);
}

TEST(MIDISequence, PitchRangeAndCanonicalOrder)
{
    // Without notes the range is 60 to 60, so callers get a usable range for an empty sequence.
    EXPECT_EQ(sequenceOf({}, 4).pitchRange(), (MIDIPitchRange { 60, 60 }));
    EXPECT_EQ(sequenceOf({ { 0, 1, 40, 100 } }, 4).pitchRange(), (MIDIPitchRange { 40, 40 }));
    EXPECT_EQ(sequenceOf({ { 0, 1, 72, 1 }, { 1, 1, 30, 1 }, { 2, 1, 55, 1 } }, 4).pitchRange(),
        (MIDIPitchRange { 30, 72 }));

    // The velocities number the notes in input order, which shows where each one went. Start
    // decides first, then pitch; of the two notes alike in both, the shorter comes first.
    std::vector<MIDINote> notes { { 1, 1, 60, 1 }, { 0, 1, 64, 2 }, { 0, 1, 60, 3 }, { 0, 2, 64, 4 } };
    MIDISequence::sortNotes(notes);
    const std::vector<MIDINote> sorted { { 0, 1, 60, 3 }, { 0, 1, 64, 2 }, { 0, 2, 64, 4 }, { 1, 1, 60, 1 } };
    EXPECT_EQ(notes, sorted);
}

TEST(MIDISequenceCoding, RoundTripsWithEveryKey)
{
    // Pitch -4 and velocity 300 lie outside the MIDI range on purpose: coding must keep them as
    // they are, since clamping belongs to playing and file writing. The name has non-ASCII letters
    // to test the text's encoding.
    const MIDISequence sequence
        = { QStringLiteral("Grüße"), { { 0.5, 0.25, 60, 100 }, { 1, 3, -4, 300 } }, 6.75 };
    const nlohmann::json json = sequence;
    EXPECT_EQ(json.at("name"), "Grüße");
    EXPECT_EQ(json.at("lengthBeats"), 6.75);
    EXPECT_EQ(json.at("notes").at(1), (nlohmann::json { { "start", 1.0 }, { "duration", 3.0 }, { "pitch", -4 }, { "velocity", 300 } }));
    // Going through dump and parse tests the stored text, not just the value in memory.
    EXPECT_EQ(nlohmann::json::parse(json.dump()).get<MIDISequence>(), sequence);

    // A whole number stored as 60.0 is still that whole number.
    const auto note = nlohmann::json::parse(R"({"start":0,"duration":1,"pitch":60.0,"velocity":1e2})").get<MIDINote>();
    EXPECT_EQ(note, (MIDINote { 0, 1, 60, 100 }));
}

TEST(MIDISequenceCoding, RefusesMissingKeysWrongTypesAndInexactWholeNumbers)
{
    const char* note = R"({"start":0,"duration":1,"pitch":60,"velocity":100})";
    // Each text has one defect. The last holds a valid note before one without a velocity: a
    // single bad note must refuse the whole sequence.
    const std::string sequences[] = {
        R"({"name":"a","notes":[]})",
        R"({"notes":[],"lengthBeats":4})",
        R"({"name":"a","lengthBeats":4})",
        R"({"name":"a","notes":{},"lengthBeats":4})",
        R"({"name":"a","notes":[],"lengthBeats":"4"})",
        R"({"name":"a","notes":[],"lengthBeats":null})",
        R"({"name":7,"notes":[],"lengthBeats":4})",
        R"({"name":"a","notes":[7],"lengthBeats":4})",
        R"([])",
        std::string(R"({"name":"a","notes":[)") + note + R"(,{"start":0,"duration":1,"pitch":60}],"lengthBeats":4})",
    };
    // The library's base exception covers both its missing key and its wrong type errors.
    for (const std::string& text : sequences)
        EXPECT_THROW(nlohmann::json::parse(text).get<MIDISequence>(), nlohmann::json::exception) << text;

    // A plain conversion to an integer would cut 60.5 to 60, so fractions need a check of their
    // own. 10000000000000000000 exceeds the signed 64-bit maximum of about 9.22e18 but fits an
    // unsigned one, so it parses as an integer, while 1e19 parses as a floating-point number; both
    // must be refused.
    const char* notes[] = {
        R"({"start":0,"duration":1,"pitch":60.5,"velocity":100})",
        R"({"start":0,"duration":1,"pitch":60,"velocity":99.999})",
        R"({"start":0,"duration":1,"pitch":"60","velocity":100})",
        R"({"start":0,"duration":1,"pitch":60,"velocity":true})",
        R"({"start":0,"duration":1,"pitch":10000000000000000000,"velocity":100})",
        R"({"start":0,"duration":1,"pitch":1e19,"velocity":100})",
        R"({"start":"0","duration":1,"pitch":60,"velocity":100})",
        R"({"start":0,"duration":false,"pitch":60,"velocity":100})",
        R"({"duration":1,"pitch":60,"velocity":100})",
    };
    for (const char* text : notes)
        EXPECT_THROW(nlohmann::json::parse(text).get<MIDINote>(), nlohmann::json::exception) << text;
}
