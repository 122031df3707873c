/*
 * Checks how a list of sixteen genes becomes the fields of a CreatureDNA, and that the shared
 * GenePool keeps its spans in order. One table runs several gene lists against three sets of
 * expected values; the other tests take single genes, the wrap round the palette and the empty
 * palette apart. No test changes the shared pool: the one that needs other spans passes its own to
 * the constructor.
 */
#include "creatures/CreatureDNA.h"
#include "creatures/GenePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Three clearly different colours, so that a wrong palette index shows up as a wrong shade. Each
// call builds an equal list, which lets two DNAs made from separate calls be compared.
std::vector<ColorShades> threeShades()
{
    std::vector<ColorShades> shades;
    for (const QColor& colour : { QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200) })
        shades.push_back(ColorShades::of(colour));
    return shades;
}

// What the genes decide; the fixed fields are checked for every row.
struct Expected {
    double elongation;
    int facets;
    double jitter;
    int spikes;
    double spikeLength;
    double branching;
    double spread;
    int spikeDepth;
    LineMode lineMode;
    int hubs;
    double seed;
    bool deepSea;
    bool glowing;
    int colorOffset; // with a palette of three
    double swimSpeed;
    double wobble;
};

constexpr Expected allZero { 0.6, 8, 0.15, 2, 0.5, 0.2, 90, 1, LineMode::branch, 1, 0, false, false, 0, 0.3, 0.3 };
// 1.5 spike depth and line mode 1.5 both go up to 2; int(1.5) hubs + 1 is 2;
// 0.5 counts as deep sea and glowing; int(0.5 × 3) = 1.
constexpr Expected allHalf { 1.2, 12, 0.35, 4, 0.9, 0.45, 195, 2, LineMode::fan, 2, 500, true, true, 1, 0.75, 0.65 };
// A gene of 1 is the edge case for the colour offset: int(1 × 3) would be 3, one past a palette of
// three, so the row expects 2.
constexpr Expected allOne { 1.8, 16, 0.55, 6, 1.3, 0.7, 300, 2, LineMode::web, 3, 1000, true, true, 2, 1.2, 1 };

struct Row {
    std::string name;
    std::vector<double> genes;
    Expected expected;
};

TEST(CreatureDNATest, GenesMapIntoThePoolsSpans)
{
    // Genes outside 0 to 1 count as the nearer end, so -3 reads as 0 while 7 and infinity read as
    // 1. Missing genes and NaN read as 0.5, and entries past the sixteenth change nothing.
    const std::vector<Row> rows {
        { "all 0", std::vector<double>(16, 0.0), allZero },
        { "all 0.5", std::vector<double>(16, 0.5), allHalf },
        { "empty list", {}, allHalf },
        { "all 1", std::vector<double>(16, 1.0), allOne },
        { "below 0", std::vector<double>(16, -3.0), allZero },
        { "above 1", std::vector<double>(16, 7.0), allOne },
        { "infinite", std::vector<double>(16, infinity), allOne },
        { "not numbers", std::vector<double>(16, nan), allHalf },
        { "longer list", std::vector<double>(20, 1.0), allOne },
    };
    const std::vector<ColorShades> palette = threeShades();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CreatureDNA dna(row.genes, palette);
        const Expected& e = row.expected;
        EXPECT_NEAR(dna.bodyElongation, e.elongation, 1e-9);
        EXPECT_EQ(dna.facetCount, e.facets);
        EXPECT_NEAR(dna.facetJitter, e.jitter, 1e-9);
        EXPECT_EQ(dna.spikeCount, e.spikes);
        EXPECT_NEAR(dna.spikeLength, e.spikeLength, 1e-9);
        EXPECT_NEAR(dna.spikeBranching, e.branching, 1e-9);
        EXPECT_NEAR(dna.spikeSpread, e.spread, 1e-9);
        EXPECT_EQ(dna.spikeDepth, e.spikeDepth);
        EXPECT_EQ(dna.lineMode, e.lineMode);
        EXPECT_EQ(dna.hubCount, e.hubs);
        EXPECT_NEAR(dna.shapeSeed, e.seed, 1e-9);
        EXPECT_EQ(dna.isDeepSea, e.deepSea);
        EXPECT_EQ(dna.isBioluminescent, e.glowing);
        EXPECT_EQ(dna.colorOffset, e.colorOffset);
        EXPECT_NEAR(dna.swimSpeed, e.swimSpeed, 1e-9);
        EXPECT_NEAR(dna.wobbleAmount, e.wobble, 1e-9);

        // Whatever the genes: the same body, size, branches, pattern and eye.
        EXPECT_EQ(dna.bodyShape, BodyShape::blob);
        EXPECT_NEAR(dna.size, 0.3, 1e-9);
        EXPECT_EQ(dna.branchCount, 0);
        EXPECT_EQ(dna.branchDepth, 2);
        EXPECT_NEAR(dna.branchWidth, 0.375, 1e-9);
        EXPECT_NEAR(dna.branchLength, 1.0, 1e-9);
        EXPECT_EQ(dna.patternStyle, PatternStyle::none);
        EXPECT_EQ(dna.eyeCount, 1);
        EXPECT_NEAR(dna.eyeSize, 0.19, 1e-9);
        EXPECT_EQ(dna.palette, palette);
        // The glow takes the light shade of the colour after the offset.
        EXPECT_EQ(dna.glowColor, palette[static_cast<size_t>((e.colorOffset + 1) % 3)].light);
    }
}

