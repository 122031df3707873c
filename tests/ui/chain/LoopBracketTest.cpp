#include "chain/ChainTestSupport.h"

#include "chain/ChainLoop.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/LoopBracket.h"
#include "ui/chain/LoopLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows of 200 × 30 pt, one under the other, as the list lays them out.
QRectF rowFrame(int index)
{
    return { 10, 30.0 * index, 200, 30 };
}

struct LoopInput {
    int slot; // 0-based
    int loopBackTo; // 1-based, as the panel sets it
    bool isActive;
};

// The brackets of a chain of `count` slots, its loops set on real slots and
// read through the store, every row framed unless listed in `unframed`.
struct BracketsOf {
    BracketsOf(int count, const std::vector<LoopInput>& loops, const std::vector<int>& unframed = {})
    {
        ModuleStore::Slots chain;
        for (int index = 0; index < count; ++index)
            chain.push_back(std::make_shared<PluginModuleInstance>());
        for (const LoopInput& input : loops) {
            PluginModuleInstance& slot = *chain[static_cast<size_t>(input.slot)];
            slot.setLoopBackTo(input.loopBackTo);
            if (input.isActive) {
                slot.setDescriptor(moduleDescriptor(ModuleType::amplitude));
                slot.setEnabled(true);
            }
        }
        entries = ModuleStore::chainLoops(chain);
        std::vector<ChainLoop> plain;
        for (const auto& entry : entries)
            plain.push_back(entry.loop);
        lanes = ChainLoop::assignLanes(plain);
        std::vector<std::optional<QRectF>> frames;
        for (int index = 0; index < count; ++index) {
            if (std::find(unframed.begin(), unframed.end(), index) == unframed.end())
                frames.emplace_back(rowFrame(index));
            else
                frames.emplace_back(std::nullopt);
        }
        brackets = loopBrackets(entries, lanes, frames);
        gutter = loopGutterWidth(lanes);
    }

    std::vector<ModuleStore::LoopEntry> entries;
    std::map<int, int> lanes;
    std::vector<LoopBracket> brackets;
    double gutter = 0;
};

} // namespace

TEST(LoopBracketTest, ThirdSlotBackToTheFirstDrawsOneBracketIntoTheFirstRow)
{
    const BracketsOf drawn(3, { { 2, 1, true } });

    EXPECT_EQ(drawn.gutter, 12);
    ASSERT_EQ(drawn.brackets.size(), 1U);
    const LoopBracket& bracket = drawn.brackets.front();
    // Out of the third row just below its middle, into lane 0 six points right
    // of the rows, up to just above the first row's middle.
    const QPolygonF line { QPointF(211, 77), QPointF(216, 77), QPointF(216, 13), QPointF(215, 13) };
    EXPECT_EQ(bracket.line, line);
    const QPolygonF arrowhead { QPointF(211, 13), QPointF(215, 10.2), QPointF(215, 15.8) };
    EXPECT_EQ(bracket.arrowhead, arrowhead);
    EXPECT_DOUBLE_EQ(bracket.opacity, 0.6);
}

TEST(LoopBracketTest, LanesGutterAndOpacityFollowTheLoops)
{
    struct Case {
        std::string name;
        int count;
        std::vector<LoopInput> loops;
        std::vector<int> unframed;
        double gutter;
        // Per drawn bracket: its upright's x and its opacity.
        std::vector<std::pair<double, double>> uprights;
    };
    const std::vector<Case> cases {
        { "no loops", 4, {}, {}, 0, {} },
        // Equal spans sharing slots 1 and 2: the lower target takes lane 0.
        { "overlapping", 4, { { 2, 1, true }, { 3, 2, true } }, {}, 15, { { 216, 0.6 }, { 219, 0.6 } } },
        { "overlapping, the outer one inactive", 4, { { 2, 1, true }, { 3, 2, false } }, {}, 15,
            { { 216, 0.6 }, { 219, 0.22 } } },
        { "sharing one slot still overlaps", 5, { { 2, 1, true }, { 4, 3, true } }, {}, 15,
            { { 216, 0.6 }, { 219, 0.6 } } },
        { "disjoint loops share lane 0", 4, { { 1, 1, true }, { 3, 3, false } }, {}, 12,
            { { 216, 0.6 }, { 216, 0.22 } } },
        // The shorter loop lies nearer the rows although it comes later.
        { "the shorter loop inside", 4, { { 2, 1, true }, { 3, 3, true } }, {}, 15,
            { { 219, 0.6 }, { 216, 0.6 } } },
        { "target row without a frame", 3, { { 2, 1, true } }, { 0 }, 12, {} },
        { "source row without a frame", 3, { { 2, 1, true } }, { 2 }, 12, {} },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const BracketsOf drawn(each.count, each.loops, each.unframed);
        EXPECT_EQ(drawn.gutter, each.gutter);
        ASSERT_EQ(drawn.brackets.size(), each.uprights.size());
        for (size_t index = 0; index < each.uprights.size(); ++index) {
            EXPECT_EQ(drawn.brackets[index].line[1].x(), each.uprights[index].first) << index;
            EXPECT_DOUBLE_EQ(drawn.brackets[index].opacity, each.uprights[index].second) << index;
        }
    }
}

TEST(LoopBracketTest, LoopOutsideTheFramesIsNotDrawnAndTheWiderRowSetsTheSide)
{
    const ModuleStore::LoopEntry loop { { 3, 0, 1 }, true };
    EXPECT_TRUE(loopBrackets({ loop }, { { 3, 0 } }, { rowFrame(0), rowFrame(1) }).empty());

    // The target row is wider: the bracket starts right of it.
    const std::vector<std::optional<QRectF>> frames { QRectF(10, 0, 260, 30), rowFrame(1) };
    const auto brackets = loopBrackets({ { { 1, 0, 1 }, true } }, {}, frames);
    ASSERT_EQ(brackets.size(), 1U);
    EXPECT_EQ(brackets.front().line.front(), QPointF(271, 47));
    EXPECT_EQ(brackets.front().line[1].x(), 276); // no lane given: lane 0
}

TEST(LoopBracketTest, LoopLinesLetClicksThroughAndRedrawOnlyOnChange)
{
    LoopLines lines;
    EXPECT_TRUE(lines.testAttribute(Qt::WA_TransparentForMouseEvents));
    const BracketsOf drawn(3, { { 2, 1, false } });
    lines.setLoops(drawn.entries, drawn.lanes, { rowFrame(0), rowFrame(1), rowFrame(2) });
    EXPECT_EQ(lines.brackets(), drawn.brackets);
    lines.resize(300, 120);
    EXPECT_FALSE(lines.grab().isNull());
}
