#include "TimeEffectFixtures.h"
#include "support/TestSignals.h"

#include "chain/modules/ChorusProcessor.h"
#include "chain/modules/FlangerProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace TestSignals;
using namespace timeeffects;

namespace {

AudioBufferPtr chorus(const AudioBufferPtr& input, double rate, double amount, double feedback = 0, double mix = 1)
{
    return processChorus(input, constantCurve(rate), constantCurve(amount), constantCurve(feedback), constantCurve(mix));
}

AudioBufferPtr flanger(const AudioBufferPtr& input, double rate, double depth, double delayMilliseconds,
    double feedback = 0, double mix = 1)
{
    return processFlanger(input, constantCurve(rate), constantCurve(depth), constantCurve(delayMilliseconds),
        constantCurve(feedback), constantCurve(mix));
}

double minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

int64_t frameOfMaximum(const std::vector<double>& values, int64_t begin, int64_t end)
{
    return std::max_element(values.begin() + begin, values.begin() + end) - values.begin();
}

} // namespace

// With no sweep the chorus is a plain 15 ms delay: at 44.1 kHz 661.5 frames, so
// every output sample is the mean of two neighbouring inputs; at 1 kHz 15 whole
// frames, on a line shorter than a processing block.
TEST(ChorusProcessing, WithoutAmountItIsAFifteenMillisecondDelay)
{
    struct Case {
        double sampleRate;
        int64_t back;
        float fraction;
    };
    for (const Case& c : { Case { 44100, 662, 0.5f }, Case { 1000, 15, 0 } }) {
        auto input = noise(2, 4000, c.sampleRate);
        auto output = chorus(input, 3, 0);
        for (int channel = 0; channel < 2; ++channel) {
            const float* x = input->channel(channel);
            for (int64_t j = c.back; j < 4000; ++j) {
                ASSERT_EQ(output->channel(channel)[j], (1 - c.fraction) * x[j - c.back] + c.fraction * x[j - c.back + 1])
                    << c.sampleRate << " Hz, channel " << channel << ", frame " << j;
            }
        }
    }
}

// "Amount" sweeps the delay by up to ±6 ms around 15 ms, once per cycle of the
// rate, and the same sweep moves every channel.
TEST(ChorusProcessing, AmountSetsTheSweepAroundFifteenMilliseconds)
{
    struct Case {
        double amount, shortestMs, longestMs;
    };
    const Case cases[] = { { 1, 9, 21 }, { 0.5, 12, 18 }, { 0.25, 13.5, 16.5 }, { 3, 9, 21 } };
    constexpr double sampleRate = 48000;
    constexpr double rate = 2; // a cycle every 24000 frames
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount);
        auto output = chorus(ramp(2, 60000, sampleRate), rate, c.amount);
        const std::vector<double> track = delayTrack(*output, 0, 1100);
        EXPECT_NEAR(minimum(track), c.shortestMs * 48, 0.1);
        EXPECT_NEAR(maximum(track), c.longestMs * 48, 0.1);
        for (size_t j = 0; j + 24000 < track.size(); j += 97)
            ASSERT_NEAR(track[j], track[j + 24000], 0.1) << "the sweep repeats every cycle, frame " << j + 1100;
        for (int64_t j = 0; j < 60000; ++j)
            ASSERT_EQ(output->channel(0)[j], output->channel(1)[j]) << "channels move together, frame " << j;
    }
}

// A modulated rate accumulates its phase frame by frame: a flat curve sweeps as
// the same constant rate does.
TEST(ChorusProcessing, AModulatedRateSweepsLikeTheSameConstantRate)
{
    constexpr int64_t frames = 96000;
    auto input = ramp(1, frames, 48000);
    auto constant = chorus(input, 1.5, 1);
    auto modulated = processChorus(input, flatCurve(1.5, frames), constantCurve(1), constantCurve(0), constantCurve(1));
    const std::vector<double> expected = delayTrack(*constant, 0, 1100);
    const std::vector<double> track = delayTrack(*modulated, 0, 1100);
    for (size_t j = 0; j < track.size(); ++j)
        ASSERT_NEAR(track[j], expected[j], 0.2) << j + 1100;
}

// With no sweep the flanger is a fixed delay of "Delay" milliseconds, read between
// frames where it falls between them, and never shorter than one frame.
TEST(FlangerProcessing, WithoutDepthItIsAFixedDelay)
{
    struct Case {
        double sampleRate, delayMilliseconds, frames;
    };
    const Case cases[] = {
        { 48000, 2, 96 }, { 48000, 0.2, 9.6 }, { 44100, 10, 441 }, { 96000, 7.3, 700.8 }, { 48000, 0.01, 1 },
    };
    for (const Case& c : cases) {
        auto output = flanger(ramp(2, 3000, c.sampleRate), 0.5, 0, c.delayMilliseconds);
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<double> track = delayTrack(*output, channel, 1000);
            EXPECT_NEAR(minimum(track), c.frames, 2e-3) << c.delayMilliseconds << " ms, channel " << channel;
            EXPECT_NEAR(maximum(track), c.frames, 2e-3) << c.delayMilliseconds << " ms, channel " << channel;
        }
    }
}

