// Gallery pages of the parameters area in the real main window: the sampler
// settings of a loaded WAV (wide, narrow with a long file name, reversed), the
// note controls of the test VST3 instrument in Note and MIDI mode, their MIDI
// file box empty, hovered by a drag, scrolled and with an absurd length, and
// the MIDI editor opened from the note controls' pill.

#include "chain/ChainTestSupport.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"

#include "chain/PluginModuleInstance.h"
#include "core/Tempo.h"
#include "engine/AudioFileExport.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/MIDIEditorWindow.h"
#include "ui/midi/MIDIFilePreview.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/parameters/InstrumentNoteControls.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/PillButton.h"
#include "ui/theme/DropTarget.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace ParametersAreaPages {

// Blocks the caller but keeps timers, posted events and painting going, which a plain sleep would
// not.
void settle(int milliseconds)
{
    QEventLoop settling;
    QTimer::singleShot(milliseconds, &settling, &QEventLoop::quit);
    settling.exec();
}

// A window of `size`, shown on its own; `finish` puts it on a page under
// `caption`.
struct WindowPage {
    GalleryGrid page = makeGalleryGrid();
    // Without a parent until `finish` puts it on the grid. A page that does not call `finish` has
    // to delete the holder itself, as makeEditorFromPillPage does.
    WindowHolder* holder;
    QString caption;

    WindowPage(GalleryContext& context, QString pageCaption, QSize size)
        : holder(new WindowHolder(context))
        , caption(std::move(pageCaption))
    {
        // Sized before it is shown, so the first layout is already at the final size.
        holder->window->resize(size);
        holder->setFixedSize(size);
        holder->show();
        // Shown, the window loads the Pitch module into the sampler's pitch slot.
        settle(300);
    }

    MainState& state() const { return holder->window->state(); }

    // Call this last and once: it gives the holder to the page and moves the page out, leaving
    // `page.page` empty.
    std::unique_ptr<QWidget> finish()
    {
        page.grid->addWidget(galleryCaption(caption), 0, 0);
        page.grid->addWidget(holder, 1, 0);
        return std::move(page.page);
    }
};

// A struck, decaying 220 Hz tone with its overtones after 0.3 s of near
// silence, 2.4 s long, written as a WAV and loaded as the sample.
void loadWAV(MainState& state, const QString& title)
{
    constexpr double rate = 44100;
    SoundItem sound;
    sound.plainTitle = title;
    // 2.4 s at 44,100 frames a second make 105,840 frames in each of the two channels.
    sound.buffer = AudioBuffer::make(2, static_cast<int64_t>(2.4 * rate), rate);
    for (int channel = 0; channel < 2; ++channel) {
        float* samples = sound.buffer->channel(channel);
        for (int64_t frame = 0; frame < sound.buffer->frameLength(); ++frame) {
            // Time counts from the strike, so it is negative for the first 13,230 frames. The
            // check below keeps the tone out of that stretch, where the decay would turn into
            // growth.
            const double t = static_cast<double>(frame) / rate - 0.3;
            double value = 0.0001 * std::sin(static_cast<double>(frame) * 0.01);
            // Overtone n has 1/n of the level and dies away n times as fast, so the tone gets
            // duller as it fades. The second channel is shifted in phase by 0.2 to make the two
            // differ. The levels add up to about 0.83 at most, which stays below full scale.
            if (t >= 0)
                for (int partial = 1; partial <= 4; ++partial)
                    value += 0.4 / partial * std::exp(-t * 2.5 * partial)
                        * std::sin(2 * std::numbers::pi * 220 * partial * t + channel * 0.2);
            samples[frame] = static_cast<float>(value);
        }
    }
    // The folder is deleted when this function returns, so the load has to be waited for here,
    // while the file still exists.
    QTemporaryDir folder;
    const QString path = exportRender(sound, folder.path(), ExportFormat::wav, ExportBitDepth::twentyFour, false);
    waitForTask(state.sourcePanel().loadSampleAndShow(path));
}

