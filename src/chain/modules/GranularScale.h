#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace GranularProcessor {

// The note set a grain's pitch snaps to. The raw values are the indices of the
// "Scale" choice.
enum class Scale : uint8_t {
    chromatic = 0,
    major = 1,
    minor = 2,
    pentatonic = 3,
    octavesAndFifths = 4,
    octaves = 5,
};

// What a grain's pitch snaps to: nothing, the chosen scale or the custom notes.
// The raw values are the indices of the "Quantize" choice.
enum class Quantize : uint8_t {
    off = 0,
    scale = 1,
    custom = 2,
};

// The scale's notes in semitones above the source's own pitch, ascending.
std::span<const int> notes(Scale scale);

// The notes of a 12-bit mask: note j when bit j is set, ascending; higher bits are
// ignored. 2741 is the major scale.
std::vector<int> customNoteList(int64_t mask);

// The note of the set (in any octave) closest to `semitones`; halfway between two
// notes the lower one wins. An empty set leaves the value as it is.
// Allocates nothing; safe on any thread.
double nearestNote(std::span<const int> notes, double semitones);

} // namespace GranularProcessor
