/*
 * Pins down the LFO data model: the curve with its points and bends, the preset shapes, the
 * tempo-synced note lengths and the state that holds eight curves and their connections. A segment
 * between two points is shaped by one bend, so insertions and removals must keep one bend fewer
 * than points. Edits hold points in order and heights within 0 to 1, and refuse input they cannot
 * use by leaving the curve unchanged. The state tests count Qt signals to show that changes are
 * announced and repeats are not, and that the selected tab follows the visible ones.
 */
#include "chain/LFOCurve.h"
#include "chain/LFOShape.h"
#include "chain/LFOState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Takes over the points and bends alone, so mode and rate keep the defaults of a new curve.
LFOCurve curveWith(const LFOShapePreset& shape)
{
    LFOCurve curve;
    curve.points = shape.points;
    curve.bends = shape.bends;
    return curve;
}

TEST(LFOCurve, ANewCurveIsAFallingRampAtAQuarterBar)
{
    const LFOCurve curve;
    EXPECT_EQ(curve.mode, LFOMode::lfo);
    EXPECT_EQ(curve.points, (std::vector<LFOPoint> { { 0, 1 }, { 1, 0 } }));
    EXPECT_EQ(curve.bends, std::vector<double> { 0.5 });
    EXPECT_EQ(curve.rateMode, LFORateMode::sync);
    // The exponent is a power of two in bars: -2 means 2^-2, a quarter of a bar.
    EXPECT_EQ(curve.syncValue, (LFOSyncValue { -2, LFONoteKind::straight }));
    EXPECT_FALSE(curve.tripletOn);
    EXPECT_FALSE(curve.dottedOn);
    EXPECT_EQ(curve.hz, 1.0);
    EXPECT_EQ(curve.rateLabel(false), "1/4");

    // Equality covers the Hz value even while the curve runs in sync mode and does not use it.
    LFOCurve other;
    other.hz = 2;
    EXPECT_NE(other, curve);
}

TEST(LFOCurve, RawValues)
{
    EXPECT_EQ(rawValue(LFOMode::lfo), "LFO");
    EXPECT_EQ(rawValue(LFOMode::envelope), "Envelope");
    EXPECT_EQ(lfoModeFromRawValue("Envelope"), LFOMode::envelope);
    // Parsing is case-sensitive: the mode is written "LFO" and the rate mode "hz", so "lfo" and
    // "Hz" give no value.
    EXPECT_FALSE(lfoModeFromRawValue("lfo").has_value());
    EXPECT_EQ(rawValue(LFORateMode::sync), "sync");
    EXPECT_EQ(lfoRateModeFromRawValue("hz"), LFORateMode::hz);
    EXPECT_FALSE(lfoRateModeFromRawValue("Hz").has_value());
    for (auto kind : { LFONoteKind::straight, LFONoteKind::triplet, LFONoteKind::dotted })
        EXPECT_EQ(lfoNoteKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(LFONoteKind::dotted), "dotted");
    EXPECT_EQ(noteLengthFactor(LFONoteKind::triplet), 2.0 / 3.0);
    EXPECT_EQ(noteLengthFactor(LFONoteKind::dotted), 1.5);
}