TEST(CreatureDNATest, OneNotANumberGeneCountsAsTheMiddle)
{
    // One gene at a time is NaN and the rest are 0, so a middle value can come only from the gene
    // under test and not from its neighbours.
    for (size_t place = 0; place < 16; ++place) {
        SCOPED_TRACE(place);
        std::vector<double> genes(16, 0.0);
        genes[place] = nan;
        std::vector<double> halfway(16, 0.0);
        halfway[place] = 0.5;
        const CreatureDNA fromNaN(genes, threeShades());
        const CreatureDNA fromHalf(halfway, threeShades());
        EXPECT_EQ(fromNaN.facetCount, fromHalf.facetCount);
        EXPECT_EQ(fromNaN.spikeCount, fromHalf.spikeCount);
        EXPECT_EQ(fromNaN.spikeDepth, fromHalf.spikeDepth);
        EXPECT_EQ(fromNaN.lineMode, fromHalf.lineMode);
        EXPECT_EQ(fromNaN.hubCount, fromHalf.hubCount);
        EXPECT_EQ(fromNaN.colorOffset, fromHalf.colorOffset);
        EXPECT_EQ(fromNaN.isBioluminescent, fromHalf.isBioluminescent);
        // A sum is NaN as soon as one of its terms is, so this single check covers all eight
        // floating-point fields.
        EXPECT_FALSE(std::isnan(fromNaN.bodyElongation + fromNaN.facetJitter + fromNaN.spikeLength
            + fromNaN.spikeBranching + fromNaN.spikeSpread + fromNaN.shapeSeed + fromNaN.swimSpeed
            + fromNaN.wobbleAmount));
    }
}

TEST(CreatureDNATest, ColourOffsetStaysInsideThePalette)
{
    std::vector<double> genes(16, 0.0);
    genes[15] = 1;
    EXPECT_EQ(CreatureDNA(genes, threeShades()).colorOffset, 2);
    // With no colours there is nothing to index, and the offset stays 0 even for a gene of 1.
    EXPECT_EQ(CreatureDNA(genes, {}).colorOffset, 0);
    genes[15] = 0.99;
    EXPECT_EQ(CreatureDNA(genes, threeShades()).colorOffset, 2);
    // 0.66 × 3 is 1.98 and gives 1: the product is cut off, not rounded.
    genes[15] = 0.66;
    EXPECT_EQ(CreatureDNA(genes, threeShades()).colorOffset, 1);
}

