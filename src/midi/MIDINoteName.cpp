/*
 * Names a note, clamped to 0 to 127, with sharps only: 60 gives "C3", as 60 / 12 - 2 is 3.
 */
#include "midi/MIDINoteName.h"

#include <algorithm>
#include <array>

std::string midiNoteName(int noteNumber)
{
    static constexpr std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#",
        "B" };
    const int clamped = std::clamp(noteNumber, 0, 127);
    return std::string(names[static_cast<size_t>(clamped % 12)]) + std::to_string(clamped / 12 - 2);
}
