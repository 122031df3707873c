#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/PitchProcessor.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TestSignals;

namespace {

constexpr int64_t unlimited = int64_t { 1 } << 40;

ParameterCurve steadyValue(double value)
{
    return { value, std::nullopt };
}

ParameterCurve curveOf(std::vector<double> points)
{
    return { points.front(), std::move(points) };
}

AudioBufferPtr renderPitch(const AudioBufferPtr& input, const ParameterValues& values)
{
    return renderModule(input, values, std::nullopt, ModuleType::pitch);
}

AudioBufferPtr fromSamples(std::vector<float> samples, double sampleRate = 1000)
{
    auto buffer = AudioBuffer::make(1, static_cast<int64_t>(samples.size()), sampleRate);
    std::copy(samples.begin(), samples.end(), buffer->channel(0));
    return buffer;
}

// `cut` is the start of `whole`, its last 0.05 s faded out linearly: the cut ends
// one step above silence, not in a click.
void expectCutWithFade(const AudioBuffer& cut, const AudioBuffer& whole)
{
    const int64_t length = cut.frameLength();
    const auto fade = static_cast<int64_t>(0.05 * cut.sampleRate());
    ASSERT_LT(length, whole.frameLength());
    ASSERT_GE(length, fade);
    for (int c = 0; c < cut.channelCount(); ++c) {
        for (int64_t k = 0; k < length; ++k) {
            const int64_t j = k - (length - fade);
            const float gain = j < 0 ? 1.0f : static_cast<float>(1.0 - static_cast<double>(j) / static_cast<double>(fade));
            ASSERT_EQ(cut.channel(c)[k], whole.channel(c)[k] * gain) << c << " " << k;
        }
    }
}

TEST(PitchProcessing, GivesBackTheInputWhenThereIsNothingToDo)
{
    const auto input = noise(2, 500, 48000);
    EXPECT_EQ(renderPitch(input, {}), input);
    EXPECT_EQ(renderPitch(input, { { "Pitch", 1 }, { "Fine Tune", -100 } }), input) << "the offsets cancel";
    EXPECT_EQ(pitchShift(input, steadyValue(1e-10), steadyValue(0), steadyValue(0), steadyValue(0), unlimited), input);
    const auto single = noise(2, 1, 48000);
    EXPECT_EQ(renderPitch(single, { { "Octave", 1 } }), single);
}

TEST(PitchProcessing, AnOctaveUpReadsEverySecondFrame)
{
    const auto input = noise(2, 101, 44100);
    const auto output = renderPitch(input, { { "Octave", 1 } });
    ASSERT_EQ(output->frameLength(), 51) << "50.5 frames, rounded half away from zero";
    EXPECT_EQ(output->frameCapacity(), 51);
    EXPECT_EQ(output->sampleRate(), 44100.0);
    for (int c = 0; c < 2; ++c) {
        for (int64_t k = 0; k < 51; ++k)
            ASSERT_EQ(output->channel(c)[k], input->channel(c)[2 * k]) << c << " " << k;
    }
}

TEST(PitchProcessing, SemitonesAddUpFromAllFourValues)
{
    const auto input = noise(1, 1000, 48000);
    const auto pitch = renderPitch(input, { { "Pitch", 1 } });
    EXPECT_EQ(pitch->frameLength(), 944) << "1000 / 2^(1/12) = 943.9";
    EXPECT_TRUE(sameSamples(*renderPitch(input, { { "Fine Tune", 100 } }), 0, *pitch, 0));
    EXPECT_TRUE(sameSamples(*renderPitch(input, { { "Coarse", 1 } }), 0, *pitch, 0));
    EXPECT_TRUE(sameSamples(*renderPitch(input, { { "Octave", 1 }, { "Pitch", -11 } }), 0, *pitch, 0));
    EXPECT_EQ(renderPitch(input, { { "Octave", -1 }, { "Coarse", 5 }, { "Fine Tune", 50 } })->frameLength(), 1456)
        << "6.5 semitones lower: 1000 × 2^(6.5/12)";
}

// The four-point cubic in single precision, neighbours beyond the ends held at the
// end samples. Half-frame steps give these values for 2, 0, 4, 1.
TEST(PitchProcessing, InterpolatesWithACubicThroughFourNeighbours)
{
    const auto output = renderPitch(fromSamples({ 2, 0, 4, 1 }), { { "Octave", -1 } });
    const std::vector<float> expected { 2, 0.75f, 0, 2.0625f, 4, 2.75f, 1, 0.8125f };
    ASSERT_EQ(output->frameLength(), 8);
    for (int64_t k = 0; k < 8; ++k)
        EXPECT_EQ(output->channel(0)[k], expected[static_cast<size_t>(k)]) << k;

    // A quadratic is reproduced between its samples.
    std::vector<float> square;
    for (int j = 0; j < 64; ++j)
        square.push_back(static_cast<float>(j * j));
    const auto resampled = renderPitch(fromSamples(square), { { "Pitch", -7 } });
    const double ratio = std::exp2(-7.0 / 12);
    for (int64_t k = 0; k < resampled->frameLength(); ++k) {
        const double q = static_cast<double>(k) * ratio;
        if (q < 1 || q > 61)
            continue;
        EXPECT_NEAR(resampled->channel(0)[k], q * q, 1e-3 * std::max(1.0, q * q)) << k;
    }
}

// The lowest settings slow the sound about 1367 times; the output holds no more than
// the longest sound a render keeps (or the input's length, if longer), and what it
// holds is what the uncut shift gives, faded out at the cut.
TEST(PitchProcessing, ConstantShiftStopsAtTheLongestSound)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 1);
    const ParameterValues lowest { { "Octave", -4 }, { "Pitch", -12 }, { "Fine Tune", -100 }, { "Coarse", -64 } };
    const auto input = noise(2, 100, 1000);
    const auto capped = renderPitch(input, lowest);
    ASSERT_EQ(capped->frameLength(), 1000);
    EXPECT_EQ(capped->frameCapacity(), 1000);

    const auto uncut = pitchShift(input, steadyValue(-12), steadyValue(-4), steadyValue(-100), steadyValue(-64), unlimited);
    EXPECT_EQ(uncut->frameLength(), std::llround(100 / std::exp2(-125.0 / 12)));
    EXPECT_GT(uncut->frameLength(), 136000);
    ASSERT_NO_FATAL_FAILURE(expectCutWithFade(*capped, *uncut));

    // An input longer than the longest sound keeps its own length as the limit.
    const auto longer = noise(1, 3000, 1000);
    const auto octaveDown = renderPitch(longer, { { "Octave", -1 } });
    EXPECT_EQ(octaveDown->frameLength(), 3000);
    ASSERT_NO_FATAL_FAILURE(expectCutWithFade(*octaveDown,
        *pitchShift(longer, steadyValue(0), steadyValue(-1), steadyValue(0), steadyValue(0), unlimited)));
    EXPECT_EQ(renderPitch(longer, { { "Octave", 1 } })->frameLength(), 1500);

    // An output that just fits is not cut, so not faded.
    const auto fits = pitchShift(longer, steadyValue(0), steadyValue(-1), steadyValue(0), steadyValue(0), 6000);
    const auto whole = pitchShift(longer, steadyValue(0), steadyValue(-1), steadyValue(0), steadyValue(0), unlimited);
    ASSERT_EQ(fits->frameLength(), 6000);
    EXPECT_TRUE(sameSamples(*fits, 0, *whole, 0));
}

