#include "MIDIFileBytes.h"

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QByteArray tempo120 = bytesOf({ 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 });
const QByteArray timeSignature = bytesOf({ 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 });

// What the writer must give for an unnamed sequence at 120 beats per minute
// whose note events and end of track are the given bytes.
QByteArray unnamedFile(const QByteArray& events)
{
    return headerChunk(480, 0, 1) + chunk("MTrk", tempo120 + timeSignature + events);
}

QByteArray written(const MIDISequence& sequence, double bpm = 120)
{
    const std::optional<QByteArray> data = sequence.midiFileData(bpm);
    EXPECT_TRUE(data.has_value());
    return data.value_or(QByteArray());
}

// The track name event's length bytes and text, or nothing without one.
QByteArray nameEvent(const QByteArray& file)
{
    const qsizetype at = file.indexOf(bytesOf({ 0x00, 0xFF, 0x03 }));
    if (at < 0)
        return {};
    qsizetype position = at + 3;
    qsizetype length = 0;
    while (position < file.size()) {
        const auto byte = static_cast<uint8_t>(file[position++]);
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return file.mid(at + 3, position - at - 3 + length);
}

} // namespace

TEST(MIDIFileWriter, WritesTheWorkedExample)
{
    const MIDISequence sequence { QStringLiteral("A"), { { 0, 1, 60, 100 } }, 4 };
    const QByteArray expected = bytesOf({
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, // header
        0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x22, // track, 34 bytes
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500,000 µs per quarter note
        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, // 4/4
        0x00, 0xFF, 0x03, 0x01, 0x41,                   // name "A"
        0x00, 0x90, 0x3C, 0x64,                         // note-on at tick 0
        0x83, 0x60, 0x80, 0x3C, 0x00,                   // note-off 480 ticks later
        0x8B, 0x20, 0xFF, 0x2F, 0x00,                   // end of track at tick 1,920
    });
    EXPECT_EQ(written(sequence), expected);
}

