// libFuzzer target for the standard MIDI file reader. Any input must either be
// refused with a MIDIFileError or give a sequence that keeps the reader's
// promises; that sequence must then turn into note events and be written and
// read again without trouble. A broken promise aborts, which the fuzzer (and
// the test that replays the seed corpus) reports as a crash.

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "MIDI file fuzzer: %s\n", what);
        std::abort();
    }
}

void checkSequence(const MIDISequence& sequence)
{
    require(!sequence.notes.empty(), "a read sequence has notes");
    require(static_cast<int64_t>(sequence.notes.size()) <= MIDISequence::maxFileNotes, "note count within the limit");
    require(std::isfinite(sequence.lengthBeats) && sequence.lengthBeats * 4 == std::ceil(sequence.lengthBeats * 4),
        "length is a whole number of quarter beats");
    const MIDINote* previous = nullptr;
    for (const MIDINote& note : sequence.notes) {
        require(note.pitch >= 0 && note.pitch <= 127, "pitch in 0...127");
        require(note.velocity >= 1 && note.velocity <= 127, "velocity in 1...127");
        require(std::isfinite(note.start) && note.start >= 0, "start finite and not negative");
        require(std::isfinite(note.duration) && note.duration >= 0.03125, "duration at least a thirty-second");
        require(note.start + note.duration <= sequence.lengthBeats, "notes end within the length");
        if (previous)
            require(previous->start < note.start || (previous->start == note.start && previous->pitch <= note.pitch),
                "notes in canonical order");
        previous = &note;
    }
}

void checkEvents(const MIDISequence& sequence)
{
    for (const bool loop : { false, true }) {
        const NoteEventList list = sequence.noteEvents(-12, loop, 0.5, 15);
        require(list.events.size() <= static_cast<size_t>(2 * MIDISequence::maxScheduledNotes), "event count within the cap");
        require(list.seconds >= 0 && list.seconds <= 15, "span within the render length");
        for (size_t index = 0; index < list.events.size(); ++index) {
            const NoteEvent& event = list.events[index];
            require(event.time >= 0 && event.time <= list.seconds, "event inside the span");
            require(event.pitch >= 0 && event.pitch <= 127 && event.velocity >= 0 && event.velocity <= 127,
                "event pitch and velocity in range");
            if (index > 0)
                require(list.events[index - 1].time <= event.time, "events sorted by time");
        }
    }
}

void checkRewrite(const MIDISequence& sequence)
{
    const std::optional<QByteArray> data = sequence.midiFileData(120);
    if (!data)
        return; // a time the written file cannot hold; refused rather than misread
    try {
        const MIDISequence again = MIDISequence::readMIDIFile(*data, sequence.name);
        require(again.notes.size() == sequence.notes.size(), "a rewritten file keeps every note");
    } catch (const MIDIFileError&) {
        require(false, "a rewritten file reads back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MIDISequence sequence;
    try {
        sequence = MIDISequence::readMIDIFile(bytes, QStringLiteral("fuzz"));
    } catch (const MIDIFileError&) {
        return 0;
    }
    checkSequence(sequence);
    checkEvents(sequence);
    checkRewrite(sequence);
    return 0;
}
