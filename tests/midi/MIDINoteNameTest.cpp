/*
 * Checks that midiNoteName puts number 60 at C3, with sharps for the black keys, and clamps
 * numbers outside 0 to 127.
 */
#include "midi/MIDINoteName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(MIDINoteName, NamesAndClamping)
{
    const std::vector<std::pair<int, std::string>> names { { 60, "C3" }, { 61, "C#3" }, { 0, "C-2" }, { 127, "G8" },
        { -5, "C-2" }, { 200, "G8" }, { 69, "A3" }, { 11, "B-2" } };
    for (const auto& [number, name] : names)
        EXPECT_EQ(midiNoteName(number), name) << number;
}
