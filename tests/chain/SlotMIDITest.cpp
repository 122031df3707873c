/*
 * Imports MIDI files into a plug-in slot and checks the resulting sequence, its edited and playing
 * flags, the alerts shown and the notifications posted. The files are built byte by byte, written
 * by MIDISequence or taken from an installed music set. Alerts are answered from a scripted list
 * and recorded, while a counter gathers the posts made after its creation, so several tests create
 * it only once the slot is set up. A last test covers the preset extension and data of different
 * kinds of slot content.
 */
#include "chain/PluginModuleInstance.h"
#include "midi/MIDIFileError.h"

#include "chain/ChainTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A format-0 file with the given division whose one track holds `events`.
QByteArray midiBytes(uint16_t division, const QByteArray& events)
{
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end. These 12 bytes stop just before the division.
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01", 12);
    // MIDI files store numbers with the high byte first: 96 becomes 0x00 0x60.
    file.append(static_cast<char>(division >> 8)).append(static_cast<char>(division & 0xFF));
    // Each track has to end with the end-of-track event, here at a delta time of zero.
    const QByteArray track = events + QByteArray("\0\xFF\x2F\0", 4);
    // Counts the end event too: the 8 bytes of oneNote give a track length of 12.
    const auto length = static_cast<uint32_t>(track.size());
    file.append("MTrk");
    for (int shift : { 24, 16, 8, 0 })
        file.append(static_cast<char>((length >> shift) & 0xFF));
    return file + track;
}

// Middle C for one beat at 96 ticks per beat.
const QByteArray oneNote("\0\x90\x3C\x64\x60\x80\x3C\0", 8);

// Owns a temporary folder that is deleted together with it, so the paths it hands out are good
// only while it lives.
struct MIDIFolder {
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and its buffer flushed, as `file` goes out of scope here; the caller
        // can read it at once.
        return path;
    }
    QTemporaryDir folder;
};

// Nothing here marks the notes as edited. That is a separate flag on the slot, which tests set
// when they want the question to be asked.
MIDISequence editedSequence()
{
    return { "Sketch", { { 0, 1, 64, 90 }, { 1, 1, 67, 90 } }, 2 };
}

TEST(SlotMIDI, ImportingAFileReplacesTheSequenceAndAnnouncesIt)
{
    MIDIFolder files;
    // Written without a name, so the one checked below can only come from the file name. The last
    // note ends at beat 3.5, yet the sequence must come back 4 beats long.
    const MIDISequence written { "", { { 0, 0.5, 60, 100 }, { 0.5, 1, 64, 80 }, { 2, 1.5, 67, 127 } }, 4 };
    const QString path = files.write("Groove.mid", *written.midiFileData(120));

    PluginModuleInstance slot;
    slot.midi().setMIDIIsEdited(true); // edited, but without notes: no question
    RecordingAlertPresenter alerts;
    NotificationCounter notifications;
    ASSERT_TRUE(slot.midi().importMIDIFile(path));
    EXPECT_TRUE(alerts.alerts.empty());
    ASSERT_TRUE(slot.midiSequence());
    EXPECT_EQ(slot.midiSequence()->name, "Groove");
    EXPECT_EQ(slot.midiSequence()->notes, written.notes);
    EXPECT_EQ(slot.midiSequence()->lengthBeats, 4);
    EXPECT_EQ(notifications.midiSequenceObjects, std::vector<QObject*> { &slot });
    EXPECT_EQ(notifications.lfoConnections, 0);
    EXPECT_TRUE(slot.midi().playsMIDIFile());
    EXPECT_FALSE(slot.midi().midiIsEdited());
    EXPECT_TRUE(slot.midi().usesMIDISequence());

    // Only the last extension goes.
    EXPECT_TRUE(slot.midi().importMIDIFile(files.write("Groove.take2.mid", *written.midiFileData(90))));
    EXPECT_EQ(slot.midiSequence()->name, "Groove.take2");
}

TEST(SlotMIDI, EveryWriteOfTheSequencePostsOnce)
{
    PluginModuleInstance slot;
    NotificationCounter notifications;
    // Watches the property's signal next to the posted notification, since the two follow
    // different rules: a post for each write, a signal only when the value differs.
    QSignalSpy changes(&slot.midi(), &InstrumentMIDI::midiSequenceChanged);
    slot.setMIDISequence(editedSequence());
    slot.setMIDISequence(editedSequence()); // the same again: still a write
    slot.setMIDISequence(std::nullopt);
    EXPECT_EQ(notifications.midiSequenceObjects, (std::vector<QObject*> { &slot, &slot, &slot }));
    // None to a sequence, then a sequence to none; the identical write in the middle is not a
    // change.
    EXPECT_EQ(changes.count(), 2) << "the property's own signal only on a real change";
}

