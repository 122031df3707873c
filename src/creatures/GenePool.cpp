/*
 * Keeps the default span of each gene in a table checked at compile time and copies the spans into
 * every new pool, so later changes through range() touch that pool alone.
 */
#include "creatures/GenePool.h"

#include <utility>

namespace {

// key, domain, span in use, in GeneKey order. size and branchCount are single
// points: every creature has the same size and no branches until these change.
// spikeSpread is in degrees.
constexpr std::array<std::pair<GeneKey, GeneRange>, geneKeyCount> defaults { {
    { GeneKey::bodyShape, { { 0, 4 }, 0, 4 } },
    { GeneKey::size, { { 0.3, 2 }, 0.3, 0.3 } },
    { GeneKey::elongation, { { 0.4, 2.2 }, 0.6, 1.8 } },
    { GeneKey::facets, { { 5, 24 }, 8, 16 } },
    { GeneKey::facetJitter, { { 0, 1 }, 0.15, 0.55 } },
    { GeneKey::branchCount, { { 0, 8 }, 0, 0 } },
    { GeneKey::branchDepth, { { 0, 3 }, 1, 2 } },
    { GeneKey::branchWidth, { { 0.1, 0.8 }, 0.25, 0.5 } },
    { GeneKey::branchLength, { { 0.3, 2 }, 0.6, 1.4 } },
    { GeneKey::spikeCount, { { 0, 10 }, 2, 6 } },
    { GeneKey::spikeLength, { { 0, 2 }, 0.5, 1.3 } },
    { GeneKey::spikeBranching, { { 0, 1 }, 0.2, 0.7 } },
    { GeneKey::spikeSpread, { { 20, 360 }, 90, 300 } },
    { GeneKey::spikeDepth, { { 1, 3 }, 1, 2 } },
    { GeneKey::lineMode, { { 0, 3 }, 0, 3 } },
    { GeneKey::primaryHue, { { 0, 1 }, 0, 1 } },
    { GeneKey::hueShift, { { 0.02, 0.4 }, 0.05, 0.3 } },
    { GeneKey::pattern, { { 0, 2 }, 0, 2 } },
    { GeneKey::glowChance, { { 0, 1 }, 0, 1 } },
    { GeneKey::eyeCount, { { 1, 2 }, 1, 2 } },
    { GeneKey::eyeSize, { { 0.05, 0.4 }, 0.12, 0.26 } },
    { GeneKey::swimSpeed, { { 0.1, 2 }, 0.3, 1.2 } },
    { GeneKey::wobble, { { 0, 1 }, 0.3, 1 } },
} };

// Entry i must belong to key i, since the constructor copies by position and range() looks up by
// key value: size has value 1, so its span must be entry 1. A missing entry fails too: the last
// pair is then value-initialised with key bodyShape, not wobble.
constexpr bool inKeyOrder()
{
    for (size_t i = 0; i < geneKeyCount; ++i) {
        if (defaults[i].first != allGeneKeys[i])
            return false;
    }
    return true;
}
static_assert(inKeyOrder(), "one default range per gene, in GeneKey order");

} // namespace

GenePool::GenePool()
{
    for (size_t i = 0; i < geneKeyCount; ++i)
        ranges_[i] = defaults[i].second;
}

GenePool& GenePool::shared()
{
    // Callers share this one object, so a span changed by one holds for all later readers.
    static GenePool pool;
    return pool;
}
