// Our reader and writer against midicsv and csvmidi, an independent reader and
// writer of standard MIDI files, and against real files made elsewhere.

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace {

// The defaults describe a run that never started, so a caller that checks finished and exitCode ==
// 0 fails it without a special case.
struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Hands the input to the program on its standard input and collects both output streams. If the
// program does not start within 30 seconds the defaults come back; if it crashes or runs past 120
// seconds, finished stays false and the output may be partial.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    ToolRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    // Closing the channel gives the tool its end of file. A tool that reads standard input to the
    // end would otherwise wait until the timeout.
    process.closeWriteChannel();
    // The wait has to come first, since exitStatus and exitCode describe a process that has ended.
    run.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// Uses EXPECT because ASSERT can only return from a void function. After a failed run the test
// goes on with whatever output there was, perhaps none, so callers check for records before they
// index them.
QByteArray toCSV(const QByteArray& file)
{
    EXPECT_TRUE(QFileInfo(QStringLiteral(TIDEWHELK_MIDICSV)).isExecutable()) << "midicsv is missing: " << TIDEWHELK_MIDICSV;
    const ToolRun run = runTool(QStringLiteral(TIDEWHELK_MIDICSV), { QStringLiteral("-"), QStringLiteral("-") }, file);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.errors.constData();
    return run.output;
}

// The options go before the two file arguments, where a dash stands for standard input and output.
// With -z a malformed record ends the run with an error, so a mistake in the CSV built here shows
// up as a failed run.
QByteArray fromCSV(const QByteArray& csv, const QStringList& options = {})
{
    EXPECT_TRUE(QFileInfo(QStringLiteral(TIDEWHELK_CSVMIDI)).isExecutable()) << "csvmidi is missing: " << TIDEWHELK_CSVMIDI;
    const ToolRun run
        = runTool(QStringLiteral(TIDEWHELK_CSVMIDI), options + QStringList { QStringLiteral("-z"), QStringLiteral("-"), QStringLiteral("-") }, csv);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.errors.constData();
    return run.output;
}

// One line of midicsv's output: track, tick, record type, then its fields.
struct Record {
    int track = 0;
    int64_t tick = 0;
    QByteArray type;
    QList<QByteArray> fields;
};

// A line such as "2, 480, Note_on_c, 0, 60, 100" becomes track 2, tick 480, the type, and the
// fields 0, 60 and 100. QList::value gives an empty default for a missing column, so a short line
// yields zeros. Commas inside quoted text split too, so a text field stays whole only if it has
// none.
std::vector<Record> records(const QByteArray& csv)
{
    std::vector<Record> result;
    for (const QByteArray& line : csv.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(',');
        Record record;
        record.track = parts.value(0).trimmed().toInt();
        record.tick = parts.value(1).trimmed().toLongLong();
        record.type = parts.value(2).trimmed();
        for (qsizetype index = 3; index < parts.size(); ++index)
            record.fields.append(parts[index].trimmed());
        result.push_back(record);
    }
    return result;
}

// The sequence that midicsv's account of a file describes, worked out from its
// note records alone: per track, each note-off (or note-on of velocity 0) ends
// the oldest open note of its channel and pitch; notes still open end with the
// track, lowest channel and pitch first.
MIDISequence sequenceFromRecords(const std::vector<Record>& all)
{
    int64_t division = 0;
    // Times stay in ticks until all records are read; the conversion to beats happens once, in the
    // last loop.
    struct Collected {
        int64_t start, end, pitch, velocity;
    };
    std::vector<Collected> collected;
    int64_t latestTrackEnd = 0;
    // Open notes as start tick and velocity, oldest at the front. The map's key order is what
    // closes leftover notes by lowest channel, then lowest pitch.
    std::map<int, std::deque<std::pair<int64_t, int64_t>>> open;
    for (const Record& record : all) {
        if (record.type == "Header") {
            division = record.fields.value(2).toLongLong();
        } else if (record.type == "Start_track") {
            // Pairing is per track: a note-off must not end a note that another track opened.
            open.clear();
        } else if (record.type == "Note_on_c" || record.type == "Note_off_c") {
            const int channel = record.fields.value(0).toInt();
            const int pitch = record.fields.value(1).toInt();
            const int velocity = record.fields.value(2).toInt();
            // Pitches stay below 128, so the low eight bits hold the pitch alone: channel 1, pitch
            // 60 gives 316, and 316 & 0xFF is 60 again.
            const int key = channel * 256 + pitch;
            if (record.type == "Note_on_c" && velocity > 0) {
                // An ending with no open note is ignored. The lookup may leave an empty queue in
                // the map, which adds nothing at the end of the track.
                open[key].push_back({ record.tick, velocity });
            } else if (!open[key].empty()) {
                // The binding copies the pair; a reference would dangle after pop_front.
                const auto [start, onVelocity] = open[key].front();
                open[key].pop_front();
                collected.push_back({ start, std::max(start, record.tick), pitch, onVelocity });
            }
        } else if (record.type == "End_track") {
            for (const auto& [key, notes] : open)
                for (const auto& [start, velocity] : notes)
                    collected.push_back({ start, std::max(start, record.tick), key & 0xFF, velocity });
            open.clear();
            latestTrackEnd = std::max(latestTrackEnd, record.tick);
        }
    }
    MIDISequence sequence;
    // Without a usable Header record there is nothing to divide by, so the result is an empty
    // sequence.
    if (division <= 0)
        return sequence;
    double latestEnd = static_cast<double>(latestTrackEnd) / static_cast<double>(division);
    for (const Collected& note : collected) {
        const double start = static_cast<double>(note.start) / static_cast<double>(division);
        // No note lasts less than a thirty-second of a beat. At 480 ticks per beat that is 15
        // ticks, so a note of 5 ticks is lengthened to 0.03125, and latestEnd below counts the
        // lengthened end.
        const double duration = std::max(static_cast<double>(note.end - note.start) / static_cast<double>(division), 0.03125);
        sequence.notes.push_back({ start, duration, note.pitch, note.velocity });
        latestEnd = std::max(latestEnd, start + duration);
    }
    // Notes were collected in the order they ended, track by track; sorting makes the comparison
    // independent of that.
    MIDISequence::sortNotes(sequence.notes);
    // Rounds up to a quarter beat: an end at 3.1 gives ceil(12.4) / 4 = 3.25.
    sequence.lengthBeats = std::ceil(latestEnd * 4) / 4;
    return sequence;
}

// Turns a refusal into a test failure and an empty sequence, so the calling test can go on to its
// other checks.
MIDISequence read(const QByteArray& file, const QString& name = QStringLiteral("x"))
{
    try {
        return MIDISequence::readMIDIFile(file, name);
    } catch (const MIDIFileError& error) {
        ADD_FAILURE() << error.what();
        return {};
    }
}

// The last note ends near beat 4.25, so the length of 6 can survive a trip through a file only by
// way of the end-of-track tick.
const MIDISequence sample { QStringLiteral("Sample"),
    {
        { 0, 4, 60, 100 },
        { 0, 0.5, 64, 90 },
        { 0.5, 0.5, 67, 80 },
        { 1, 1, 60, 70 }, // inside the first note of its pitch
        { 1.25, 0.01, 72, 0 },
        { 2, 2, 64, 127 },
        { 3.999, 0.25, 71, 50 }, // 1,919.52 ticks: written at beat 4
    },
    6 };

} // namespace