TEST(SlotMIDI, RealFilesReadAsTheReaderReadsThem)
{
    const QDir folder(TIDEWHELK_OPENMSX_DIR);
    const QStringList names = folder.entryList({ "*.mid" }, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 2) << "openttd-openmsx is installed by scripts/bootstrap";
    RecordingAlertPresenter alerts;
    PluginModuleInstance slot;
    // The first two by name are enough, and sorting makes it the same two on each run.
    for (const QString& name : names.mid(0, 2)) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Drops just the last extension, as the import does; otherwise the names would make equal
        // sequences differ.
        const QString baseName = QFileInfo(name).completeBaseName();
        const MIDISequence expected = MIDISequence::readMIDIFile(file.readAll(), baseName);
        ASSERT_TRUE(slot.midi().importMIDIFile(folder.filePath(name))) << name.toStdString();
        EXPECT_EQ(*slot.midiSequence(), expected) << name.toStdString();
    }
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST(SlotMIDI, AFileThatCannotBeUsedIsReportedAndChangesNothing)
{
    MIDIFolder files;
    const QString fifo = files.folder.filePath("pipe.mid");
    // Opening a pipe for reading normally blocks until something writes to it. The import has to
    // turn it down without waiting, or this test would hang.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString huge = files.write("huge.mid", midiBytes(96, oneNote));
    {
        QFile file(huge);
        // One byte over the limit. The start is still a valid file, so its size is the only ground
        // for refusing it.
        ASSERT_TRUE(file.resize(MIDISequence::maxFileBytes + 1)); // sparse: nothing is written
    }
    // A 20 MB sound file dropped on the MIDI box is not a MIDI file, whatever its size.
    const QString bigSound = files.write("big.wav", "RIFF");
    {
        QFile file(bigSound);
        ASSERT_TRUE(file.resize(20'000'000));
    }
    // A folder with a MIDI extension: the name alone must not be enough to pass.
    QDir(files.folder.path()).mkdir("folder.mid");

    const QString notMIDI = MIDIFileError(MIDIFileError::Kind::notAMIDIFile).message();
    const QString unreadable = QStringLiteral("The file could not be read.");
    struct Case {
        QString path;
        QString fileName;
        QString reason;
    };
    // The rows separate the reasons for refusal: wrong content, timing that isn't in ticks per
    // beat, a valid file without notes, too many bytes, and paths that can't be read as a file.
    // The large .wav is reported as not MIDI rather than as too large.
    const std::vector<Case> cases {
        { files.write("notes.txt", "C D E F G"), "notes.txt", notMIDI },
        { files.write("short.mid", "MThd"), "short.mid", notMIDI },
        { files.write("empty.mid", ""), "empty.mid", notMIDI },
        { files.write("smpte.mid", midiBytes(0xE728, oneNote)), "smpte.mid",
            MIDIFileError(MIDIFileError::Kind::unsupportedTiming).message() },
        { files.write("silent.mid", midiBytes(96, {})), "silent.mid",
            MIDIFileError(MIDIFileError::Kind::noNotes).message() },
        { huge, "huge.mid", MIDIFileError(MIDIFileError::Kind::tooLarge).message() },
        { bigSound, "big.wav", notMIDI },
        { files.folder.filePath("absent.mid"), "absent.mid", unreadable },
        { fifo, "pipe.mid", unreadable },
        { files.folder.filePath("folder.mid"), "folder.mid", unreadable },
    };

    PluginModuleInstance slot;
    // Not flagged as edited, so no replace question gets mixed in with the error alerts. The write
    // also comes before the counter is created and isn't counted.
    slot.setMIDISequence(editedSequence());
    RecordingAlertPresenter alerts;
    NotificationCounter notifications;
    for (const Case& test : cases) {
        // Cleared for each row, so that the single alert checked below belongs to this file.
        alerts.alerts.clear();
        EXPECT_FALSE(slot.midi().importMIDIFile(test.path)) << test.fileName.toStdString();
        ASSERT_EQ(alerts.alerts.size(), 1u) << test.fileName.toStdString();
        EXPECT_EQ(alerts.alerts[0],
            (Alert { Alert::Style::warning, "Can't use " + test.fileName, test.reason, {} }))
            << test.fileName.toStdString();
    }
    EXPECT_EQ(slot.midiSequence(), editedSequence());
    EXPECT_FALSE(slot.midi().playsMIDIFile());
    EXPECT_TRUE(notifications.midiSequenceObjects.empty());
}