std::unique_ptr<QWidget> samplerPage(GalleryContext& context, const QString& caption, double middleColumn,
    const QString& title, SampleSettings settings)
{
    WindowPage page(context, caption, { 1280, 800 });
    page.holder->layout.setSize(QStringLiteral("middleColumn"), middleColumn);
    // The gallery's window lists no modules: the Pitch module is loaded here.
    waitForTask(page.state().sourcePanel().samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    loadWAV(page.state(), title);
    // Set after the load, so that the settings apply to the sample just loaded.
    page.state().sourcePanel().setSampleSettings(settings);
    return page.finish();
}

// The trim starts at 0.3 s, exactly where the tone is struck, so the near silence before it is cut
// off.
std::unique_ptr<QWidget> makeSamplerWidePage(GalleryContext& context)
{
    return samplerPage(context, QStringLiteral("A 2.4 s WAV trimmed to 0.30–1.80 s, fades 0.05 s and 0.60 s"),
        520, QStringLiteral("Tide Pool Hit"), { 0.3, 1.8, 0.05, 0.6, false });
}

// The region from 0 to 2.4 s is the whole sound, without fades.
std::unique_ptr<QWidget> makeSamplerNarrowPage(GalleryContext& context)
{
    return samplerPage(context, QStringLiteral("A narrow middle column: the trim groups stack, the long name is cut"),
        360, QStringLiteral("Deep Kelp Forest Ambience, close microphone, take 12 of the night session"),
        { 0, 2.4, 0, 0, false });
}

// The wide page's region seen from the other end of the 2.4 s: 2.4 - 1.8 gives the start 0.6 and
// 2.4 - 0.3 the end 2.1. The fades of 0.05 and 0.6 s change places likewise.
std::unique_ptr<QWidget> makeSamplerReversedPage(GalleryContext& context)
{
    return samplerPage(context, QStringLiteral("Reversed: the same region, mirrored, fades swapped"), 520,
        QStringLiteral("Tide Pool Hit"), { 0.6, 2.1, 0.6, 0.05, true });
}

// The test VST3 instrument in the instrument slot, selected.
std::shared_ptr<PluginModuleInstance> loadInstrument(MainState& state)
{
    // The makers must outlive the load, which is why it is waited for before this function
    // returns.
    const ScopedVST3Makers makers;
    const std::shared_ptr<PluginModuleInstance>& instrument = state.sourcePanel().instrument();
    // The path is joined from string literals at compile time, so the directory macro has to
    // expand to a literal.
    waitForTask(instrument->load(
        vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    state.chainPanel().setSelectedModuleID(instrument->id());
    return instrument;
}

// Finds the controls through the window's widget tree. The result is null while there is no panel
// or content, so callers check it.
InstrumentNoteControls* noteControls(const WindowPage& page)
{
    auto* panel = page.holder->window->findChild<ParameterPanelView*>();
    return panel && panel->content() ? panel->content()->noteControls() : nullptr;
}

std::unique_ptr<QWidget> makeNoteModePage(GalleryContext& context)
{
    WindowPage page(context, QStringLiteral("The test instrument in Note mode: G#3, velocity 96, an eighth, pitch lit"),
        { 1280, 800 });
    const std::shared_ptr<PluginModuleInstance> instrument = loadInstrument(page.state());
    // Pitch 68 is eight semitones above 60, which is C3 in this numbering, hence the G#3 of the
    // caption. The length -3, straight, is its eighth.
    instrument->midi().setNotePitch(68);
    instrument->midi().setNoteVelocity(96);
    instrument->midi().setNoteLength({ -3, LFONoteKind::straight });
    instrument->midi().setEvolvePitch(true);
    return page.finish();
}

std::unique_ptr<QWidget> makeMIDIModePage(GalleryContext& context)
{
    WindowPage page(context,
        QStringLiteral("MIDI mode: ultimate_run.mid, 96 BPM, transposed an octave down and lit, looping"),
        { 1280, 800 });
    const std::shared_ptr<PluginModuleInstance> instrument = loadInstrument(page.state());
    QFile file(QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid")));
    // If the file cannot be opened, the page is still built, only without this sequence.
    if (file.open(QIODevice::ReadOnly))
        instrument->setMIDISequence(MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run")));
    instrument->midi().setPlaysMIDIFile(true);
    instrument->midi().setMIDITranspose(-12);
    instrument->midi().setEvolvePitch(true);
    instrument->midi().setMIDILoop(true);
    // The tempo is held by a shared object, not by the slot like the settings above.
    Tempo::shared().setBpm(96);
    return page.finish();
}

// The editor is a window of its own: the main window and the editor are
// pictured while it is open, one above the other.
std::unique_ptr<QWidget> makeEditorFromPillPage(GalleryContext& context)
{
    WindowPage page(context, QStringLiteral("The MIDI Editor pill clicked: lit, and the editor open for the slot"),
        { 1280, 800 });
    const std::shared_ptr<PluginModuleInstance> instrument = loadInstrument(page.state());
    // Each note gives start, length, pitch and velocity, times in beats. The figure ends at beat
    // 4, half way through the sequence's 8 beats.
    instrument->setMIDISequence(MIDISequence { QStringLiteral("Figure"),
        { { 0, 1, 60, 100 }, { 1, 0.5, 63, 80 }, { 1.5, 0.5, 67, 90 }, { 2, 2, 72, 110 } }, 8 });
    instrument->midi().setPlaysMIDIFile(true);
    if (InstrumentNoteControls* controls = noteControls(page))
        controls->editorButton()->click();
    MIDIEditorWindow* editor = MIDIEditorWindow::current();
    // No editor is open if the controls were not found or the click opened none; the page then
    // shows the main window alone.
    if (!editor)
        return page.finish();
    // Lets the newly opened editor lay out and paint before its picture is taken.
    QApplication::processEvents();
    const auto picture = [](const QPixmap& pixmap) {
        auto* label = new QLabel;
        label->setPixmap(pixmap);
        return label;
    };
    // This page does not go through `finish`: the grid gets pictures, and the holder is not put on
    // it.
    GalleryGrid& grid = page.page;
    grid.grid->addWidget(galleryCaption(page.caption), 0, 0);
    grid.grid->addWidget(picture(page.holder->grab()), 1, 0);
    grid.grid->addWidget(galleryCaption(editor->window()->windowTitle()), 2, 0);
    grid.grid->addWidget(picture(editor->window()->grab()), 3, 0, Qt::AlignLeft);
    // The pictures are already taken, so both windows can go. The editor closes first, while the
    // main window it was opened from still exists, and the holder has no parent that would delete
    // it.
    editor->window()->close();
    delete page.holder;
    return std::move(grid.page);
}

// The MIDI file box of the test instrument in MIDI mode, holding `sequence`,
// the preview scrolled by `scroll` of its range; a large sequence drawn once
// its notes are indexed, unless `indexed` is false.
std::unique_ptr<QWidget> fileBoxPage(GalleryContext& context, const QString& caption,
    std::optional<MIDISequence> sequence, double scroll = 0, double middleColumn = 0, bool indexed = true)
{
    WindowPage page(context, caption, { 1280, 800 });
    // Zero stands for leaving the column at its default width.
    if (middleColumn > 0)
        page.holder->layout.setSize(QStringLiteral("middleColumn"), middleColumn);
    const std::shared_ptr<PluginModuleInstance> instrument = loadInstrument(page.state());
    instrument->setMIDISequence(std::move(sequence));
    instrument->midi().setPlaysMIDIFile(true);
    // Gives the panel a chance to react to the new sequence and mode before its controls are
    // looked up.
    QApplication::processEvents();
    if (InstrumentNoteControls* controls = noteControls(page)) {
        MIDIFilePreview* preview = controls->midiFileView()->preview();
        // The loop is entered only while indexing is under way, since otherwise there would be no
        // signal to end it. No events are processed between this check and the connection.
        if (indexed && preview->isIndexing()) {
            QEventLoop loop;
            QObject::connect(preview, &MIDIFilePreview::notesIndexed, &loop, &QEventLoop::quit);
            // After a minute the wait ends anyway, so the page is still made if the signal does
            // not come.
            QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QScrollBar* bar = controls->midiFileView()->previewArea()->horizontalScrollBar();
        // The scroll position is a share of the bar's range: 0.5 with a maximum of 301 gives
        // 150.5, rounded to 151. When everything fits, the maximum is 0 and the value stays there.
        bar->setValue(static_cast<int>(std::round(scroll * bar->maximum())));
    }
    return page.finish();
}

// A sequence of `bars` bars: a bass note on every beat and a chord every bar.
MIDISequence barsOf(const QString& name, int bars)
{
    MIDISequence sequence { name, {}, bars * 4.0 };
    for (int beat = 0; beat < bars * 4; ++beat) {
        // The bass alternates by bar between 36 and 41, and its velocity climbs 60, 80, 100, 120
        // over the four beats.
        sequence.notes.push_back({ double(beat), 0.5, 36 + (beat % 8 < 4 ? 0 : 5), 60 + (beat % 4) * 20 });
        // The chord lasts three beats and moves up a semitone each bar, starting over after four:
        // bar 1 has 60, 64, 67, bar 3 has 62, 66, 69. Sixteen bars thus hold 64 bass and 48 chord
        // notes.
        if (beat % 4 == 0)
            for (int64_t pitch : { 60, 64, 67 })
                sequence.notes.push_back({ double(beat), 3, pitch + (beat % 16) / 4, 110 });
    }
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

std::unique_ptr<QWidget> makeFileBoxEmptyPage(GalleryContext& context)
{
    return fileBoxPage(context, QStringLiteral("MIDI mode without a sequence: the empty box"), std::nullopt);
}

std::unique_ptr<QWidget> makeFileBoxHoveredPage(GalleryContext& context)
{
    // This setting applies to drop targets in general, so it is switched off for the picture,
    // which should show the finished highlight, and back on at the end even if no box was found.
    DropTarget::setAnimated(false);
    std::unique_ptr<QWidget> page
        = fileBoxPage(context, QStringLiteral("A file dragged over the empty box"), std::nullopt);
    if (auto* box = page->findChild<MIDIFileView*>()) {
        // The data and the event live on the stack, which works because sendEvent delivers at once
        // instead of queueing. No leave event follows.
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/home/ada/Music/Groove.mid")) });
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    }
    DropTarget::setAnimated(true);
    return page;
}

std::unique_ptr<QWidget> makeFileBoxScrolledPage(GalleryContext& context)
{
    return fileBoxPage(
        context, QStringLiteral("16 bars (64 beats), scrolled half way"), barsOf(QStringLiteral("Sixteen Bars"), 16), 0.5);
}

// The last note starts one beat before the end and lasts one beat, so it reaches exactly 10⁹.
// Three notes are enough, as it is the length that is put to the test.
std::unique_ptr<QWidget> makeFileBoxHugePage(GalleryContext& context)
{
    // What a few hundred bytes of sparse deltas at one tick per beat claim.
    MIDISequence sparse { QStringLiteral("Sparse"), { { 0, 1, 60, 127 }, { 5e8, 1, 64, 100 }, { 1e9 - 1, 1, 67, 64 } },
        1e9 };
    return fileBoxPage(context, QStringLiteral("10⁹ beats: the drawing stops at the widest widget, scrolled half way"),
        std::move(sparse), 0.5);
}

// A million notes over 2,048 bars, as the largest file the reader takes.
MIDISequence millionNotes()
{
    MIDISequence sequence { QStringLiteral("Million"), {}, 8192 };
    for (int64_t i = 0; i < 1'000'000; ++i) {
        // Spreads the starts in steps of a sixteenth of a beat over 131,072 / 16 = 8,192 beats:
        // note 1 falls on 494.9375. As 7919 is odd, every step is used once before any repeats,
        // leaving 7 or 8 notes on each. The product reaches about 7.9 billion, so it needs the
        // 64-bit counter.
        const auto start = static_cast<double>(i * 7919 % 131'072) / 16.0;
        // Lengths run from 0.25 to 0.625 beats, pitches from 36 to 95 and velocities from 20 to
        // 127.
        sequence.notes.push_back({ start, 0.25 + static_cast<double>(i % 4) / 8.0, 36 + (i * 31) % 60, 20 + (i * 13) % 108 });
    }
    // The starts jump about, so the list has to be sorted before it is handed on.
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

// The final false skips the wait for the index, so the box is left in the state before its notes
// appear.
std::unique_ptr<QWidget> makeFileBoxMillionIndexingPage(GalleryContext& context)
{
    return fileBoxPage(context, QStringLiteral("A million notes just handed over: beat lines at once, notes once indexed"),
        millionNotes(), 0, 0, false);
}

// The same notes as on the indexing page, but with the default wait, so the two pages show before
// and after.
std::unique_ptr<QWidget> makeFileBoxMillionPage(GalleryContext& context)
{
    return fileBoxPage(context, QStringLiteral("A million notes, indexed"), millionNotes());
}

// Three bars keep the drawing short, as this page is about the long name. The scroll of 0 is given
// only to reach the column width.
std::unique_ptr<QWidget> makeFileBoxNarrowPage(GalleryContext& context)
{
    return fileBoxPage(context, QStringLiteral("A narrow column: the summary is cut in the middle"),
        barsOf(QStringLiteral("Harbour Night Session, second take with the long ending"), 3), 0, 360);
}

// As namespace-scope constants these register each page under its gallery name at start-up. Being
// const, they are private to this file, so short names are enough.
const bool wideRegistered = registerGalleryPage(QStringLiteral("sampler-settings-wide"), &makeSamplerWidePage);
const bool narrowRegistered = registerGalleryPage(QStringLiteral("sampler-settings-narrow"), &makeSamplerNarrowPage);
const bool reversedRegistered
    = registerGalleryPage(QStringLiteral("sampler-settings-reversed"), &makeSamplerReversedPage);
const bool noteRegistered = registerGalleryPage(QStringLiteral("instrument-note-mode"), &makeNoteModePage);
const bool midiRegistered = registerGalleryPage(QStringLiteral("instrument-midi-mode"), &makeMIDIModePage);
const bool editorRegistered = registerGalleryPage(QStringLiteral("instrument-midi-editor"), &makeEditorFromPillPage);
const bool fileBoxEmptyRegistered = registerGalleryPage(QStringLiteral("midi-file-box-empty"), &makeFileBoxEmptyPage);
const bool fileBoxHoveredRegistered
    = registerGalleryPage(QStringLiteral("midi-file-box-hovered"), &makeFileBoxHoveredPage);
const bool fileBoxScrolledRegistered
    = registerGalleryPage(QStringLiteral("midi-file-box-scrolled"), &makeFileBoxScrolledPage);
const bool fileBoxHugeRegistered = registerGalleryPage(QStringLiteral("midi-file-box-huge"), &makeFileBoxHugePage);
const bool fileBoxNarrowRegistered
    = registerGalleryPage(QStringLiteral("midi-file-box-narrow"), &makeFileBoxNarrowPage);
const bool fileBoxMillionIndexingRegistered
    = registerGalleryPage(QStringLiteral("midi-file-box-million-indexing"), &makeFileBoxMillionIndexingPage);
const bool fileBoxMillionRegistered
    = registerGalleryPage(QStringLiteral("midi-file-box-million"), &makeFileBoxMillionPage);

} // namespace ParametersAreaPages
