/*
 * Steps single snowflakes by hand and checks how they move through their states: entering from the
 * top, wandering by slow turns, returning when outside the roaming rectangle, and fading. A step
 * gets that rectangle, the height of the top and the time. Tests set the state flags directly to
 * begin where they need to, and install a seeded or scripted random source where the planned turns
 * matter.
 */
#include "creatures/SnowFlake.h"

#include "support/ScriptedRandomSource.h"
#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace {

constexpr double step = 1.0 / 60;
// y points up here, so a falling flake has a negative heading.
constexpr double down = -std::numbers::pi / 2;

// drift is the distance covered in one step, along the heading.
std::shared_ptr<SnowFlake> makeFlake(QPointF at, double heading, double drift = 0.5)
{
    auto flake = std::make_shared<SnowFlake>(QUuid::createUuid(), 2, 0.4, heading, drift, QImage(), Qt::white, QSizeF(6, 6));
    flake->setPosition(at);
    return flake;
}

// Repeats the flake's own rule for being inside, with the edges included.
bool insideGrown(const QRectF& roam, QPointF at)
{
    return roam.adjusted(-1, -1, 1, 1).contains(at);
}

TEST(SnowFlake, EntersUntilTenPointsBelowTheTopThenPlansItsFirstTurn)
{
    SeededRandomSource seeded(7);
    const ScopedRandomSource installed(seeded);
    // Far from the roaming rectangle: an entering flake is not steered to it.
    const QRectF roam(300, 20, 80, 80);
    // Falls 1 pt a step from 320. At 290 it is not yet below top - 10, so entering ends in the
    // step that begins at 289.
    const auto flake = makeFlake(QPointF(40, 320), down, 1);
    double t = 12;
    while (flake->isEntering && t < 20) {
        // Read before the step, because the flake judges the place it starts from and moves
        // afterwards.
        const double yBefore = flake->position().y();
        flake->step(roam, 300, t);
        if (flake->isEntering) {
            EXPECT_EQ(flake->heading, down);
            EXPECT_FALSE(flake->isReturning);
        } else {
            EXPECT_LT(yBefore, 290) << "stops entering once below top - 10";
            EXPECT_GE(yBefore, 289) << "and not a step later";
            // The first turn is planned two to five seconds ahead.
            EXPECT_GE(flake->nextTurn, t + 2);
            EXPECT_LE(flake->nextTurn, t + 5);
        }
        t += step;
    }
    EXPECT_FALSE(flake->isEntering);
}

