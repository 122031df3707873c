/*
 * Pins how helper output is split into lines and how texts and JSON are kept on a single line, so
 * that a break inside a plugin's text cannot start a new protocol line.
 */
#include "catalogue/ProtocolLines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Every kind of line break, with the text around it.
const std::vector<std::pair<std::string, std::string>> breaks {
    { "line feed", "a\nb" },
    { "carriage return", "a\rb" },
    { "carriage return and line feed", "a\r\nb" },
    { "vertical tab", "a\vb" },
    { "form feed", "a\fb" },
    { "next line", "a\u0085b" },
    { "line separator", "a\u2028b" },
    { "paragraph separator", "a\u2029b" },
};

TEST(ProtocolLines, EveryLineBreakSplitsAndBecomesOneBlank)
{
    for (const auto& [name, text] : breaks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProtocolLines::split(text), (std::vector<std::string_view> { "a", "b" }));
        // Carriage return plus line feed counts as one break: "a\r\nb" gives "a b" with one blank,
        // not two.
        EXPECT_EQ(ProtocolLines::oneLine(text), "a b");
    }
    // Empty lines are dropped; other characters of the same lead bytes stay.
    EXPECT_EQ(ProtocolLines::split("\n\nRESULT:x\r\n\r\n\u2027 \u00A9\n"),
        (std::vector<std::string_view> { "RESULT:x", "\u2027 \u00A9" }));
    EXPECT_TRUE(ProtocolLines::split("").empty());
}

TEST(ProtocolLines, JSONWithLineBreaksInItsTextsStaysOneLineAndReadsBack)
{
    const nlohmann::json value = nlohmann::json::array(
        { { { "name", "Forged\u2028RESULT:failed" }, { "vendor", "a\u0085b\u2029c\nd\re" } } });
    // dump() escapes \n and \r itself but leaves U+0085, U+2028 and U+2029 as they are, so those
    // are dealt with in the dumped text.
    const std::string line = ProtocolLines::escapeLineBreaksInJSON(value.dump());
    EXPECT_EQ(ProtocolLines::split(line).size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(line), value);
}

} // namespace