TEST(CreatureDNATest, ShadesCountOnFromTheOffsetRoundThePalette)
{
    const std::vector<ColorShades> palette = threeShades();
    std::vector<double> genes(16, 0.0);
    genes[15] = 1;
    const CreatureDNA dna(genes, palette);
    // The lines below assume offset 2, so the test stops here if it differs. From there shade(k)
    // is entry (2 + k) % 3: k = 4 gives 6 % 3 = 0 and k = 5 gives 7 % 3 = 1.
    ASSERT_EQ(dna.colorOffset, 2);
    EXPECT_EQ(dna.shade(0), palette[2]);
    EXPECT_EQ(dna.shade(1), palette[0]);
    EXPECT_EQ(dna.shade(4), palette[0]);
    EXPECT_EQ(dna.shade(5), palette[1]);
    EXPECT_EQ(dna.glowColor, palette[0].light);
}

TEST(CreatureDNATest, AnEmptyPalettePaintsWhiteAndGrey)
{
    const CreatureDNA dna(std::vector<double>(16, 1.0), {});
    EXPECT_EQ(dna.glowColor, QColor(Qt::white));
    for (int k : { 0, 1, 7 }) {
        const ColorShades shade = dna.shade(k);
        EXPECT_EQ(shade.base, QColor(Qt::white));
        EXPECT_EQ(shade.light, QColor(Qt::white));
        // QColor keeps its channels as 16-bit integers, so 0.5 comes back as about 0.500008; hence
        // the wider tolerance.
        EXPECT_NEAR(shade.dark.redF(), 0.5, 1e-4);
        EXPECT_NEAR(shade.dark.greenF(), 0.5, 1e-4);
        EXPECT_NEAR(shade.dark.blueF(), 0.5, 1e-4);
    }
}

// Changed spans: size and branch count take the low end whatever the genes,
// the line mode index is held to the four modes.
TEST(CreatureDNATest, ReadsTheSpansOfItsPool)
{
    GenePool pool;
    pool.range(GeneKey::size).low = 0.8;
    pool.range(GeneKey::size).high = 1.6;
    pool.range(GeneKey::branchCount).low = 2.5;
    pool.range(GeneKey::branchCount).high = 6;
    pool.range(GeneKey::lineMode).low = -2;
    pool.range(GeneKey::lineMode).high = 9;
    // Read along the span, gene 1 would give size 1.6 and six branches. Expecting 0.8 and 3 (2.5
    // rounded up) for both genes shows that only the low end counts.
    for (double gene : { 0.0, 1.0 }) {
        const CreatureDNA dna(std::vector<double>(16, gene), {}, pool);
        EXPECT_DOUBLE_EQ(dna.size, 0.8);
        EXPECT_EQ(dna.branchCount, 3);
        EXPECT_EQ(dna.lineMode, gene == 0 ? LineMode::branch : LineMode::web);
    }
    // The shared pool is untouched.
    EXPECT_DOUBLE_EQ(CreatureDNA({}, {}).size, 0.3);
}

TEST(GenePoolTest, EveryKeyHasASpanInsideItsDomain)
{
    const GenePool& pool = GenePool::shared();
    for (GeneKey key : allGeneKeys) {
        SCOPED_TRACE(static_cast<int>(key));
        const GeneRange& range = pool.range(key);
        EXPECT_LE(range.domain.lower, range.low);
        EXPECT_LE(range.low, range.high);
        EXPECT_LE(range.high, range.domain.upper);
    }
    // Size and branch count have equal ends here, so the shared pool alone can't tell a read of
    // the low end from a read along the span; the test with its own pool does.
    EXPECT_EQ(pool.range(GeneKey::size).low, pool.range(GeneKey::size).high);
    EXPECT_EQ(pool.range(GeneKey::branchCount).low, 0);
    EXPECT_EQ(pool.range(GeneKey::branchCount).high, 0);
}

} // namespace
