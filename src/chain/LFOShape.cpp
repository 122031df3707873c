/*
 * Builds the points and bends of the preset shapes and supplies their menu texts. Most shapes are
 * literal point lists, while the multiple saws come from one ramp generator. Every preset has one
 * bend fewer than it has points, as LFOCurve expects.
 */
#include "chain/LFOShape.h"

#include <algorithm>

// The array is static, so the returned reference stays valid for the life of the program.
const std::array<LFOShape, 9>& allLFOShapes()
{
    static constexpr std::array<LFOShape, 9> shapes { LFOShape::sawUp, LFOShape::sawDown, LFOShape::sine,
        LFOShape::triangle, LFOShape::square, LFOShape::sidechain, LFOShape::sawDown2, LFOShape::sawDown4,
        LFOShape::sawDown8 };
    return shapes;
}

std::string_view rawValue(LFOShape shape)
{
    switch (shape) {
    case LFOShape::sawUp:
        return "Saw Up";
    case LFOShape::sawDown:
        return "Saw Down";
    case LFOShape::sine:
        return "Sine";
    case LFOShape::triangle:
        return "Triangle";
    case LFOShape::square:
        return "Square";
    case LFOShape::sidechain:
        return "Sidechain";
    case LFOShape::sawDown2:
        return "2 Saw Down";
    case LFOShape::sawDown4:
        return "4 Saw Down";
    case LFOShape::sawDown8:
        return "8 Saw Down";
    }
    return {};
}

LFOShapePreset repeatedFallingRamps(int rampCount)
{
    const int n = std::max(rampCount, 1);
    LFOShapePreset shape;
    shape.points.push_back({ 0, 1 });
    for (int k = 1; k < n; ++k) {
        const double x = static_cast<double>(k) / n;
        shape.points.push_back({ x - 0.01, 0 });
        shape.points.push_back({ x, 1 });
    }
    shape.points.push_back({ 1, 0 });
    shape.bends.assign(shape.points.size() - 1, 0.5);
    return shape;
}

LFOShapePreset preset(LFOShape shape)
{
    // A sine from four bent quarter segments: the bend is the segment's midpoint height,
    // so √½ and 1 − √½ put the midpoints near the true sine. Kept as these exact
    // doubles so that a curve made from the preset equals one saved from it earlier.
    constexpr double rootHalf = 0.7071067811865475;
    switch (shape) {
    case LFOShape::sawUp:
        return { { { 0, 0 }, { 1, 1 } }, { 0.5 } };
    case LFOShape::sawDown:
        return { { { 0, 1 }, { 1, 0 } }, { 0.5 } };
    case LFOShape::sine:
        // In the rising first quarter the middle is 0.5 + 0.5 × 0.7071 = 0.854. The falling second
        // quarter needs the complementary bend to reach that height: 1 − 0.5 × 0.2929 = 0.854.
        return { { { 0, 0.5 }, { 0.25, 1 }, { 0.5, 0.5 }, { 0.75, 0 }, { 1, 0.5 } },
            { rootHalf, 1 - rootHalf, rootHalf, 1 - rootHalf } };
    case LFOShape::triangle:
        return { { { 0, 0 }, { 0.5, 1 }, { 1, 0 } }, { 0.5, 0.5 } };
    case LFOShape::square:
        // The drop is a steep segment from 0.5 to 0.51, again to keep x rising.
        return { { { 0, 1 }, { 0.5, 1 }, { 0.51, 0 }, { 1, 0 } }, { 0.5, 0.5, 0.5 } };
    case LFOShape::sidechain:
        // The 0.85 bend makes the recovery fast at first: halfway, at phase 0.275, it is already
        // at 0.85. The second segment then holds 1.
        return { { { 0, 0 }, { 0.55, 1 }, { 1, 1 } }, { 0.85, 0.5 } };
    case LFOShape::sawDown2:
        return repeatedFallingRamps(2);
    case LFOShape::sawDown4:
        return repeatedFallingRamps(4);
    case LFOShape::sawDown8:
        return repeatedFallingRamps(8);
    }
    // A value outside the enumerators yields the same shape as sawDown.
    return repeatedFallingRamps(1);
}
