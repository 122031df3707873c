/*
 * Checks generated trees against the rules they must keep, and the redrawing of trees that dip
 * below the ground. A tree is a depth-first list of segments without links, so the structure is
 * first rebuilt from the depths, and each segment is then checked against its parent and children.
 * Seeded random sources make every failure repeatable. Small hand-made trees cover the redraw
 * limit and the bounds, where random ones would seldom hit the exact edge.
 */
#include "ui/help/TreeFractal.h"

#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Segment = TreeFractal::Segment;

constexpr double minLength = 0.005;

double lengthOf(const Segment& segment)
{
    return std::hypot(segment.end.x - segment.start.x, segment.end.y - segment.start.y);
}

// Every segment's parent and children, read back from the depth-first order:
// a segment's parent is the last segment one level up before it.
struct Structure {
    // Index of the parent, or -1 for the trunk.
    std::vector<int> parent;
    std::vector<std::vector<int>> children;
    // Degrees from upright: the sum of the turns on the way from the trunk.
    std::vector<double> heading;
};

// Rebuilds the links in one pass. If the order is broken it fills in the text and returns a
// half-built structure, so callers must look at the text first.
Structure structureOf(const TreeFractal& tree, std::string& fault)
{
    const std::vector<Segment>& segments = tree.segments();
    Structure structure { std::vector<int>(segments.size(), -1), std::vector<std::vector<int>>(segments.size()),
        std::vector<double>(segments.size(), 0) };
    std::vector<int> path;
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto depth = static_cast<size_t>(segments[i].depth);
        // Only the first segment may have depth 0, and a later one may go at most one level deeper
        // than the one before it. A negative depth turns into a huge unsigned number and is caught
        // here too.
        if (i == 0 ? depth != 0 : depth == 0 || depth > path.size()) {
            fault = "segment " + std::to_string(i) + " breaks the depth-first order";
            return structure;
        }
        // The path holds the index of the latest segment on each level, and cutting it to the
        // depth leaves just the ancestors. For depths 0, 1, 2, 2, 1 the path is 0, 1, 3 before the
        // last segment; cut to one entry it gives parent 0.
        path.resize(depth);
        if (depth > 0) {
            const int parent = path.back();
            structure.parent[i] = parent;
            // The number of children so far tells which turn applies: the first child takes the
            // first turn, a later one the second. More than two are not refused here but by the
            // count in faultIn.
            const auto place = structure.children[static_cast<size_t>(parent)].size();
            structure.children[static_cast<size_t>(parent)].push_back(static_cast<int>(i));
            structure.heading[i] = structure.heading[static_cast<size_t>(parent)]
                + (place == 0 ? tree.turns().first : tree.turns().second);
        }
        path.push_back(static_cast<int>(i));
    }
    return structure;
}

