/*
 * Checks a scan that reads JSON text before it is parsed and reports the first limit the text
 * passes, either how deep it nests or how many elements the arrays at given paths hold. The tests
 * share one small set of limits, and a helper runs the scan with it. A table pairs texts with the
 * expected result, where an empty optional means that every limit holds. A second test covers
 * early stopping and the check for nesting alone.
 */
#include "core/JsonNesting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace {

// In a path this step matches whichever element of an array, so "entries" is found in each slot of
// "chain" but not when "chain" is itself an object.
const std::string any(jsonAnyElement);

// Slots of a chain (at most 2), entries of one slot (at most 3), and notes in
// all sequences together (at most 4).
const JsonScanLimits limits {
    .nesting = 8,
    .counts = {
        { .paths = { { "chain" } }, .maxElements = 2 },
        { .paths = { { "chain", any, "entries" }, { "solo", "entries" } }, .maxElements = 3 },
        { .paths = { { "chain", any, "notes" }, { "solo", "notes" } }, .maxElements = 4, .acrossText = true },
    },
};

std::optional<JsonLimitPassed> passed(const std::string& text)
{
    return firstJsonLimitPassed(text, limits);
}

// For a count, the number is the position in limits.counts, so reordering the entries there means
// changing these constants too.
constexpr JsonLimitPassed tooDeep { JsonLimitPassed::Kind::nesting, 0 };
constexpr JsonLimitPassed tooManySlots { JsonLimitPassed::Kind::count, 0 };
constexpr JsonLimitPassed tooManyEntries { JsonLimitPassed::Kind::count, 1 };
constexpr JsonLimitPassed tooManyNotes { JsonLimitPassed::Kind::count, 2 };

} // namespace

// Notes add up over the whole text: two and one in the chain plus two in "solo" make five, over
// the limit of four, though no single array is. In the row on nesting before a count, the object
// and eight open arrays reach depth nine before the chain's third element is read, so the depth is
// reported.
TEST(JsonPreScan, CountsTheArraysAtTheirPlacesOnly)
{
    const struct {
        const char* name;
        std::string text;
        std::optional<JsonLimitPassed> expected;
    } cases[] = {
        { "every count at its limit", R"({"chain": [{"entries": [1, 2, 3], "notes": [{}, {}]}, {"notes": [[], "x"]}],
            "solo": {"entries": [{}, {}, {}]}})",
            std::nullopt },
        { "one slot too many", R"({"chain": [{}, {}, {}]})", tooManySlots },
        { "elements of any kind count", R"({"chain": [1, "two", null]})", tooManySlots },
        { "an empty array holds nothing", R"({"chain": [ ], "solo": {"entries": [ ]}})", std::nullopt },
        { "one slot's entries over, the next slot's within", R"({"chain": [{"entries": [1, 2, 3, 4]}, {}]})", tooManyEntries },
        { "each slot's entries counted on its own", R"({"chain": [{"entries": [1, 2, 3]}, {"entries": [1, 2, 3]}]})",
            std::nullopt },
        { "a second place with the same limit", R"({"solo": {"entries": [1, 2, 3, 4]}})", tooManyEntries },
        { "notes of all sequences together", R"({"chain": [{"notes": [1, 2]}, {"notes": [3]}], "solo": {"notes": [4, 5]}})",
            tooManyNotes },
        { "arrays elsewhere are not counted", R"({"other": [1, 2, 3, 4, 5], "solo": {"chain": [1, 2, 3], "x": [1, 2, 3, 4]}})",
            std::nullopt },
        { "a path holds only on its own steps", R"({"chain": {"entries": [1, 2, 3, 4]}, "solo": [{"entries": [1, 2, 3, 4]}]})",
            std::nullopt },
        { "brackets, commas and quotes inside texts are text",
            R"({"chain": ["[,],{\"x\": [1, 2, 3]}", "a,b,c"], "name": "{\"chain\": [1, 2, 3]}"})", std::nullopt },
        { "a member name is read with its escapes", R"({"ch\u0061in": [1, 2, 3]})", tooManySlots },
        { "an escaped quote does not end a name", R"({"chain\"": [1, 2, 3]})", std::nullopt },
        { "a name that only looks alike", R"({"chain\u00e9": [1, 2, 3], "Chain": [1, 2, 3]})", std::nullopt },
        { "nesting at the limit", std::string(8, '[') + std::string(8, ']'), std::nullopt },
        { "nesting past the limit", std::string(9, '[') + std::string(9, ']'), tooDeep },
        { "nesting before a count", R"({"chain": [[[[[[[[1]]]]]]], 2, 3]})", tooDeep },
        { "text that is no JSON is left to the parser", R"(]]}}{"chain": [1, 2, 3]}}} "unterminated)", tooManySlots },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passed(c.text), c.expected);
    }
}

// A million elements past the limit are refused at the first one over it:
// the scan stops there and builds nothing.
TEST(JsonPreScan, StopsAtTheFirstElementOverALimit)
{
    std::string text = R"({"chain": [{}, {}, {}])";
    text.append(std::string(1'000'000, 'x')); // no JSON after the third slot
    EXPECT_EQ(passed(text), tooManySlots);
    EXPECT_TRUE(jsonNestsWithin(std::string(128, '[') + std::string(128, ']'), 128));
    // The arrays are never closed: the 129th opening bracket alone has to settle the answer.
    EXPECT_FALSE(jsonNestsWithin(std::string(129, '['), 128));
}
