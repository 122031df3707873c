/*
 * Checks how GodRaysNode turns a target strength and a series of absolute frame times into light.
 * The shown base eases towards the target, and a slow breathing then dims it into the strength.
 * Tests that need a steady base call settle() first, so that easing does not mix with what they
 * measure. The last two tests check the falloff with height and the cached grid of light levels
 * against the light function itself.
 */
#include "creatures/GodRaysNode.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

constexpr double step = 1.0 / 60;

// A node that has eased all the way to `base`.
void settle(GodRaysNode& rays, double base, double& t)
{
    rays.setTargetBase(base);
    // The exact comparison can end the loop because easing snaps onto its target. The cap of 1800
    // updates, 30 s of frame time, makes a node that never arrives fail the assertion instead of
    // hanging. On return `t` is one step past the last update, so the caller can go on from it.
    for (int i = 0; i < 60 * 30 && rays.shownBase() != base; ++i) {
        rays.update(t);
        t += step;
    }
    ASSERT_EQ(rays.shownBase(), base);
}

TEST(GodRaysNode, ShownStrengthEasesWithATimeConstantOfASecondThenSnaps)
{
    GodRaysNode rays;
    rays.setTargetBase(0.04);
    double t = 0;
    rays.update(t);
    EXPECT_EQ(rays.shownBase(), 0) << "the first update has no time to ease over";
    for (int i = 0; i < 60; ++i) {
        t += step;
        rays.update(t);
    }
    // Sixty updates that each keep exp(-1/60) of the gap keep exp(-1) of it together, which puts
    // the base at about 0.0253.
    EXPECT_NEAR(rays.shownBase(), 0.04 * (1 - std::exp(-1.0)), 1e-9);

    double before = rays.shownBase();
    // `before` ends as the value just ahead of the snap, and the time limit stops the loop if no
    // snap comes.
    while (rays.shownBase() != 0.04 && t < 30) {
        before = rays.shownBase();
        t += step;
        rays.update(t);
    }
    EXPECT_EQ(rays.shownBase(), 0.04) << "exactly the target";
    EXPECT_GE(0.04 - before, 0.0001) << "snapped only once within 0.0001";
    // A gap of 0.04 shrinks to 0.0001 after ln(400), about 5.99 s.
    EXPECT_NEAR(t, std::log(0.04 / 0.0001), 2 * step);

    rays.setTargetBase(0);
    for (int i = 0; i < 60 * 10; ++i) {
        t += step;
        rays.update(t);
    }
    EXPECT_EQ(rays.shownBase(), 0);
    EXPECT_EQ(rays.strength(), 0.0f) << "with no target the light is gone, not faint";
}

TEST(GodRaysNode, BreathingDimsByUpToTwoHundredthsOverTwentySeconds)
{
    struct Case {
        double base;
        double t;
        double strength;
    };
    // Taking the full 0.02 from a base of 0.01 would go below zero; the light is expected to stop
    // at 0.005 instead.
    const Case cases[] = {
        { 0.04, 0, 0.04 }, { 0.04, 10, 0.02 }, { 0.04, 20, 0.04 }, { 0.04, 5, 0.03 },
        { 0.01, 0, 0.01 }, { 0.01, 10, 0.005 }, { 0.08, 10, 0.06 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " at t " << c.t);
        GodRaysNode rays;
        // Settling from 100 takes under 10 s, so the update at 200 or later still moves time
        // forward.
        double t = 100;
        ASSERT_NO_FATAL_FAILURE(settle(rays, c.base, t));
        // The breathing follows the frame time alone; 200 s is ten whole periods.
        rays.update(c.t + 200);
        EXPECT_NEAR(rays.strength(), c.strength, 1e-6);
        EXPECT_FLOAT_EQ(rays.clock(), static_cast<float>(c.t + 200));
    }

    GodRaysNode faint;
    double t = 0;
    ASSERT_NO_FATAL_FAILURE(settle(faint, 0.01, t));
    // 1200 steps cover one whole breathing period, whatever phase settle() stopped in. The small
    // allowance is for float rounding.
    for (int i = 0; i < 20 * 60; ++i, t += step) {
        faint.update(t);
        ASSERT_GE(faint.strength(), 0.005f - 1e-7f) << "at t " << t;
    }
}

