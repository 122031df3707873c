/*
 * Feeds hand-built MIDI files to MIDISequence::readMIDIFile and checks the error kind, or the
 * notes and length, that come back. Events are spelled out as delta time, status and data bytes,
 * mostly with hex for structure and decimal for pitches and velocities. Refusals go through
 * readError, which turns the exception into a value, while files that must be readable are
 * compared with the expected notes. The tests split along one line: a bad header, timing, size or
 * lack of notes refuses the file, but damage inside a track only ends that track.
 */
#include "MIDIFileBytes.h"

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = MIDIFileError::Kind;

// Gives the kind of refusal, or nullopt if the file was read. Other exceptions pass through and
// fail the test.
std::optional<Kind> readError(const QByteArray& file)
{
    try {
        MIDISequence::readMIDIFile(file, QStringLiteral("x"));
    } catch (const MIDIFileError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The end-of-track meta event, with a delta of 0 so that the track ends at the tick of the event
// before it.
const QByteArray endOfTrack = bytesOf({ 0x00, 0xFF, 0x2F, 0x00 });

} // namespace

TEST(MIDIFileReader, ErrorsCarryTheirMessages)
{
    EXPECT_STREQ(MIDIFileError(Kind::notAMIDIFile).what(), "This is not a standard MIDI file.");
    EXPECT_STREQ(MIDIFileError(Kind::unsupportedTiming).what(), "This MIDI file uses SMPTE timing, which is not supported.");
    EXPECT_STREQ(MIDIFileError(Kind::noNotes).what(), "This MIDI file has no notes.");
    EXPECT_EQ(MIDIFileError(Kind::tooLarge).message(), QStringLiteral("This MIDI file is too large."));
    EXPECT_EQ(MIDIFileError(Kind::noNotes), MIDIFileError(Kind::noNotes));
    EXPECT_NE(std::hash<MIDIFileError>()(MIDIFileError(Kind::noNotes)), std::hash<MIDIFileError>()(MIDIFileError(Kind::tooLarge)));
}

TEST(MIDIFileReader, RefusesWhatIsNotAReadableFile)
{
    // One note of four ticks, which is one beat at the division of 4 used for the valid file.
    const QByteArray note = bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0 }) + endOfTrack;
    const QByteArray valid = midiFile(4, { note });
    QByteArray shortHeader = valid;
    // Byte 7 is the low byte of the header length, normally 6. Five bytes cannot hold the format,
    // track count and division of two bytes each.
    shortHeader[7] = 5;
    QByteArray smpte = valid;
    // Bytes 12 and 13 are the division. A set top bit marks SMPTE timing instead of ticks per
    // beat.
    smpte[12] = char(0xE7); // -25 frames per second, 40 ticks per frame
    smpte[13] = 40;
    struct Row {
        const char* what;
        QByteArray file;
        Kind expected;
    };
    // Thirteen bytes is one short of the smallest header. The audio row has a valid MIDI file
    // behind the RIFF bytes, so the reader must not search ahead for a header; its explicit length
    // of 20 keeps the zero bytes in the literal. The last two rows are damaged inside the track,
    // where 200 has its top bit set and cannot be a data byte. That damage has no error kind of
    // its own: reading stops, no note is left, and the answer is noNotes.
    const Row rows[] = {
        { "empty", QByteArray(), Kind::notAMIDIFile },
        { "13 bytes", valid.left(13), Kind::notAMIDIFile },
        { "an audio file", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20) + valid, Kind::notAMIDIFile },
        { "header length 5", shortHeader, Kind::notAMIDIFile },
        { "SMPTE timing", smpte, Kind::unsupportedTiming },
        { "division 0", headerChunk(0) + chunk("MTrk", note), Kind::unsupportedTiming },
        { "header and nothing else", headerChunk(96), Kind::noNotes },
        { "only other chunks", headerChunk(96) + chunk("XFIH", note), Kind::noNotes },
        { "tracks of meta events only",
            midiFile(96, { bytesOf({ 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }) + endOfTrack, endOfTrack }),
            Kind::noNotes },
        { "a note-on cut short", midiFile(96, { bytesOf({ 0x00, 0x90, 60 }) }), Kind::noNotes },
        { "a pitch of 200", midiFile(96, { bytesOf({ 0x00, 0x90, 200, 100, 0x04, 0x80, 200, 0 }) }), Kind::noNotes },
    };
    // A file that is read by mistake gives nullopt, which equals no kind, so its row fails under
    // its own label.
    for (const Row& row : rows)
        EXPECT_EQ(readError(row.file), row.expected) << row.what;
}

