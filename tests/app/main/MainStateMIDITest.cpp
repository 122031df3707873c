// The File menu's MIDI import and export and the plug-in preset export, as
// the window does them around the instrument slot.

#include "MainStateTestSupport.h"

#include "core/Tempo.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace MainStateTest;

namespace {

// Each call builds an equal sequence, so a test can compare what a slot holds with a fresh groove
// of the same name. The fractional values such as 2.5 and 0.5 make a round trip through a file
// prove more than whole numbers would.
MIDISequence groove(const QString& name)
{
    return { name, { { 0, 1, 60, 100 }, { 1, 0.5, 64, 90 }, { 2.5, 1.5, 67, 80 } }, 4 };
}

// The project tempo, put back when the test ends.
class TempoAt {
public:
    // The initialiser of saved_ runs before this body, so the old tempo is read before the new one
    // replaces it.
    explicit TempoAt(double bpm) { Tempo::shared().setBpm(bpm); }
    ~TempoAt() { Tempo::shared().setBpm(saved_); }
    // A copy would put the old tempo back a second time, at a moment the test did not choose.
    TempoAt(const TempoAt&) = delete;
    TempoAt& operator=(const TempoAt&) = delete;

private:
    // Guards nest: with 120 and then 90 in one scope, the inner guard goes first and restores 120,
    // then the outer one restores the tempo from before the test.
    double saved_ = Tempo::shared().bpm();
};

class MIDITest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
        state->appear(); // installs the menu's closures, which the tests call
    }

    // The file is named after the sequence, so two sequences of one name would overwrite each
    // other in the temporary folder. The QFile closes on return, which flushes the bytes before
    // the caller opens the path.
    QString writeMIDIFile(const MIDISequence& sequence, double bpm)
    {
        const QString path = temporary.filePath(sequence.name + ".mid");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The result is dereferenced unchecked, so the sequence passed in must be one that yields
        // file data.
        file.write(*sequence.midiFileData(bpm));
        return path;
    }

    // Turns the file into text with a separate program, so a test can check the bytes without
    // relying on the application's own reader.
    static QByteArray midicsv(const QString& path)
    {
        QProcess process;
        process.start(QStringLiteral(TIDEWHELK_MIDICSV), { path });
        // The exit code is read after the process has ended, thanks to the order of the two
        // conditions. A failure here does not stop the test, and the caller then gets whatever was
        // printed.
        EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0) << "midicsv: " << TIDEWHELK_MIDICSV;
        return process.readAllStandardOutput();
    }
};

TEST_F(MIDITest, AnImportShowsTheInstrumentWithItsParameters)
{
    const QString file = writeMIDIFile(groove("Groove"), 120);
    // Three answers serve four imports: the second import gets the file, the third a cancel and
    // the fourth the file again. The first import stops before the panel.
    ScriptedFileDialogs dialogs({ file, std::nullopt, file });
    // The first answer closes the alert about the missing instrument; the second, 1, is the No to
    // the replace question.
    RecordingAlertPresenter alerts({ 0, 1 });

    // Without an instrument there is nothing to play the file: said, no panel.
    commands.run(CommandID::importMIDI);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "No instrument loaded");
    EXPECT_EQ(alerts.alerts[0].informativeText, "Set the Source to the instrument and choose a plugin first; then "
                                                "the MIDI file has something to play it.");
    EXPECT_TRUE(dialogs.requests.empty());

    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    // A selected filter and a hidden parameter panel differ from what a successful import leaves
    // behind, so the checks can tell an abandoned import from a completed one.
    auto filter = addModule(ModuleType::filter, "Filter");
    state->chainPanel().setSelectedModuleID(filter->id());
    layout.setVisible(false, Panel::parameters);
    // Notes written in the editor: the slot asks before replacing them, and No keeps all.
    state->sourcePanel().instrument()->setMIDISequence(groove("Mine"));
    state->sourcePanel().instrument()->midi().setMIDIIsEdited(true);
    // The panel comes before the question: this import uses up a scripted file, and No then drops
    // that file.
    commands.run(CommandID::importMIDI);
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1].message, "Replace your MIDI notes?");
    commands.run(CommandID::importMIDI); // the open panel cancelled
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);
    EXPECT_EQ(state->chainPanel().selectedModuleID(), filter->id());
    EXPECT_FALSE(layout.visiblePanels().contains(Panel::parameters));
    EXPECT_EQ(state->sourcePanel().instrument()->midiSequence()->name, "Mine");

    // With the edited mark off, the notes already in the slot are replaced without a question.
    state->sourcePanel().instrument()->midi().setMIDIIsEdited(false);
    commands.run(CommandID::importMIDI);
    EXPECT_EQ(state->sourcePanel().instrument()->midiSequence(), groove("Groove"));
    EXPECT_TRUE(state->sourcePanel().instrument()->midi().playsMIDIFile());
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::instrument);
    EXPECT_EQ(state->chainPanel().selectedModuleID(), state->sourcePanel().instrument()->id());
    EXPECT_TRUE(layout.visiblePanels().contains(Panel::parameters));

    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].kind, FileDialogRequest::Kind::open);
    EXPECT_EQ(dialogs.requests[0].nameFilters, QStringList { "MIDI Files (*.mid *.midi)" });
    EXPECT_EQ(dialogs.requests[0].prompt, "Import");
}