TEST(LFOShape, PresetsAsData)
{
    struct Case {
        LFOShape shape;
        const char* rawValue;
        std::vector<LFOPoint> points;
        std::vector<double> bends;
    };
    // Bend i belongs to the segment from point i to point i + 1 and says how much of the height
    // change is done halfway. In the sine's first quarter, 0.7071 puts the midpoint at 0.5 + 0.5 ×
    // 0.7071 = 0.854; in the falling second quarter, 0.2929 gives 1 - 0.5 × 0.2929, the same
    // height.
    const Case cases[] = {
        { LFOShape::sawUp, "Saw Up", { { 0, 0 }, { 1, 1 } }, { 0.5 } },
        { LFOShape::sawDown, "Saw Down", { { 0, 1 }, { 1, 0 } }, { 0.5 } },
        { LFOShape::sine, "Sine", { { 0, 0.5 }, { 0.25, 1 }, { 0.5, 0.5 }, { 0.75, 0 }, { 1, 0.5 } },
            { 0.7071067811865475, 0.29289321881345254, 0.7071067811865475, 0.29289321881345254 } },
        { LFOShape::triangle, "Triangle", { { 0, 0 }, { 0.5, 1 }, { 1, 0 } }, { 0.5, 0.5 } },
        { LFOShape::square, "Square", { { 0, 1 }, { 0.5, 1 }, { 0.51, 0 }, { 1, 0 } }, { 0.5, 0.5, 0.5 } },
        { LFOShape::sidechain, "Sidechain", { { 0, 0 }, { 0.55, 1 }, { 1, 1 } }, { 0.85, 0.5 } },
        { LFOShape::sawDown2, "2 Saw Down", { { 0, 1 }, { 0.49, 0 }, { 0.5, 1 }, { 1, 0 } }, { 0.5, 0.5, 0.5 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.shape), c.rawValue);
        const LFOShapePreset shape = preset(c.shape);
        EXPECT_EQ(shape.points, c.points) << c.rawValue;
        EXPECT_EQ(shape.bends, c.bends) << c.rawValue;
    }
    EXPECT_EQ(allLFOShapes().size(), 9u);
    EXPECT_EQ(rawValue(LFOShape::sawDown8), "8 Saw Down");

    // A ramp takes two points, its top and its bottom, and each ramp before the last ends 0.01
    // early to leave room for the jump back up. Four ramps give 8 points and 7 bends, with the
    // first bottom at 0.25 - 0.01 = 0.24. The last ramp runs right to x = 1.
    for (auto [shape, ramps] : { std::pair { LFOShape::sawDown4, 4 }, { LFOShape::sawDown8, 8 } }) {
        const LFOShapePreset saw = preset(shape);
        ASSERT_EQ(saw.points.size(), static_cast<size_t>(2 * ramps));
        EXPECT_EQ(saw.bends, std::vector<double>(static_cast<size_t>(2 * ramps - 1), 0.5));
        EXPECT_DOUBLE_EQ(saw.points[1].x, 1.0 / ramps - 0.01);
        EXPECT_EQ(saw.points.back(), (LFOPoint { 1, 0 }));
    }
    // The sine's bent quarters put their midpoints close to a true sine.
    const LFOCurve sine = curveWith(preset(LFOShape::sine));
    EXPECT_NEAR(sine.value(0.125), 0.5 + 0.5 * std::sin(M_PI / 4), 1e-12);
}