// Every rule of a made tree, checked on one tree; the first broken rule is
// returned, or an empty text.
std::string faultIn(const TreeFractal& tree)
{
    const TreeFractal::Pair turns = tree.turns();
    // Written as a negated whole so that a NaN, for which every comparison is false, is reported
    // as well.
    if (!(turns.first <= turns.second && turns.second - turns.first >= 30 && turns.first >= -130
            && turns.second <= 130))
        return "turns " + std::to_string(turns.first) + ", " + std::to_string(turns.second);
    const double shortRatio = std::min(tree.ratios().first, tree.ratios().second);
    const double longRatio = std::max(tree.ratios().first, tree.ratios().second);
    // The ratios may come in either order, so they are sorted first. The short one must be at
    // least 0.08 below the long one: a long ratio of 0.66 leaves 0.5 to 0.58. The 1e-12 absorbs
    // rounding.
    if (!(shortRatio >= 0.5 && shortRatio <= longRatio - 0.08 + 1e-12 && longRatio >= 0.66 && longRatio <= 0.82))
        return "ratios " + std::to_string(tree.ratios().first) + ", " + std::to_string(tree.ratios().second);

    const std::vector<Segment>& segments = tree.segments();
    // Eleven levels, 0 to 10, of a fully forked tree make 2^11 - 1 = 2047 segments.
    if (segments.empty() || segments.size() > 2047)
        return "segment count " + std::to_string(segments.size());
    if (segments[0].start != TreeFractal::Point {} || std::abs(lengthOf(segments[0]) - 1) > 1e-12
        || std::abs(segments[0].end.x) > 1e-12)
        return "the trunk is not 1 long, upright, from the origin";
    if (!tree.standsOnGround())
        return "the kept tree dips below the ground";

    std::string fault;
    const Structure structure = structureOf(tree, fault);
    if (!fault.empty())
        return fault;
    // Depth of the last green segment. Starting at -1 means that the first green one must be the
    // trunk, and 1000 marks a finished path, since no segment can reach depth 1001.
    int64_t greenDepth = -1;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const std::string where = "segment " + std::to_string(i) + ": ";
        if (segment.depth > 10)
            return where + "deeper than 10";
        if (!(segment.grey >= 0.42 && segment.grey <= 0.62))
            return where + "grey " + std::to_string(segment.grey);
        // Exact comparison, so the tree must compute the birth as this same product; adding 0.6
        // level by level could differ in the last bits.
        if (segment.birth != static_cast<double>(segment.depth) * 0.6)
            return where + "born at " + std::to_string(segment.birth);
        // Sine goes with x and cosine with y because heading 0 is upright: a heading of 90 and a
        // length of 0.5 give an offset of (0.5, 0).
        const double radians = std::numbers::pi * structure.heading[i] / 180;
        const double length = lengthOf(segment);
        if (std::abs(segment.end.x - segment.start.x - length * std::sin(radians)) > 1e-9
            || std::abs(segment.end.y - segment.start.y - length * std::cos(radians)) > 1e-9)
            return where + "does not point along its heading";

        const std::vector<int>& children = structure.children[i];
        // The shorter child decides for both, so a segment has two children or none. With a short
        // ratio of 0.5, a segment of 0.0078 at depth 7 stays a tip, as 0.0039 is below 0.005.
        const bool mayFork = segment.depth < 10 && shortRatio * length >= minLength;
        if (children.size() != (mayFork ? 2U : 0U))
            return where + std::to_string(children.size()) + " children";
        for (size_t place = 0; place < children.size(); ++place) {
            const Segment& child = segments[static_cast<size_t>(children[place])];
            const double ratio = place == 0 ? tree.ratios().first : tree.ratios().second;
            if (child.start != segment.end)
                return where + "a child starts away from its end";
            if (std::abs(lengthOf(child) - length * ratio) > 1e-12)
                return where + "a child of the wrong length";
        }

        // Each green segment must be one deeper than the last and have a green parent. A second
        // green child of the same parent fails, as its depth equals that of the first.
        if (segment.isGreen) {
            const int parent = structure.parent[i];
            if (segment.depth != greenDepth + 1 || (parent >= 0 && !segments[static_cast<size_t>(parent)].isGreen))
                return where + "green away from the one green path";
            greenDepth = segment.depth;
            if (children.empty())
                greenDepth = 1000; // the tip: no green may follow
        }
    }
    if (greenDepth != 1000)
        return "the green path ends before a tip";
    return {};
}

TEST(TreeFractalTest, AThousandSeededTreesKeepEveryRule)
{
    // About 500 is expected. The standard deviation is the root of 1000 x 0.25, about 15.8, so
    // five of them come to 79, just inside the limits below.
    int longFirst = 0;
    for (uint64_t seed = 0; seed < 1000; ++seed) {
        SeededRandomSource random(seed);
        const TreeFractal tree(minLength, random);
        const std::string fault = faultIn(tree);
        ASSERT_TRUE(fault.empty()) << "seed " << seed << ": " << fault;
        if (tree.ratios().first > tree.ratios().second)
            ++longFirst;

        // Every draw comes from the source it was given.
        SeededRandomSource again(seed);
        // A fresh source with the same seed must give an equal tree, which would fail if any draw
        // came from elsewhere.
        ASSERT_EQ(TreeFractal(minLength, again), tree) << "seed " << seed;
    }
    // A fair coin gives the long ratio to either child: 500 ± 5 standard deviations.
    EXPECT_GT(longFirst, 420);
    EXPECT_LT(longFirst, 580);
}

