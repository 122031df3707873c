#include "TimeEffectFixtures.h"
#include "support/TestSignals.h"

#include "chain/modules/DelayProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TestSignals;
using namespace timeeffects;

namespace {

AudioBufferPtr delay(const AudioBufferPtr& input, const ParameterCurve& time, double feedback, double mix)
{
    return processDelay(input, time, constantCurve(feedback), constantCurve(mix));
}

} // namespace

// An impulse comes back after whole frames of the time, each echo the feedback
// times 0.95 of the one before; nothing else is heard.
TEST(DelayProcessing, EchoesComeBackAtWholeFramesOfTheTimeAndFallByTheFeedback)
{
    struct Case {
        double sampleRate, time, feedback;
        int64_t period;
        float gain;
    };
    const Case cases[] = {
        { 48000, 0.3, 1, 14400, 0.95f },
        { 44100, 0.5, 0.5, 22050, static_cast<float>(0.5 * 0.95) },
        { 96000, 0.01, 0, 960, 0 },
        { 44100, 0.0101, 0.8, 445, static_cast<float>(0.8 * 0.95) }, // 445.41 frames: truncated
        { 48000, 2, 1, 96000, 0.95f }, // the longest time: the line wraps between echoes
        { 1000, 0.0004, 1, 1, 0.95f }, // under a frame: held at 1
        { 48000, 0.3, 3, 14400, 0.95f }, // feedback beyond 1 is held at 1
    };
    constexpr int64_t start = 37;
    constexpr int echoes = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.time << " s, feedback " << c.feedback);
        const int64_t frames = start + echoes * c.period + 10;
        auto output = delay(impulse(1, frames, c.sampleRate, start), constantCurve(c.time), c.feedback, 1);
        ASSERT_EQ(output->frameLength(), frames);

        float level = 1;
        int64_t echo = start + c.period;
        for (int64_t j = 0; j < frames; ++j) {
            if (j == echo) {
                ASSERT_EQ(output->channel(0)[j], level) << "echo at frame " << j;
                level *= c.gain;
                echo += c.period;
            } else {
                ASSERT_EQ(output->channel(0)[j], 0.0f) << "frame " << j;
            }
        }
    }
}

// The wet level is the clamped Dry/Wet, the dry level what is left of 1.
TEST(DelayProcessing, DryWetBlendsTheInputWithTheEcho)
{
    struct Case {
        double mix;
        float dry, wet;
    };
    const Case cases[] = { { 0, 1, 0 }, { 0.25, 0.75f, 0.25f }, { 1, 0, 1 }, { -1, 1, 0 }, { 2, 0, 1 } };
    for (const Case& c : cases) {
        auto output = delay(impulse(1, 200, 1000, 10), constantCurve(0.05), 0, c.mix);
        EXPECT_EQ(output->channel(0)[10], c.dry) << c.mix;
        EXPECT_EQ(output->channel(0)[60], c.wet) << c.mix;
    }

    // At 0 the input comes back sample for sample, whatever else is set.
    auto input = noise(2, 5000, 48000);
    auto output = processDelay(input, curveThrough({ 0.01, 0.05, 0.002 }), constantCurve(1), flatCurve(0, 5000));
    for (int c = 0; c < 2; ++c) {
        for (int64_t j = 0; j < 5000; ++j)
            ASSERT_EQ(output->channel(c)[j], input->channel(c)[j]) << c << " " << j;
    }
}

// A modulated Dry/Wet is read at every frame.
TEST(DelayProcessing, ModulatedDryWetFollowsItsCurve)
{
    // Clicks every 20 frames, echoed 10 frames later: each click is heard dry at
    // 1 − mix and each echo wet at mix, mix taken at that very frame.
    auto input = AudioBuffer::make(1, 1280, 1000);
    for (int64_t j = 0; j < 1280; j += 20)
        input->channel(0)[j] = 1;
    const ParameterCurve mix = curveThrough({ 0, 1, 0.2, 0.6, 0.6, 0.9, 0.1, 0.3, 0.5, 0.7, 1 });
    auto output = processDelay(input, constantCurve(0.01), constantCurve(0), mix);
    for (int64_t j = 0; j < 1280; j += 20) {
        EXPECT_FLOAT_EQ(output->channel(0)[j], 1 - static_cast<float>(mix.value(j))) << j;
        EXPECT_FLOAT_EQ(output->channel(0)[j + 10], static_cast<float>(mix.value(j + 10))) << j + 10;
    }
}

// A modulated time delays by fractional frames, interpolating between the two
// nearest samples, and never by less than one frame or more than 2 s + 2 frames.
TEST(DelayProcessing, ModulatedTimeReadsBetweenFramesWithinItsBounds)
{
    // 10.5 frames at 1024 Hz: every output is the mean of two neighbouring inputs.
    auto input = noise(1, 3000, 1024);
    auto output = delay(input, flatCurve(10.5 / 1024, 3000), 0, 1);
    for (int64_t j = 11; j < 3000; ++j)
        ASSERT_EQ(output->channel(0)[j], 0.5f * input->channel(0)[j - 11] + 0.5f * input->channel(0)[j - 10]) << j;

    // A time sweeping down to 0 and below holds at one frame.
    const int64_t frames = 128 * 40;
    std::vector<double> sweep;
    for (int point = 0; point < 42; ++point)
        sweep.push_back(0.01 - point * 0.0005);
    auto swept = delay(ramp(1, frames, 1000), curveThrough(sweep), 0, 1);
    const std::vector<double> track = delayTrack(*swept, 0, 0);
    for (int64_t j = 12; j < frames; ++j) {
        const double expected = std::max(1.0, sweep[0] * 1000 - static_cast<double>(j) / 128 * 0.5);
        ASSERT_NEAR(track[static_cast<size_t>(j)], expected, 1e-3) << j;
    }

    // Times beyond 2 s hold at 2 s + 2 frames, modulated or constant.
    for (const ParameterCurve& time : { flatCurve(5, 2100), constantCurve(5) }) {
        auto held = delay(impulse(1, 2100, 1000), time, 0, 1);
        EXPECT_EQ(firstFrameAbove(*held, 0), 2002) << time.isModulated();
        EXPECT_NEAR(held->channel(0)[2002], 1, 1e-6);
    }
}

// A modulated time sweeping through the whole line neither reads outside it nor
// lets the echo run away.
TEST(DelayProcessing, ASweptTimeWithFullFeedbackStaysBounded)
{
    std::vector<double> sweep;
    for (int point = 0; point < 1000; ++point)
        sweep.push_back(1.0 + std::sin(point * 0.05) * 1.2);
    auto output = delay(noise(2, 128 * 998, 8000, 1), curveThrough(sweep), 1, 1);
    ASSERT_TRUE(allFinite(*output));
    for (int c = 0; c < 2; ++c) {
        for (int64_t j = 0; j < output->frameLength(); ++j)
            ASSERT_LE(std::abs(output->channel(c)[j]), 20.0f) << c << " " << j;
    }
}
