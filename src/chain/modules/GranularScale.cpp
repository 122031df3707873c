/*
 * Turns a scale or a custom mask into semitone offsets from 0 to 11, then snaps a pitch to the
 * closest of them in a neighbouring octave. An empty set means no snapping, so nearestNote hands
 * the pitch back unchanged.
 */
#include "chain/modules/GranularScale.h"

#include <array>
#include <cmath>
#include <limits>

namespace GranularProcessor {

namespace {

constexpr std::array chromaticNotes { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
constexpr std::array majorNotes { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array minorNotes { 0, 2, 3, 5, 7, 8, 10 };
constexpr std::array pentatonicNotes { 0, 2, 4, 7, 9 };
constexpr std::array octavesAndFifthsNotes { 0, 7 };
constexpr std::array octavesNotes { 0 };

// Distances this close count as equal, so exact halves tie instead of depending on rounding.
constexpr double tolerance = 1e-12;

} // namespace

std::span<const int> notes(Scale scale)
{
    switch (scale) {
    case Scale::chromatic:
        return chromaticNotes;
    case Scale::major:
        return majorNotes;
    case Scale::minor:
        return minorNotes;
    case Scale::pentatonic:
        return pentatonicNotes;
    case Scale::octavesAndFifths:
        return octavesAndFifthsNotes;
    case Scale::octaves:
        return octavesNotes;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::vector<int> customNoteList(int64_t mask)
{
    std::vector<int> list;
    for (int note = 0; note < 12; ++note) {
        // Mask 129 has bits 0 and 7 set and gives {0, 7}.
        if (mask & (int64_t { 1 } << note))
            list.push_back(note);
    }
    return list;
}

double nearestNote(std::span<const int> notes, double semitones)
{
    if (notes.empty())
        return semitones;
    // With the pentatonic set, 11 lies in octave 0, yet its nearest note is 12, the 0 of the
    // octave above.
    const double octave = std::floor(semitones / 12);
    bool found = false;
    double best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The octave below, the value's own and the one above, each in the set's order.
    for (int shift = -1; shift <= 1; ++shift) {
        for (int note : notes) {
            const double candidate = 12 * (octave + shift) + note;
            const double distance = std::abs(candidate - semitones);
            const bool closer = distance < bestDistance - tolerance;
            // At 0.5 the chromatic notes 0 and 1 tie and 0 wins; comparing the candidates keeps
            // this true for a set that is not ascending.
            const bool tieAndLower = std::abs(distance - bestDistance) <= tolerance && candidate < best;
            if (closer || tieAndLower) {
                best = candidate;
                bestDistance = distance;
                found = true;
            }
        }
    }
    // A pitch that is not a number fails both comparisons and comes back as it is.
    return found ? best : semitones;
}

} // namespace GranularProcessor
