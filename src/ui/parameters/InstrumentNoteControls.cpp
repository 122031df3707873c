/*
 * Shows the note settings of an instrument slot in one of two forms: knobs for a single note, or a
 * MIDI file with its playback controls. Both forms are built once, and showState() switches
 * between them by visibility. The knobs and buttons write to the slot's InstrumentMIDI, to Tempo
 * or to the editor window. The display is updated from the change signals of those objects, so
 * changes made elsewhere show up too. The sequence has its own path through showSequence(), apart
 * from the other state.
 */
#include "ui/parameters/InstrumentNoteControls.h"

#include "app/parameters/InstrumentNoteRules.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "core/Tempo.h"
#include "app/midi/MIDIEditorModel.h"
#include "app/midi/MIDIEditorState.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/MIDIEditorWindow.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/PillButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int rowSpacing = 10;
constexpr int pillSpacing = 8;
constexpr int cardSpacing = 12;

// Being lit changes the first colour alone; size and text stay the same, so the pill does not jump
// when toggled.
PillButton::Look modeLook(bool lit)
{
    return { lit ? ThemePalette::blue : ThemePalette::controlRaised, ThemePalette::text, ThemeFontWeight::medium, 11,
        14, 4 };
}

// Starts from the mode pill's look, so a change there carries over to this one, apart from the
// horizontal padding.
PillButton::Look editorLook(bool lit)
{
    PillButton::Look look = modeLook(lit);
    look.horizontalPadding = 12;
    return look;
}

QHBoxLayout* makeRow(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A knob card's value that the slot keeps rounded to whole numbers.
Binding<double> wholeValue(std::function<double()> read, std::function<void(double)> write)
{
    return { std::move(read), [write = std::move(write)](double value) {
                if (const std::optional<double> whole = InstrumentNoteRules::wholeNumber(value))
                    write(*whole);
            } };
}

} // namespace

