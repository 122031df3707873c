/*
 * Checks the mapping between a parameter's plain values and the 0 to 1 range, linear or
 * logarithmic. A scale is first derived from parameters in a tree, then scales built by hand are
 * run in both directions, and last come out-of-range inputs and ranges without width.
 */
#include "hosting/audiounit/AUParameterScale.h"

#include "hosting/audiounit/AudioUnitParameterTree.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AUParameterScale, IsReadFromTheParameter)
{
    constexpr uint32_t logarithmic = AudioUnitParameter::flagIsWritable | AudioUnitParameter::flagDisplayLogarithmic;
    AudioUnitParameterTree tree({
        { 1, "Cutoff", 20, 20000, logarithmic, 1000, {} },
        { 2, "Offset", 0, 10, logarithmic, 1, {} },
        { 3, "Level", -60, 6, AudioUnitParameter::flagIsWritable, 0, {} },
    });
    EXPECT_EQ(AUParameterScale::of(*tree.parameterWithAddress(1)), (AUParameterScale { 20, 20000, true }));
    // A logarithmic display from 0 cannot be mapped logarithmically.
    EXPECT_EQ(AUParameterScale::of(*tree.parameterWithAddress(2)), (AUParameterScale { 0, 10, false }));
    EXPECT_EQ(AUParameterScale::of(*tree.parameterWithAddress(3)), (AUParameterScale { -60, 6, false }));
}

TEST(AUParameterScale, MapsBetweenPlainAndNormalisedValues)
{
    struct Case {
        AUParameterScale scale;
        double plain;
        double normalized;
    };
    // Halfway on a linear scale from -60 to 6 is -60 + 66 / 2 = -27. On a logarithmic scale it is
    // the geometric mean, the square root of 20 × 20000, about 632.46.
    const std::vector<Case> cases {
        { { 0, 2, false }, 0.5, 0.25 },
        { { -60, 6, false }, -27, 0.5 },
        { { 20, 20000, true }, 632.4555320336759, 0.5 },
        { { 20, 20000, true }, 20, 0 },
        { { 20, 20000, true }, 20000, 1 },
    };
    // Both directions are checked from the same row, so the two functions must stay inverses of
    // each other.
    for (const Case& c : cases) {
        EXPECT_NEAR(c.scale.normalize(c.plain), c.normalized, 1e-12) << c.plain;
        EXPECT_NEAR(c.scale.denormalize(c.normalized), c.plain, 1e-9) << c.normalized;
    }
}

TEST(AUParameterScale, ClampsAndDegenerateRanges)
{
    const AUParameterScale linear { 0, 2, false };
    EXPECT_EQ(linear.normalize(5), 1);
    EXPECT_EQ(linear.normalize(-5), 0);
    EXPECT_EQ(linear.denormalize(1.7), 2);
    EXPECT_EQ(linear.denormalize(-0.2), 0);

    // A minimum not below the maximum: everything normalises to 0, and a single
    // value denormalises to itself.
    const AUParameterScale flat { 3, 3, false };
    for (const double value : { -1.0, 3.0, 7.0 })
        EXPECT_EQ(flat.normalize(value), 0);
    for (const double normalized : { 0.0, 0.4, 1.0 })
        EXPECT_EQ(flat.denormalize(normalized), 3);
    // The bounds are reversed here, not just equal, so a guard that tests only for equality would
    // not be enough.
    EXPECT_EQ((AUParameterScale { 5, 1, false }).normalize(3), 0);
}
