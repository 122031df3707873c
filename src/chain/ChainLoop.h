#pragma once

#include <map>
#include <optional>
#include <vector>

// A jump from the end of one slot back to an earlier slot of the chain, taken
// `iterations` times each time the walk passes the source slot. Slot positions
// count from 0. Pure values; every function here may run on any thread.
struct ChainLoop {
    int source = 0;
    int target = 0;
    int iterations = 0;

    bool operator==(const ChainLoop&) const = default;

    // The slot positions a render visits, in order, following the loops; none
    // when the walk would need more than `maximum` visits. A loop counts only
    // when source < count, 0 ≤ target < source and iterations > 0; of two loops
    // with one source the later one wins. A loop's count of jumps starts again
    // once it is used up, so an inner loop runs in full on every pass of an outer
    // one, and a loop of n iterations plays its span n + 1 times.
    static std::optional<std::vector<int>> slotOrder(int count, const std::vector<ChainLoop>& loops, int maximum);

    // The drawing lane of each loop, keyed by its source (0 is the lane nearest
    // the chain): shorter loops take the inner lanes, and a loop gets the lowest
    // lane no overlapping loop placed before it holds. Two loops overlap when
    // their slot ranges [target, source] share a slot. Sources must be distinct.
    static std::map<int, int> assignLanes(const std::vector<ChainLoop>& loops);
};
