#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether JSON text nests arrays and objects at most `limit` deep. Brackets
// inside strings do not count; text that is not JSON is left for the parser to
// refuse. Checked before parsing text from disk: a tree nested millions deep
// parses, but copying or printing it overflows the stack. Any thread.
bool jsonNestsWithin(std::string_view text, int limit);

// In a path of member names, stands for every element of an array on the way.
inline constexpr std::string_view jsonAnyElement = "[]";

// A bound on how many elements the arrays at some places of JSON text hold. A
// place is the path of member names from the root to the array, such as
// { "chain", jsonAnyElement, "entries" }; names are compared after their escapes
// are read, as the parser reads them.
struct JsonCountLimit {
    std::vector<std::vector<std::string>> paths;
    int64_t maxElements = 0;
    // Every array on these paths counted together, rather than each on its own.
    bool acrossText = false;
};

// What the pre-scan holds text to: how deep it nests and how much its arrays hold.
struct JsonScanLimits {
    int nesting = 0;
    std::vector<JsonCountLimit> counts; // at most 64 paths in all
};

// The limit a text passed: its nesting, or counts[count] of its JsonScanLimits.
struct JsonLimitPassed {
    enum class Kind { nesting, count };
    Kind kind = Kind::nesting;
    std::size_t count = 0;

    bool operator==(const JsonLimitPassed&) const = default;
};

// The first limit the text passes, in reading order; none when it keeps within
// every one. One pass that builds nothing, so that text holding millions of
// small values is refused before any of them is made. Text that is not JSON is
// left for the parser to refuse. Any thread.
std::optional<JsonLimitPassed> firstJsonLimitPassed(std::string_view text, const JsonScanLimits& limits);
