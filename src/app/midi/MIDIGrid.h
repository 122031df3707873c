#pragma once

#include "chain/LFOSyncValue.h"

#include <vector>

// The editor's snap value: a note value whose cell is 4 × 2^exponent beats
// times the kind's length factor.
struct MIDIGrid {
    LFOSyncValue value { -4, LFONoteKind::straight };

    // Length of one cell, in beats.
    double beats() const;

    bool operator==(const MIDIGrid&) const = default;

    // The offered values, longest first: straight and triplet values from one
    // bar down to 1/64.
    static const std::vector<MIDIGrid>& choices();
};