TEST(SlotMIDI, EditedNotesAreReplacedOrRemovedOnlyWhenTheUserSaysSo)
{
    MIDIFolder files;
    const QString path = files.write("Take.mid", midiBytes(96, oneNote));
    const Alert replaceQuestion { Alert::Style::warning, "Replace your MIDI notes?",
        "The notes of this instrument were made or changed in the MIDI editor. Importing Take.mid replaces them.",
        { "Replace", "Cancel" } };
    const Alert removeQuestion { Alert::Style::warning, "Remove all MIDI notes?",
        "These notes were made or changed in the MIDI editor and exist nowhere else. Removing them cannot be undone. "
        "To keep them, cancel and use File > Export MIDI File… first.",
        { "Remove", "Cancel" } };

    PluginModuleInstance slot;
    slot.setMIDISequence(editedSequence());
    slot.midi().setMIDIIsEdited(true);
    // Takes both the flag and some notes; with the flag alone an import goes ahead unasked.
    ASSERT_TRUE(slot.midi().hasEditedMIDINotes());
    EXPECT_FALSE(slot.midi().usesMIDISequence()) << "not playing the sequence";

    // Cancel, then an alert closed without an answer, then Replace.
    RecordingAlertPresenter alerts({ 1, -1, 0 });
    NotificationCounter notifications;
    // Answers are button indexes: 1 is Cancel, -1 no choice and 0 Replace. The first two calls
    // must therefore leave the notes, flags and notifications untouched.
    EXPECT_FALSE(slot.midi().importMIDIFile(path));
    EXPECT_FALSE(slot.midi().importMIDIFile(path));
    EXPECT_EQ(slot.midiSequence(), editedSequence());
    EXPECT_TRUE(slot.midi().midiIsEdited());
    EXPECT_FALSE(slot.midi().playsMIDIFile());
    EXPECT_TRUE(notifications.midiSequenceObjects.empty());
    EXPECT_TRUE(slot.midi().importMIDIFile(path));
    EXPECT_EQ(alerts.alerts, (std::vector<Alert> { replaceQuestion, replaceQuestion, replaceQuestion }));
    EXPECT_EQ(slot.midiSequence()->name, "Take");
    EXPECT_FALSE(slot.midi().midiIsEdited());

    // An imported, unedited sequence goes without a question; playing stays as it was.
    alerts.alerts.clear();
    EXPECT_TRUE(slot.midi().clearMIDISequence());
    EXPECT_FALSE(slot.midiSequence());
    EXPECT_TRUE(slot.midi().playsMIDIFile());
    EXPECT_TRUE(alerts.alerts.empty());
    // One post for the import and one for the removal; the two refused imports added none.
    EXPECT_EQ(notifications.midiSequenceObjects.size(), 2u);

    slot.setMIDISequence(editedSequence());
    slot.midi().setMIDIIsEdited(true);
    // Takes over from the earlier presenter with a fresh list of answers: Cancel first, then
    // Remove.
    RecordingAlertPresenter removeAnswers({ 1, 0 });
    EXPECT_FALSE(slot.midi().clearMIDISequence());
    EXPECT_EQ(slot.midiSequence(), editedSequence());
    EXPECT_TRUE(slot.midi().clearMIDISequence());
    EXPECT_EQ(removeAnswers.alerts, (std::vector<Alert> { removeQuestion, removeQuestion }));
    EXPECT_FALSE(slot.midiSequence());
    EXPECT_FALSE(slot.midi().midiIsEdited());
    // The direct write and the removal; the cancelled removal wrote nothing.
    EXPECT_EQ(notifications.midiSequenceObjects.size(), 4u);

    // Without a presenter nobody can say yes.
    AlertPresenter* const installed = AlertPresenter::installed();
    // Removing edited notes can't be undone, so with nobody to ask the answer has to count as no.
    AlertPresenter::install(nullptr);
    slot.setMIDISequence(editedSequence());
    slot.midi().setMIDIIsEdited(true);
    EXPECT_FALSE(slot.midi().clearMIDISequence());
    // Put back what was installed, so that the presenters still in scope are destroyed in the
    // state they left.
    AlertPresenter::install(installed);
}

TEST(SlotMIDI, PresetExtensions)
{
    PluginModuleInstance slot;
    // An empty slot and a built-in module have neither an extension nor data.
    EXPECT_EQ(slot.presets().fileExtension(), std::nullopt);
    EXPECT_EQ(waitForTask(slot.presets().data()), std::nullopt);
    waitForTask(slot.load(moduleDescriptor(ModuleType::delay), false));
    EXPECT_EQ(slot.presets().fileExtension(), std::nullopt);
    EXPECT_EQ(waitForTask(slot.presets().data()), std::nullopt);

    ScopedHostedMaker maker(PluginDescriptor::Format::au,
        makerGiving([](const PluginDescriptor&) { return std::make_shared<ScriptedBackend>(); }));
    waitForTask(slot.load(audioUnitDescriptor("Verb"), false));
    EXPECT_TRUE(slot.isAudioUnit());
    EXPECT_EQ(slot.presets().fileExtension(), "aupreset");
    // Having an extension doesn't promise data: the format decides the first and the backend the
    // second, so callers must handle an empty result.
    EXPECT_EQ(waitForTask(slot.presets().data()), std::nullopt) << "the backend gives no Audio Unit preset";
}

} // namespace
