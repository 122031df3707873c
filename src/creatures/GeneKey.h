/*
 * Lists the genes as an enum and as an array to loop over, and takes the gene count from the array
 * so that tables can hold one entry per gene.
 */
#pragma once

#include <array>
#include <cstddef>

// The named genes of a creature, each with a span of values in the gene pool.
enum class GeneKey {
    bodyShape,
    size,
    elongation,
    facets,
    facetJitter,
    branchCount,
    branchDepth,
    branchWidth,
    branchLength,
    spikeCount,
    spikeLength,
    spikeBranching,
    spikeSpread,
    spikeDepth,
    lineMode,
    primaryHue,
    hueShift,
    pattern,
    glowChance,
    eyeCount,
    eyeSize,
    swimSpeed,
    wobble,
};

// Same order as the enum: GenePool::range() uses a key's value as its index, so a new key goes
// into both lists at the same place.
inline constexpr std::array allGeneKeys { GeneKey::bodyShape, GeneKey::size, GeneKey::elongation, GeneKey::facets,
    GeneKey::facetJitter, GeneKey::branchCount, GeneKey::branchDepth, GeneKey::branchWidth, GeneKey::branchLength,
    GeneKey::spikeCount, GeneKey::spikeLength, GeneKey::spikeBranching, GeneKey::spikeSpread, GeneKey::spikeDepth,
    GeneKey::lineMode, GeneKey::primaryHue, GeneKey::hueShift, GeneKey::pattern, GeneKey::glowChance,
    GeneKey::eyeCount, GeneKey::eyeSize, GeneKey::swimSpeed, GeneKey::wobble };

inline constexpr size_t geneKeyCount = allGeneKeys.size();
