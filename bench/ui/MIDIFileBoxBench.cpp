#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "core/SplitMix64Generator.h"
#include "ui/midi/MIDIFilePreview.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/theme/DropTarget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <memory>

// The MIDI file box of an instrument slot, 560 points wide as in the middle
// column, drawn whole into an image as a window's repaint would: what one frame
// costs (16 ms at 60 frames a second) for the largest file the reader takes
// (1,000,000 notes) and for a length of 10⁹ beats, what a change of its width
// costs with its first paint, and what handing the box a million-note
// sequence costs.
namespace {

// `count` notes from random sixteenths over `beats` beats.
MIDISequence generatedSequence(int count, double beats)
{
    SplitMix64Generator random(58);
    const auto below = [&random](uint64_t limit) { return static_cast<int64_t>(random.next() % limit); };
    MIDISequence sequence { QStringLiteral("Generated"), {}, beats };
    const auto sixteenths = static_cast<uint64_t>(beats * 16);
    for (int i = 0; i < count; ++i) {
        const double start = double(below(sixteenths)) / 16;
        const double duration = double(1 + below(16)) / 16;
        sequence.notes.push_back({ start, duration, 24 + below(84), 1 + below(127) });
    }
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

// `count` notes in 16 beats at any of 480 ticks a beat, up to two beats long:
// hardly two notes of a pitch start together.
MIDISequence offTheGridSequence(int count)
{
    SplitMix64Generator random(59);
    const auto below = [&random](uint64_t limit) { return static_cast<int64_t>(random.next() % limit); };
    MIDISequence sequence { QStringLiteral("Off the grid"), {}, 16 };
    for (int i = 0; i < count; ++i) {
        const double start = double(below(16 * 480)) / 480;
        const double duration = double(1 + below(960)) / 480;
        sequence.notes.push_back({ start, duration, 24 + below(84), 1 + below(127) });
    }
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

MIDISequence hugeSequence()
{
    return { QStringLiteral("Sparse"), { { 0, 1, 60, 127 }, { 5e8, 1, 64, 100 }, { 1e9 - 1, 1, 67, 64 } }, 1e9 };
}

struct Box {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    std::unique_ptr<MIDIFileView> view = std::make_unique<MIDIFileView>(colors);
    QImage frame;

    // Shown with `sequence`, its preview scrolled by `scroll` of its range.
    explicit Box(MIDISequence sequence, double scroll)
    {
        DropTarget::setAnimated(false);
        view->resize(560, 160);
        view->setSequence(std::move(sequence), false);
        view->show();
        if (!QTest::qWaitFor([this] { return !view->preview()->isIndexing(); }, 60'000))
            std::fprintf(stderr, "the notes were not indexed within a minute\n");
        QApplication::processEvents();
        QScrollBar* bar = view->previewArea()->horizontalScrollBar();
        bar->setValue(static_cast<int>(scroll * bar->maximum()));
        frame = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void repaint()
    {
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }

    void report(benchmark::State& state) const
    {
        const MIDIFilePreview& preview = *view->preview();
        const QRectF visible(-preview.x(), 0, view->previewArea()->viewport()->width(), preview.height());
        state.counters["notesShown"] = double(preview.geometry()->notesMeeting(visible).size());
        state.counters["linesShown"] = double(preview.geometry()->beatLines(visible).size());
        state.counters["drawingWidth"] = preview.geometry()->width();
    }
};

} // namespace

// A million notes at four a beat (250,000 beats), scrolled to the middle.
static void midiFileBoxRepaintMillionNotes(benchmark::State& state)
{
    Box box(generatedSequence(1'000'000, 250'000), 0.5);
    for (auto _ : state)
        box.repaint();
    box.report(state);
}
BENCHMARK(midiFileBoxRepaintMillionNotes)->Unit(benchmark::kMillisecond);

// A million notes crammed into 16 beats: every one of them in view.
static void midiFileBoxRepaintMillionNotesInView(benchmark::State& state)
{
    Box box(generatedSequence(1'000'000, 16), 0);
    for (auto _ : state)
        box.repaint();
    box.report(state);
}
BENCHMARK(midiFileBoxRepaintMillionNotesInView)->Unit(benchmark::kMillisecond);

// A million notes under one note held from the first beat to the last,
// scrolled to the end: the held note reaches every rectangle, the others must
// not be walked to find it.
static void midiFileBoxRepaintMillionNotesUnderAHeldNote(benchmark::State& state)
{
    MIDISequence sequence = generatedSequence(1'000'000, 250'000);
    sequence.notes.insert(sequence.notes.begin(), MIDINote { 0, 250'000, 60, 100 });
    Box box(std::move(sequence), 1);
    for (auto _ : state)
        box.repaint();
    box.report(state);
}
BENCHMARK(midiFileBoxRepaintMillionNotesUnderAHeldNote)->Unit(benchmark::kMillisecond);

// 10⁹ beats, scrolled to the note in the middle.
static void midiFileBoxRepaintBillionBeats(benchmark::State& state)
{
    Box box(hugeSequence(), 0.5);
    for (auto _ : state)
        box.repaint();
    box.report(state);
}
BENCHMARK(midiFileBoxRepaintBillionBeats)->Unit(benchmark::kMillisecond);

// Dragging the divider of the box's column: every step the box is one point
// wider or narrower (a ramp from 500 to 620 points and back) and drawn at
// once, so the kept drawing of the last width no longer serves. Run with
// QT_SCALE_FACTOR=2 for a screen of two pixels a point.
static void widthChanges(benchmark::State& state, MIDISequence sequence)
{
    Box box(std::move(sequence), 0.5);
    int step = 0;
    for (auto _ : state) {
        const int phase = step++ % 240;
        box.view->resize(500 + (phase < 120 ? phase : 240 - phase), box.view->height());
        box.repaint();
    }
    box.report(state);
}

// A million notes in 16 beats: every width draws them all anew.
static void midiFileBoxWidthChangeMillionNotesInView(benchmark::State& state)
{
    widthChanges(state, generatedSequence(1'000'000, 16));
}
BENCHMARK(midiFileBoxWidthChangeMillionNotesInView)->Unit(benchmark::kMillisecond);

// The same off the sixteenths' grid, where notes seldom lie over one another.
static void midiFileBoxWidthChangeMillionNotesInViewOffTheGrid(benchmark::State& state)
{
    widthChanges(state, offTheGridSequence(1'000'000));
}
BENCHMARK(midiFileBoxWidthChangeMillionNotesInViewOffTheGrid)->Unit(benchmark::kMillisecond);

// A million notes over 250,000 beats, scrolled to the middle.
static void midiFileBoxWidthChangeMillionNotes(benchmark::State& state)
{
    widthChanges(state, generatedSequence(1'000'000, 250'000));
}
BENCHMARK(midiFileBoxWidthChangeMillionNotes)->Unit(benchmark::kMillisecond);

// Handing the box a new million-note sequence: what the main thread spends on
// the copy, the summary and starting the index (made on a thread of its own).
static void midiFileBoxSetMillionNotes(benchmark::State& state)
{
    Box box(hugeSequence(), 0);
    const MIDISequence sequence = generatedSequence(1'000'000, 250'000);
    for (auto _ : state) {
        box.view->setSequence(sequence, false);
        benchmark::DoNotOptimize(box.view->summary());
        // As a user would, the next file comes once this one is drawn.
        state.PauseTiming();
        if (!QTest::qWaitFor([&box] { return !box.view->preview()->isIndexing(); }, 60'000))
            state.SkipWithError("the notes were not indexed within a minute");
        state.ResumeTiming();
    }
}
BENCHMARK(midiFileBoxSetMillionNotes)->Unit(benchmark::kMillisecond);
