/*
 * Converts a note value to beats and builds the list of snap choices once, on first use.
 */
#include "app/midi/MIDIGrid.h"

double MIDIGrid::beats() const
{
    return 4.0 * value.lengthInBars();
}

const std::vector<MIDIGrid>& MIDIGrid::choices()
{
    static const std::vector<MIDIGrid> values = [] {
        std::vector<MIDIGrid> result;
        for (const LFOSyncValue& option : LFOSyncValue::options(true, false)) {
            const double bars = option.lengthInBars();
            // The lower bound sits just under 1/64 (0.015625), so rounding cannot drop that value.
            if (bars >= 0.015624999 && bars <= 1.0)
                result.push_back({ option });
        }
        return result;
    }();
    return values;
}
