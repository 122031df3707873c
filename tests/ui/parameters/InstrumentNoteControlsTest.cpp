/*
 * Works an instrument's note controls with simulated mouse and drop events, and checks both the
 * widgets and the slot's midi() state. The rules for texts and note lengths are tested first,
 * without widgets. The fixture then shows the controls in a tall window, and its tests go through
 * single-note mode, MIDI file mode, the editor window and the file box. Tempo and the current
 * editor are shared between tests, so the fixture sets the tempo before and after each one and
 * closes an editor left open.
 */
#include "ParametersTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"

#include "app/parameters/InstrumentNoteRules.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "core/Tempo.h"
#include "midi/MIDIFileError.h"
#include "app/midi/MIDIEditorModel.h"
#include "app/midi/MIDIEditorState.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/MIDIEditorWindow.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/parameters/InstrumentNoteControls.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/PillButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

// A real 16-bit mono WAV of a short silence.
void writeWAV(const QString& path)
{
    // A failed ASSERT leaves this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // QDataStream writes big-endian by default, while the numbers in a RIFF file are
    // little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    // 441 samples of 2 bytes are 882 bytes, 10 ms at 44100 Hz. The RIFF size is then 36 + 882 =
    // 918, the file's length without its first 8 bytes.
    const quint32 dataBytes = 2 * 441;
    // writeRawData() puts down the bare tag; the stream's << for a C string would write a length
    // in front of it.
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // The format chunk is 16 bytes long: PCM, one channel, 44100 samples and 44100 * 2 = 88200
    // bytes a second, 2 bytes a frame, 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < dataBytes / 2; ++i)
        out << qint16(0);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The note controls of an instrument slot in a shown window, room above them
// for upward drags.
class InstrumentNoteControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerThemeFonts();
        Tempo::shared().setBpm(120);
        controls = new InstrumentNoteControls(colors, slot, Tempo::shared(), MIDIEditorState::shared());
        auto* layout = new QVBoxLayout(&window);
        // With 400 points on both sides, a drag of 300 points up or down stays inside the window.
        layout->setContentsMargins(10, 400, 10, 400);
        layout->addWidget(controls);
        window.resize(420, 1000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        if (MIDIEditorWindow* editor = MIDIEditorWindow::current())
            editor->window()->close();
        // Carries out pending deleteLater() calls now, while the colours and the slot still exist;
        // the fixture's members are destroyed after TearDown().
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Tempo::shared().setBpm(120);
    }

    // A vertical drag on the card's knob, `dy` points downwards.
    static void drag(KnobCard& card, double dy, Qt::KeyboardModifiers modifiers = {})
    {
        KnobView& knob = *card.knob();
        const QPointF centre = knob.knobGeometry().square.center();
        Pointer pointer(knob);
        // The way is split into two moves, so the knob sees a drag under way before the full
        // distance. A negative dy goes up and raises the value.
        pointer.press(centre, modifiers);
        pointer.move(centre + QPointF(0, dy / 2), modifiers);
        pointer.move(centre + QPointF(0, dy), modifiers);
        pointer.release(centre + QPointF(0, dy), modifiers);
    }

    static void click(QWidget& widget) { Pointer(widget).click(QRectF(widget.rect()).center()); }

    static QString text(KnobCard& card) { return card.knob()->shownValueText(); }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    std::shared_ptr<PluginModuleInstance> slot = std::make_shared<PluginModuleInstance>();
    // Declared after the colours and the slot, so the window is destroyed before them and takes
    // the controls in its layout along.
    QWidget window;
    InstrumentNoteControls* controls = nullptr;
};

} // namespace

