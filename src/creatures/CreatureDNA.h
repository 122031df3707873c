#pragma once

#include "creatures/ColorShades.h"

#include <QColor>

#include <array>
#include <vector>

class GenePool;

// Outline family of a creature's body.
enum class BodyShape { blob, star, fish, jelly, octopus };
// Surface pattern of a creature.
enum class PatternStyle { none, spots, stripes };
// How a creature's spikes are drawn.
enum class LineMode { branch, zigzag, fan, web };

inline constexpr std::array allBodyShapes { BodyShape::blob, BodyShape::star, BodyShape::fish, BodyShape::jelly,
    BodyShape::octopus };
inline constexpr std::array allPatternStyles { PatternStyle::none, PatternStyle::spots, PatternStyle::stripes };
inline constexpr std::array allLineModes { LineMode::branch, LineMode::zigzag, LineMode::fan, LineMode::web };

// The whole recipe of one creature's look and motion, made from a vector of
// 16 genes in 0…1 within the gene pool's spans, and a palette of shades.
//
// Gene places: 0 elongation, 1 facets, 2 facet jitter, 3 spike count,
// 4 spike length, 5 spike branching, 6 spike spread, 7 spike depth, 8 line
// mode, 9 glow (with 14), 10 swim speed, 11 wobble, 12 hubs, 13 shape seed,
// 14 deep sea, 15 colour offset. A missing place, and a value that is not a
// number, counts as 0.5; values outside 0…1 are clamped.
//
// A plain value, made on the main thread (where the gene pool lives).
struct CreatureDNA {
    CreatureDNA(const std::vector<double>& genes, std::vector<ColorShades> palette);
    // The same within the spans of `pool` instead of the shared pool's.
    CreatureDNA(const std::vector<double>& genes, std::vector<ColorShades> palette, const GenePool& pool);

    BodyShape bodyShape = BodyShape::blob;
    double size = 0; // the drawn radius is size × 40 points
    double bodyElongation = 0;
    int facetCount = 0; // rim points of the faceted body
    double facetJitter = 0; // 0…1
    int hubCount = 1; // 1…3 inner hubs the facets are lit from
    double shapeSeed = 0; // 0…1000, seeds the deterministic shape hash
    int branchCount = 0;
    int branchDepth = 0;
    double branchWidth = 0; // fraction of the radius
    double branchLength = 0; // fraction of the radius
    int spikeCount = 0;
    double spikeLength = 0;
    double spikeBranching = 0; // 0…1
    double spikeSpread = 0; // degrees
    int spikeDepth = 0; // fork depth of branch-mode spikes
    LineMode lineMode = LineMode::branch;
    bool isDeepSea = false;
    int colorOffset = 0; // 0…palette count − 1: the first shade used
    PatternStyle patternStyle = PatternStyle::none;
    bool isBioluminescent = false;
    QColor glowColor;
    int eyeCount = 1;
    double eyeSize = 0;
    double swimSpeed = 0;
    double wobbleAmount = 0; // 0…1
    std::vector<ColorShades> palette;

    // The k-th shade (k ≥ 0) counted from colorOffset, round the palette, so
    // that successive parts take successive colours; white, white and grey
    // when the palette is empty.
    ColorShades shade(int k) const;
};