// Damage keeps what came before it: finished notes stay, open notes close at the tick reached, and
// later tracks are still read.
TEST(MIDIFileReader, ReadsNotesTheWayTheTracksSayAndStopsAtDamage)
{
    struct Row {
        const char* what;
        QByteArray file;
        std::vector<MIDINote> notes;
        // In beats, the later of the last note end and the last track end, rounded up to a quarter
        // beat.
        double lengthBeats;
    };
    // Ticks divide by the division given to midiFile. In the first row the tempo track ends at
    // 0x20 = 32 ticks, so the length is 32 / 4 = 8 beats although the notes end at 2. In the
    // overlap row, note-ons at ticks 0 and 100 and note-offs at 200 and 300 pair oldest first,
    // giving two notes of 2 beats each. A delta may take four bytes at most, so the five-byte one
    // stops its track at tick 0 and the open note gets the minimum of 0.03125.
    const std::vector<Row> rows = {
        { "format 1: note tracks merge in canonical order; the tempo track gives the length",
            midiFile(4,
                {
                    bytesOf({ 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x20, 0xFF, 0x2F, 0x00 }),
                    bytesOf({ 0x00, 0x90, 64, 100, 0x04, 0x80, 64, 64 }) + endOfTrack,
                    bytesOf({ 0x00, 0x90, 60, 80, 0x08, 0x80, 60, 0 }) + endOfTrack,
                }),
            { { 0, 2, 60, 80 }, { 0, 1, 64, 100 } }, 8 },
        { "a note of no ticks and one of 10 ticks last a thirty-second of a beat",
            midiFile(480, { bytesOf({ 0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0, 0x00, 0x90, 62, 90, 0x0A, 0x80, 62, 0 }) + endOfTrack }),
            { { 0, 0.03125, 60, 100 }, { 0, 0.03125, 62, 90 } }, 0.25 },
        { "overlapping notes of one pitch close oldest first, per channel",
            midiFile(100,
                { bytesOf({ 0x00, 0x90, 60, 100, 0x64, 0x90, 60, 101, 0x64, 0x80, 60, 0, 0x64, 0x80, 60, 0,
                      0x00, 0x91, 60, 80, 0x00, 0x90, 60, 70, 0x64, 0x81, 60, 0, 0x00, 0x80, 60, 0 })
                    + endOfTrack }),
            { { 0, 2, 60, 100 }, { 1, 2, 60, 101 }, { 3, 1, 60, 80 }, { 3, 1, 60, 70 } }, 4 },
        { "a note left open closes at the end of its track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x10, 0xFF, 0x2F, 0x00 }) }), { { 0, 4, 60, 100 } }, 4 },
        { "note-off with a velocity, and note-on with velocity 0, both end notes",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 64, 0x00, 0x90, 62, 100, 0x04, 0x90, 62, 0 }) + endOfTrack }),
            { { 0, 1, 60, 100 }, { 1, 1, 62, 100 } }, 2 },
        { "running status carries note-ons and note-offs",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x00, 62, 90, 0x04, 60, 0, 0x00, 62, 0 }) + endOfTrack }),
            { { 0, 1, 60, 100 }, { 0, 1, 62, 90 } }, 1 },
        { "other channel messages are skipped, with and without running status",
            midiFile(4,
                { bytesOf({ 0x00, 0xC0, 5, 0x00, 6, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xB0, 7, 100, 0x00, 0xA0, 60, 10,
                      0x00, 0xD0, 3, 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0 })
                    + endOfTrack }),
            { { 0, 1, 60, 100 } }, 1 },
        { "system exclusive is skipped",
            midiFile(4, { bytesOf({ 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0 }) + endOfTrack }),
            { { 0, 1, 60, 100 } }, 1 },
        // Meta and system exclusive events leave the last channel status in
        // place: the data bytes after them go on in that status.
        { "running status goes on after a meta event",
            midiFile(4,
                { bytesOf({ 0x00, 0x90, 60, 100, 0x00, 62, 100, 0x04, 60, 0, 0x00, 0xFF, 0x01, 0x01, 'A', 0x04, 62, 0,
                      0x00, 64, 80, 0x04, 64, 0 })
                    + endOfTrack }),
            { { 0, 1, 60, 100 }, { 0, 2, 62, 100 }, { 2, 1, 64, 80 } }, 3 },
        { "running status goes on after system exclusive",
            midiFile(4,
                { bytesOf({ 0x00, 0x80, 61, 0, 0x00, 0x90, 60, 100, 0x04, 0xF0, 0x01, 0xF7, 0x00, 64, 90, 0x04, 0xF7, 0x00,
                      0x00, 60, 0, 0x04, 64, 0 })
                    + endOfTrack }),
            { { 0, 2, 60, 100 }, { 1, 2, 64, 90 } }, 3 },
        { "a data byte after a meta event with no channel status before it ends the track",
            midiFile(4,
                {
                    bytesOf({ 0x00, 0xFF, 0x01, 0x01, 'A', 0x00, 60, 100, 0x00, 0x90, 62, 100, 0x04, 0x80, 62, 0 }) + endOfTrack,
                    bytesOf({ 0x00, 0x90, 67, 100, 0x04, 0x80, 67, 0 }) + endOfTrack,
                }),
            { { 0, 1, 67, 100 } }, 1 },
        { "a system common status ends the track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0xF2, 0x00, 0x00, 0x04, 0x80, 60, 0 }) }), { { 0, 1, 60, 100 } }, 1 },
        { "a delta of five bytes ends the track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0 }) }),
            { { 0, 0.03125, 60, 100 } }, 0.25 },
        { "a meta type as the last byte ends the track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0xFF }) }), { { 0, 1, 60, 100 } }, 1 },
        { "a status byte where a pitch must stand ends the track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0, 0x00, 0x90, 0xC8, 100, 0x04, 0x80, 0xC8, 0 }) + endOfTrack }),
            { { 0, 1, 60, 100 } }, 1 },
        { "a status byte where a velocity must stand ends the track",
            midiFile(4, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x90, 62, 0x90, 62, 0x04, 0x80, 62, 0 }) + endOfTrack }),
            { { 0, 1, 60, 100 } }, 1 },
        { "a track claiming more bytes than the file holds is read to the end of the file",
            headerChunk(4) + QByteArray("MTrk") + bigEndian(0x1000, 4) + bytesOf({ 0x00, 0x90, 60, 100, 0x08, 0x80, 60, 0 }),
            { { 0, 2, 60, 100 } }, 2 },
        { "a longer header and unknown chunks are skipped; the track count is not believed",
            chunk("MThd", bytesOf({ 0, 1, 0, 0, 0, 4, 9, 9, 9, 9 })) + chunk("XFIH", bytesOf({ 1, 2, 3 }))
                + chunk("MTrk", bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0 }) + endOfTrack)
                + chunk("MTrk", bytesOf({ 0x08, 0x90, 67, 100, 0x04, 0x80, 67, 0 }) + endOfTrack),
            { { 0, 1, 60, 100 }, { 2, 1, 67, 100 } }, 3 },
        { "the length is the last note end rounded up to a quarter beat",
            midiFile(10, { bytesOf({ 0x00, 0x90, 60, 100, 0x1F, 0x80, 60, 0 }) + endOfTrack }), { { 0, 3.1, 60, 100 } }, 3.25 },
    };
    for (const Row& row : rows) {
        // The try block sits inside the loop so that one refused file fails its own row and the
        // rest still run.
        try {
            const MIDISequence sequence = MIDISequence::readMIDIFile(row.file, QStringLiteral("Groove"));
            EXPECT_EQ(sequence.name, QStringLiteral("Groove")) << row.what;
            EXPECT_EQ(sequence.notes, row.notes) << row.what;
            // An exact comparison works because multiples of a quarter beat have exact binary
            // values.
            EXPECT_EQ(sequence.lengthBeats, row.lengthBeats) << row.what;
        } catch (const MIDIFileError& error) {
            ADD_FAILURE() << row.what << ": " << error.what();
        }
    }
}

