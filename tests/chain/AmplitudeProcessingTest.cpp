/*
 * Renders noise and constant signals through the amplitude module and compares the samples with
 * the factor 10^(dB / 20). The fixed gains of the first test go through renderModule, the other
 * cases through applyGain directly, with either a constant or a curve of decibel values. The last
 * test looks at the buffer's shape instead of its samples.
 */
#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/AmplitudeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TestSignals;

namespace {

TEST(AmplitudeProcessing, ScalesByTheDecibelFactorExactly)
{
    const auto input = noise(2, 777, 48000, 0.9f);
    for (double gain : { -48.0, -6.0, 0.0, 3.5, 24.0 }) {
        const auto output = renderModule(input, { { "Gain", gain } }, std::nullopt, ModuleType::amplitude);
        ASSERT_NE(output, input) << "always a new buffer, even at 0 dB";
        // The power is taken in double and narrowed to float once, before the multiplication. The
        // comparison below is exact, so rounding at another point could make it fail.
        const auto factor = static_cast<float>(std::pow(10.0, gain / 20));
        for (int c = 0; c < 2; ++c) {
            for (int64_t j = 0; j < 777; ++j)
                ASSERT_EQ(output->channel(c)[j], factor * input->channel(c)[j]) << gain << " dB, frame " << j;
        }
    }
    EXPECT_NEAR(std::pow(10.0, -48.0 / 20), 0.00398, 1e-5);

    // Nothing is clipped.
    const auto loud = applyGain(constant(1, 10, 48000, 0.9f), { 24, std::nullopt });
    // 24 dB is a factor of about 15.85, so 0.9 becomes about 14.26, far above full scale.
    EXPECT_NEAR(loud->channel(0)[9], 0.9 * 15.8489, 1e-3);
}

// A modulated gain is read per frame in decibels (interpolated in decibels), so a
// ramp from 0 dB down to −48 dB fades smoothly.
TEST(AmplitudeProcessing, GainCurveFadesFramebyFrame)
{
    const int64_t frames = 12800;
    std::vector<double> points;
    // The index runs from 0 to 101. The value falls by 0.48 dB a point, reaches −48 at point 100,
    // and point 101 repeats it.
    for (int64_t j = 0; j <= frames / 128 + 1; ++j)
        points.push_back(-48.0 * std::min<double>(1.0, static_cast<double>(j) / 100));
    const ParameterCurve ramp { 0, points };
    const auto input = constant(2, frames, 48000, 0.5f);
    const auto output = applyGain(input, ramp);
    double previous = 1;
    for (int64_t j = 0; j < frames; ++j) {
        const double expected = 0.5 * std::pow(10.0, ramp.value(j) / 20);
        // The tolerance scales with the expected sample, which shrinks from 0.5 to about 0.002.
        ASSERT_NEAR(output->channel(0)[j], expected, expected * 1e-6) << j;
        ASSERT_EQ(output->channel(1)[j], output->channel(0)[j]);
        if (j > 0) {
            ASSERT_LT(output->channel(0)[j], previous) << "falls at every frame " << j;
        }
        previous = output->channel(0)[j];
    }
}

TEST(AmplitudeProcessing, KeepsTheInputsShape)
{
    // Capacity and length differ, so mixing them up would show.
    auto input = std::make_shared<AudioBuffer>(2, 64, 96000.0);
    input->setFrameLength(40);
    const auto output = applyGain(input, { -3, std::nullopt });
    EXPECT_EQ(output->frameCapacity(), 64);
    EXPECT_EQ(output->frameLength(), 40);
    auto noChannels = AudioBuffer::make(0, 5, 48000);
    // With no channels the same pointer comes back, unlike the new buffer made for ordinary input.
    EXPECT_EQ(applyGain(noChannels, { 6, std::nullopt }), noChannels);
}

} // namespace
