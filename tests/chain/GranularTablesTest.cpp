/*
 * Checks the lookup tables used for granular rendering: resampling kernels, note scales and grain
 * envelopes. The kernel tests go from the cached lookup to freshly built tables and on to the
 * frequency response, so a wrong key, size, weight or cutoff shows up in its own test. The scale
 * tests take note lists, fixed or decoded from a bit mask, and feed them to the pitch snapping.
 * The envelope tests hold the shape function against known points, then the sampled table against
 * that function. Cached kernels are compared by address, because sharing one instance is part of
 * the contract.
 */
#include "chain/modules/GranularEnvelope.h"
#include "chain/modules/GranularKernel.h"
#include "chain/modules/GranularScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace GranularProcessor;

namespace {

// Magnitude of a kernel row's frequency response at ω radians per source frame.
double response(const Kernel& kernel, int row, double omega)
{
    std::complex<double> sum = 0;
    for (int j = 0; j < kernel.taps; ++j) {
        // Tap half - 1 is at distance 0 for row 0, and higher rows move the read position toward
        // the next tap. With half 8, row 0 puts taps 0 to 15 at distances -7 to 8.
        const double distance = j - kernel.half + 1 - row / double(Kernel::fractionSteps);
        sum += double(kernel.row(row)[j]) * std::polar(1.0, omega * distance);
    }
    return std::abs(sum);
}

} // namespace

TEST(GranularKernel, CacheKeysAndSizesFollowTheRatio)
{
    struct Case {
        bool antiAlias;
        double ratio;
        int key;
        int half;
    };
    // The key counts sixteenths of an octave, rounded up and held between 0 and 80: ratio 1.99
    // gives 15.9, so 16, and 1000 stops at the key of ratio 32. The half width follows the key
    // rather than the exact ratio, so 1.99 and 2 both get 16.
    const Case cases[] = {
        { true, 1, 0, 8 },
        { true, 0.25, 0, 8 },
        { false, 2, 0, 8 },
        { false, 1000, 0, 8 },
        { true, 1.01, 1, 9 }, // 1/16 octave up: ceil(8 × 2^(1/16))
        { true, 2, 16, 16 },
        { true, 1.99, 16, 16 },
        { true, 16, 64, 128 },
        { true, 32, 80, 256 },
        { true, 1000, 80, 256 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " antiAlias " << c.antiAlias);
        EXPECT_EQ(kernelKey(c.antiAlias, c.ratio), c.key);
        const Kernel& shared = kernel(c.antiAlias, c.ratio);
        EXPECT_EQ(shared.half, c.half);
        EXPECT_EQ(shared.taps, 2 * c.half);
        // Rows are padded to a multiple of 8 entries. Half 9 has 18 taps, so its stride must be at
        // least 24.
        EXPECT_EQ(shared.stride % 8, 0);
        EXPECT_GE(shared.stride, shared.taps);
        EXPECT_EQ(shared.table.size(), size_t(Kernel::rowCount) * size_t(shared.stride));
        // The ratio computed back from the key has to land on that key again. A rounding error
        // that pushed it one step up would find a different kernel here.
        EXPECT_EQ(&shared, &kernel(true, std::exp2(c.key / 16.0))) << "one kernel per key, built for its own ratio";
    }
}

TEST(GranularKernel, EveryRowSumsToOneAndPaddingIsSilent)
{
    for (double ratio : { 1.0, std::exp2(1 / 16.0), 2.0, 32.0 }) {
        // Built directly, past the cache. A row sum of 1 keeps a constant signal at its level
        // whatever fraction is read. Ratio 2^(1/16) is the one sure to have padding, as its 18
        // taps are not a multiple of 8.
        const Kernel built(ratio);
        for (int row = 0; row < Kernel::rowCount; ++row) {
            double sum = 0;
            for (int j = 0; j < built.taps; ++j)
                sum += built.row(row)[j];
            ASSERT_NEAR(sum, 1.0, 1e-5) << "ratio " << ratio << " row " << row;
            for (int j = built.taps; j < built.stride; ++j)
                ASSERT_EQ(built.row(row)[j], 0.0f);
        }
    }
}

