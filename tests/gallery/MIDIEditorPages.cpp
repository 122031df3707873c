// Gallery pages of the MIDI editor window's content at its opening size: a
// real MIDI file, a marquee and a velocity drag held in mid-gesture, and the
// Grid picker open.

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace MIDIEditorPages {

// Builds pages around a MIDIEditorView fed from a sequence: the sequence goes into a plugin slot,
// a model is made over the slot and a view over the model. The gesture pages then send mouse
// events to the piano roll's content and return without a release, so the drag is still held when
// the page is pictured. The picker page instead swaps the view for a painted picture. A MIDI file
// that can't be opened gives an empty optional, and its page is still made.
std::optional<MIDISequence> ultimateRun()
{
    QFile file(QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run"));
}

// A short figure whose notes a marquee and a velocity drag can show.
MIDISequence figure()
{
    std::vector<MIDINote> notes;
    const int pitches[] = { 60, 63, 67, 70, 72, 70, 67, 63 };
    // Sixteen notes half a beat apart, each 0.45 long so that a gap of 0.05 shows between them;
    // the eight pitches run twice. The last number stays within 50 to 126: step 2 gives 50 + 74 =
    // 124, step 3 gives 50 + 111 % 77 = 84.
    for (int step = 0; step < 16; ++step)
        notes.push_back({ step * 0.5, 0.45, pitches[step % 8], 50 + (step * 37) % 77 });
    for (const int pitch : { 48, 55 })
        notes.push_back({ 0, 4, pitch, 90 });
    // Starts together with step 8 of the run (8 × 0.5 = 4), so three notes begin at beat 4. The
    // velocity page selects by that start.
    for (const int pitch : { 51, 58 })
        notes.push_back({ 4, 4, pitch, 90 });
    return { QStringLiteral("Figure"), notes, 16 };
}

// The raw pointers are valid only while the page widget lives: the model is its child, and the
// editor joins it through the grid.
struct EditorPage {
    GalleryGrid page;
    MIDIEditorModel* model;
    MIDIEditorView* editor;
};

// The editor's content at its opening size on a page with a caption, shown
// and laid out as in a window that has just opened.
EditorPage makeEditorPage(GalleryContext& context, std::optional<MIDISequence> sequence, const QString& caption)
{
    GalleryGrid page = makeGalleryGrid();
    auto* slot = new PluginModuleInstance(page.page.get());
    // The slot gets its sequence before the model is made over it; an empty optional leaves the
    // editor without notes.
    slot->setMIDISequence(std::move(sequence));
    auto* model = new MIDIEditorModel(slot, page.page.get());
    auto* editor = new MIDIEditorView(*model, context.colors);
    editor->setFixedSize(MIDIEditorView::openingSize);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    page.grid->addWidget(editor, 1, 0);
    page.page->adjustSize();
    // Note positions and the scroll origin are only meaningful after layout, and the gesture pages
    // compute their mouse points from them right after this call.
    page.page->show();
    QApplication::processEvents();
    // Moving the grid moves the ownership, not the widget, so model and editor still point into
    // the same page.
    return { std::move(page), model, editor };
}

// The event is handled before sendEvent returns, so it can live on the stack and a caller sees the
// effect of one step before it sends the next.
void sendMouse(QWidget* grid, QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = {})
{
    // In Qt a move has no button that caused it; the ones held down travel in buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, grid->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(grid, &event);
}

// Where a note of the model shows in the grid's viewport.
QPointF shownAt(const MIDIEditorView* editor, const EditorNote& note)
{
    PianoRollContentView* grid = editor->pianoRoll()->content();
    // From content to viewport coordinates: a centre at x 500 with the origin at 200 shows at 300.
    return grid->noteRect(note).center() - grid->origin();
}

std::unique_ptr<QWidget> makeFilePage(GalleryContext& context)
{
    std::optional<MIDISequence> sequence = ultimateRun();
    // The caption reads the sequence here because the call below moves it away.
    const QString caption = sequence
        ? QStringLiteral("ultimate_run.mid: %1 notes, %2 beats").arg(sequence->notes.size()).arg(sequence->lengthBeats)
        : QStringLiteral("ultimate_run.mid is missing (openttd-openmsx)");
    EditorPage page = makeEditorPage(context, std::move(sequence), caption);
    return std::move(page.page.page);
}

std::unique_ptr<QWidget> makeMarqueePage(GalleryContext& context)
{
    EditorPage page = makeEditorPage(
        context, figure(), QStringLiteral("arrow tool, a marquee held over the run (its notes selected as it grows)"));
    page.model->setTool(MIDIEditorTool::arrow);
    QWidget* grid = page.editor->pianoRoll()->content();
    const std::vector<EditorNote>& notes = page.model->notes();
    // In the order figure() adds them, notes 2 and 6 both have pitch 67, at beats 1 and 3. Their
    // centres lie at one height, so the offsets are what gives the marquee its height and puts its
    // corners outside the two centres.
    const QPointF from = shownAt(page.editor, notes[2]) + QPointF(-14, -18);
    const QPointF to = shownAt(page.editor, notes[6]) + QPointF(12, 30);
    sendMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // One move halfway and one to the corner make it a drag in steps; the missing release keeps
    // the marquee up.
    sendMouse(grid, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(grid, QEvent::MouseMove, to, Qt::LeftButton);
    return std::move(page.page.page);
}

std::unique_ptr<QWidget> makeVelocityPage(GalleryContext& context)
{
    EditorPage page
        = makeEditorPage(context, figure(), QStringLiteral("Ctrl-drag upward on a selected chord: velocity held at +15"));
    page.model->setTool(MIDIEditorTool::arrow);
    const std::vector<EditorNote>& notes = page.model->notes();
    QSet<QUuid> chord;
    for (const EditorNote& note : notes) {
        // Comparing doubles exactly works here, as 4 and 8 × 0.5 are both exact.
        if (note.note.start == 4)
            chord.insert(note.id);
    }
    page.model->setSelection(chord);
    QWidget* grid = page.editor->pianoRoll()->content();
    // The result is used without a test for end, so the sequence must have a note at beat 4, as
    // figure() does.
    const auto pressed = std::find_if(notes.begin(), notes.end(), [](const EditorNote& note) { return note.note.start == 4; });
    const QPointF from = shownAt(page.editor, *pressed);
    sendMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier);
    // Up is towards smaller y. The caption's +15 describes this drag of 25 pixels, so change the
    // two together.
    sendMouse(grid, QEvent::MouseMove, from - QPointF(0, 25), Qt::LeftButton, Qt::ControlModifier);
    return std::move(page.page.page);
}

// The picker's list is a window of its own: it is painted into the picture
// where it opened over the editor.
std::unique_ptr<QWidget> makeGridPickerPage(GalleryContext& context)
{
    EditorPage page = makeEditorPage(context, figure(), QStringLiteral("the Grid picker open"));
    QComboBox* picker = page.editor->gridPicker();
    picker->showPopup();
    QApplication::processEvents();
    const QPixmap editor = page.editor->grab();
    // The view sits inside a popup container; its window is the whole list with its frame.
    QWidget* list = picker->view()->window();
    // The list may open above the editor's top: the picture grows to hold it.
    const QRect listRect = list->isVisible()
        ? QRect(page.editor->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->size())
        : QRect();
    // Uniting with a null rectangle leaves the editor's own. A list that begins 40 above the
    // editor gives a canvas from y -40, and the translate below then draws the editor at 40.
    const QRect canvas = QRect(QPoint(0, 0), editor.size()).united(listRect);
    QPixmap picture(canvas.size());
    // A new pixmap's content is undefined, and the list may stick out where neither picture
    // paints.
    picture.fill(ThemePalette::panel);
    QPainter painter(&picture);
    painter.translate(-canvas.topLeft());
    painter.drawPixmap(0, 0, editor);
    if (listRect.isValid())
        painter.drawPixmap(listRect.topLeft(), list->grab());
    painter.end();
    picker->hidePopup();
    // Taking the editor out of the layout neither hides nor deletes it. It stays the page's child,
    // hidden, and the label takes over its cell.
    page.page.grid->removeWidget(page.editor);
    page.editor->hide();
    auto* label = new QLabel;
    label->setPixmap(picture);
    page.page.grid->addWidget(label, 1, 0);
    return std::move(page.page.page);
}

const bool fileRegistered = registerGalleryPage(QStringLiteral("midi-editor-file"), &makeFilePage);
const bool marqueeRegistered = registerGalleryPage(QStringLiteral("midi-editor-marquee"), &makeMarqueePage);
const bool velocityRegistered = registerGalleryPage(QStringLiteral("midi-editor-velocity"), &makeVelocityPage);
const bool gridRegistered = registerGalleryPage(QStringLiteral("midi-editor-grid-open"), &makeGridPickerPage);

} // namespace MIDIEditorPages
