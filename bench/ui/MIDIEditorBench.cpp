#include "app/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "core/SplitMix64Generator.h"
#include "ui/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollHost.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <memory>

// The MIDI editor's content at 1200 × 700 over 100,000 generated notes: what a
// wheel zoom step and a drag step of the mouse cost, each with the repaint it
// causes (a frame is 16 ms at 60 frames a second).
namespace {

MIDISequence generatedSequence()
{
    SplitMix64Generator random(60);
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

struct Editor {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PluginModuleInstance slot;
    std::unique_ptr<MIDIEditorModel> model;
    std::unique_ptr<MIDIEditorView> view;
    QImage frame { 1200, 700, QImage::Format_ARGB32_Premultiplied };

    Editor()
    {
        slot.setMIDISequence(generatedSequence());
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

} // namespace

// One notch of Ctrl-wheel (in, then out again) around the middle of the grid:
// the zoom, the re-anchoring, the scroll back to the pointer and the repaint.
static void midiEditorWheelZoomStep(benchmark::State& state)
{
    Editor editor;
    editor.model->setZoom(40, 14);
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
    state.counters["pointsPerBeat"] = editor.model->pointsPerBeat();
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
    const QPointF start = rect.center() - editor.grid()->origin();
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
