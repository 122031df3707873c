#pragma once

#include "chain/LFOCurve.h"

#include <array>
#include <string_view>
#include <vector>

// The preset shapes of the curve editor's shape menu; the raw values are the menu's texts.
enum class LFOShape { sawUp, sawDown, sine, triangle, square, sidechain, sawDown2, sawDown4, sawDown8 };

const std::array<LFOShape, 9>& allLFOShapes();
std::string_view rawValue(LFOShape shape);

struct LFOShapePreset {
    std::vector<LFOPoint> points;
    std::vector<double> bends;
};

// The shape's points and bends. Applying a shape replaces only these two fields of a curve.
LFOShapePreset preset(LFOShape shape);

// n falling ramps in one cycle (n ≥ 1): 2n points, 2n − 1 straight bends.
LFOShapePreset repeatedFallingRamps(int rampCount);