TEST(GranularKernel, WholeFrameReadsReturnTheSourceSample)
{
    const Kernel& unpitched = kernel(true, 1);
    for (int j = 0; j < unpitched.taps; ++j)
        EXPECT_NEAR(unpitched.row(0)[j], j == unpitched.half - 1 ? 1.0 : 0.0, 1e-6) << j;
    // The last row is the offset 1: the impulse one tap further on.
    for (int j = 0; j < unpitched.taps; ++j)
        EXPECT_NEAR(unpitched.row(Kernel::fractionSteps)[j], j == unpitched.half ? 1.0 : 0.0, 1e-6) << j;
}

TEST(GranularKernel, CutoffFallsWithTheRatio)
{
    constexpr double pi = std::numbers::pi;
    // Ratio 1: the whole band up to near Nyquist passes.
    const Kernel& unpitched = kernel(true, 1);
    // Row 256 reads between two frames. Row 0 would prove nothing here, since a lone impulse has
    // response 1 at any frequency.
    EXPECT_NEAR(response(unpitched, 256, 0.25 * pi), 1.0, 0.01);
    EXPECT_NEAR(response(unpitched, 256, 0.5 * pi), 1.0, 0.01);
    // Ratio 2: half the Nyquist frequency; what would alias an octave up is gone.
    const Kernel& octaveUp = kernel(true, 2);
    // An octave up, 0.8π would become 1.6π and fold back to 0.4π, so it has to be filtered out
    // before the read. Row 0 is worth testing at this ratio because it is no longer a plain
    // impulse.
    for (int row : { 0, 100, 256, 511 }) {
        EXPECT_NEAR(response(octaveUp, row, 0.25 * pi), 1.0, 0.01) << row;
        EXPECT_LT(response(octaveUp, row, 0.8 * pi), 1e-3) << row;
        EXPECT_LT(response(octaveUp, row, 0.95 * pi), 1e-3) << row;
    }
    // Without anti-aliasing every ratio reads through the full-band kernel.
    EXPECT_EQ(&kernel(false, 2), &unpitched);
}

