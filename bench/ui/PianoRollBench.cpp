#include "app/theme/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "core/SplitMix64Generator.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollHost.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

// 100,000 generated notes over 256 bars in a piano roll of 1200 × 700, drawn
// whole into an image as a window's repaint would: what one frame costs
// (16 ms at 60 frames a second) when the roll is opened, scrolled or zoomed,
// and when a wheel zoom or a drag step of the mouse changes it.
namespace {

MIDISequence rollSequence()
{
    SplitMix64Generator random(59);
    const auto below = [&random](uint64_t limit) { return static_cast<int64_t>(random.next() % limit); };
    MIDISequence sequence { QStringLiteral("Generated"), {}, 1024 };
    for (int i = 0; i < 100'000; ++i) {
        const double start = double(below(1024 * 16)) / 16; // sixteenths over 256 bars
        const double duration = double(1 + below(16)) / 16;
        sequence.notes.push_back({ start, duration, 24 + below(84), 1 + below(127) });
    }
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

// The roll shown at its size, laid out, reported and scrolled to its notes.
struct Roll {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PluginModuleInstance slot;
    std::unique_ptr<MIDIEditorModel> model;
    std::unique_ptr<PianoRollHost> host;
    QImage frame { 1200, 700, QImage::Format_ARGB32_Premultiplied };

    Roll()
    {
        slot.setMIDISequence(rollSequence());
        model = std::make_unique<MIDIEditorModel>(&slot);
        host = std::make_unique<PianoRollHost>(*model, colors);
        host->resize(frame.size());
        host->show();
        QApplication::processEvents();
    }

    void zoom(double pointsPerBeat, double rowHeight)
    {
        model->viewport().setPointsPerBeat(pointsPerBeat);
        model->viewport().setRowHeight(rowHeight);
        model->viewport().fitZoom();
        host->modelDidChange();
    }

    // Grid, keys, ruler and bars, as a full repaint of the window draws them.
    void repaint()
    {
        host->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// The MIDI editor's whole content (tool row over the roll) at the same size,
// with its reaction to the slot's announcements: what the gestures cost.
struct Editor {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PluginModuleInstance slot;
    std::unique_ptr<MIDIEditorModel> model;
    std::unique_ptr<MIDIEditorView> view;
    QImage frame { 1200, 700, QImage::Format_ARGB32_Premultiplied };

    Editor()
    {
        slot.setMIDISequence(rollSequence());
        model = std::make_unique<MIDIEditorModel>(&slot);
        view = std::make_unique<MIDIEditorView>(*model, colors);
        view->resize(frame.size());
        view->show();
        QApplication::processEvents();
        model->setTool(MIDIEditorTool::arrow);
    }

    PianoRollContentView* grid() const { return view->pianoRoll()->content(); }

    void sendMouse(QEvent::Type type, const QPointF& point)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, grid()->mapToGlobal(point), button, buttons, {});
        QApplication::sendEvent(grid(), &event);
    }

    void repaint()
    {
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void reportVisibleNotes(benchmark::State& state, const Roll& roll)
{
    const QRectF visible = roll.host->content()->visibleRect();
    int64_t shown = 0;
    for (const EditorNote& note : roll.model->notes()) {
        if (roll.host->content()->noteRect(note).intersects(visible))
            ++shown;
    }
    state.counters["notesShown"] = double(shown);
    state.counters["pointsPerBeat"] = roll.model->viewport().pointsPerBeat();
}

} // namespace

// The first view at the fit zoom: a 256-bar sequence is far wider than the
// window, so the default 40 points per beat stay and about 28 beats show.
static void pianoRollRepaintAtFitZoom(benchmark::State& state)
{
    Roll roll;
    for (auto _ : state)
        roll.repaint();
    reportVisibleNotes(state, roll);
}
BENCHMARK(pianoRollRepaintAtFitZoom)->Unit(benchmark::kMillisecond);

// Close up: 200 points per beat and 30-point rows, in the middle of the notes.
static void pianoRollRepaintCloseUp(benchmark::State& state)
{
    Roll roll;
    roll.zoom(200, 30);
    roll.host->content()->scrollTo(QPointF(512 * 200, 50 * 30));
    for (auto _ : state)
        roll.repaint();
    reportVisibleNotes(state, roll);
}
BENCHMARK(pianoRollRepaintCloseUp)->Unit(benchmark::kMillisecond);

// One step of a scroll wheel (three bar steps) at the fit zoom, then the repaint.
static void pianoRollScrollStep(benchmark::State& state)
{
    Roll roll;
    QScrollBar* bar = roll.host->scrollArea()->horizontalScrollBar();
    const int step = 3 * bar->singleStep();
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() + direction * step > bar->maximum() || bar->value() + direction * step < 0)
            direction = -direction;
        bar->setValue(bar->value() + direction * step);
        roll.repaint();
    }
    reportVisibleNotes(state, roll);
}
BENCHMARK(pianoRollScrollStep)->Unit(benchmark::kMillisecond);

// One zoom step (×1.25 in, then out again), the re-anchoring and the repaint.
static void pianoRollZoomStep(benchmark::State& state)
{
    Roll roll;
    roll.zoom(40, 14);
    roll.host->content()->scrollTo(QPointF(512 * 40, 50 * 14));
    bool in = true;
    for (auto _ : state) {
        const double factor = in ? 1.25 : 0.8;
        roll.zoom(roll.model->viewport().pointsPerBeat() * factor, roll.model->viewport().rowHeight() * factor);
        roll.repaint();
        in = !in;
    }
    reportVisibleNotes(state, roll);
}
BENCHMARK(pianoRollZoomStep)->Unit(benchmark::kMillisecond);

// One notch of Ctrl-wheel (in, then out again) around the middle of the grid:
// the zoom, the re-anchoring, the scroll back to the pointer and the repaint.
static void midiEditorWheelZoomStep(benchmark::State& state)
{
    Editor editor;
    editor.model->viewport().setZoom(40, 14);
    editor.grid()->scrollTo(QPointF(512 * 40, 50 * 14));
    const QPointF pointer(500, 300);
    int notch = 120;
    for (auto _ : state) {
        QWheelEvent wheel(pointer, editor.grid()->mapToGlobal(pointer), {}, { 0, notch }, Qt::NoButton,
            Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.grid(), &wheel);
        editor.repaint();
        notch = -notch;
    }
    state.counters["pointsPerBeat"] = editor.model->viewport().pointsPerBeat();
}
BENCHMARK(midiEditorWheelZoomStep)->Unit(benchmark::kMillisecond);

// One drag step moving 1,000 selected notes of 100,000: the gesture's model
// call, the commit of the whole sequence to the slot, the editor's comparison
// on the slot's announcement, and the repaint.
static void midiEditorDragStepOf1000Notes(benchmark::State& state)
{
    Editor editor;
    const std::vector<EditorNote>& notes = editor.model->notes();
    // 1,000 notes in the middle of the sequence, the first of them pressed.
    QSet<QUuid> selection;
    for (size_t index = 50'000; index < 51'000; ++index)
        selection.insert(notes[index].id);
    editor.model->setSelection(selection);
    const EditorNote pressed = notes[50'000];
    const QRectF rect = editor.grid()->noteRect(pressed);
    editor.grid()->scrollTo(rect.topLeft() - QPointF(300, 300));
    // Left of the grip, so the press moves rather than resizes.
    const QPointF start = QPointF(rect.left() + 1, rect.center().y()) - editor.grid()->origin();
    editor.sendMouse(QEvent::MouseButtonPress, start);
    double offset = 40;
    for (auto _ : state) {
        editor.sendMouse(QEvent::MouseMove, start + QPointF(offset, -offset / 4));
        editor.repaint();
        offset = offset > 0 ? -40 : 40;
    }
    editor.sendMouse(QEvent::MouseButtonRelease, start);
    state.counters["selected"] = double(selection.size());
}
BENCHMARK(midiEditorDragStepOf1000Notes)->Unit(benchmark::kMillisecond);