TEST(MIDIFileInterop, ReadsRealFilesAsMidicsvDoes)
{
    const QDir folder(QStringLiteral(TIDEWHELK_OPENMSX_DIR));
    const QStringList names = folder.entryList({ QStringLiteral("*.mid") }, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10) << "the real MIDI files are missing from " << TIDEWHELK_OPENMSX_DIR;
    std::map<int64_t, int> divisions;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = file.readAll();
        const std::vector<Record> all = records(toCSV(data));
        // This has to stop the test, because all.front() below needs a record. The third field of
        // the Header record is the division.
        ASSERT_FALSE(all.empty()) << name.toStdString();
        ++divisions[all.front().fields.value(2).toLongLong()];

        MIDISequence expected = sequenceFromRecords(all);
        // Note records carry no name, so it is set here before whole sequences are compared.
        expected.name = QFileInfo(name).completeBaseName();
        const MIDISequence ours = read(data, expected.name);
        EXPECT_FALSE(ours.notes.empty()) << name.toStdString();
        EXPECT_EQ(ours.notes.size(), expected.notes.size()) << name.toStdString();
        EXPECT_TRUE(ours == expected) << name.toStdString();
    }
    // The set spans several divisions, so tick conversion is really exercised.
    EXPECT_GE(divisions.size(), 3u);
}