TEST(InstrumentNoteRules, TextsAndNoteLengths)
{
    struct Text {
        double value;
        const char* pitch;
        const char* transpose;
    };
    // A value is rounded to a whole note and named with octave note / 12 - 2: 61.5 becomes 62,
    // which is 5 * 12 + 2, so D in octave 3. The pitch stops at 0 for negative values while the
    // transpose keeps its sign. NaN reads as 0, and -0.4 rounds to a zero that is shown with a
    // plus.
    const Text texts[] {
        { 60, "C3", "+60" },
        { 0, "C-2", "+0" },
        { 127, "G8", "+127" },
        { 61.5, "D3", "+62" },
        { -12, "C-2", "-12" },
        { -0.4, "C-2", "+0" },
        { std::numeric_limits<double>::quiet_NaN(), "C-2", "+0" },
    };
    for (const Text& t : texts) {
        EXPECT_EQ(InstrumentNoteRules::pitchText(t.value), t.pitch) << t.value;
        EXPECT_EQ(InstrumentNoteRules::transposeText(t.value), t.transpose) << t.value;
    }

    const std::vector<LFOSyncValue>& options = InstrumentNoteRules::noteLengthOptions();
    // The list halves from 32 bars, 2^5, down to 1/256, 2^-8, which makes 14 entries. Exponent e
    // sits at place 5 - e, so -2, the quarter, is at 7. A length that is not listed, such as the
    // triplet below, gets place 0.
    ASSERT_EQ(options.size(), 14u);
    EXPECT_EQ(options.front().label(), "32 bars");
    EXPECT_EQ(options[7].label(), "1/4");
    EXPECT_EQ(options.back().label(), "1/256");
    EXPECT_EQ(InstrumentNoteRules::noteLengthIndex({ -2, LFONoteKind::straight }), 7);
    EXPECT_EQ(InstrumentNoteRules::noteLengthIndex({ -3, LFONoteKind::triplet }), 0);
    struct Length {
        double knob;
        std::optional<std::string> label;
    };
    // A knob value is rounded and held to places 0 to 13: 6.5 goes up to 7, 6.49 down to 6, -3 to
    // 0 and 40 to 13. Infinity is not held to the end of the list; like NaN it chooses no length.
    const Length lengths[] { { 6.5, "1/4" }, { 6.49, "1/2" }, { -3, "32 bars" }, { 40, "1/256" },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt } };
    for (const Length& l : lengths) {
        const std::optional<LFOSyncValue> chosen = InstrumentNoteRules::noteLengthAt(l.knob);
        EXPECT_EQ(chosen ? std::optional(chosen->label()) : std::nullopt, l.label) << l.knob;
    }
}

TEST_F(InstrumentNoteControlsTest, NoteKnobsWriteWholeValuesAndShowTheirNames)
{
    EXPECT_TRUE(controls->noteRow()->isVisible());
    EXPECT_FALSE(controls->midiRow()->isVisible());
    EXPECT_FALSE(controls->editorButton()->isVisible());
    EXPECT_EQ(controls->modeButton()->text(), "Note");
    EXPECT_EQ(text(*controls->pitchCard()), "C3");
    EXPECT_EQ(text(*controls->velocityCard()), "100");
    EXPECT_EQ(text(*controls->noteLengthCard()), "1/4");

    // 150 pt sweep the whole range: a short drag up is a few semitones, whole.
    drag(*controls->pitchCard(), -10);
    EXPECT_EQ(slot->midi().notePitch(), std::round(slot->midi().notePitch()));
    EXPECT_GT(slot->midi().notePitch(), 60);
    drag(*controls->pitchCard(), 300);
    EXPECT_EQ(slot->midi().notePitch(), 0);
    EXPECT_EQ(text(*controls->pitchCard()), "C-2");
    // Velocity stops at 1 where pitch goes down to 0; in MIDI a note-on with velocity 0 counts as
    // a note-off.
    drag(*controls->velocityCard(), 300);
    EXPECT_EQ(slot->midi().noteVelocity(), 1);
    // The pitch is set past the knob here, and the text has to follow the slot without a refresh
    // from the test.
    slot->midi().setNotePitch(127);
    EXPECT_EQ(text(*controls->pitchCard()), "G8");

    // The frames are the evolve flags; the length card has none.
    click(*controls->pitchCard());
    EXPECT_TRUE(slot->midi().evolvePitch());
    click(*controls->velocityCard());
    EXPECT_TRUE(slot->midi().evolveVelocity());
    click(*controls->noteLengthCard());
    EXPECT_EQ(slot->midi().noteLength(), (LFOSyncValue { -2, LFONoteKind::straight }));
}

TEST_F(InstrumentNoteControlsTest, ALengthOffTheListShowsItselfAtTheLowestPlaceUntilTurned)
{
    // The knob has no place for 1/8T: its value reads 0, the place of 32 bars, while its text
    // still names the real length.
    slot->midi().setNoteLength({ -3, LFONoteKind::triplet });
    EXPECT_EQ(controls->noteLengthCard()->knob()->bindings().value.get(), 0);
    EXPECT_EQ(text(*controls->noteLengthCard()), "1/8T");

    // A small turn lands on a straight length; further up, shorter ones.
    drag(*controls->noteLengthCard(), -3);
    EXPECT_EQ(slot->midi().noteLength().kind, LFONoteKind::straight);
    const double first = slot->midi().noteLength().lengthInBars();
    drag(*controls->noteLengthCard(), -60);
    EXPECT_LT(slot->midi().noteLength().lengthInBars(), first);
    EXPECT_EQ(text(*controls->noteLengthCard()), QString::fromStdString(slot->midi().noteLength().label()));
}