InstrumentNoteControls::InstrumentNoteControls(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot,
    Tempo& tempo, MIDIEditorState& editor, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , slot_(std::move(slot))
    , tempo_(tempo)
    , editor_(editor)
    , mode_(new PillButton(modeLook(false), this))
    , editorPill_(new PillButton(editorLook(false), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);

    auto* pills = new QWidget(this);
    QHBoxLayout* pillRow = makeRow(pills, pillSpacing);
    editorPill_->setText(QStringLiteral("MIDI Editor"));
    editorPill_->setSymbol(QStringLiteral("pianokeys"));
    pillRow->addWidget(mode_, 0, Qt::AlignVCenter);
    pillRow->addWidget(editorPill_, 0, Qt::AlignVCenter);
    pillRow->addStretch(1);
    column->addWidget(pills);
    connect(mode_, &QAbstractButton::clicked, this, &InstrumentNoteControls::toggleMIDIMode);
    connect(editorPill_, &QAbstractButton::clicked, this, &InstrumentNoteControls::toggleMIDIEditor);

    // Both builders must run before the rows are added and before showState(), which uses the
    // cards and the loop button without checking for null.
    buildNoteRow(colors);
    buildMIDIRows(colors);
    column->addWidget(noteRow_);
    column->addWidget(fileView_);
    column->addWidget(midiRow_);

    const auto refresh = [this] { showState(); };
    InstrumentMIDI* watched = &slot_->midi();
    // The file view is handed its sequence only on these two signals, so turning a knob does not
    // set it again.
    for (auto changed : { &InstrumentMIDI::midiSequenceChanged, &InstrumentMIDI::midiIsEditedChanged })
        connect(watched, changed, this, &InstrumentNoteControls::showSequence);
    // The braced list needs a single pointer type, so a signal added here must have the same
    // signature as the others. Any of them refreshes the whole state, not just the matching
    // control.
    for (auto changed : { &InstrumentMIDI::playsMIDIFileChanged, &InstrumentMIDI::midiLoopChanged,
             &InstrumentMIDI::midiTransposeChanged, &InstrumentMIDI::notePitchChanged,
             &InstrumentMIDI::noteVelocityChanged, &InstrumentMIDI::evolvePitchChanged,
             &InstrumentMIDI::evolveVelocityChanged, &InstrumentMIDI::noteLengthChanged })
        connect(watched, changed, this, refresh);
    connect(&tempo, &Tempo::bpmChanged, this, refresh);
    connect(&editor, &MIDIEditorState::isOpenChanged, this, refresh);
    // The connections report later changes only, so the starting values are shown by hand.
    showSequence();
    showState();
}

InstrumentNoteControls::~InstrumentNoteControls() = default;

void InstrumentNoteControls::buildNoteRow(const ThemeColors& colors)
{
    noteRow_ = new QWidget(this);
    QHBoxLayout* row = makeRow(noteRow_, cardSpacing);
    // The callbacks below hold this bare pointer and no share of the slot, so they must not be
    // called once the slot kept by slot_ is gone.
    InstrumentMIDI* midi = &slot_->midi();

    KnobCard::Fields pitch;
    pitch.title = QStringLiteral("Pitch");
    pitch.hasFrame = true;
    pitch.value = wholeValue([midi] { return midi->notePitch(); }, [midi](double value) { midi->setNotePitch(value); });
    pitch.lower = 0;
    pitch.upper = 127;
    pitch.valueText = [midi] { return InstrumentNoteRules::pitchText(midi->notePitch()); };
    // Selecting the card switches the evolve flag for pitch, separate from the pitch value itself.
    pitch.isSelected = { [midi] { return midi->evolvePitch(); }, [midi](bool lit) { midi->setEvolvePitch(lit); } };

    KnobCard::Fields velocity;
    velocity.title = QStringLiteral("Velocity");
    velocity.hasFrame = true;
    velocity.value = wholeValue(
        [midi] { return midi->noteVelocity(); }, [midi](double value) { midi->setNoteVelocity(value); });
    // Starts at 1 because a MIDI note-on with velocity 0 counts as a note-off.
    velocity.lower = 1;
    velocity.upper = 127;
    velocity.valueText = [midi] { return InstrumentNoteRules::wholeText(midi->noteVelocity()); };
    velocity.isSelected
        = { [midi] { return midi->evolveVelocity(); }, [midi](bool lit) { midi->setEvolveVelocity(lit); } };

    KnobCard::Fields length;
    length.title = QStringLiteral("Note length");
    // The knob turns through positions in the list of note lengths, not through lengths. Reading
    // turns the stored length into its index, and writing looks the index up again; a position
    // without an entry changes nothing.
    length.value = { [midi] { return InstrumentNoteRules::noteLengthIndex(midi->noteLength()); },
        [midi](double value) {
            if (const std::optional<LFOSyncValue> chosen = InstrumentNoteRules::noteLengthAt(value))
                midi->setNoteLength(*chosen);
        } };
    length.lower = 0;
    // The last index, one less than the number of options: ten options give a range of 0 to 9.
    length.upper = static_cast<double>(InstrumentNoteRules::noteLengthOptions().size() - 1);
    length.valueText = [midi] { return QString::fromStdString(midi->noteLength().label()); };

    pitch_ = new KnobCard(colors, std::move(pitch), noteRow_);
    velocity_ = new KnobCard(colors, std::move(velocity), noteRow_);
    length_ = new KnobCard(colors, std::move(length), noteRow_);
    for (KnobCard* card : { pitch_, velocity_, length_ })
        row->addWidget(card, 1, Qt::AlignVCenter);
}

void InstrumentNoteControls::buildMIDIRows(const ThemeColors& colors)
{
    InstrumentMIDI* midi = &slot_->midi();

    // The slot's MIDI file: a drop or a choice imports, the remove button clears;
    // the slot asks the user whatever needs asking.
    fileView_ = new MIDIFileView(colors, this);
    // The view only reports what the user did. The file shown changes when the slot signals a new
    // sequence, not here.
    connect(fileView_, &MIDIFileView::fileChosen, this,
        [midi](const QUrl& file) { midi->importMIDIFile(file.toLocalFile()); });
    connect(fileView_, &MIDIFileView::clearRequested, this, [midi] { midi->clearMIDISequence(); });

    midiRow_ = new QWidget(this);
    QHBoxLayout* row = makeRow(midiRow_, cardSpacing);
    // The BPM knob edits the Tempo passed in, not a value of the slot, so whatever else uses that
    // Tempo sees the change.
    Tempo* tempo = &tempo_;

    KnobCard::Fields bpm;
    bpm.title = QStringLiteral("BPM");
    bpm.value = wholeValue([tempo] { return tempo->bpm(); }, [tempo](double value) { tempo->setBpm(value); });
    bpm.lower = 20;
    bpm.upper = 400;
    bpm.valueText = [tempo] { return InstrumentNoteRules::wholeText(tempo->bpm()); };

    KnobCard::Fields transpose;
    transpose.title = QStringLiteral("Transpose");
    transpose.hasFrame = true;
    transpose.value = wholeValue(
        [midi] { return midi->midiTranspose(); }, [midi](double value) { midi->setMIDITranspose(value); });
    transpose.lower = -48;
    transpose.upper = 48;
    transpose.valueText = [midi] { return InstrumentNoteRules::transposeText(midi->midiTranspose()); };
    // The same flag as on the Pitch card, so selecting either card selects both.
    transpose.isSelected
        = { [midi] { return midi->evolvePitch(); }, [midi](bool lit) { midi->setEvolvePitch(lit); } };

    bpm_ = new KnobCard(colors, std::move(bpm), midiRow_);
    transpose_ = new KnobCard(colors, std::move(transpose), midiRow_);
    loop_ = new PillButton(
        { ThemePalette::controlRaised, ThemePalette::text, ThemeFontWeight::medium, 12, 6, 6 }, midiRow_);
    loop_->setCaption(QStringLiteral("Playback"));
    // The caption stays fixed; the button's text is the loop state, which showState() fills in.
    connect(loop_, &QAbstractButton::clicked, this, &InstrumentNoteControls::toggleLoop);
    row->addWidget(bpm_, 1, Qt::AlignVCenter);
    row->addWidget(transpose_, 1, Qt::AlignVCenter);
    row->addWidget(loop_, 1, Qt::AlignVCenter);
}

void InstrumentNoteControls::toggleMIDIMode()
{
    // Takes the opposite of the slot's own state, not of the pill's look. The pill and the rows
    // are left to the playsMIDIFileChanged connection.
    const bool plays = !slot_->midi().playsMIDIFile();
    slot_->midi().setPlaysMIDIFile(plays);
    if (plays)
        return;
    // Reached when going back to the single note: the editor pill is hidden in that mode, so an
    // open editor window is closed along with it.
    if (MIDIEditorWindow* current = MIDIEditorWindow::current())
        current->window()->close();
}

void InstrumentNoteControls::toggleMIDIEditor()
{
    MIDIEditorWindow* current = MIDIEditorWindow::current();
    // Closes the window only if it is editing this slot. With no window, or one showing another
    // instrument, the click goes on to open the editor for this slot.
    if (current && current->model().instrument() == slot_.get()) {
        current->window()->close();
        return;
    }
    MIDIEditorWindow::open(*slot_, colors_);
}

void InstrumentNoteControls::toggleLoop() { slot_->midi().setMIDILoop(!slot_->midi().midiLoop()); }

void InstrumentNoteControls::showSequence()
{
    // The sequence and its edited mark are passed together, so a change of either hands over both.
    fileView_->setSequence(slot_->midiSequence(), slot_->midi().midiIsEdited());
}

// Reads everything again from the slot and the editor state and keeps nothing between calls, so it
// can run after any change and in any order.
void InstrumentNoteControls::showState()
{
    const PluginModuleInstance& slot = *slot_;
    const bool plays = slot.midi().playsMIDIFile();
    mode_->setText(InstrumentNoteRules::modeTitle(plays));
    mode_->setLook(modeLook(plays));
    mode_->setToolTip(InstrumentNoteRules::modeHelp(plays));
    editorPill_->setVisible(plays);
    editorPill_->setLook(editorLook(editor_.isOpen()));
    editorPill_->setToolTip(InstrumentNoteRules::editorHelp(editor_.isOpen()));

    // The note row and the two MIDI rows take opposite values of one flag, so exactly one form is
    // shown.
    noteRow_->setVisible(!plays);
    fileView_->setVisible(plays);
    midiRow_->setVisible(plays);

    loop_->setText(InstrumentNoteRules::loopTitle(slot.midi().midiLoop()));
    loop_->setToolTip(InstrumentNoteRules::loopHelp(slot.midi().midiLoop()));
    // Cards in the hidden row are refreshed as well, so they are up to date when the mode changes.
    for (KnobCard* card : { pitch_, velocity_, length_, bpm_, transpose_ })
        card->refresh();
}