TEST_F(MIDITest, AnExportIsReadBackAtTheTempoOfTheMomentOfExport)
{
    // The notes are set at 120 bpm and exported at 90, so a file that kept the earlier tempo would
    // hold 500000 microseconds per quarter note and fail the check below.
    const TempoAt importedAt(120);
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    state->sourcePanel().instrument()->setMIDISequence(groove("Groove"));
    const QString path = temporary.filePath("Exported.mid");
    ScriptedFileDialogs dialogs({ path });

    const TempoAt exportedAt(90);
    commands.run(CommandID::exportMIDI);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, FileDialogRequest::Kind::save);
    EXPECT_EQ(dialogs.requests[0].proposedName, "Groove.mid");
    EXPECT_EQ(dialogs.requests[0].title, "Export the notes of the MIDI editor as a MIDI file");
    EXPECT_EQ(dialogs.requests[0].nameFilters, QStringList { "MIDI Files (*.mid)" });
    EXPECT_EQ(dialogs.requests[0].prompt, "Export");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reader is given another name, so the notes alone are compared and not the whole
    // sequences.
    const MIDISequence read = MIDISequence::readMIDIFile(file.readAll(), "Exported");
    EXPECT_EQ(read.notes, groove("Groove").notes);

    const QString csv = QString::fromUtf8(midicsv(path));
    const QRegularExpressionMatch tempo = QRegularExpression(R"(Tempo, (\d+))").match(csv);
    ASSERT_TRUE(tempo.hasMatch()) << csv.toStdString();
    // 60,000,000 / 90 is 666,666.67, but a MIDI file stores a whole number of microseconds, hence
    // the tolerance of 1.
    EXPECT_NEAR(tempo.captured(1).toDouble(), 60e6 / 90, 1) << "microseconds per quarter note at 90 bpm";
    // The last number is the velocity. Requiring it to start with 1 to 9 leaves out note-ons of
    // velocity 0, which MIDI treats as note-offs, so the count is that of the three notes.
    EXPECT_EQ(csv.count(QRegularExpression(R"(Note_on_c, \d+, \d+, [1-9])")), 3);
}

TEST_F(MIDITest, TheProposedNameIsTheSequencesMadeSafe)
{
    struct Case {
        QString name;
        QString proposed;
    };
    // An empty name falls back to Tidewhelk. Slashes and the null character become hyphens, while
    // dots, the colon and the space stay. The null is joined on as a QChar because inside a plain
    // literal it would end the string early.
    const Case cases[] = {
        { "Groove", "Groove.mid" },
        { "", "Tidewhelk.mid" },
        { "../../etc/x", "..-..-etc-x.mid" },
        { QString("a") + QChar(0) + "b: c", "a-b: c.mid" },
    };
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    // No answers are scripted, since the test reads the recorded request and needs no saved file.
    ScriptedFileDialogs dialogs;
    for (const Case& row : cases) {
        state->sourcePanel().instrument()->setMIDISequence(groove(row.name));
        commands.run(CommandID::exportMIDI);
        EXPECT_EQ(dialogs.requests.back().proposedName, row.proposed);
    }
}

TEST_F(MIDITest, WithoutNotesOrAWritableFileTheUserIsTold)
{
    // The parent folder does not exist, so opening this path for writing fails.
    const QString blocked = temporary.filePath("missing folder/Groove.mid");
    ScriptedFileDialogs dialogs({ blocked });
    RecordingAlertPresenter alerts;

    // A slot that was given no sequence and one whose sequence is empty lead to the same alert,
    // before a save panel opens. The scripted path therefore remains for the third export.
    commands.run(CommandID::exportMIDI);
    state->sourcePanel().instrument()->setMIDISequence(MIDISequence { "Empty", {}, 8 }); // a length but no notes
    commands.run(CommandID::exportMIDI);
    ASSERT_EQ(alerts.alerts.size(), 2u);
    for (const Alert& alert : alerts.alerts) {
        EXPECT_EQ(alert.message, "There are no MIDI notes to export");
        EXPECT_EQ(alert.informativeText, "Write notes in the MIDI editor, or import a MIDI file, and try again.");
    }
    EXPECT_TRUE(dialogs.requests.empty());

    state->sourcePanel().instrument()->setMIDISequence(groove("Groove"));
    commands.run(CommandID::exportMIDI);
    ASSERT_EQ(alerts.alerts.size(), 3u);
    EXPECT_EQ(alerts.alerts[2].message, "The MIDI file could not be saved.");
    EXPECT_FALSE(alerts.alerts[2].informativeText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(blocked));
    EXPECT_EQ(state->sourcePanel().instrument()->midiSequence(), groove("Groove")) << "the sequence stays";
}

TEST_F(MIDITest, APresetIsExportedOnlyForASlotWithAPresetFormat)
{
    std::vector<std::shared_ptr<PluginModuleInstance>> exported;
    // This replaces the state made in SetUp, so appear() has to run again to install the menu's
    // closures for the new one.
    makeState([&](MainState::Setup& setup) {
        setup.hooks.exportPluginPreset = [&](std::shared_ptr<PluginModuleInstance> slot) { exported.push_back(slot); };
    });
    state->appear();
    const auto filter = addModule(ModuleType::filter, "Filter");
    const auto empty = std::make_shared<PluginModuleInstance>();
    const auto hosted = std::make_shared<PluginModuleInstance>();
    // The chain now holds a built-in module, an empty slot and a slot that is about to receive a
    // hosted plug-in.
    state->moduleStore().setPlugins({ filter, empty, hosted });
    loadHosted(*hosted, "Echo");

    commands.run(CommandID::exportPreset); // nothing selected
    for (const auto& slot : { filter, empty, hosted }) {
        state->chainPanel().setSelectedModuleID(slot->id());
        commands.run(CommandID::exportPreset);
    }
    // Four commands lead to one call of the hook: no selection, the built-in module and the empty
    // slot are all passed over.
    EXPECT_EQ(exported, std::vector<std::shared_ptr<PluginModuleInstance>> { hosted });
}

} // namespace
