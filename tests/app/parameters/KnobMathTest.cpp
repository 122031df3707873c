/*
 * Tests the pure arithmetic a knob is drawn and limited with: placing a value in its range,
 * clamping, the modulation ring's span, the arc angles and the layout for a given size. Positions
 * are fractions from 0 to 1 along the arc; spans hold two such fractions, which arcAngles() turns
 * into degrees. Much of the input is degenerate on purpose, since ranges may be empty, inverted or
 * infinite and values may be NaN.
 */
#include "app/parameters/KnobMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(KnobMath, normalizedValueIsClampedAndZeroWhereThereIsNoPlace)
{
    // For example, -3 in -4...0 lies 1 above lower in a width of 4, giving 0.25. An infinite value
    // still has a nearest end, but NaN has none and gives 0.
    const struct {
        double value, lower, upper, expected;
    } cases[] = {
        { 5, 0, 10, 0.5 },
        { -3, -4, 0, 0.25 },
        { 12, 0, 10, 1 },
        { -1, 0, 10, 0 },
        { 3, 3, 3, 0 }, // empty range
        { 3, 5, 1, 0 }, // inverted
        { nan, 0, 1, 0 },
        { inf, 0, 1, 1 },
        { 0, -inf, inf, 0 }, // too wide to place
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(KnobMath::normalizedValue(c.value, c.lower, c.upper), c.expected)
            << c.value << " in " << c.lower << "..." << c.upper;
}

TEST(KnobMath, clampToRangeNeverLeavesTheRangeAndFallsBackToLower)
{
    EXPECT_EQ(KnobMath::clampToRange(0.5, 0, 1), 0.5);
    EXPECT_EQ(KnobMath::clampToRange(2, 0, 1), 1);
    EXPECT_EQ(KnobMath::clampToRange(nan, 2, 4), 2);
    // With an inverted range no value fits, so lower is returned even though it is the larger
    // bound.
    EXPECT_EQ(KnobMath::clampToRange(3, 5, 1), 5);
    EXPECT_EQ(KnobMath::clampToRange(-inf, 0, 1), 0);
}

TEST(KnobMath, ringSpanRunsTowardsTheAmountOrBothWaysAndIsClipped)
{
    // The span's first end is the smaller one whatever the amount's sign, so 0.5 with -0.25 gives
    // 0.25 to 0.5.
    const struct {
        const char* name;
        double n, amount;
        bool bipolar;
        KnobSpan expected;
    } cases[] = {
        { "unipolar, positive", 0.5, 0.25, false, { 0.5, 0.75 } },
        { "unipolar, negative reaches below", 0.5, -0.25, false, { 0.25, 0.5 } },
        { "bipolar is centred, 2 |amount| wide", 0.5, -0.25, true, { 0.25, 0.75 } },
        { "clipped at the top", 0.9, 0.5, false, { 0.9, 1 } },
        { "bipolar clipped at both ends", 0.5, 1, true, { 0, 1 } },
        { "no amount, no span", 0.3, 0, true, { 0.3, 0.3 } },
        { "a NaN amount is none", 0.3, nan, false, { 0.3, 0.3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnobMath::ringSpan(c.n, c.amount, c.bipolar), c.expected) << c.name;
}

// QPainter counts counter-clockwise from 3 o'clock; the arc starts at 7:30 and
// runs clockwise.
TEST(KnobMath, arcAnglesStartAtTheLowerLeftAndRunClockwise)
{
    // The full span is 270 degrees, negative because it runs clockwise. A span from 0.25 starts at
    // -135 - 0.25 × 270 = -202.5, and its length of 0.5 sweeps -135.
    EXPECT_EQ(KnobMath::arcAngles({ 0, 1 }), (KnobArcAngles { -135, -270 }));
    EXPECT_EQ(KnobMath::arcAngles({ 0, 0.5 }), (KnobArcAngles { -135, -135 })); // ends at 12 o'clock
    EXPECT_EQ(KnobMath::arcAngles({ 0.25, 0.75 }), (KnobArcAngles { -202.5, -135 }));
}

TEST(KnobMath, geometryDerivesFromTheSmallerSide)
{
    // With a ring the dial is inset by 3.8 on each side, leaving 58 - 7.6 = 50.4. The track lies a
    // further 1 inside, half its stroke of 2.
    const KnobGeometry card = KnobGeometry::of({ 58, 58 }, true);
    EXPECT_EQ(card.strokeWidth, 2); // 0.008 × 58 is below the floor
    EXPECT_DOUBLE_EQ(card.ringStrokeWidth, 1.4);
    EXPECT_EQ(card.ringCircle, QRectF(1, 1, 56, 56));
    EXPECT_EQ(card.dial, QRectF(3.8, 3.8, 50.4, 50.4));
    EXPECT_EQ(card.trackCircle, QRectF(4.8, 4.8, 48.4, 48.4));
    EXPECT_DOUBLE_EQ(card.textBox.width(), 50.4 - 8.8);
    EXPECT_DOUBLE_EQ(card.fontSize, 0.27 * 58);

    // Not square: the smaller side, at the top left; no ring, no inset.
    const KnobGeometry wide = KnobGeometry::of({ 500, 400 }, false);
    EXPECT_EQ(wide.square, QRectF(0, 0, 400, 400));
    EXPECT_DOUBLE_EQ(wide.strokeWidth, 3.2);
    EXPECT_EQ(wide.dial, wide.square);
    // Hits are tested against the circle of radius 200 around (200, 200): this point is 195 away,
    // the corner point about 269.
    EXPECT_TRUE(wide.hits({ 200, 5 }));
    EXPECT_FALSE(wide.hits({ 10, 10 })); // the square's corner
    EXPECT_FALSE(wide.hits({ 450, 200 })); // beside the square
}

TEST(KnobMath, defaultValueTextHasTwoDecimals)
{
    EXPECT_EQ(KnobMath::defaultValueText(0.5), QStringLiteral("0.50"));
    EXPECT_EQ(KnobMath::defaultValueText(-12.345), QStringLiteral("-12.35"));
}

} // namespace
