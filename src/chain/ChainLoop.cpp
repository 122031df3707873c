/*
 * Unrolls a chain with backward jumps into a flat list of slot visits, and gives each loop a lane
 * for drawing. The two jobs share no state: the walk ignores loops that cannot apply, while the
 * lane assignment places every loop it is given.
 */
#include "chain/ChainLoop.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

std::optional<std::vector<int>> ChainLoop::slotOrder(int count, const std::vector<ChainLoop>& loops, int maximum)
{
    std::unordered_map<int, ChainLoop> loopAtSource;
    for (const ChainLoop& loop : loops) {
        if (loop.source < count && loop.target >= 0 && loop.target < loop.source && loop.iterations > 0)
            loopAtSource[loop.source] = loop;
    }
    std::unordered_map<int, int> jumpsTaken;

    std::vector<int> order;
    int index = 0;
    while (index < count) {
        // Checked before each visit is added, so a walk of exactly the maximum length still
        // succeeds.
        if (static_cast<int64_t>(order.size()) >= maximum)
            return std::nullopt;
        order.push_back(index);
        const auto found = loopAtSource.find(index);
        if (found == loopAtSource.end()) {
            ++index;
            continue;
        }
        // Starts at 0 on first use. With 3 slots and one jump from 1 to 0, the order is 0, 1, 0,
        // 1, 2.
        int& jumps = jumpsTaken[index];
        if (jumps < found->second.iterations) {
            ++jumps;
            index = found->second.target;
        } else {
            jumps = 0;
            ++index;
        }
    }
    return order;
}

std::map<int, int> ChainLoop::assignLanes(const std::vector<ChainLoop>& loops)
{
    std::vector<ChainLoop> ordered = loops;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ChainLoop& a, const ChainLoop& b) {
        const int spanA = a.source - a.target;
        const int spanB = b.source - b.target;
        if (spanA != spanB)
            return spanA < spanB;
        return a.target < b.target;
    });

    std::vector<std::pair<ChainLoop, int>> placed;
    std::map<int, int> lanes;
    for (const ChainLoop& loop : ordered) {
        std::set<int> taken;
        for (const auto& [other, lane] : placed) {
            // Both ends count: ranges 0 to 2 and 2 to 4 share slot 2 and get lanes 0 and 1.
            if (loop.target <= other.source && other.target <= loop.source)
                taken.insert(lane);
        }
        int lane = 0;
        while (taken.contains(lane))
            ++lane;
        placed.emplace_back(loop, lane);
        lanes[loop.source] = lane;
    }
    return lanes;
}
