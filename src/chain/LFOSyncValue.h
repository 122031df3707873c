#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a note value's length relates to the straight note (persisted by raw value).
enum class LFONoteKind { straight, triplet, dotted };

std::string_view rawValue(LFONoteKind kind);
std::optional<LFONoteKind> lfoNoteKindFromRawValue(std::string_view text);

// Length factor of a note kind: 1, 2/3 or 1.5. Every note-value length is computed with it.
double noteLengthFactor(LFONoteKind kind);

// A note value at the project tempo: 2^exponent bars times the kind's factor (one
// bar is four quarter notes). −2 is a quarter bar, 0 one bar, 3 eight bars.
struct LFOSyncValue {
    int exponent = -2;
    LFONoteKind kind = LFONoteKind::straight;

    bool operator==(const LFOSyncValue&) const = default;

    double lengthInBars() const;

    // "1/4", "1/8T", "1/16.", "1 bar", "2 bars.", "4 bars T" …
    std::string label() const;

    // The values the speed knob steps through in sync mode, longest first: every
    // exponent from −8 to 5 in the offered kinds, between 1/256 and 32 bars.
    static std::vector<LFOSyncValue> options(bool triplets, bool dotted);
};

template <>
struct std::hash<LFOSyncValue> {
    size_t operator()(const LFOSyncValue& value) const noexcept
    {
        return std::hash<int>()(value.exponent) * 31 + static_cast<size_t>(value.kind);
    }
};