// "Depth" swings the delay between (1 − depth) and (1 + depth) times "Delay",
// held at one frame below and at 20 ms + 2 frames above.
TEST(FlangerProcessing, DepthSwingsTheDelayWithinItsBounds)
{
    struct Case {
        double depth, delayMilliseconds, shortest, longest;
    };
    const Case cases[] = {
        { 1, 10, 1, 960 }, // up to 20 ms; down to 0, held at a frame
        { 0.5, 4, 96, 288 },
        { 1, 15, 1, 962 }, // beyond the table: held at 20 ms + 2 frames
        { 2, 4, 1, 384 }, // depth beyond 1 is held at 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", " << c.delayMilliseconds << " ms");
        auto output = flanger(ramp(1, 26000, 48000), 2, c.depth, c.delayMilliseconds);
        const std::vector<double> track = delayTrack(*output, 0, 1000);
        EXPECT_NEAR(minimum(track), c.shortest, 0.02);
        EXPECT_NEAR(maximum(track), c.longest, 0.02);
    }
}

// Each further channel's sweep runs a quarter cycle ahead: a stereo flanger's
// right channel reaches its longest delay a quarter cycle before the left.
TEST(FlangerProcessing, TheRightChannelSweepsAQuarterCycleAhead)
{
    // 2 Hz at 48 kHz: a cycle is 24000 frames, a quarter 6000. The left channel's
    // delay is longest at 6000 + 24000 k, the right one's at 24000 k.
    auto output = flanger(ramp(2, 40000, 48000), 2, 1, 8);
    const std::vector<double> left = delayTrack(*output, 0, 0);
    const std::vector<double> right = delayTrack(*output, 1, 0);
    const int64_t leftPeak = frameOfMaximum(left, 20000, 36000);
    const int64_t rightPeak = frameOfMaximum(right, 20000, 36000);
    EXPECT_NEAR(static_cast<double>(leftPeak), 30000, 60);
    EXPECT_NEAR(static_cast<double>(rightPeak), 24000, 60);
    EXPECT_NEAR(left[static_cast<size_t>(leftPeak)], 768, 0.02);
    EXPECT_NEAR(right[static_cast<size_t>(rightPeak)], 768, 0.02);
}

// A modulated rate adds rate / sample rate to its phase before each frame, so a
// flat curve runs one frame ahead of the same constant rate.
TEST(FlangerProcessing, AModulatedRateRunsOneFrameAheadOfTheConstantRate)
{
    constexpr int64_t frames = 48000;
    auto input = ramp(2, frames, 48000);
    auto constant = flanger(input, 3, 0.8, 6);
    auto modulated = processFlanger(input, flatCurve(3, frames), constantCurve(0.8), constantCurve(6),
        constantCurve(0), constantCurve(1));
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> expected = delayTrack(*constant, c, 1000);
        const std::vector<double> track = delayTrack(*modulated, c, 1000);
        for (size_t j = 0; j + 1 < track.size(); ++j)
            ASSERT_NEAR(track[j], expected[j + 1], 0.02) << c << " " << j + 1000;
    }
}

// The echo of a fixed delay line comes back at the feedback gain: 0.9 of the chorus
// "Feedback", the flanger's own value (a negative one inverting each echo), each
// clamped to its range first.
TEST(ModulatedDelayProcessing, FeedbackSetsTheGainOfEachRepeat)
{
    using Render = std::function<AudioBufferPtr(const AudioBufferPtr&, double feedback)>;
    // At 48 kHz the chorus's 15 ms centre is 720 whole frames; the flanger at 2 ms, 96.
    const Render chorusAt720 = [](const AudioBufferPtr& input, double feedback) {
        return chorus(input, 1, 0, feedback);
    };
    const Render flangerAt96 = [](const AudioBufferPtr& input, double feedback) {
        return flanger(input, 1, 0, 2, feedback);
    };
    struct Case {
        const char* what;
        const Render& render;
        int64_t period;
        double feedback;
        float gain;
    };
    const Case cases[] = {
        { "chorus", chorusAt720, 720, 1, 0.9f },
        { "chorus", chorusAt720, 720, 0.5, 0.45f },
        { "chorus", chorusAt720, 720, 4, 0.9f },
        { "chorus", chorusAt720, 720, -1, 0 },
        { "flanger", flangerAt96, 96, 0.5, 0.5f },
        { "flanger", flangerAt96, 96, -0.5, -0.5f },
        { "flanger", flangerAt96, 96, -3, -0.95f },
        { "flanger", flangerAt96, 96, 3, 0.95f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", feedback " << c.feedback);
        auto output = c.render(impulse(1, 5 * c.period, 48000), c.feedback);
        float level = 1;
        for (int64_t echo = c.period; echo < 5 * c.period; echo += c.period) {
            EXPECT_NEAR(output->channel(0)[echo], level, 1e-5) << "echo at " << echo;
            EXPECT_NEAR(output->channel(0)[echo - 1], 0, 1e-5);
            EXPECT_NEAR(output->channel(0)[echo + 1], 0, 1e-5);
            level *= c.gain;
        }
    }
}
