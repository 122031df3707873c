/*
 * Follows modulation from a single value up to a module's parameters. The runtime turns a frame
 * number into a phase, reads the LFO curve there and adds the scaled result to a base in the 0 to
 * 1 range. The automation samples this once per 128 frames and converts it to the parameter's own
 * units, and the module parameters combine those curves with constant values and defaults. Most
 * tests use a 1 Hz rising ramp, whose value equals the elapsed fraction of a second, so expected
 * numbers can be worked out by hand. Broken input is expected to fall back to the base, a default
 * or the unchanged buffer.
 */
#include "chain/LFOShape.h"
#include "chain/ModulationRuntime.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The Hz rate makes the period one second whatever the quarter note length in the setup.
LFOCurve risingRampAt1Hz(LFOMode mode = LFOMode::lfo)
{
    LFOCurve curve;
    const LFOShapePreset ramp = preset(LFOShape::sawUp);
    curve.points = ramp.points;
    curve.bends = ramp.bends;
    curve.rateMode = LFORateMode::hz;
    curve.hz = 1;
    curve.mode = mode;
    return curve;
}

// For runtimes with exactly one modulated parameter. An empty result gives NaN, which fails the
// caller's comparison instead of reading past the end.
double valueAt(const ModulationRuntime& runtime, double seconds, double sampleRate = 48000)
{
    const auto values = runtime.values(static_cast<int64_t>(seconds * sampleRate), sampleRate);
    EXPECT_EQ(values.size(), 1u);
    return values.empty() ? nan : values[0].second;
}

TEST(ModulationRuntime, AnEmptySetupGivesNothing)
{
    const ModulationSetup empty;
    EXPECT_EQ(empty.quarterNoteSeconds, 0.5);
    // A base alone produces no output; values come from the modulation items.
    ModulationRuntime runtime(empty, { { 1, 0.5 } });
    EXPECT_TRUE(runtime.values(1000, 48000).empty());
    const ModuleAutomation automation { empty, parameterDefinitions(ModuleType::delay) };
    EXPECT_TRUE(automation.curves({ { "Time", 0.3 } }, 1000, 48000).empty());
}

TEST(ModulationRuntime, LfoRepeatsAndEnvelopeHolds)
{
    // An item holds the parameter index, the curve, the amount and whether it is bipolar; the
    // number after the items is the quarter note in seconds, and the last list holds the bases. At
    // 2.25 s the phase has wrapped to 0.25, so the result is again 0.2 + 0.5 × 0.25 = 0.325.
    const ModulationRuntime lfo({ { { 7, risingRampAt1Hz(), 0.5, false } }, 0.5 }, { { 7, 0.2 } });
    EXPECT_NEAR(valueAt(lfo, 0), 0.2, 1e-12);
    EXPECT_NEAR(valueAt(lfo, 0.25), 0.2 + 0.5 * 0.25, 1e-12);
    EXPECT_NEAR(valueAt(lfo, 2.25), 0.2 + 0.5 * 0.25, 1e-12);
    EXPECT_EQ(lfo.values(0, 48000)[0].first, 7u);

    const ModulationRuntime envelope({ { { 7, risingRampAt1Hz(LFOMode::envelope), 0.5, false } }, 0.5 }, { { 7, 0.2 } });
    EXPECT_NEAR(valueAt(envelope, 0.5), 0.45, 1e-12);
    // An envelope runs once and stays at its last point: 0.2 + 0.5 × 1 = 0.7.
    for (double seconds : { 1.0, 1.5, 10.0 })
        EXPECT_NEAR(valueAt(envelope, seconds), 0.7, 1e-12) << seconds;

    const ModulationRuntime noBase({ { { 3, risingRampAt1Hz(), 1, false } }, 0.5 }, {});
    EXPECT_NEAR(valueAt(noBase, 0.5), 0.5, 1e-12) << "a parameter without a base swings around 0";
}

