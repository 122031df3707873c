// Gallery pages of the piano roll: a real MIDI file at the fit zoom and close
// up, an empty sequence's first view, a gesture's selection, marquee and
// velocity label, and a grid wider than its sequence.

#include "app/theme/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollGeometry.h"
#include "ui/midi/PianoRollHost.h"
#include "ui/midi/PianoRollPainter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace PianoRollPages {

const QSize hostSize(900, 420);

// A slot and its editor's model, owned by `page`.
MIDIEditorModel* makeModel(QWidget* page, std::optional<MIDISequence> sequence)
{
    auto* slot = new PluginModuleInstance(page);
    slot->setMIDISequence(std::move(sequence));
    return new MIDIEditorModel(slot, page);
}

PianoRollHost* makeHost(MIDIEditorModel* model, GalleryContext& context)
{
    auto* host = new PianoRollHost(*model, context.colors);
    host->setFixedSize(hostSize);
    return host;
}

// Shows the page so that the hosts lay out, report their size and scroll to
// their notes, as in a window that has just opened.
void settle(QWidget* page)
{
    page->adjustSize();
    page->show();
    QApplication::processEvents();
}

// A zoom control's step: the new zoom, fitted, then the change hook.
void zoom(MIDIEditorModel* model, PianoRollHost* host, double pointsPerBeat, double rowHeight)
{
    model->viewport().setPointsPerBeat(pointsPerBeat);
    model->viewport().setRowHeight(rowHeight);
    model->viewport().fitZoom();
    host->modelDidChange();
}

std::optional<MIDISequence> realFile(QString& caption)
{
    const QString path = QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        caption = QStringLiteral("%1 is missing (openttd-openmsx)").arg(path);
        return std::nullopt;
    }
    MIDISequence sequence = MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run"));
    caption = QStringLiteral("ultimate_run.mid: %1 notes, %2 beats, pitches %3…%4")
                  .arg(sequence.notes.size())
                  .arg(sequence.lengthBeats)
                  .arg(sequence.pitchRange().lowest)
                  .arg(sequence.pitchRange().highest);
    return sequence;
}

std::unique_ptr<QWidget> makeFilePage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    QString caption;
    std::optional<MIDISequence> sequence = realFile(caption);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    MIDIEditorModel* fitModel = makeModel(page.page.get(), sequence);
    MIDIEditorModel* closeModel = makeModel(page.page.get(), sequence);
    PianoRollHost* fit = makeHost(fitModel, context);
    PianoRollHost* close = makeHost(closeModel, context);
    QLabel* fitCaption = galleryCaption({});
    QLabel* closeCaption = galleryCaption({});
    page.grid->addWidget(fitCaption, 1, 0);
    page.grid->addWidget(fit, 2, 0);
    page.grid->addWidget(closeCaption, 3, 0);
    page.grid->addWidget(close, 4, 0);
    settle(page.page.get());

    // Close up, scrolled to a note a third of the way in.
    zoom(closeModel, close, 200, 30);
    const std::vector<EditorNote>& notes = closeModel->notes();
    if (!notes.empty()) {
        const EditorNote& note = notes[notes.size() / 3];
        const QRectF rect = close->content()->noteRect(note);
        const QSizeF visible = close->content()->visibleSize();
        close->content()->scrollTo(QPointF(rect.left() - 100, rect.center().y() - visible.height() * 0.5));
    }
    const auto describe = [](const char* what, const MIDIEditorModel* model, const PianoRollHost* host) {
        const QPointF origin = host->content()->origin();
        return QStringLiteral("%1: %2 pt/beat × %3 pt rows, origin %4, %5")
            .arg(QLatin1String(what))
            .arg(model->viewport().pointsPerBeat(), 0, 'f', 1)
            .arg(model->viewport().rowHeight(), 0, 'f', 1)
            .arg(origin.x(), 0, 'f', 1)
            .arg(origin.y(), 0, 'f', 1);
    };
    fitCaption->setText(describe("first view at the fit zoom", fitModel, fit));
    closeCaption->setText(describe("close up, scrolled", closeModel, close));
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeEmptyPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    page.grid->addWidget(galleryCaption(QStringLiteral("an empty sequence's first view: pitch 60 (C3) in the middle")), 0, 0);
    page.grid->addWidget(makeHost(makeModel(page.page.get(), std::nullopt), context), 1, 0);
    settle(page.page.get());
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeGesturesPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // A two-bar figure with chords, over 4 bars.
    std::vector<MIDINote> notes;
    const int chord[] = { 60, 64, 67 };
    for (int step = 0; step < 8; ++step) {
        const double start = step * 0.5;
        notes.push_back({ start, 0.45, chord[step % 3] + 12, 40 + step * 12 });
    }
    for (const int pitch : chord)
        notes.push_back({ 4, 2, pitch, 100 });
    notes.push_back({ 6.5, 0.1, 72, 127 }); // narrow: no grip when selected
    notes.push_back({ 8, 0.01, 74, 90 });  // the smallest drawn width
    MIDIEditorModel* model = makeModel(page.page.get(), MIDISequence { QStringLiteral("Figure"), notes, 16 });
    PianoRollHost* host = makeHost(model, context);
    page.grid->addWidget(
        galleryCaption(QStringLiteral("selection (the chord, a narrow note), marquee over the run, velocity label")), 0, 0);
    page.grid->addWidget(host, 1, 0);
    settle(page.page.get());

    QSet<QUuid> selection;
    for (const EditorNote& note : model->notes()) {
        if (note.note.start >= 4 && note.note.start < 7)
            selection.insert(note.id);
    }
    model->setSelection(selection);
    PianoRollContentView* content = host->content();
    const PianoRollGeometry geometry = PianoRollGeometry::of(*model);
    const QRectF run = geometry.noteRect(MIDINote { 0.5, 1.2, 79, 100 }).united(geometry.noteRect(MIDINote { 0.5, 1.2, 72, 100 }));
    content->setMarquee(run.adjusted(-6, -4, 6, 4));
    const QRectF chordTop = geometry.noteRect(MIDINote { 4, 2, 67, 100 });
    content->setVelocityLabel(PianoRollVelocityLabel { QStringLiteral("100"), chordTop.topLeft() });
    return std::move(page.page);
}