// Checks the raw records first, then the notes they describe, so a wrong header or tempo is told
// apart from wrong notes.
TEST(MIDIFileInterop, MidicsvReadsWhatWeWrite)
{
    const std::optional<QByteArray> data = sample.midiFileData(100);
    ASSERT_TRUE(data.has_value());
    const std::vector<Record> all = records(toCSV(*data));
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all[0].type, "Header");
    EXPECT_EQ(all[0].fields, (QList<QByteArray> { "0", "1", "480" }));
    const auto find = [&](const char* type) {
        return std::find_if(all.begin(), all.end(), [&](const Record& record) { return record.type == type; });
    };
    ASSERT_NE(find("Tempo"), all.end());
    // The tempo is stored as microseconds per quarter note: 60,000,000 / 100 = 600,000.
    EXPECT_EQ(find("Tempo")->fields, QList<QByteArray> { "600000" });
    ASSERT_NE(find("Time_signature"), all.end());
    // The second field is a power of two, so 4 and 2 mean 4/4.
    EXPECT_EQ(find("Time_signature")->fields, (QList<QByteArray> { "4", "2", "24", "8" }));
    ASSERT_NE(find("Title_t"), all.end());
    EXPECT_EQ(find("Title_t")->fields, QList<QByteArray> { "\"Sample\"" });
    ASSERT_NE(find("End_track"), all.end());
    EXPECT_EQ(find("End_track")->tick, 6 * 480);

    MIDISequence expected = sequenceFromRecords(all);
    // Differs from the sample where a file cannot hold it. Velocity 0 would read as a note-off, so
    // it comes back as 1; 0.01 beat is 4.8 ticks, under the 15-tick minimum.
    const std::vector<MIDINote> notes {
        { 0, 2, 60, 100 }, // the note-off at beat 2 ends the older note of pitch 60
        { 0, 0.5, 64, 90 },
        { 0.5, 0.5, 67, 80 },
        { 1, 3, 60, 70 },
        { 1.25, 0.03125, 72, 1 },
        { 2, 2, 64, 127 },
        { 4, 0.25, 71, 50 },
    };
    EXPECT_EQ(expected.notes, notes);
    EXPECT_EQ(expected.lengthBeats, 6);
}

TEST(MIDIFileInterop, RoundTripThroughCsvmidiWithRunningStatusAndSeveralTracks)
{
    const std::optional<QByteArray> data = sample.midiFileData(120);
    ASSERT_TRUE(data.has_value());
    // The baseline is the file read back, not the sample itself, since writing has already rounded
    // times and re-paired the notes of pitch 60.
    const MIDISequence direct = read(*data);

    // Rewrite midicsv's account of our file as three tracks: the tempo, the even
    // pitches ending with note-offs, the odd pitches ending with note-ons of
    // velocity 0. csvmidi then writes them with running status.
    const std::vector<Record> all = records(toCSV(*data));
    QByteArray tempo, even, odd;
    int64_t endTick = 0;
    for (const Record& record : all) {
        if (record.type == "End_track")
            endTick = record.tick;
        if (record.type == "Tempo")
            tempo += "1, 0, Tempo, " + record.fields.value(0) + "\n";
        if (record.type != "Note_on_c" && record.type != "Note_off_c")
            continue;
        const QByteArray pitch = record.fields.value(1);
        const bool isOff = record.type == "Note_off_c";
        const QByteArray tick = QByteArray::number(record.tick);
        // The release velocity of 64 must not leak into the result: a note keeps the velocity of
        // its note-on.
        if (pitch.toInt() % 2 == 0)
            even += "2, " + tick + ", " + record.type + ", 0, " + pitch + ", " + (isOff ? QByteArray("64") : record.fields.value(2)) + "\n";
        else
            odd += "3, " + tick + ", Note_on_c, 0, " + pitch + ", " + (isOff ? QByteArray("0") : record.fields.value(2)) + "\n";
    }
    const QByteArray end = QByteArray::number(endTick);
    // Ticks are copied unchanged, so the division must stay 480. Ending all three tracks at the
    // same tick keeps the sequence length.
    const QByteArray csv = "0, 0, Header, 1, 3, 480\n"
                           "1, 0, Start_track\n" + tempo + "1, " + end + ", End_track\n"
                           "2, 0, Start_track\n" + even + "2, " + end + ", End_track\n"
                           "3, 0, Start_track\n" + odd + "3, " + end + ", End_track\n"
                           "0, 0, End_of_file\n";
    const QByteArray compressed = fromCSV(csv);
    // With -x csvmidi writes out each status byte. The size comparison below proves that the other
    // file really uses running status.
    const QByteArray uncompressed = fromCSV(csv, { QStringLiteral("-x") });
    ASSERT_FALSE(compressed.isEmpty());
    EXPECT_LT(compressed.size(), uncompressed.size()) << "csvmidi did not use running status";

    EXPECT_EQ(read(compressed).notes, direct.notes);
    EXPECT_EQ(read(compressed).lengthBeats, direct.lengthBeats);
    EXPECT_EQ(read(uncompressed).notes, direct.notes);
    // Reading the file back through midicsv checks that the rewritten CSV kept its meaning, apart
    // from our own reader.
    EXPECT_EQ(sequenceFromRecords(records(toCSV(compressed))).notes, direct.notes);
}