TEST(ModulationRuntime, BipolarConnectionsSwingBothWays)
{
    const LFOCurve sine = [] {
        LFOCurve curve = risingRampAt1Hz();
        const LFOShapePreset shape = preset(LFOShape::sine);
        curve.points = shape.points;
        curve.bends = shape.bends;
        return curve;
    }();
    // Bipolar modulation adds amount × (2 × value - 1) to the base. With base 0.5 and amount 0.5
    // this comes out as the curve value itself; with amount 1 it is 2 × value - 0.5, which leaves
    // the 0 to 1 range and shows the clamping.
    const ModulationRuntime half({ { { 0, sine, 0.5, true } }, 0.5 }, { { 0, 0.5 } });
    const ModulationRuntime full({ { { 0, sine, 1, true } }, 0.5 }, { { 0, 0.5 } });
    for (double t : { 0.0, 0.1, 0.25, 0.4, 0.6, 0.75, 0.9 }) {
        EXPECT_NEAR(valueAt(half, t), sine.value(t), 1e-9) << t;
        EXPECT_NEAR(valueAt(full, t), std::clamp(2 * sine.value(t) - 0.5, 0.0, 1.0), 1e-9) << t;
    }
    EXPECT_EQ(valueAt(full, 0.25), 1) << "clipped at the top";
    EXPECT_EQ(valueAt(full, 0.75), 0) << "clipped at the bottom";
}

TEST(ModulationRuntime, PeriodsFromTheRate)
{
    struct Case {
        const char* what;
        LFORateMode mode;
        LFOSyncValue sync;
        double hz;
        double period;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    // With a quarter note of 0.5 s a bar lasts 2 s, so a dotted quarter bar takes 2 × 0.25 × 1.5 =
    // 0.75 s. A rate of zero or below gives an infinite period, which keeps the phase at 0.
    const Case cases[] = {
        { "quarter bar", LFORateMode::sync, { -2, LFONoteKind::straight }, 1, 0.5 },
        { "one bar", LFORateMode::sync, { 0, LFONoteKind::straight }, 1, 2 },
        { "dotted quarter bar", LFORateMode::sync, { -2, LFONoteKind::dotted }, 1, 0.75 },
        { "triplet quarter bar", LFORateMode::sync, { -2, LFONoteKind::triplet }, 1, 1.0 / 3 },
        { "4 Hz", LFORateMode::hz, {}, 4, 0.25 },
        { "0 Hz", LFORateMode::hz, {}, 0, infinite },
        { "negative Hz", LFORateMode::hz, {}, -3, infinite },
    };
    for (const Case& c : cases) {
        LFOCurve curve = risingRampAt1Hz();
        curve.rateMode = c.mode;
        curve.syncValue = c.sync;
        curve.hz = c.hz;
        EXPECT_DOUBLE_EQ(modulationPeriodSeconds(curve, 0.5), c.period) << c.what;
        // A quarter of the period in: a quarter of the way up the ramp (or still at its start).
        const ModulationRuntime runtime({ { { 0, curve, 1, false } }, 0.5 }, {});
        const double expected = std::isfinite(c.period) ? 0.25 : 0.0;
        // A quarter of an infinite period cannot become a frame number, so a fixed late time is
        // used for it.
        const double seconds = std::isfinite(c.period) ? c.period / 4 : 100;
        // Rounding picks the nearest frame where a plain cast could land one short. The triplet's
        // time, 1/12 s, is frame 8000 at 96 kHz.
        EXPECT_NEAR(runtime.values(static_cast<int64_t>(std::llround(seconds * 96000)), 96000)[0].second, expected, 1e-4)
            << c.what;
    }
}

TEST(ModulationRuntime, NonFiniteModulationLeavesTheBase)
{
    LFOCurve brokenCurve = risingRampAt1Hz();
    brokenCurve.points[1].y = nan;
    LFOCurve brokenRate = risingRampAt1Hz();
    brokenRate.hz = nan;
    // One NaN per item: in the amount, in a curve point and in the rate. The quarter note length
    // is NaN as well. Frame 12000 is 0.25 s, where working ramps would have moved away from their
    // bases.
    const ModulationRuntime runtime({ { { 0, risingRampAt1Hz(), nan, false }, { 1, brokenCurve, 0.5, false },
                                          { 2, brokenRate, 0.5, false } },
                                        nan },
        { { 0, 0.3 }, { 1, 0.4 }, { 2, 0.6 } });
    const auto values = runtime.values(12000, 48000);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].second, 0.3);
    EXPECT_EQ(values[1].second, 0.4);
    EXPECT_EQ(values[2].second, 0.6) << "a rate that is not a number holds phase 0 (value 0)";
}