// A window wider than 4 bars at the default zoom, which the fit zoom
// stretches; and the grid of one bar painted 520 pt wide, as between a resize
// and its report: right of the end line only the background and the octave
// lines.
std::unique_ptr<QWidget> makeWidePage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    MIDIEditorModel* fourBars = makeModel(page.page.get(), std::nullopt);
    PianoRollHost* host = makeHost(fourBars, context);
    host->setFixedSize(1400, 260);
    QLabel* hostCaption = galleryCaption({});
    page.grid->addWidget(hostCaption, 0, 0);
    page.grid->addWidget(host, 1, 0);
    MIDIEditorModel* model = makeModel(page.page.get(), MIDISequence { QStringLiteral("Short"), { { 1, 1, 60, 100 } }, 4 });
    const QRectF dirty(0, 60 * model->viewport().rowHeight(), 520, 24 * model->viewport().rowHeight());
    QPixmap pixmap(dirty.size().toSize());
    QPainter painter(&pixmap);
    painter.translate(-dirty.topLeft());
    PianoRollPainter::paintGrid(painter, dirty, *model, context.colors.accent(), {});
    painter.end();
    auto* picture = new QLabel;
    picture->setPixmap(pixmap);
    page.grid->addWidget(galleryCaption(QStringLiteral("a grid wider than its one bar")), 2, 0);
    page.grid->addWidget(picture, 3, 0);
    settle(page.page.get());
    hostCaption->setText(QStringLiteral("4 bars in a grid %1 pt wide: %2 pt/beat")
                             .arg(host->content()->visibleSize().width())
                             .arg(fourBars->viewport().pointsPerBeat(), 0, 'f', 2));
    return std::move(page.page);
}

const bool fileRegistered = registerGalleryPage(QStringLiteral("midi-piano-roll-file"), &makeFilePage);
const bool emptyRegistered = registerGalleryPage(QStringLiteral("midi-piano-roll-empty"), &makeEmptyPage);
const bool gesturesRegistered = registerGalleryPage(QStringLiteral("midi-piano-roll-gestures"), &makeGesturesPage);
const bool wideRegistered = registerGalleryPage(QStringLiteral("midi-piano-roll-wide"), &makeWidePage);

} // namespace PianoRollPages