TEST_F(InstrumentNoteControlsTest, MIDIModeSetsTempoTransposeAndPlayback)
{
    click(*controls->modeButton());
    ASSERT_TRUE(slot->midi().playsMIDIFile());
    EXPECT_EQ(controls->modeButton()->text(), "MIDI");
    EXPECT_EQ(controls->modeButton()->look().fill, ThemePalette::blue);
    EXPECT_EQ(controls->modeButton()->toolTip(),
        "Renders play the notes of the MIDI file (click for a single note)");
    EXPECT_FALSE(controls->noteRow()->isVisible());
    EXPECT_TRUE(controls->midiRow()->isVisible());
    EXPECT_TRUE(controls->editorButton()->isVisible());
    EXPECT_TRUE(controls->midiFileView()->isVisible());
    EXPECT_FALSE(controls->midiFileView()->hasSequence());

    // BPM: whole numbers, stopping at 20 and 400.
    drag(*controls->bpmCard(), -7);
    EXPECT_GT(Tempo::shared().bpm(), 120);
    EXPECT_EQ(Tempo::shared().bpm(), std::round(Tempo::shared().bpm()));
    drag(*controls->bpmCard(), -300);
    EXPECT_EQ(Tempo::shared().bpm(), 400);
    EXPECT_EQ(text(*controls->bpmCard()), "400");
    drag(*controls->bpmCard(), 300);
    EXPECT_EQ(Tempo::shared().bpm(), 20);

    // Transpose: signed text, whole semitones; its frame is Pitch's flag.
    EXPECT_EQ(text(*controls->transposeCard()), "+0");
    slot->midi().setMIDITranspose(-12);
    EXPECT_EQ(text(*controls->transposeCard()), "-12");
    drag(*controls->transposeCard(), -5);
    EXPECT_EQ(slot->midi().midiTranspose(), std::round(slot->midi().midiTranspose()));
    EXPECT_GT(slot->midi().midiTranspose(), -12);
    click(*controls->transposeCard());
    EXPECT_TRUE(slot->midi().evolvePitch());
    // The pitch card is hidden in this mode but shares the flag, so the choice holds when the mode
    // changes.
    EXPECT_TRUE(controls->pitchCard()->fields().isSelected.get());

    EXPECT_EQ(controls->loopButton()->text(), "One-shot");
    click(*controls->loopButton());
    EXPECT_TRUE(slot->midi().midiLoop());
    EXPECT_EQ(controls->loopButton()->text(), "Loop");
    EXPECT_EQ(controls->loopButton()->toolTip(),
        "The file repeats until the maximum file length (click for one-shot)");
}

TEST_F(InstrumentNoteControlsTest, ThePillsOpenAndCloseTheMIDIEditor)
{
    // Has to outlive the editor opened for it further down; the pill replaces that editor before
    // this object goes.
    PluginModuleInstance other;
    click(*controls->modeButton());
    PillButton& pill = *controls->editorButton();
    EXPECT_EQ(pill.look().fill, ThemePalette::controlRaised);

    // Opens for this slot; again, closes it.
    click(pill);
    ASSERT_NE(MIDIEditorWindow::current(), nullptr);
    EXPECT_EQ(MIDIEditorWindow::current()->model().instrument(), slot.get());
    EXPECT_TRUE(MIDIEditorWindow::current()->window()->isVisible());
    EXPECT_EQ(pill.look().fill, ThemePalette::blue);
    EXPECT_EQ(pill.toolTip(), "Close the MIDI editor");
    click(pill);
    EXPECT_EQ(MIDIEditorWindow::current(), nullptr);
    EXPECT_EQ(pill.look().fill, ThemePalette::controlRaised);

    // Another instrument's editor is replaced by this slot's.
    MIDIEditorWindow::open(other, colors);
    // An editor is open, but for another instrument, so this click has to open and not close. The
    // pill's choice depends on whose editor it is, not just on whether there is one.
    click(pill);
    ASSERT_NE(MIDIEditorWindow::current(), nullptr);
    EXPECT_EQ(MIDIEditorWindow::current()->model().instrument(), slot.get());

    // Back to Note mode: the open editor closes.
    click(*controls->modeButton());
    EXPECT_FALSE(slot->midi().playsMIDIFile());
    EXPECT_EQ(MIDIEditorWindow::current(), nullptr);
    EXPECT_FALSE(MIDIEditorState::shared().isOpen());
}