TEST(MIDIFileWriter, WritesNoteEventsInFileOrder)
{
    struct Row {
        const char* what;
        MIDISequence sequence;
        QByteArray events;
    };
    const Row rows[] = {
        { "no duration is one tick; pitch and velocity are clamped",
            { {}, { { 0, 0, 130, 0 }, { 1, 1, -5, 1000 } }, 1 },
            bytesOf({ 0x00, 0x90, 127, 1, 0x01, 0x80, 127, 0, 0x83, 0x5F, 0x90, 0, 127, 0x83, 0x60, 0x80, 0, 0, 0x00, 0xFF, 0x2F, 0x00 }) },
        { "a note-off comes before a note-on at the same tick",
            { {}, { { 0, 2, 60, 100 }, { 2, 1, 60, 90 } }, 4 },
            bytesOf({ 0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0, 0x00, 0x90, 60, 90, 0x83, 0x60, 0x80, 60, 0,
                0x83, 0x60, 0xFF, 0x2F, 0x00 }) },
        { "equal ticks of one kind go by pitch",
            { {}, { { 0, 1, 64, 100 }, { 0, 1, 60, 100 } }, 1 },
            bytesOf({ 0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00 }) },
        { "ticks round halves away from zero; the end is never before the last event",
            { {}, { { 1.0 / 64, 1.0 / 64, 60, 100 } }, 0 }, // 7.5 ticks each
            bytesOf({ 0x08, 0x90, 60, 100, 0x08, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 }) },
        { "no notes: the end of track lies at the length", { {}, {}, 2 }, bytesOf({ 0x87, 0x40, 0xFF, 0x2F, 0x00 }) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(written(row.sequence), unnamedFile(row.events)) << row.what;
}

TEST(MIDIFileWriter, ClampsTheTempo)
{
    const MIDISequence sequence { {}, {}, 0 };
    const auto tempoBytes = [&](double bpm) { return written(sequence, bpm).mid(22 + 4, 3); };
    EXPECT_EQ(tempoBytes(120), bytesOf({ 0x07, 0xA1, 0x20 }));
    EXPECT_EQ(tempoBytes(0.5), bytesOf({ 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(tempoBytes(-20), bytesOf({ 0xFF, 0xFF, 0xFF })); // taken as 1 beat per minute
    EXPECT_EQ(tempoBytes(1e9), bytesOf({ 0x00, 0x00, 0x01 }));
}

TEST(MIDIFileWriter, NamesTheTrackWithItsFirst127Characters)
{
    const auto nameOf = [](const QString& name) { return nameEvent(written(MIDISequence { name, {}, 1 })); };
    EXPECT_EQ(nameOf(QString()), QByteArray());
    EXPECT_EQ(nameOf(QString(200, 'a')), bytesOf({ 0x7F }) + QByteArray(127, 'a'));
    // 73 two-byte and 54 one-byte characters: 200 bytes.
    const QString wide = QString(73, QChar(0xE9)) + QString(60, 'b');
    EXPECT_EQ(nameOf(wide), bytesOf({ 0x81, 0x48 }) + (QString(73, QChar(0xE9)) + QString(54, 'b')).toUtf8());
    // An e with a combining acute accent is one character of three bytes.
    QString accented;
    for (int index = 0; index < 130; ++index)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(nameOf(accented), bytesOf({ 0x82, 0x7D }) + accented.left(254).toUtf8());
}

TEST(MIDIFileWriter, RefusesWhatAFileCannotHold)
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // 268,435,455 ticks is the longest delta four bytes can carry.
    const double longest = 268435455.0 / 480;
    const double beyond = 268435456.0 / 480;
    struct Row {
        const char* what;
        MIDISequence sequence;
        double bpm;
    };
    const Row rows[] = {
        { "a start beyond the longest delta", { {}, { { beyond, 1, 60, 100 } }, 4 }, 120 },
        { "a note longer than the longest delta", { {}, { { 0, beyond, 60, 100 } }, 4 }, 120 },
        { "an end of track beyond the longest delta after the last note", { {}, { { 0, 1, 60, 100 } }, beyond + 1 }, 120 },
        { "an empty sequence longer than the longest delta", { {}, {}, beyond }, 120 },
        { "a start that is not a number", { {}, { { notANumber, 1, 60, 100 } }, 4 }, 120 },
        { "an infinite duration", { {}, { { 0, infinity, 60, 100 } }, 4 }, 120 },
        { "a start beyond any tick count", { {}, { { 1e300, 1, 60, 100 } }, 4 }, 120 },
        { "a note whose end tick overflows", { {}, { { 1.5e16, 1.5e16, 60, 100 } }, 4 }, 120 },
        { "a length that is not a number", { {}, { { 0, 1, 60, 100 } }, notANumber }, 120 },
        { "an infinite length", { {}, {}, infinity }, 120 },
        { "a tempo that is not a number", { {}, {}, 4 }, notANumber },
        { "an infinite tempo", { {}, {}, 4 }, infinity },
    };
    for (const Row& row : rows)
        EXPECT_FALSE(row.sequence.midiFileData(row.bpm).has_value()) << row.what;

    // The longest delta itself is written, and read back as it was.
    const MIDISequence far { {}, { { longest, 1, 60, 100 } }, 0 };
    const std::optional<QByteArray> data = far.midiFileData(120);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->contains(bytesOf({ 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100 })));
    EXPECT_EQ(MIDISequence::readMIDIFile(*data, {}).notes, far.notes);
}

TEST(MIDIFileWriter, ReadsBackWhatItWrote)
{
    const MIDISequence sequence { QStringLiteral("Track name"),
        {
            { 2.3331, 0.01, 72, 0 },   // rounds to 1/480 of a beat; too short; velocity raised to 1
            { 0, 4, 60, 100 },         // holds across the next note of its pitch...
            { 1, 1, 60, 90 },          // ...so the two come back with their ends exchanged
            { 0.5, 1, 200, 300 },      // clamped to 127 / 127
            { 0.5, 0.5, -3, 64 },      // clamped to 0
        },
        5.1 };
    const MIDISequence read = MIDISequence::readMIDIFile(written(sequence), QStringLiteral("File name"));
    EXPECT_EQ(read.name, QStringLiteral("File name"));
    const std::vector<MIDINote> expected {
        { 0, 2, 60, 100 },
        { 0.5, 0.5, 0, 64 },
        { 0.5, 1, 127, 127 },
        { 1, 3, 60, 90 },
        { 1120.0 / 480, 0.03125, 72, 1 },
    };
    EXPECT_EQ(read.notes, expected);
    EXPECT_EQ(read.lengthBeats, 5.25);

    // A note that outlasts the written length stretches it.
    const MIDISequence late { {}, { { 3, 3.1, 60, 100 } }, 4 };
    EXPECT_EQ(MIDISequence::readMIDIFile(written(late), {}).lengthBeats, 6.25);

    // No notes: a valid file that the reader refuses for having none.
    const QByteArray empty = written(MIDISequence { QStringLiteral("Empty"), {}, 8 });
    try {
        MIDISequence::readMIDIFile(empty, {});
        ADD_FAILURE() << "read a file without notes";
    } catch (const MIDIFileError& error) {
        EXPECT_EQ(error.kind(), MIDIFileError::Kind::noNotes);
    }
}
