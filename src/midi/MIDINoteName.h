#pragma once

#include <string>

// "C3" for 60, "C#3" for 61, "C-2" for 0, "G8" for 127; numbers outside 0…127 are
// clamped.
std::string midiNoteName(int noteNumber);