TEST(PitchProcessing, ModulatedShiftFollowsTheSource)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 1);
    const auto input = noise(2, 1001, 1000);
    const size_t points = 1001 / 128 + 2;

    // A curve holding 0 semitones reads frame by frame and stops before the last frame.
    const auto unshifted = pitchShift(input, curveOf(std::vector<double>(points, 0)), steadyValue(0), steadyValue(0), steadyValue(0), 1000);
    ASSERT_EQ(unshifted->frameLength(), 1000);
    for (int c = 0; c < 2; ++c) {
        for (int64_t k = 0; k < 1000; ++k)
            ASSERT_EQ(unshifted->channel(c)[k], input->channel(c)[k]) << c << " " << k;
    }

    // Never less than 0.05 frame per output frame: 10 frames of source give 200.
    const auto crawl = pitchShift(noise(1, 11, 1000), steadyValue(0), curveOf(std::vector<double>(2, -4)), steadyValue(0),
        steadyValue(-64), unlimited);
    EXPECT_NEAR(static_cast<double>(crawl->frameLength()), 200, 1);
    // Cut at a limit, it fades out.
    const auto crawlCut = pitchShift(noise(1, 11, 1000), steadyValue(0), curveOf(std::vector<double>(2, -4)), steadyValue(0),
        steadyValue(-64), 120);
    ASSERT_EQ(crawlCut->frameLength(), 120);
    ASSERT_NO_FATAL_FAILURE(expectCutWithFade(*crawlCut, *crawl));
    // … and no more than the longest sound, or the input's length when that is longer.
    const auto limited = renderModule(input, { { "Octave", -4 } },
        ModuleAutomation { { { { 0, LFOCurve {}, 0, false } }, 0.5 }, parameterDefinitions(ModuleType::pitch) },
        ModuleType::pitch);
    EXPECT_EQ(limited->frameLength(), 1001);
    EXPECT_EQ(renderModule(noise(1, 200, 1000), { { "Octave", -4 } },
                  ModuleAutomation { { { { 0, LFOCurve {}, 0, false } }, 0.5 }, parameterDefinitions(ModuleType::pitch) },
                  ModuleType::pitch)
                  ->frameLength(),
        1000);

    // An octave down over the first 640 source frames, an octave up from frame 768:
    // read along the source that is about 1280 + 100 + 640 frames; read along the
    // output it would be about 1560.
    std::vector<double> octave(2049 / 128 + 2, 1);
    std::fill(octave.begin(), octave.begin() + 6, -1);
    const auto stepped = pitchShift(noise(2, 2049, 1000), steadyValue(0), curveOf(octave), steadyValue(0), steadyValue(0), unlimited);
    EXPECT_GT(stepped->frameLength(), 1950);
    EXPECT_LT(stepped->frameLength(), 2100);
}

} // namespace
