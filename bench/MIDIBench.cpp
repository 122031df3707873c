#include "midi/MIDISequence.h"

#include <benchmark/benchmark.h>

namespace {

// A dense sequence: a chord of four notes every sixteenth for 64 bars.
MIDISequence denseSequence()
{
    MIDISequence sequence { QStringLiteral("dense"), {}, 256 };
    for (int step = 0; step < 1024; ++step)
        for (int voice = 0; voice < 4; ++voice)
            sequence.notes.push_back({ step * 0.25, 0.2, 48 + voice * 5 + step % 7, 100 });
    MIDISequence::sortNotes(sequence.notes);
    return sequence;
}

} // namespace

static void readDenseMIDIFile(benchmark::State& state)
{
    const QByteArray data = denseSequence().midiFileData(120).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(MIDISequence::readMIDIFile(data, QStringLiteral("dense")));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(readDenseMIDIFile);

static void writeDenseMIDIFile(benchmark::State& state)
{
    const MIDISequence sequence = denseSequence();
    for (auto _ : state)
        benchmark::DoNotOptimize(sequence.midiFileData(120));
}
BENCHMARK(writeDenseMIDIFile);

// The longest render (120 s) of a looped dense sequence at 120 bpm.
static void noteEventsOfLongestRender(benchmark::State& state)
{
    const MIDISequence sequence = denseSequence();
    for (auto _ : state)
        benchmark::DoNotOptimize(sequence.noteEvents(0, true, 0.5, 120));
}
BENCHMARK(noteEventsOfLongestRender);

// The worst case the cap allows: a tiny looped sequence against 120 s.
static void noteEventsAtTheCap(benchmark::State& state)
{
    const MIDISequence tiny { QStringLiteral("tiny"), { { 0, 1e-9, 60, 100 } }, 1e-9 };
    for (auto _ : state)
        benchmark::DoNotOptimize(tiny.noteEvents(0, true, 0.5, 120));
}
BENCHMARK(noteEventsAtTheCap);
