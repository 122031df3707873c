/*
 * Turns a vector of genes and a palette into the finished numbers of one creature. GeneReader
 * bounds each gene and maps it onto the span the pool gives for a key; the constructor reads the
 * traits through it, by gene place, by a span's lower end or by its middle. Traits read in the
 * last two ways take no gene, so they are the same for all creatures of one pool. The colour
 * offset fixed here decides which shade shade() hands out first.
 */
#include "creatures/CreatureDNA.h"

#include "creatures/GenePool.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps references only, so the genes and the pool must outlive it; the constructor below uses one
// within its own body.
class GeneReader {
public:
    GeneReader(const std::vector<double>& genes, const GenePool& pool) : genes_(genes), pool_(pool) { }

    // Gene `place` in 0…1; missing or not a number (plug-in values reach
    // here unchecked) counts as the middle, so no NaN reaches an integer.
    double gene(size_t place) const
    {
        if (place >= genes_.size() || std::isnan(genes_[place]))
            return 0.5;
        return std::clamp(genes_[place], 0.0, 1.0);
    }

    double lerp(GeneKey key, size_t place) const
    {
        const GeneRange& range = pool_.range(key);
        return range.low + gene(place) * (range.high - range.low);
    }

    double mid(GeneKey key) const
    {
        const GeneRange& range = pool_.range(key);
        return (range.low + range.high) / 2;
    }

    double low(GeneKey key) const { return pool_.range(key).low; }

private:
    const std::vector<double>& genes_;
    const GenePool& pool_;
};

// Halves away from zero.
int nearest(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

CreatureDNA::CreatureDNA(const std::vector<double>& genes, std::vector<ColorShades> shades)
    : CreatureDNA(genes, std::move(shades), GenePool::shared())
{
}

CreatureDNA::CreatureDNA(const std::vector<double>& genes, std::vector<ColorShades> shades, const GenePool& pool)
    : palette(std::move(shades))
{
    const GeneReader g(genes, pool);
    const int count = static_cast<int>(palette.size());
    const int places = std::max(count, 1);

    bodyShape = BodyShape::blob;
    size = g.low(GeneKey::size);
    bodyElongation = g.lerp(GeneKey::elongation, 0);
    facetCount = nearest(g.lerp(GeneKey::facets, 1));
    facetJitter = g.lerp(GeneKey::facetJitter, 2);
    // The cast drops the fraction: gene 0.5 makes 1, so 2 hubs. A gene of exactly 1 makes 3, which
    // the minimum holds at 2, for 3 hubs.
    hubCount = std::min(static_cast<int>(3 * g.gene(12)), 2) + 1;
    shapeSeed = g.gene(13) * 1000;
    branchCount = nearest(g.low(GeneKey::branchCount));
    branchDepth = nearest(g.mid(GeneKey::branchDepth));
    branchWidth = g.mid(GeneKey::branchWidth);
    branchLength = g.mid(GeneKey::branchLength);
    spikeCount = nearest(g.lerp(GeneKey::spikeCount, 3));
    spikeLength = g.lerp(GeneKey::spikeLength, 4);
    spikeBranching = g.lerp(GeneKey::spikeBranching, 5);
    spikeSpread = g.lerp(GeneKey::spikeSpread, 6);
    spikeDepth = nearest(g.lerp(GeneKey::spikeDepth, 7));
    lineMode = allLineModes[static_cast<size_t>(
        std::clamp(nearest(g.lerp(GeneKey::lineMode, 8)), 0, static_cast<int>(allLineModes.size()) - 1))];
    isDeepSea = g.gene(14) >= 0.5;
    // With 4 shades a gene of exactly 1 would give 4, one past the end, so it is held at 3.
    colorOffset = std::min(static_cast<int>(g.gene(15) * places), places - 1);
    patternStyle = PatternStyle::none;
    // A missing gene reads as exactly 0.5 and passes, so an empty vector makes a glowing deep-sea
    // creature.
    isBioluminescent = isDeepSea && g.gene(9) >= 0.5;
    glowColor = count > 0 ? palette[static_cast<size_t>((colorOffset + 1) % count)].light : QColor(Qt::white);
    eyeCount = 1;
    eyeSize = g.mid(GeneKey::eyeSize);
    swimSpeed = g.lerp(GeneKey::swimSpeed, 10);
    wobbleAmount = g.lerp(GeneKey::wobble, 11);
}

ColorShades CreatureDNA::shade(int k) const
{
    if (palette.empty())
        return { QColor(Qt::white), QColor(Qt::white), QColor::fromRgbF(0.5f, 0.5f, 0.5f) };
    // Signed, so that a negative k stays negative. With 3 shades, offset 1 and k = -5, -4 % 3 is
    // -1, and adding 3 gives index 2.
    const int count = static_cast<int>(palette.size());
    // Kept in range for any k, negative included.
    const int index = ((k + colorOffset) % count + count) % count;
    return palette[static_cast<size_t>(index)];
}