TEST(ModulationRuntime, SetBaseMovesTheCentreAndRefusesNonFinite)
{
    // The ramp is at 0.5 after half a second, so base 0.3 gives 0.3 + 0.5 × 0.5 = 0.55. Parameter
    // 9 has no item, and setting its base must not add a value.
    ModulationRuntime runtime({ { { 4, risingRampAt1Hz(), 0.5, false } }, 0.5 }, { { 4, 0.1 } });
    runtime.setBase(4, 0.3);
    runtime.setBase(9, 0.9);
    EXPECT_NEAR(valueAt(runtime, 0.5), 0.55, 1e-12);
    runtime.setBase(4, nan);
    runtime.setBase(4, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(valueAt(runtime, 0.5), 0.55, 1e-12);
}

// A mutation step moving the bases while a render evaluates: every evaluation sees one whole base.
TEST(ModulationRuntime, ConcurrentSetBaseIsSeenWhole)
{
    // With amount 0 the output is the base itself, and 0.25 and 0.75 are exact in binary, so any
    // other number would be a half-written base.
    ModulationRuntime runtime({ { { 0, risingRampAt1Hz(), 0, false }, { 1, risingRampAt1Hz(), 0, false } }, 0.5 },
        { { 0, 0.25 }, { 1, 0.25 } });
    std::atomic<bool> done { false };
    std::thread mover([&] {
        for (int i = 0; i < 5000; ++i) {
            const double base = i % 2 ? 0.25 : 0.75;
            runtime.setBase(0, base);
            runtime.setBase(1, base);
        }
        done = true;
    });
    int unexpected = 0;
    std::vector<ModulationRuntime::Value> values;
    // Runs at least 5000 times and on until the writer has finished, so that the two loops
    // overlap. The values are checked one by one, because a read may fall between the two setBase
    // calls and see different bases.
    for (int i = 0; i < 5000 || !done; ++i) {
        runtime.values(i, 48000, values);
        for (const auto& value : values)
            unexpected += value.second != 0.25 && value.second != 0.75;
    }
    mover.join();
    EXPECT_EQ(unexpected, 0);
}

TEST(ParameterCurve, ReadsInterpolateBetweenPointsEvery128Frames)
{
    const ParameterCurve curve { 5, std::vector<double> { 0, 128, 64 } };
    struct Case {
        int64_t frame;
        double value;
    };
    // The points sit at frames 0, 128 and 256. Frame 192 is halfway between 128 and 64, so it
    // reads 96; frames before the first or after the last point hold that point.
    const Case cases[] = { { -10, 0 }, { 0, 0 }, { 64, 64 }, { 128, 128 }, { 192, 96 }, { 256, 64 }, { 10000, 64 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(curve.value(c.frame), c.value) << c.frame;

    // With no points, or an empty list, the constant applies at any frame.
    EXPECT_EQ((ParameterCurve { 5, std::nullopt }).value(300), 5);
    EXPECT_EQ((ParameterCurve { 5, std::vector<double> {} }).value(300), 5);

    // Scaling covers the constant as well as the points, so both stay in the same unit.
    const ParameterCurve scaled = curve.scaled(0.001);
    EXPECT_DOUBLE_EQ(scaled.constant, 0.005);
    EXPECT_EQ(*scaled.points, (std::vector<double> { 0, 0.128, 0.064 }));
    EXPECT_FALSE((ParameterCurve { 20, std::nullopt }).scaled(0.001).points.has_value());
}

TEST(ModuleAutomation, OnePointPer128FramesAroundTheCurrentValues)
{
    ModulationSetup setup { { { 1, risingRampAt1Hz(), 1, false } }, 0.5 };
    const ModuleAutomation automation { setup, parameterDefinitions(ModuleType::delay) };
    // The arguments after the values are the frame count and the sample rate. The count of points
    // is 1000 / 128 + 2 = 9; the last one, at frame 1024, lies past the end, so the final frames
    // still have a right neighbour to interpolate toward. Time is passed in but not modulated, so
    // it gets no curve.
    const ParameterCurves curves = automation.curves({ { "Time", 0.3 }, { "Feedback", 0 } }, 1000, 1000);
    ASSERT_EQ(curves.size(), 1u);
    const ParameterCurve& feedback = curves.at("Feedback");
    EXPECT_EQ(feedback.constant, 0);
    ASSERT_TRUE(feedback.points.has_value());
    ASSERT_EQ(feedback.points->size(), 9u) << "frames 0, 128, …, 1024";
    // Frame 1024 is 1.024 s into a one-second ramp, so the last point has wrapped to 0.024.
    for (size_t j = 0; j < 9; ++j)
        EXPECT_NEAR((*feedback.points)[j], std::fmod(128.0 * static_cast<double>(j) / 1000, 1.0), 1e-12) << j;
    EXPECT_EQ(feedback.value(5000), feedback.points->back());

    // A curve takes precedence over the plain value, so the 0.9 is not used. A name found in
    // neither place gives a constant 0.
    EXPECT_EQ(curveForParameter("Feedback", { { "Feedback", 0.9 } }, curves), feedback);
    EXPECT_EQ(curveForParameter("Time", { { "Time", 0.3 } }, curves), (ParameterCurve { 0.3, std::nullopt }));
    EXPECT_EQ(curveForParameter("Nothing", { { "Time", 0.3 } }, curves), (ParameterCurve { 0, std::nullopt }));
}

TEST(ModuleAutomation, LogarithmicStepsAndIgnoredItems)
{
    // Items address rows of the parameter table by index. The first Cutoff item has no swing, so
    // points that stay at 1000 show that the later item with full amount was not applied.
    ModulationSetup setup { {
                                { 0, risingRampAt1Hz(), 0, false },  // Cutoff, no swing
                                { 4, risingRampAt1Hz(), 1, false },  // Slope: a choice row takes no modulation
                                { 40, risingRampAt1Hz(), 1, false }, // beyond the table
                                { 0, risingRampAt1Hz(), 1, false },  // a second item for Cutoff
                            },
        0.5 };
    const ModuleAutomation filter { setup, parameterDefinitions(ModuleType::filter) };
    const ParameterCurves curves = filter.curves({ { "Cutoff", 1000 } }, 300, 1000);
    ASSERT_EQ(curves.size(), 1u);
    const ParameterCurve& cutoff = curves.at("Cutoff");
    EXPECT_EQ(cutoff.constant, 1000);
    // 300 / 128 + 2 = 4 points.
    ASSERT_EQ(cutoff.points->size(), 4u);
    for (double point : *cutoff.points)
        EXPECT_NEAR(point, 1000, 1e-9);

    // Stepped rows that take modulation move continuously under it.
    const ModuleAutomation pitch { { { { 0, risingRampAt1Hz(), 1, false } }, 0.5 }, parameterDefinitions(ModuleType::pitch) };
    const ParameterCurves octave = pitch.curves({}, 1000, 1000);
    EXPECT_EQ(octave.at("Octave").constant, 0) << "the default when the value is absent";
    // Point 1 is at frame 128, or 0.128 s. Full amount covers a range of eight octaves, so the
    // value there is 1.024.
    EXPECT_NEAR((*octave.at("Octave").points)[1], 0.128 * 8, 1e-12) << "not snapped to whole octaves";
}

TEST(ModuleParameters, CompletesTheValuesFromTheTable)
{
    // maximumFrames depends on the maxFileSeconds preference, so the store is set up before the
    // parameters are built.
    ScopedPreferenceStore preferences;
    const ModuleParameters filter(ModuleType::filter,
        { { "Cutoff", 500 }, { "Mode", nan }, { "Unknown", 3 }, { "Slope", 0.5 } }, std::nullopt, 100, 48000);
    EXPECT_EQ(filter.constant("Cutoff"), 500);
    EXPECT_EQ(filter.constant("Mode"), 0) << "a value that is not a number gives the default";
    EXPECT_EQ(filter.constant("Dry/Wet"), 1);
    EXPECT_EQ(filter.constant("Unknown"), 3) << "kept, but no processor reads it";
    EXPECT_EQ(filter.constant("Absent"), 0);
    EXPECT_EQ(filter.roundedConstant("Slope"), 1) << "halves away from zero";
    EXPECT_EQ(filter.curve("Cutoff"), (ParameterCurve { 500, std::nullopt }));
    EXPECT_TRUE(filter.modulatedCurves().empty());
    // With the preference untouched the limit is 15 seconds.
    EXPECT_EQ(filter.maximumFrames(), 15 * 48000);

    preferences.store().setValue("maxFileSeconds", 2);
    // Two seconds at 0.25 frames per second is half a frame, which becomes 1 and not 0.
    EXPECT_EQ(ModuleParameters(ModuleType::delay, {}, std::nullopt, 10, 0.25).maximumFrames(), 1);
    EXPECT_EQ(ModuleParameters(ModuleType::delay, {}, std::nullopt, 10, 1000).maximumFrames(), 2000);
}

TEST(ModuleParameters, ModulatedCurvesSpanTheRender)
{
    ScopedPreferenceStore preferences;
    const ModuleAutomation delay { { { { 1, risingRampAt1Hz(), 1, false } }, 0.5 }, parameterDefinitions(ModuleType::delay) };
    const ModuleParameters delayParameters(ModuleType::delay, { { "Feedback", 0.2 } }, delay, 1000, 1000);
    ASSERT_TRUE(delayParameters.curve("Feedback").isModulated());
    EXPECT_EQ(delayParameters.curve("Feedback").points->size(), 9u);
    EXPECT_EQ(delayParameters.constant("Feedback"), 0.2) << "the unmodulated value";

    // A granular render's curves span the longer of the input and its Duration.
    const ModuleAutomation granular { { { { 0, risingRampAt1Hz(), 1, false } }, 0.5 },
        parameterDefinitions(ModuleType::granular) };
    // Duration 2 at 1000 frames per second is 2000 frames, more than the 1000 of input, so there
    // are 15 + 2 = 17 points. Below, 3000 input frames outlast a Duration of 1000 and give 23 + 2
    // = 25.
    const ModuleParameters longer(ModuleType::granular, { { "Duration", 2 } }, granular, 1000, 1000);
    EXPECT_EQ(longer.curve("Position").points->size(), 2000u / 128 + 2);
    const ModuleParameters inputLonger(ModuleType::granular, { { "Duration", 1 } }, granular, 3000, 1000);
    EXPECT_EQ(inputLonger.curve("Position").points->size(), 3000u / 128 + 2);
}

TEST(ModuleProcessor, RenderModuleGivesBackWhatItCannotRead)
{
    EXPECT_EQ(renderModule(nullptr, {}, std::nullopt, ModuleType::delay), nullptr);
    auto noChannels = AudioBuffer::make(0, 100, 48000);
    // The result is the very buffer that was passed in, not an empty new one.
    EXPECT_EQ(renderModule(noChannels, {}, std::nullopt, ModuleType::reverb), noChannels);
}

} // namespace
