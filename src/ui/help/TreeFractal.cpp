/*
 * Builds a random tree by recursion and draws anew while the result dips below the ground. The
 * public constructor hands generate() to firstStanding(), which judges each tree by its bounds.
 * generate() fixes the angles and ratios first, then grow() appends a branch before descending
 * into its children, which gives segments_ its depth-first order. The random draws are taken in a
 * fixed sequence, so adding or reordering one changes the tree that a given source yields.
 */
#include "ui/help/TreeFractal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// lo…hi with both ends included, from the top 53 bits of one word.
double uniform(RandomSource& random, double lo, double hi)
{
    // A double holds 53-bit integers exactly, so the largest draw equals `steps` and `unit` can
    // reach 1 itself.
    constexpr int mantissaBits = 53;
    constexpr double steps = static_cast<double>((uint64_t { 1 } << mantissaBits) - 1);
    const double unit = static_cast<double>(random.next64() >> (64 - mantissaBits)) / steps;
    return lo + (hi - lo) * unit;
}

bool coin(RandomSource& random)
{
    return (random.next64() >> 63) != 0;
}

// The mean of two draws in 50…310, less 180: within ±130 degrees, values near 0
// likelier than those near the ends.
double turnCandidate(RandomSource& random)
{
    const double a = uniform(random, 50, 310);
    const double b = uniform(random, 50, 310);
    // Still in 50…310 here; generate() takes off the 180.
    return (a + b) / 2;
}

} // namespace

TreeFractal::TreeFractal(double minLength, RandomSource& random)
    : TreeFractal(firstStanding([minLength, &random] { return generate(minLength, random); }))
{
}

TreeFractal::TreeFractal(Pair turns, Pair ratios, std::vector<Segment> segments)
    : turns_(turns)
    , ratios_(ratios)
    , segments_(std::move(segments))
{
}

TreeFractal TreeFractal::firstStanding(const std::function<TreeFractal()>& drawOne, int* drawings)
{
    TreeFractal tree = drawOne();
    int count = 1;
    while (!tree.standsOnGround() && count < maxDrawings) {
        tree = drawOne();
        ++count;
    }
    if (drawings)
        *drawings = count;
    return tree;
}

TreeFractal TreeFractal::generate(double minLength, RandomSource& random)
{
    TreeFractal tree;
    double first = 0;
    double second = 0;
    // Both angles are drawn again until they lie at least 30 degrees apart, which keeps siblings
    // from nearly overlapping: 170 and 190 are refused, 150 and 200 become turns of -30 and 20.
    do {
        first = turnCandidate(random);
        second = turnCandidate(random);
    } while (std::abs(first - second) < 30);
    tree.turns_ = { std::min(first, second) - 180, std::max(first, second) - 180 };

    const double longRatio = uniform(random, 0.66, 0.82);
    const double gap = uniform(random, 0.08, 0.16);
    // At least 0.08 below the long ratio and not under 0.5: 0.80 with a gap of 0.10 gives 0.70.
    const double shortRatio = std::max(0.5, std::min(longRatio - gap, longRatio - 0.08));
    tree.ratios_ = coin(random) ? Pair { shortRatio, longRatio } : Pair { longRatio, shortRatio };

    tree.grow(random, minLength, 0, true, Point {}, 0, 1);
    return tree;
}

void TreeFractal::grow(RandomSource& random, double minLength, int64_t depth, bool isGreen, Point start,
    double heading, double length)
{
    const double radians = std::numbers::pi * heading / 180;
    const Point end { start.x + length * std::sin(radians), start.y + length * std::cos(radians) };
    segments_.push_back({ .depth = depth,
        .start = start,
        .end = end,
        .isGreen = isGreen,
        .grey = uniform(random, 0.42, 0.62),
        .birth = static_cast<double>(depth) * secondsPerLevel });

    // Depths 0 to 10 allow at most 2047 segments, however small minLength is.
    if (depth >= deepestDepth)
        return;
    // Both children or neither.
    if (std::min(ratios_.first, ratios_.second) * length < minLength)
        return;
    // Just one child of a green branch stays green, which keeps the green a single path. The coin
    // is tossed for grey branches too.
    const bool greenGoesFirst = coin(random);
    grow(random, minLength, depth + 1, isGreen && greenGoesFirst, end, heading + turns_.first, length * ratios_.first);
    grow(random, minLength, depth + 1, isGreen && !greenGoesFirst, end, heading + turns_.second,
        length * ratios_.second);
}

TreeFractal::Rect TreeFractal::bounds() const
{
    if (segments_.empty())
        return { 0, 0, groundTolerance, groundTolerance };
    double left = segments_.front().start.x;
    double right = left;
    double bottom = segments_.front().start.y;
    double top = bottom;
    for (const Segment& segment : segments_) {
        for (const Point& point : { segment.start, segment.end }) {
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            bottom = std::min(bottom, point.y);
            top = std::max(top, point.y);
        }
    }
    // A lone upright trunk has no width; the minimum keeps a scale computed by dividing by it
    // finite.
    return { left, bottom, std::max(groundTolerance, right - left), std::max(groundTolerance, top - bottom) };
}

int64_t TreeFractal::maxDepth() const
{
    int64_t deepest = 0;
    for (const Segment& segment : segments_)
        deepest = std::max(deepest, segment.depth);
    return deepest;
}
