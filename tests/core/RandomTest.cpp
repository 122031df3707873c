/*
 * Checks the repeatable generator against known outputs, bounds and seeds, and the bounded random
 * move of a value against scripted draws. Scripted sources are installed through a scoped object,
 * so code that draws from the shared system source gets the scripted numbers until the scope ends.
 * The draws must therefore happen inside that scope.
 */
#include "core/ParameterMutation.h"
#include "core/SplitMix64Generator.h"
#include "support/ScriptedRandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t twoTo53 = uint64_t { 1 } << 53;

TEST(SplitMix64Generator, MatchesReferenceSequence)
{
    SplitMix64Generator generator(1234567);
    const uint64_t expected[] = { 6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
        4593380528125082431ULL, 16408922859458223821ULL };
    for (uint64_t value : expected)
        EXPECT_EQ(generator.next(), value);

    SplitMix64Generator fromZero(0);
    EXPECT_EQ(fromZero.next(), 0xE220A8397B1DCDAFULL);
}

TEST(SplitMix64Generator, BoundedDrawsStayBelowBoundAndCoverIt)
{
    SplitMix64Generator generator(42);
    std::vector<int> counts(7, 0);
    for (int i = 0; i < 7000; ++i) {
        const uint64_t value = generator.next(7);
        // Fatal, because the next line uses the value as an index into seven counters.
        ASSERT_LT(value, 7u);
        ++counts[value];
    }
    // 7000 draws over 7 values average 1000 each, so 800 leaves wide room for chance, and the
    // fixed seed makes the counts repeatable.
    for (int count : counts)
        EXPECT_GT(count, 800);
    // A bound of one always gives zero.
    EXPECT_EQ(generator.next(1), 0u);
}

TEST(SplitMix64Generator, SameSeedSameSequence)
{
    SplitMix64Generator a(99), b(99);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.next(1000), b.next(1000));
}

struct MutationCase {
    const char* name;
    double value, deviation, lower, upper;
    uint64_t draw;
    double expected;
};

TEST(MutateValue, ScriptedDrawsGiveExactMoves)
{
    // The span is the deviation times the width of the bounds, and draws from 0 to 2^53 run from
    // minus to plus that span. For example, 0.95 + 0.1 = 1.05 reflects at 1.0 back to 0.95.
    const MutationCase cases[] = {
        { "lowest draw moves down by the span", 0.5, 0.1, 0.0, 1.0, 0, 0.4 },
        { "top draw moves up by the span", 0.5, 0.1, 0.0, 1.0, twoTo53, 0.6 },
        { "middle draw keeps the value", 0.5, 0.1, 0.0, 1.0, twoTo53 / 2, 0.5 },
        { "reflects at the upper bound", 0.95, 0.1, 0.0, 1.0, twoTo53, 0.95 },
        { "reflects at the lower bound", 0.02, 0.1, 0.0, 1.0, 0, 0.08 },
        { "deviation above one is clamped", 0.5, 5.0, 0.0, 1.0, twoTo53, 0.5 },
        { "negative deviation is no move", 0.3, -1.0, 0.0, 1.0, 0, 0.3 },
        { "other bounds scale the span", 10.0, 0.5, 0.0, 20.0, 0, 0.0 },
        { "a reflection past both ends is clamped", 0.5, 1.0, 0.0, 1.0, 0, 0.5 },
        { "zero deviation", 0.7, 0.0, 0.0, 1.0, twoTo53, 0.7 },
    };
    for (const MutationCase& c : cases) {
        ScriptedRandomSource source { c.draw };
        ScopedRandomSource installed(source);
        EXPECT_NEAR(mutateValue(c.value, c.deviation, c.lower, c.upper), c.expected, 1e-12) << c.name;
        // Each case uses up its one draw, even when the deviation allows no move.
        EXPECT_EQ(source.remaining(), 0u) << c.name;
    }
}

TEST(MutateValue, AlwaysWithinBoundsWithTheRealSource)
{
    for (int i = 0; i < 10000; ++i) {
        const double v = mutateValue(0.99, 0.7, 0.0, 1.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(SystemRandom, ThreadsHaveIndependentEnginesUnlessOverridden)
{
    ScriptedRandomSource source { 5, 6 };
    {
        ScopedRandomSource installed(source);
        uint64_t seenOnThread = 0;
        // Joining before the next draw fixes the order: the thread takes 5, this one 6.
        std::thread([&] { seenOnThread = systemRandom().uniformInclusive(10); }).join();
        EXPECT_EQ(seenOnThread, 5u);
        EXPECT_EQ(systemRandom().uniformInclusive(10), 6u);
    }
    // Uninstalled: the real engine answers again.
    EXPECT_LE(systemRandom().uniformInclusive(3), 3u);
}

} // namespace