// The roaming rectangle counts as 1 pt larger on every side.
TEST(SnowFlake, RoamingRectangleGrownByOnePointIsInside)
{
    const QRectF roam(100, 50, 200, 100); // x 100…300, y 50…150 (y up)
    struct Case {
        QPointF at;
        bool inside;
    };
    // Grown by one, the rectangle spans x 99…301 and y 49…151, edges included. At 98.9 the flake
    // is outside although the step carries it to about 99.4, so the place before the move decides.
    const Case cases[] = {
        { { 200, 100 }, true }, { { 100, 100 }, true }, { { 300, 150 }, true }, { { 99, 100 }, true },
        { { 301, 49 }, true }, { { 200, 151 }, true }, { { 98.9, 100 }, false }, { { 200, 151.2 }, false },
        { { 301.1, 149 }, false }, { { 200, 48.5 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << ", " << c.at.y());
        SeededRandomSource seeded(3);
        const ScopedRandomSource installed(seeded);
        const auto flake = makeFlake(c.at, 0.3);
        // An entering flake is not steered back, so the flag would not be updated.
        flake->isEntering = false;
        flake->isReturning = c.inside; // so that either way the flag has to change
        flake->step(roam, 400, 1);
        EXPECT_EQ(flake->isReturning, !c.inside);
    }
}

TEST(SnowFlake, ReturningFlakeTurnsBackFastAndStopsReturningOnceInside)
{
    SeededRandomSource seeded(11);
    const ScopedRandomSource installed(seeded);
    const QRectF roam(0, 0, 100, 100);
    // Outside to the right, heading further away.
    const auto flake = makeFlake(QPointF(110, 50), 0.2, 1);
    flake->isEntering = false;
    double t = 3;
    int steps = 0;
    for (; steps < 600; ++steps, t += step) {
        const QPointF before = flake->position();
        const double headingBefore = flake->heading;
        flake->step(roam, 100, t);
        // Brings the difference into -π…π, so that passing from 3.1 to -3.1 counts as a turn of
        // about 0.08 and not of 6.2.
        const double turned = std::remainder(flake->heading - headingBefore, 2 * std::numbers::pi);
        // Judged by the place before the step, as the flake does it, so the flag must already be
        // cleared in this step.
        if (insideGrown(roam, before)) {
            EXPECT_FALSE(flake->isReturning) << "back inside at step " << steps;
            break;
        }
        ASSERT_TRUE(flake->isReturning);
        ASSERT_LE(std::abs(turned), SnowFlake::returningTurn + 1e-12);
    }
    EXPECT_LT(steps, 600) << "it came back";
    EXPECT_GT(steps, 20) << "by turning, not by a jump";
}

TEST(SnowFlake, WandersByNewDirectionsWithinHalfARadianEveryFewSeconds)
{
    // The smallest and the largest draw: the ends of each range.
    ScriptedRandomSource script { 0, UINT64_MAX, UINT64_MAX, 0 };
    const ScopedRandomSource installed(script);
    const QRectF roam(0, 0, 1000, 1000);
    // With a drift of 0 it stays in the middle, so returning does not interfere.
    const auto flake = makeFlake(QPointF(500, 500), 1.0, 0);
    flake->isEntering = false;
    flake->nextTurn = 10;
    flake->step(roam, 1000, 9.99);
    EXPECT_EQ(flake->targetHeading, 1.0) << "not yet due";
    flake->step(roam, 1000, 10);
    EXPECT_NEAR(flake->targetHeading, 0.5, 1e-12);
    EXPECT_NEAR(flake->nextTurn, 15, 1e-12);
    EXPECT_NEAR(flake->heading, 1.0 - SnowFlake::wanderingTurn, 1e-12) << "turns slowly towards it";
    // The new direction is counted from the present heading, which has moved by one wanderingTurn,
    // and not from the earlier target of 0.5.
    flake->step(roam, 1000, 15);
    EXPECT_NEAR(flake->targetHeading, 1.0 - SnowFlake::wanderingTurn + 0.5, 1e-12);
    EXPECT_NEAR(flake->nextTurn, 17, 1e-12);
    // All four draws are used up, so the step at 9.99 and the turning itself took none.
    EXPECT_EQ(script.remaining(), 0u);
}

TEST(SnowFlake, FadingFlakeKeepsItsPlaceAndSpin)
{
    const auto flake = makeFlake(QPointF(10, 20), 0.7, 2);
    flake->setZRotation(0.25);
    flake->isFading = true;
    // The flake lies outside this rectangle and is still marked as entering, yet fading comes
    // before both and nothing moves.
    flake->step(QRectF(0, 0, 5, 5), 100, 1);
    EXPECT_EQ(flake->position(), QPointF(10, 20));
    EXPECT_EQ(flake->zRotation(), 0.25);
    flake->isFading = false;
    flake->isEntering = false;
    flake->step(QRectF(0, 0, 100, 100), 100, 1);
    EXPECT_EQ(flake->zRotation(), 0.25 + SnowFlake::spin);
    // The step may turn the flake before moving it, so the expected place is worked out from the
    // heading after the step.
    EXPECT_NEAR(flake->position().x(), 10 + 2 * std::cos(flake->heading), 1e-12);
    EXPECT_NEAR(flake->position().y(), 20 + 2 * std::sin(flake->heading), 1e-12);
}

} // namespace
