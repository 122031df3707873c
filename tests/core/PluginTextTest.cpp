#include "core/PluginText.h"

#include <gtest/gtest.h>

TEST(PluginText, ShowsOnOneLineWithoutControlsReorderingOrNoncharacters)
{
    const struct {
        std::string_view text;
        std::string_view cleaned;
    } cases[] = {
        { "Plain Name 2.1", "Plain Name 2.1" },
        { "", "" },
        // Tabs and line breaks: one space per run.
        { "Two\nLines", "Two Lines" },
        { "Windows\r\nBreak", "Windows Break" },
        { "Tab\tbed", "Tab bed" },
        { "Line\u2028Separator\u2029Paragraph", "Line Separator Paragraph" },
        { "Many\r\n\t\n\u2028Breaks", "Many Breaks" },
        { "\nLeading and trailing\n", " Leading and trailing " },
        // Other controls and DEL are dropped, a break run goes on across them.
        { "Esc\x1B[31mape", "Esc[31mape" },
        { "Bell\x07 Del\x7F!", "Bell Del!" },
        { "C1\u0085\u009Bend", "C1end" },
        { "Vertical\vTab\fFeed", "VerticalTabFeed" },
        { "Break\r\x1B\nRun", "Break Run" },
        // Bidirectional controls go; right-to-left letters stay.
        { "Right\u202Eto left", "Rightto left" },
        { "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069Isolated", "Isolated" },
        { "\u05E9\u05DC\u05D5\u05DD Gain", "\u05E9\u05DC\u05D5\u05DD Gain" },
        { "\u200E\u200Fmarks", "\u200E\u200Fmarks" },
        // Other text is kept, bytes that are no UTF-8 become U+FFFD.
        { "Caf\u00E9 \u00B5s \U0001F3B9", "Caf\u00E9 \u00B5s \U0001F3B9" },
        { "Bad\xFFyte", "Bad\uFFFDyte" },
        // Noncharacters go (no font draws them); their neighbours stay.
        { "Gain\uFFFE\uFFFF", "Gain" },
        { "Mix\uFDD0\U0001FFFE\U0010FFFF level", "Mix level" },
        { "Kept\uFDCF\uFDF0\uFFFD\uFFFC", "Kept\uFDCF\uFDF0\uFFFD\uFFFC" },
    };
    for (const auto& [text, cleaned] : cases)
        EXPECT_EQ(cleanPluginText(text), cleaned) << text;
    EXPECT_EQ(cleanPluginText(std::string_view("Nul\0in", 6)), "Nulin");
}