TEST_F(InstrumentNoteControlsTest, TheFileBoxImportsAndRemovesThroughTheSlotsQuestions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A length of 16 shows as 4 bars in the box, so a bar is 4 units. The name given here is not
    // seen again, since the box names the import after its file, Groove.
    const MIDISequence written { QStringLiteral("ignored"), { { 0, 1, 60, 100 }, { 1, 1, 64, 90 }, { 2, 2, 67, 80 } },
        16 };
    const QString groove = folder.filePath("Groove.mid");
    ASSERT_NO_FATAL_FAILURE(writeBytes(groove, written.midiFileData(120).value()));
    const QString wav = folder.filePath("x.wav");
    ASSERT_NO_FATAL_FAILURE(writeWAV(wav));
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a plain
    // read of this path would hang the test. It has the right extension, so the name gives no
    // reason to refuse it.
    const QString fifo = folder.filePath("x.mid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    click(*controls->modeButton());
    MIDIFileView& box = *controls->midiFileView();
    ASSERT_TRUE(box.isVisible());
    // Sends the enter event before the drop, as a real drag does. The drop counts as accepted even
    // when the import is then cancelled or refused, and processEvents() runs what it queued before
    // the caller checks the result.
    const auto drop = [&box](const QString& path) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(path) });
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &event);
        ASSERT_TRUE(event.isAccepted());
        QCoreApplication::processEvents();
    };

    // Notes made in the editor: a drop asks before replacing them.
    const MIDISequence sketch { QStringLiteral("Sketch"), { { 0, 1, 72, 100 } }, 4 };
    slot->setMIDISequence(sketch);
    // This flag is what makes a drop or a removal ask first; the import below clears it.
    slot->midi().setMIDIIsEdited(true);
    EXPECT_EQ(box.summary(), "Sketch · 1 notes · 1 bar");
    EXPECT_EQ(box.removeButton()->toolTip(), "Remove all MIDI notes");
    // The answer is a button's index: 1 cancels and 0 replaces. Cancelling goes first, so the
    // second pass still finds the sketch to replace.
    for (int answer : { 1, 0 }) {
        RecordingAlertPresenter alerts({ answer });
        ASSERT_NO_FATAL_FAILURE(drop(groove));
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, "Replace your MIDI notes?");
        EXPECT_EQ(alerts.alerts[0].informativeText,
            "The notes of this instrument were made or changed in the MIDI editor. Importing Groove.mid replaces "
            "them.");
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Replace", "Cancel" }));
        EXPECT_EQ(box.summary(), answer == 1 ? "Sketch · 1 notes · 1 bar" : "Groove · 3 notes · 4 bars");
    }
    EXPECT_EQ(box.summary(), "Groove · 3 notes · 4 bars");
    EXPECT_EQ(slot->midiSequence()->notes, written.notes);
    EXPECT_FALSE(slot->midi().midiIsEdited());
    EXPECT_EQ(box.removeButton()->toolTip(), "Remove the MIDI file");

    // Files the slot cannot use: the reader's words, nothing changed.
    QString notMIDI;
    // The expected text comes from the reader itself, so the test does not depend on its wording.
    // If nothing is thrown, notMIDI stays empty and the check after the block stops the test.
    try {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("x"));
    } catch (const MIDIFileError& error) {
        notMIDI = error.message();
    }
    ASSERT_FALSE(notMIDI.isEmpty());
    struct Refused {
        QString path;
        QString title;
        QString text;
    };
    for (const Refused& r : { Refused { wav, "Can't use x.wav", notMIDI },
             Refused { fifo, "Can't use x.mid", "The file could not be read." } }) {
        RecordingAlertPresenter alerts;
        ASSERT_NO_FATAL_FAILURE(drop(r.path));
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, r.title);
        EXPECT_EQ(alerts.alerts[0].informativeText, r.text);
        EXPECT_EQ(box.summary(), "Groove · 3 notes · 4 bars");
    }

    // Removing edited notes asks; a file's notes go at once.
    slot->midi().setMIDIIsEdited(true);
    QAbstractButton& remove = *box.removeButton();
    // Cancel goes before Remove again, because the answer 0 leaves nothing to ask about.
    for (int answer : { 1, 0 }) {
        RecordingAlertPresenter alerts({ answer });
        click(remove);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, "Remove all MIDI notes?");
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Remove", "Cancel" }));
        EXPECT_EQ(box.hasSequence(), answer == 1);
    }
    EXPECT_FALSE(slot->midiSequence());

    // The empty box's choose panel imports too; that file goes without a question.
    {
        // The block limits the scripted choice to this one click.
        ScriptedFileDialogs dialogs({ groove });
        click(box);
    }
    EXPECT_EQ(box.summary(), "Groove · 3 notes · 4 bars");
    RecordingAlertPresenter alerts;
    click(remove);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_FALSE(box.hasSequence());
    EXPECT_EQ(controls->midiFileView(), &box);
}
