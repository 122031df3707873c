#pragma once

#include <cstdint>
#include <vector>

// A note-on or note-off at a time in seconds: what an instrument render plays.
struct NoteEvent {
    double time = 0;      // seconds from the start of the render
    int64_t pitch = 60;   // MIDI note number, 0…127
    int64_t velocity = 0; // 1…127 starts the note, 0 ends it

    friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

// The timed events of one render and the number of seconds they span.
struct NoteEventList {
    std::vector<NoteEvent> events;
    double seconds = 0;

    friend bool operator==(const NoteEventList&, const NoteEventList&) = default;
};
