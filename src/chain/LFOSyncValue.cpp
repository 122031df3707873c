/*
 * Turns note values into lengths in bars, labels and the list offered for selection. A length is a
 * power of two scaled by the factor of the note kind, and both the filtering and the sorting of
 * the offered list use that length.
 */
#include "chain/LFOSyncValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string_view rawValue(LFONoteKind kind)
{
    switch (kind) {
    case LFONoteKind::straight:
        return "straight";
    case LFONoteKind::triplet:
        return "triplet";
    case LFONoteKind::dotted:
        return "dotted";
    }
    return {};
}

std::optional<LFONoteKind> lfoNoteKindFromRawValue(std::string_view text)
{
    // Searching through rawValue keeps reading and writing on one set of names.
    for (auto kind : { LFONoteKind::straight, LFONoteKind::triplet, LFONoteKind::dotted }) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

double noteLengthFactor(LFONoteKind kind)
{
    switch (kind) {
    case LFONoteKind::straight:
        return 1.0;
    case LFONoteKind::triplet:
        return 2.0 / 3.0;
    case LFONoteKind::dotted:
        return 1.5;
    }
    return 1.0;
}

// Exponent −2 is 0.25 bar; dotted it becomes 0.25 × 1.5 = 0.375.
double LFOSyncValue::lengthInBars() const
{
    return std::ldexp(1.0, exponent) * noteLengthFactor(kind);
}

// Negative exponents read as fractions, so −3 gives "1/8", and the others as bars, so 3 gives "8
// bars". The cap of 62 keeps the shift below within the width of the integer.
std::string LFOSyncValue::label() const
{
    // 2^|exponent| as a whole number; exponents stay far inside 64 bits in practice.
    const long long magnitude = std::min(std::llabs(static_cast<long long>(exponent)), 62LL);
    const std::string count = std::to_string(uint64_t { 1 } << magnitude);
    if (exponent < 0) {
        std::string text = "1/" + count;
        if (kind == LFONoteKind::triplet)
            text += "T";
        else if (kind == LFONoteKind::dotted)
            text += ".";
        return text;
    }
    std::string text = exponent == 0 ? std::string("1 bar") : count + " bars";
    if (kind == LFONoteKind::triplet)
        text += " T";
    else if (kind == LFONoteKind::dotted)
        text += ".";
    return text;
}

std::vector<LFOSyncValue> LFOSyncValue::options(bool triplets, bool dotted)
{
    std::vector<LFONoteKind> kinds { LFONoteKind::straight };
    if (triplets)
        kinds.push_back(LFONoteKind::triplet);
    if (dotted)
        kinds.push_back(LFONoteKind::dotted);

    std::vector<LFOSyncValue> values;
    for (int exponent = -8; exponent <= 5; ++exponent) {
        for (LFONoteKind kind : kinds) {
            const LFOSyncValue value { exponent, kind };
            const double length = value.lengthInBars();
            // The limits sit just outside 1/256 and 32 so that rounding cannot drop the end
            // values. They exclude the 1/256 triplet, which is too short, and the dotted 32 bars,
            // which is too long.
            if (length >= 0.003906249999 && length <= 32.000000001)
                values.push_back(value);
        }
    }
    // The loop yields values grouped by exponent, but kinds interleave by length: 1/4 dotted
    // (0.375) comes before 1/2 triplet (0.333), and that before 1/4 (0.25).
    std::stable_sort(values.begin(), values.end(),
        [](const LFOSyncValue& a, const LFOSyncValue& b) { return a.lengthInBars() > b.lengthInBars(); });
    return values;
}