// Both limits are inclusive: each is tested with a file exactly at the limit, then with one byte
// or one note more.
TEST(MIDIFileReader, RefusesFilesTooLargeToImport)
{
    const QByteArray oneNote = midiFile(96, { bytesOf({ 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0 }) + endOfTrack });
    // The count is the size of the whole chunk, including its 8 bytes of type and length, so it
    // must be at least 8.
    const auto padding = [](qsizetype count) { return chunk("XPAD", QByteArray(count - 8, '\0')); };

    const QByteArray largest = oneNote + padding(MIDISequence::maxFileBytes - oneNote.size());
    // Guards the test's own arithmetic; the next two checks mean something only if this file is
    // exactly at the limit.
    ASSERT_EQ(largest.size(), MIDISequence::maxFileBytes);
    EXPECT_EQ(readError(largest), std::nullopt);
    // The extra byte is not even a chunk, so the total size alone must cause the refusal.
    EXPECT_EQ(readError(largest + QByteArray(1, '\0')), Kind::tooLarge);
    // A file as large that is not a MIDI file (a sound file, say) is told as such.
    EXPECT_EQ(readError(QByteArray("RIFF") + QByteArray(MIDISequence::maxFileBytes, '\0')), Kind::notAMIDIFile);

    // Note-ons in running status, never closed: each still counts as a note.
    const auto notes = [](int64_t count) {
        QByteArray track = bytesOf({ 0x00, 0x90, 60, 100 });
        // The first event takes 4 bytes and later ones 3, because running status drops the status
        // byte. Reserving avoids repeated growth over a long track.
        track.reserve(4 + 3 * count);
        for (int64_t index = 1; index < count; ++index)
            track += bytesOf({ 0x00, 60, 100 });
        // There is no end-of-track event: the notes close where the track's bytes run out.
        return midiFile(96, { track });
    };
    // This file must also fit within maxFileBytes, or it would be refused for its size and the
    // note limit would go untested. Keep that in mind when changing either constant.
    const QByteArray most = notes(MIDISequence::maxFileNotes);
    EXPECT_EQ(MIDISequence::readMIDIFile(most, QStringLiteral("x")).notes.size(), static_cast<size_t>(MIDISequence::maxFileNotes));
    EXPECT_EQ(readError(notes(MIDISequence::maxFileNotes + 1)), Kind::tooLarge);
}