TEST(GranularScale, ScalesHoldTheirNotes)
{
    const std::vector<std::pair<Scale, std::vector<int>>> table {
        { Scale::chromatic, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { Scale::major, { 0, 2, 4, 5, 7, 9, 11 } },
        { Scale::minor, { 0, 2, 3, 5, 7, 8, 10 } },
        { Scale::pentatonic, { 0, 2, 4, 7, 9 } },
        { Scale::octavesAndFifths, { 0, 7 } },
        { Scale::octaves, { 0 } },
    };
    // The table index doubles as the expected enum value, so the rows must stay in enum order.
    for (size_t raw = 0; raw < table.size(); ++raw) {
        const auto& [scale, expected] = table[raw];
        EXPECT_EQ(static_cast<size_t>(scale), raw) << "raw values follow the choice order";
        const std::span<const int> held = notes(scale);
        EXPECT_EQ(std::vector<int>(held.begin(), held.end()), expected) << raw;
    }
}

TEST(GranularScale, CustomNotesComeFromTheMask)
{
    // Bit n stands for semitone n: 2741 is 2048 + 512 + 128 + 32 + 16 + 4 + 1, bits 11, 9, 7, 5,
    // 4, 2 and 0.
    const std::vector<std::pair<int64_t, std::vector<int>>> table {
        { 2741, { 0, 2, 4, 5, 7, 9, 11 } },
        { 0, {} },
        { 1, { 0 } },
        { 1 << 11, { 11 } },
        { 4095, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 4096 + 128 + 1, { 0, 7 } }, // bits above the octave are ignored
    };
    for (const auto& [mask, expected] : table)
        EXPECT_EQ(customNoteList(mask), expected) << mask;
}

TEST(GranularScale, NearestNoteSnapsToTheClosestNoteInAnyOctave)
{
    struct Case {
        Scale scale;
        double semitones;
        double expected;
    };
    // Candidates include the neighbouring octaves: 11.6 is nearer to 12, the next root, than to
    // 11, and -13.2 goes to -13, which is 11 two octaves down. Ties go down below zero too, so -6
    // between -12 and 0 gives -12.
    const Case cases[] = {
        { Scale::major, 6.5, 7 },
        { Scale::major, 4.5, 4 }, // a tie goes down
        { Scale::major, 6, 5 },
        { Scale::major, -0.4, 0 },
        { Scale::major, 11.6, 12 },
        { Scale::major, -1.2, -1 },
        { Scale::major, 25.1, 26 },
        { Scale::major, -13.2, -13 },
        { Scale::chromatic, 0.5, 0 },
        { Scale::chromatic, 0.50001, 1 },
        { Scale::octaves, 18, 12 },
        { Scale::octaves, -6, -12 },
        { Scale::octaves, 23.9, 24 },
        { Scale::octavesAndFifths, 10, 12 },
        { Scale::octavesAndFifths, -2, 0 },
        { Scale::octavesAndFifths, -3, -5 },
        { Scale::pentatonic, 5.5, 4 },
        { Scale::minor, 4, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestNote(notes(c.scale), c.semitones), c.expected)
            << "scale " << int(c.scale) << " at " << c.semitones;
}

TEST(GranularScale, NearestNoteWithoutNotesLeavesThePitch)
{
    EXPECT_EQ(nearestNote({}, 5.4), 5.4);
    // With the root alone, 5.4 is nearer to 0 than to 12, while 7 is 5 away from 12 and 7 away
    // from 0.
    const std::vector<int> root = customNoteList(1);
    EXPECT_EQ(nearestNote(root, 5.4), 0);
    EXPECT_EQ(nearestNote(root, 7), 12);
    const std::vector<int> unordered { 7, 0 };
    EXPECT_EQ(nearestNote(unordered, 3.5), 0) << "ties go down whatever the list order";
}

TEST(GranularEnvelope, ShapesAndTheirPower)
{
    struct Case {
        Envelope envelope;
        std::vector<std::pair<double, double>> points;
        double meanSquare;
    };
    // The value halfway through a rounded edge. The ramps multiply it by their own height there,
    // as in 0.985 × 0.5 at x = 0.015.
    const double quarterSine = 0.5; // sin²(π/4)
    const Case cases[] = {
        { Envelope::sineSquared, { { 0, 0 }, { 0.25, 0.5 }, { 0.5, 1 }, { 1, 0 } }, 3.0 / 8 },
        { Envelope::halfSine, { { 0, 0 }, { 0.5, 1 }, { 1 / 6.0, 0.5 } }, 0.5 },
        { Envelope::trapezoid,
            { { 0, 0 }, { 0.125, 0.5 }, { 0.25, 1 }, { 0.75, 1 }, { 0.875, 0.5 }, { 1, 0 } }, 2.0 / 3 },
        { Envelope::triangle, { { 0, 0 }, { 0.25, 0.5 }, { 0.5, 1 }, { 0.75, 0.5 }, { 1, 0 } }, 1.0 / 3 },
        { Envelope::roundedRect,
            { { 0, 0 }, { 0.05, quarterSine }, { 0.1, 1 }, { 0.5, 1 }, { 0.95, quarterSine }, { 1, 0 } }, 0.875 },
        { Envelope::rampDown,
            { { 0, 0 }, { 0.015, 0.985 * quarterSine }, { 0.03, 0.97 }, { 0.5, 0.5 }, { 1, 0 } }, 0.31496 },
        { Envelope::rampUp,
            { { 0, 0 }, { 0.5, 0.5 }, { 0.97, 0.97 }, { 0.985, 0.985 * quarterSine }, { 1, 0 } }, 0.31496 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.envelope));
        for (const auto& [x, value] : c.points)
            EXPECT_NEAR(envelopeValue(c.envelope, x), value, 1e-12) << x;
        const EnvelopeTable table = envelopeTable(c.envelope);
        // Entry i samples x = i / 1023, so the last entry falls exactly on x = 1, the end of the
        // grain.
        for (int i : { 0, 1, 511, 700, 1023 })
            EXPECT_EQ(table.values[size_t(i)], static_cast<float>(envelopeValue(c.envelope, i / 1023.0))) << i;
        // The mean square is the average power of the shape. For the rounded rectangle, the flat
        // 0.8 counts fully and the two edges add 0.2 × 3/8, giving 0.875.
        EXPECT_NEAR(table.meanSquare, c.meanSquare, 2e-3);
    }
}
