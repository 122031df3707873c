/*
 * Computes the shapes of the loop brackets and the width of the strip they need; it draws nothing
 * itself. The overload taking a vector of frames wraps it in a lookup function and hands over to
 * the other, which does the geometry. Both the strip's width and the brackets' positions rest on
 * laneSpacing, so they must change together.
 */
#include "ui/chain/LoopBracket.h"

#include <algorithm>

namespace {

constexpr double laneSpacing = 3;
constexpr double laneStart = 5; // from the rows' side to lane 0
constexpr double arrowLength = 4;
constexpr double arrowHalfHeight = 2.8;
// The bracket leaves the source row this far below its middle and enters the
// target row this far above.
constexpr double rowMiddleOffset = 2;
constexpr double activeOpacity = 0.6;
constexpr double inactiveOpacity = 0.22;

} // namespace

double loopGutterWidth(const std::map<int, int>& lanes)
{
    if (lanes.empty())
        return 0;
    int highest = 0;
    for (const auto& [source, lane] : lanes)
        highest = std::max(highest, lane);
    // Lanes count from 0, so a highest lane of 2 means three lanes: 3 × 3 + 9 = 18.
    return laneSpacing * (highest + 1) + 9;
}

std::vector<LoopBracket> loopBrackets(const std::vector<ModuleStore::LoopEntry>& loops,
    const std::map<int, int>& lanes, const std::vector<std::optional<QRectF>>& rowFrames)
{
    return loopBrackets(loops, lanes, [&rowFrames](int index) -> std::optional<QRectF> {
        if (index < 0 || static_cast<size_t>(index) >= rowFrames.size())
            return std::nullopt;
        return rowFrames[static_cast<size_t>(index)];
    });
}

std::vector<LoopBracket> loopBrackets(const std::vector<ModuleStore::LoopEntry>& loops,
    const std::map<int, int>& lanes, const std::function<std::optional<QRectF>(int)>& frameAt)
{
    std::vector<LoopBracket> brackets;
    for (const ModuleStore::LoopEntry& entry : loops) {
        const std::optional<QRectF> source = frameAt(entry.loop.source);
        const std::optional<QRectF> target = frameAt(entry.loop.target);
        if (!source || !target)
            continue;
        const auto lane = lanes.find(entry.loop.source);
        // A loop without an entry in lanes is drawn in lane 0.
        const double laneOffset = laneSpacing * (lane == lanes.end() ? 0 : lane->second);

        // Measured from the row reaching further right, so the bracket clears both. With right
        // edges at 200, x0 is 201 and lane 1 runs at 201 + 5 + 3 = 209.
        const double x0 = std::max(source->right(), target->right()) + 1;
        const double xLane = x0 + laneStart + laneOffset;
        // The opposite offsets keep the ends 4 apart where one row is the source of one loop and
        // the target of another.
        const double y0 = source->center().y() + rowMiddleOffset;
        const double y1 = target->center().y() - rowMiddleOffset;

        LoopBracket bracket;
        // The line stops at the arrowhead's base, not its tip, so the stroke does not blunt the
        // point.
        bracket.line << QPointF(x0, y0) << QPointF(xLane, y0) << QPointF(xLane, y1) << QPointF(x0 + arrowLength, y1);
        bracket.arrowhead << QPointF(x0, y1) << QPointF(x0 + arrowLength, y1 - arrowHalfHeight)
                          << QPointF(x0 + arrowLength, y1 + arrowHalfHeight);
        bracket.opacity = entry.isActive ? activeOpacity : inactiveOpacity;
        brackets.push_back(std::move(bracket));
    }
    return brackets;
}
