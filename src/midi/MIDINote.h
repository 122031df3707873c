#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

// One note of a sequence, placed in beats (quarter notes).
//
// The type itself restricts nothing: a note read from a file or a document may
// carry any pitch or velocity, so every consumer clamps or filters again.
struct MIDINote {
    double start = 0;    // onset in beats from the start of the sequence
    double duration = 0; // length in beats
    int64_t pitch = 60;  // MIDI note number
    int64_t velocity = 100;

    friend bool operator==(const MIDINote&, const MIDINote&) = default;
};

// Stored form: an object with the keys "start", "duration", "pitch" and
// "velocity", all required. "pitch" and "velocity" must be whole numbers that
// fit a signed 64-bit integer (60 and 60.0 are, 60.5 is not); decoding throws
// nlohmann::json's own exceptions otherwise.
void to_json(nlohmann::json& json, const MIDINote& note);
void from_json(const nlohmann::json& json, MIDINote& note);