TEST(LFOCurve, ValuesAndBends)
{
    LFOCurve rising = curveWith(preset(LFOShape::sawUp));
    rising.bends = { 0.25 };
    // Bend 0.25 makes the segment follow t squared: 0.25 at the middle and 0.0625 a quarter of the
    // way along. The end is reached whatever the bend.
    EXPECT_DOUBLE_EQ(rising.segmentValue(0, 0.25), 0.0625);
    EXPECT_DOUBLE_EQ(rising.segmentValue(0, 0.5), 0.25);
    rising.bends = { 0.75 };
    EXPECT_DOUBLE_EQ(rising.segmentValue(0, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(rising.segmentValue(0, 1), 1);

    const LFOCurve triangle = curveWith(preset(LFOShape::triangle));
    struct Case {
        double phase, value;
    };
    // Phases outside 0 to 1 are held at the ends, not wrapped; wrapping would turn 1.7 into 0.7
    // and give 0.6 instead of 0.
    const Case cases[] = { { -0.3, 0 }, { 0, 0 }, { 0.25, 0.5 }, { 0.5, 1 }, { 0.75, 0.5 }, { 1, 0 }, { 1.7, 0 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(triangle.value(c.phase), c.value) << c.phase;
    // The triangle has the same height at both ends, so the falling ramp shows which end is used:
    // its start for -0.3, its end for 1.7.
    const LFOCurve ramp;
    EXPECT_EQ(ramp.value(-0.3), ramp.value(0));
    EXPECT_EQ(ramp.value(1.7), 0);
    // The square's drop sits inside its 0.01-wide segment.
    EXPECT_DOUBLE_EQ(curveWith(preset(LFOShape::square)).value(0.505), 0.5);
}

TEST(LFOCurve, EditingKeepsThePointsInOrder)
{
    LFOCurve curve;
    // Splitting a segment adds a bend along with the point, and both halves come out straight.
    curve.insertPoint(0.5, 0.3);
    EXPECT_EQ(curve.points, (std::vector<LFOPoint> { { 0, 1 }, { 0.5, 0.3 }, { 1, 0 } }));
    EXPECT_EQ(curve.bends, (std::vector<double> { 0.5, 0.5 }));

    const LFOCurve before = curve;
    // These positions are refused: 0.505 and 0.995 are within 0.01 of a neighbour, and the others
    // lie on or beyond the ends. The comparison also catches a bend added without its point.
    for (double x : { 0.505, 0.995, 0.0, -0.2, 1.0, 1.5 }) {
        curve.insertPoint(x, 0.5);
        EXPECT_EQ(curve, before) << x;
    }
    curve.insertPoint(0.25, 7);
    EXPECT_EQ(curve.points[1], (LFOPoint { 0.25, 1 })) << "y clamped";

    curve = before;
    curve.movePoint(1, 0.999, -1);
    EXPECT_EQ(curve.points[1], (LFOPoint { 0.99, 0 })) << "held 0.01 before the right neighbour";
    // The left limit works the same way: 0 plus the 0.01 gap, however far the point is dragged.
    curve.movePoint(1, -5, 0.5);
    EXPECT_EQ(curve.points[1].x, 0.01);
    curve.movePoint(0, 0.4, 0.2);
    EXPECT_EQ(curve.points[0], (LFOPoint { 0, 0.2 })) << "ends keep their x";
    curve.movePoint(2, 0.4, 2);
    EXPECT_EQ(curve.points[2], (LFOPoint { 1, 1 }));

    LFOCurve triangle = curveWith(preset(LFOShape::triangle));
    // Unequal bends show that the joined segment inherits neither of them but starts straight
    // again.
    triangle.bends = { 0.3, 0.8 };
    triangle.removePoint(0);
    triangle.removePoint(2);
    EXPECT_EQ(triangle.points.size(), 3u) << "the ends are never removed";
    triangle.removePoint(1);
    EXPECT_EQ(triangle.points, (std::vector<LFOPoint> { { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ(triangle.bends, std::vector<double> { 0.5 });
}

TEST(LFOCurve, SetBendStoresTheHandleHeightWithinLimits)
{
    LFOCurve curve;
    curve.points = { { 0, 0.2 }, { 0.5, 0.8 }, { 1, 0.8 } };
    curve.bends = { 0.5, 0.5 };
    // The argument is a height on the plot; what is stored is its share of the segment's rise,
    // held between 0.03 and 0.97. From 0.2 to 0.8, height 0.35 gives 0.15 / 0.6 = 0.25, while 0.95
    // would give 1.25 and is cut to 0.97.
    curve.setBend(0, 0.95);
    EXPECT_DOUBLE_EQ(curve.bends[0], 0.97);
    curve.setBend(0, 0.35);
    EXPECT_DOUBLE_EQ(curve.bends[0], 0.25);
    curve.setBend(0, -1);
    EXPECT_DOUBLE_EQ(curve.bends[0], 0.03);
    // Both ends are at 0.8, so there is no rise to take a share of.
    curve.setBend(1, 0.1);
    EXPECT_EQ(curve.bends[1], 0.5) << "a flat segment has no bend";
    // Three points make two segments, so index 2 addresses none and the list must not grow.
    curve.setBend(2, 0.1);
    EXPECT_EQ(curve.bends.size(), 2u);
}

TEST(LFOCurve, EditsRefuseNonFiniteInput)
{
    // A collapsed editor divides by a zero plot size; nothing of it may reach a curve.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    LFOCurve curve;
    curve.points = { { 0, 0 }, { 0.5, 1 }, { 1, 0 } };
    curve.bends = { 0.5, 0.5 };
    const LFOCurve before = curve;
    // Each call has one bad argument and otherwise valid ones, so no other rule can explain the
    // refusal. Infinity is refused as well, not clamped to the limit like a large finite height. A
    // NaN that slipped in would also break the comparison, as NaN is unequal to itself.
    for (const double bad : { nan, inf, -inf }) {
        curve.movePoint(1, bad, 0.5);
        curve.movePoint(1, 0.5, bad);
        curve.movePoint(0, 0, bad);
        curve.setBend(0, bad);
        curve.insertPoint(bad, 0.5);
        curve.insertPoint(0.25, bad);
        EXPECT_EQ(curve, before) << bad;
    }
}

TEST(LFOSyncValue, LabelsAndLengths)
{
    struct Case {
        int exponent;
        LFONoteKind kind;
        const char* label;
        double bars;
    };
    // The length is 2 to the exponent, times 2/3 for a triplet or 1.5 for a dotted note: -3 as a
    // triplet is 1/8 × 2/3 of a bar. In labels the T is set apart by a space after "bar" but not
    // after a fraction.
    const Case cases[] = {
        { -2, LFONoteKind::straight, "1/4", 0.25 },
        { -3, LFONoteKind::triplet, "1/8T", 0.125 * 2 / 3 },
        { -4, LFONoteKind::dotted, "1/16.", 0.0625 * 1.5 },
        { 0, LFONoteKind::straight, "1 bar", 1 },
        { 0, LFONoteKind::triplet, "1 bar T", 2.0 / 3 },
        { 1, LFONoteKind::dotted, "2 bars.", 3 },
        { 5, LFONoteKind::straight, "32 bars", 32 },
        { -8, LFONoteKind::straight, "1/256", 1.0 / 256 },
    };
    for (const Case& c : cases) {
        const LFOSyncValue value { c.exponent, c.kind };
        EXPECT_EQ(value.label(), c.label);
        EXPECT_DOUBLE_EQ(value.lengthInBars(), c.bars) << c.label;
    }
}

TEST(LFOSyncValue, OptionsLongestFirst)
{
    struct Case {
        bool triplets, dotted;
        size_t count;
        const char* first;
        const char* last;
    };
    // Exponents 5 down to -8 give 14 straight values. Triplets and dotted notes add 13 each,
    // because values outside 1/256 to 32 bars are left out: a triplet 1/256 would be too short and
    // a dotted 32 bars too long.
    const Case cases[] = {
        { false, false, 14, "32 bars", "1/256" },
        { true, false, 27, "32 bars", "1/256" },
        { false, true, 27, "32 bars", "1/256" },
        { true, true, 40, "32 bars", "1/256" },
    };
    for (const Case& c : cases) {
        const auto options = LFOSyncValue::options(c.triplets, c.dotted);
        ASSERT_EQ(options.size(), c.count) << c.triplets << c.dotted;
        EXPECT_EQ(options.front().label(), c.first);
        EXPECT_EQ(options.back().label(), c.last);
        for (size_t i = 1; i < options.size(); ++i)
            EXPECT_GE(options[i - 1].lengthInBars(), options[i].lengthInBars());
    }
    const auto both = LFOSyncValue::options(true, true);
    std::vector<std::string> labels;
    for (size_t i = 0; i < 6; ++i)
        labels.push_back(both[i].label());
    // By length in bars these are 32, 24, 21.3, 16, 12 and 10.7, so the kinds interleave instead
    // of forming blocks.
    EXPECT_EQ(labels, (std::vector<std::string> { "32 bars", "16 bars.", "32 bars T", "16 bars", "8 bars.", "16 bars T" }));
}

TEST(LFOCurve, NoteValueSwitches)
{
    LFOCurve curve;
    // Switching a kind off while it is selected keeps the exponent and makes the value straight,
    // so the selection remains one of the offered options.
    curve.setDottedOn(true);
    curve.syncValue = { -3, LFONoteKind::dotted };
    curve.setDottedOn(false);
    EXPECT_EQ(curve.syncValue, (LFOSyncValue { -3, LFONoteKind::straight }));

    curve.setTripletOn(true);
    curve.syncValue = { -2, LFONoteKind::triplet };
    curve.setDottedOn(true);
    EXPECT_EQ(curve.syncValue.kind, LFONoteKind::triplet) << "still offered";
    curve.setTripletOn(false);
    EXPECT_EQ(curve.syncValue, (LFOSyncValue { -2, LFONoteKind::straight }));

    // A dotted value beyond the offered lengths falls back to straight.
    curve.syncValue = { 5, LFONoteKind::dotted };
    curve.setDottedOn(true);
    EXPECT_EQ(curve.syncValue, (LFOSyncValue { 5, LFONoteKind::straight }));
}

TEST(LFOCurve, RateLabels)
{
    struct Case {
        double hz;
        bool inSeconds;
        const char* label;
    };
    // Labels show three significant digits, so the decimals change at 10. In seconds the label is
    // the period, 1 / 0.05 = 20.0 s, and a rate of zero or below has an endless one.
    const Case cases[] = {
        { 9.5, false, "9.50 Hz" },
        { 12, false, "12.0 Hz" },
        { 10, false, "10.0 Hz" },
        { 0.05, true, "20.0 s" },
        { 0.5, true, "2.00 s" },
        { 0, true, "\u221e s" },
        { -1, true, "\u221e s" },
    };
    for (const Case& c : cases) {
        LFOCurve curve;
        curve.rateMode = LFORateMode::hz;
        curve.hz = c.hz;
        EXPECT_EQ(curve.rateLabel(c.inSeconds), c.label) << c.hz;
    }
    LFOCurve synced;
    synced.syncValue = { 1, LFONoteKind::dotted };
    // Asking for seconds makes no difference to a synced curve.
    EXPECT_EQ(synced.rateLabel(true), "2 bars.");
}

TEST(LFOState, VisibleTabs)
{
    struct Case {
        std::set<int> connected;
        int visible;
    };
    // There are enough tabs to show the highest connected one and at least 4. If all of those are
    // connected, one free tab is added, up to 8 in total. So { 5 } gives 6 with tabs to spare,
    // while { 0, 1, 2, 3 } fills its 4 and gives 5.
    const Case cases[] = {
        { {}, 4 },
        { { 0, 1, 2, 3 }, 5 },
        { { 0, 1, 2, 3, 4, 5, 6 }, 8 },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 8 },
        { { 5 }, 6 },
        { { 0, 2 }, 4 },
        { { 7 }, 8 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LFOState::visibleCount(c.connected), c.visible) << c.connected.size();
}

TEST(LFOState, ANewSetHoldsEightNewCurves)
{
    LFOState state;
    ASSERT_EQ(state.curves().size(), 8u);
    for (const LFOCurve& curve : state.curves())
        EXPECT_EQ(curve, LFOCurve {});
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_TRUE(state.connections().empty());

    QSignalSpy changed(&state, &LFOState::curvesChanged);
    // None of these may emit: a list of three does not fit a set of eight, index 8 is past the
    // end, and the last curve equals the one already held.
    state.setCurves(std::vector<LFOCurve>(3));
    state.setCurve(8, LFOCurve {});
    state.setCurve(2, LFOCurve {});
    EXPECT_EQ(changed.count(), 0);
    LFOCurve fast;
    fast.hz = 5;
    state.setCurve(2, fast);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.curves()[2].hz, 5);
}

TEST(LFOState, ConnectionsAndTheSelectedTab)
{
    auto connection = [](int lfo, std::string slot, uint64_t parameter) {
        return LFOConnection { lfo, std::move(slot), "Delay", "Time", parameter, {} };
    };
    LFOState state;
    QSignalSpy changed(&state, &LFOState::connectionsChanged);
    // The index is kept although just 4 tabs are visible without connections; cut to 3 here, it
    // could not end up at 5 below.
    state.setSelectedIndex(6);

    std::vector<LFOConnection> list { connection(0, "1", 0), connection(0, "2", 0), connection(5, "2", 1) };
    EXPECT_EQ(list[2].id(), "5|2|1");
    state.setConnections(list);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.selectedIndex(), 5) << "6 tabs visible";
    EXPECT_EQ(state.connectedIndices(), (std::set<int> { 0, 5 }));
    EXPECT_EQ(state.connectionCount(0), 2);
    EXPECT_EQ(state.connectionCount(3), 0);

    // The action takes no part in equality.
    list[0].disconnect = [] { };
    state.setConnections(list);
    EXPECT_EQ(changed.count(), 1);
    list[0].parameterName = "Feedback";
    state.setConnections(list);
    EXPECT_EQ(changed.count(), 2);

    // Without connections 4 tabs remain, so the selection drops from 5 to the last of them.
    state.setConnections({});
    EXPECT_EQ(state.selectedIndex(), 3);
}

} // namespace