TEST(GodRaysNode, UpdatesWithoutTimeToEaseOverMoveNothing)
{
    GodRaysNode rays;
    rays.setTargetBase(0.04);
    rays.update(50);
    EXPECT_EQ(rays.shownBase(), 0) << "first update";
    rays.update(51);
    const double afterOneSecond = rays.shownBase();
    EXPECT_GT(afterOneSecond, 0);
    rays.update(48);
    EXPECT_EQ(rays.shownBase(), afterOneSecond) << "time going back";
    rays.update(48);
    EXPECT_EQ(rays.shownBase(), afterOneSecond) << "the same time again";

    rays.setHidden(true);
    // Read after hiding, so the update at 60 is the only thing that could change them.
    const float strength = rays.strength();
    const float clock = rays.clock();
    rays.update(60);
    EXPECT_EQ(rays.shownBase(), afterOneSecond);
    EXPECT_EQ(rays.strength(), strength);
    EXPECT_EQ(rays.clock(), clock);
}

TEST(GodRaysNode, LightFallsOffFromTheTopToTheBottom)
{
    // Height v runs from 0 at the bottom to 1 at the top. The factor is 0.875 squared at the top
    // and 0.25 squared at the bottom, reaches 1 at sourceV and is 0 well below the scene.
    EXPECT_DOUBLE_EQ(GodRaysNode::depthFactor(1), 0.765625);
    EXPECT_DOUBLE_EQ(GodRaysNode::depthFactor(0), 0.0625);
    EXPECT_DOUBLE_EQ(GodRaysNode::depthFactor(GodRaysNode::sourceV), 1);
    EXPECT_DOUBLE_EQ(GodRaysNode::depthFactor(-1), 0);
    EXPECT_GT(GodRaysNode::depthFactor(0.9), GodRaysNode::depthFactor(0.5));
}

// The renderer's coarse grid is the light function sampled at cell centres
// (through a table of the ray profile, so within a colour level or so).
TEST(GodRaysNode, RayGridSamplesTheLightAtCellCentres)
{
    GodRaysNode rays;
    double t = 0;
    ASSERT_NO_FATAL_FAILURE(settle(rays, 0.5, t));
    rays.setAspect(2.4f);
    rays.update(t + 3.3);
    const QSize cells(240, 100);
    const QImage& grid = rays.rayGrid(cells);
    ASSERT_EQ(grid.size(), cells);
    double brightest = 0;
    for (int y = 0; y < cells.height(); y += 3) {
        for (int x = 0; x < cells.width(); x += 7) {
            const double u = (x + 0.5) / cells.width();
            // Image rows run downwards while v runs upwards, so row 0 of 100 samples v = 0.995.
            const double v = 1 - (y + 0.5) / cells.height();
            const double level = rays.intensity(u, v) * 255;
            // Read from the raw scan line because QImage::pixel() would undo the
            // premultiplication, and the levels compared here are the premultiplied ones.
            const QRgb pixel = reinterpret_cast<const QRgb*>(grid.constScanLine(y))[x]; // premultiplied
            ASSERT_NEAR(qAlpha(pixel), level, 1.5) << "cell " << x << ", " << y;
            ASSERT_NEAR(qBlue(pixel), level, 1.5);
            ASSERT_NEAR(qRed(pixel), 0.7 * level, 1.5);
            brightest = std::max(brightest, level);
        }
    }
    EXPECT_GT(brightest, 40) << "some rays are lit";

    // Kept by value before the second call, since `grid` is a reference and might refer to the
    // refilled image by then.
    const qint64 first = grid.cacheKey();
    EXPECT_EQ(rays.rayGrid(cells).cacheKey(), first) << "nothing changed, nothing refilled";
}

} // namespace
