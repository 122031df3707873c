#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/PhaserProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

using namespace TestSignals;

namespace {

AudioBufferPtr renderPhaser(const AudioBufferPtr& input, const ParameterValues& values)
{
    return renderModule(input, values, std::nullopt, ModuleType::phaser);
}

ParameterCurve steady(double value)
{
    return { value, std::nullopt };
}

ParameterCurve curveOf(double value, size_t points)
{
    return { value, std::vector<double>(points, value) };
}

// With "Depth" 0 nothing moves: every stage is the first-order all-pass
// A(z) = (a + z⁻¹) / (1 + a·z⁻¹), and the feedback takes the chain's previous output,
// so the phaser is H = mix · Aᴺ / (1 − fb·z⁻¹·Aᴺ) + (1 − mix).
double staticPhaserDecibels(double frequency, double breakFrequency, int stages, double feedback, double mix,
    double sampleRate)
{
    const double t = std::tan(std::numbers::pi * breakFrequency / sampleRate);
    const double a = (t - 1) / (t + 1);
    const std::complex<double> zInverse = std::polar(1.0, -2 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> chain = std::pow((a + zInverse) / (1.0 + a * zInverse), stages);
    const std::complex<double> h = mix * chain / (1.0 - feedback * zInverse * chain) + (1 - mix);
    return 20 * std::log10(std::abs(h));
}

TEST(PhaserProcessing, AtDepthZeroItIsAStaticAllPassChainWithFeedback)
{
    struct Case {
        double sampleRate;
        double stagesValue;
        int stages;
        double frequency, breakFrequency;
        double feedback, feedbackUsed;
        double mix;
    };
    const Case cases[] = {
        { 48000, 0, 2, 800, 800, 0, 0, 0.5 },
        { 44100, 0.4, 2, 300, 300, 0.5, 0.5, 1 },
        { 48000, 0.5, 4, 2000, 2000, -0.6, -0.6, 0.7 },
        { 96000, 2, 6, 5000, 5000, 0.4, 0.4, 0.5 },
        { 44100, 2.6, 8, 1000, 1000, 0.9, 0.9, 0.5 },
        { 48000, 7, 12, 150, 150, -0.3, -0.3, 0.8 },
        { 44100, -3, 2, 20000, 0.45 * 44100, 0.2, 0.2, 0.5 },
        { 48000, 1, 4, 10, 20, 0, 0, 0.6 },
        { 48000, 3, 8, 3000, 3000, 5, 0.95, 0.4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stagesValue) + " stages value, " + std::to_string(c.frequency) + " Hz, feedback "
            + std::to_string(c.feedback));
        const auto response = renderPhaser(impulse(2, static_cast<int64_t>(c.sampleRate * 2), c.sampleRate),
            { { "Depth", 0 }, { "Stages", c.stagesValue }, { "Frequency", c.frequency }, { "Feedback", c.feedback },
                { "Dry/Wet", c.mix } });
        for (double f : logFrequencies(20, 0.45 * c.sampleRate, 50)) {
            const double expected = staticPhaserDecibels(f, c.breakFrequency, c.stages, c.feedbackUsed, c.mix, c.sampleRate);
            // Notches are too sharp to compare their depth.
            if (expected < -40)
                continue;
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(magnitudeDecibels(*response, channel, f), expected, 0.1) << f << " Hz, channel " << channel;
        }
    }
}

// Two stages at an even mix cancel the input where the sweep puts the break
// frequency on it. With the tone at the top of a full-depth sweep that happens once
// per cycle, when the channel's sine peaks: a quarter cycle in, and a quarter cycle
// earlier for each further channel.
TEST(PhaserProcessing, EachFurtherChannelSweepsAQuarterCycleAhead)
{
    const double frameRate = 8000, lfoRate = 2;
    const int64_t frames = 8000;
    auto input = AudioBuffer::make(3, frames, frameRate);
    const auto tone = sine(1, frames, frameRate, 400 * 4, 0.5f);
    for (int c = 0; c < 3; ++c)
        std::copy(tone->channel(0), tone->channel(0) + frames, input->channel(c));
    const ParameterValues values { { "Rate", lfoRate }, { "Depth", 1 }, { "Frequency", 400 }, { "Feedback", 0 },
        { "Stages", 0 }, { "Dry/Wet", 0.5 } };
    const auto output = renderPhaser(input, values);

    // The middle of the quietest 10 ms window in one LFO cycle, from half a cycle in
    // (clear of the start, where the dip of the channel a quarter ahead falls).
    const auto quietest = [&](int channel) {
        const int64_t window = 80, period = static_cast<int64_t>(frameRate / lfoRate);
        int64_t best = 0;
        double lowest = 1e9;
        for (int64_t start = period / 2 - window / 2; start + window / 2 <= period / 2 + period; start += 8) {
            const double level = rms(*output, channel, start, start + window);
            if (level < lowest)
                lowest = level, best = start + window / 2;
        }
        // Two octaves up is as far as the sweep goes: there the tone all but vanishes.
        EXPECT_LT(lowest / rms(*input, channel, 0, frames), 0.05) << channel;
        return best;
    };
    const int64_t period = static_cast<int64_t>(frameRate / lfoRate), quarter = period / 4;
    // How far a dip lies from where it is expected, around the cycle.
    const auto offBy = [&](int channel, int64_t expected) {
        const int64_t difference = ((quietest(channel) - expected) % period + period) % period;
        return std::min(difference, period - difference);
    };
    EXPECT_LE(offBy(0, quarter), 24);
    EXPECT_LE(offBy(1, 0), 24);
    EXPECT_LE(offBy(2, 3 * quarter), 24) << "half a cycle ahead: its dip comes three quarters in";

    // One channel alone sweeps as the first of several.
    const auto mono = renderPhaser(tone, values);
    EXPECT_TRUE(sameSamples(*mono, 0, *output, 0));
}

TEST(PhaserProcessing, OutOfRangeCurvesAreHeldAtTheirLimits)
{
    const auto input = noise(2, 6000, 48000, 0.5f);
    const size_t points = 6000 / 128 + 2;
    const auto render = [&](const ParameterCurve& depth, const ParameterCurve& feedback, const ParameterCurve& mix) {
        return processPhaser(input, steady(3), depth, steady(700), feedback, mix, 2);
    };
    const auto held = render(steady(1), steady(0.95), steady(1));
    const auto beyond = render(curveOf(4, points), curveOf(3, points), curveOf(2, points));
    const auto below = render(steady(1), curveOf(-3, points), steady(1));
    const auto heldBelow = render(steady(1), steady(-0.95), steady(1));
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(sameSamples(*beyond, c, *held, c)) << c;
        EXPECT_TRUE(sameSamples(*below, c, *heldBelow, c)) << c;
    }
    const auto dry = render(steady(1), steady(0.95), curveOf(-1, points));
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(sameSamples(*dry, c, *input, c)) << "Dry/Wet below 0 is all dry";
}

// A modulated rate runs through a phase accumulator; held steady it sweeps as the
// constant rate does (the two phases differ by one frame's step at most).
TEST(PhaserProcessing, ModulatedRateAccumulatesPhase)
{
    const double frameRate = 8000;
    const auto input = sine(1, 8000, frameRate, 900);
    const ParameterCurve accumulated = curveOf(3, 8000 / 128 + 2);
    const auto swept = processPhaser(input, accumulated, steady(1), steady(500), steady(0.3), steady(1), 1);
    const auto reference = processPhaser(input, steady(3), steady(1), steady(500), steady(0.3), steady(1), 1);
    double largest = 0;
    for (int64_t j = 0; j < 8000; ++j)
        largest = std::max(largest, static_cast<double>(std::abs(swept->channel(0)[j] - reference->channel(0)[j])));
    EXPECT_LT(largest, 0.05);
    EXPECT_GT(largest, 0) << "the accumulator includes the current frame's step";

    // Twice the rate: a different sweep.
    const auto faster = processPhaser(input, curveOf(6, 8000 / 128 + 2), steady(1), steady(500), steady(0.3), steady(1), 1);
    EXPECT_FALSE(sameSamples(*faster, 0, *swept, 0));
}

} // namespace