TEST(TreeFractalTest, WithoutAShortestLengthEveryBranchForksToDepthTen)
{
    SeededRandomSource random(7);
    // With a limit of 0 no branch is too short, so only the depth stops the forking.
    const TreeFractal tree = TreeFractal::generate(0, random);
    EXPECT_EQ(tree.segments().size(), 2047U);
    EXPECT_EQ(tree.maxDepth(), 10);
}

// A trunk with one branch reaching down to `lowestY`; `mark` tells drawings apart.
TreeFractal treeReachingDownTo(double lowestY, double mark)
{
    // The mark is stored as the first turn, where a test can read it back from the kept tree. The
    // segments are given directly and need not agree with the turns or ratios.
    return TreeFractal({ mark, mark + 30 }, { 0.6, 0.7 },
        { Segment { .depth = 0, .start = {}, .end = { 0, 1 }, .isGreen = true },
            Segment { .depth = 1, .start = { 0, 1 }, .end = { 0.5, lowestY }, .isGreen = true, .birth = 0.6 } });
}

TEST(TreeFractalTest, ATreeThatDipsIsDrawnAgainUpToTwoHundredTimesAndTheLastKept)
{
    struct Case {
        double lowestY;
        int drawings;
    };
    // The middle two cases enclose the tolerance: a dip of 0.001 still counts as standing, while
    // 0.0011 is drawn again until the limit of 200.
    for (const Case& test : { Case { 0.2, 1 }, Case { -0.001, 1 }, Case { -0.0011, 200 }, Case { -0.5, 200 } }) {
        int drawn = 0;
        int drawings = 0;
        // The lambda counts its own calls and the function reports its count through the pointer;
        // both must agree.
        const TreeFractal kept = TreeFractal::firstStanding(
            [&] { return treeReachingDownTo(test.lowestY, ++drawn); }, &drawings);
        EXPECT_EQ(drawn, test.drawings) << test.lowestY;
        EXPECT_EQ(drawings, test.drawings) << test.lowestY;
        EXPECT_EQ(kept.turns().first, test.drawings) << "the last drawing is kept";
    }

    // A dip that a later drawing mends: the first standing one is kept.
    int drawn = 0;
    const TreeFractal kept = TreeFractal::firstStanding([&] {
        ++drawn;
        // The first two drawings dip and the third stands, so drawing must stop at 3.
        return treeReachingDownTo(drawn < 3 ? -0.3 : 0.3, drawn);
    });
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(kept.turns().first, 3);
}

TEST(TreeFractalTest, BoundsNeverCollapseToALine)
{
    // An upright trunk has no width, so the bounds widen it to 0.001 while x stays 0.
    const TreeFractal trunk({ -40, 40 }, { 0.6, 0.7 }, { Segment { .start = {}, .end = { 0, 1 }, .isGreen = true } });
    const TreeFractal::Rect bounds = trunk.bounds();
    EXPECT_DOUBLE_EQ(bounds.x, 0);
    EXPECT_DOUBLE_EQ(bounds.y, 0);
    EXPECT_DOUBLE_EQ(bounds.width, 0.001);
    EXPECT_DOUBLE_EQ(bounds.height, 1);

    // The box runs from the lowest point, not from the ground: from -0.25 up to the trunk's end at
    // 1 is a height of 1.25.
    const TreeFractal::Rect leaning = treeReachingDownTo(-0.25, 0).bounds();
    EXPECT_DOUBLE_EQ(leaning.y, -0.25);
    EXPECT_DOUBLE_EQ(leaning.width, 0.5);
    EXPECT_DOUBLE_EQ(leaning.height, 1.25);

    // A tree without segments must answer 0 too.
    EXPECT_EQ(TreeFractal({}, {}, {}).maxDepth(), 0);
}

} // namespace
