/*
 * Renders whole sounds in the four stretch modes and checks what can be heard or measured: length,
 * pitch, steady level, repeatability, limits and format. Most tests build their settings with one
 * helper, change the few fields they are about, and call stretchChannels directly on plain sample
 * vectors. The later ones go through timeStretch and then renderModule, and compare the result
 * with the layer below. Since smear draws random numbers, tests that compare samples exactly need
 * a fixed seed or a smear of 0.
 */
#include "support/TestSignals.h"
#include "support/ScriptedRandomSource.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/StretchProcessor.h"
#include "chain/modules/StretchVocoder.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace TestSignals;

constexpr double rate = 48000;
constexpr std::array allModes { StretchMode::spectral, StretchMode::vocoder, StretchMode::granular,
    StretchMode::beats };

// Labels failure messages. The switch has no default, so a compiler can warn when a new mode is
// not handled here; the last return serves values outside the enumeration.
std::string name(StretchMode mode)
{
    switch (mode) {
    case StretchMode::spectral:
        return "spectral";
    case StretchMode::vocoder:
        return "vocoder";
    case StretchMode::granular:
        return "granular";
    case StretchMode::beats:
        return "beats";
    }
    return "?";
}

// A seed of std::nullopt makes the render draw its own, so only tests about unseeded renders pass
// it. The stretch is a constant: the second member, the curve's points, stays empty.
StretchSettings settings(StretchMode mode, double stretch, std::optional<uint64_t> seed = 7, double smear = 0.5)
{
    StretchSettings result;
    result.mode = mode;
    result.stretch = { stretch, std::nullopt };
    result.windowMilliseconds = 100;
    result.smear = smear;
    result.stereoWidth = 0.7;
    // 60 seconds is 2880000 frames, far above the outputs of the tests that leave this field
    // alone, so the cap acts only where a test lowers it.
    result.maxFrames = static_cast<int64_t>(60 * rate);
    result.seed = seed;
    return result;
}

// How much longer than stretch × input a mode's output is, and by how much that
// may vary: the FFT modes run half a frame behind, so their output carries half a
// stretched frame more; the time-domain modes end within a grain of the target.
struct LengthRule {
    // Frames to add to stretch × input length.
    double extra;
    // Allowed difference in frames, either way.
    double tolerance;
};

LengthRule lengthRule(StretchMode mode, double stretch, int64_t inputLength)
{
    const double windowFrames = 0.1 * rate;
    switch (mode) {
    case StretchMode::spectral:
    case StretchMode::vocoder: {
        // Asks the code under test for the frame size, because it depends on the mode and the
        // input length. The vocoder turns 4800 window frames into 8192, so at stretch 2 it is
        // expected to run 8192 frames over, give or take 2049.
        const int size = vocoderFrameSize(100, rate, mode == StretchMode::vocoder, inputLength);
        return { stretch * size / 2, size / 4.0 + 1 };
    }
    case StretchMode::granular:
    case StretchMode::beats:
        return { 0, windowFrames };
    }
    return { 0, 0 };
}

TEST(TimeStretch, AStretchedSineKeepsItsFrequencyAndGetsTheExpectedLength)
{
    // 750 Hz lies on bin 64 of a 4096-point DFT at 48 kHz; a resampler stretching
    // by 2 would move it to bin 32.
    const int64_t inputLength = 48000;
    const StretchChannels input = channelsOf(*sine(2, inputLength, rate, 750, 0.5f, 1));
    for (StretchMode mode : allModes) {
        for (double stretch : { 0.5, 1.5, 2.0 }) {
            const StretchChannels output = stretchChannels(input, settings(mode, stretch), rate);
            ASSERT_EQ(output.size(), 2u);
            const auto length = static_cast<double>(output[0].size());
            EXPECT_EQ(output[1].size(), output[0].size());
            const LengthRule rule = lengthRule(mode, stretch, inputLength);
            EXPECT_NEAR(length, stretch * inputLength + rule.extra, rule.tolerance) << name(mode) << " × " << stretch;
            // Centres the 4096-frame analysis on the middle of the output, away from the onset and
            // the end fade. Even at stretch 0.5 the shortest length accepted above, 19200 frames,
            // leaves room for it. One bin is about 11.7 Hz.
            const auto middle = static_cast<int64_t>(length / 2) - 2048;
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(peakBin(output[c], middle, 4096), 64, 1)
                    << name(mode) << " × " << stretch << " channel " << c;
        }
    }
}

TEST(TimeStretch, AtStretchOneWithoutSmearTheFFTModesGiveTheInputBackHalfAFrameLater)
{
    // Catches any slip in the transform's packing or scaling and in the phase
    // propagation: analysis and resynthesis must cancel exactly.
    const int64_t inputLength = 20000;
    StretchChannels input = channelsOf(*noise(1, inputLength, rate, 0.3f));
    for (StretchMode mode : { StretchMode::spectral, StretchMode::vocoder }) {
        StretchSettings unity = settings(mode, 1, 7, 0);
        unity.windowMilliseconds = 50;
        const StretchChannels output = stretchChannels(input, unity, rate);
        const int size = vocoderFrameSize(50, rate, mode == StretchMode::vocoder, inputLength);
        const auto length = static_cast<int64_t>(output[0].size());
        // The output must reach at least half a frame past the input length, or the delayed
        // comparison below would read beyond its end.
        EXPECT_GE(length, inputLength + size / 2) << name(mode);
        EXPECT_LE(length, inputLength + 3 * size / 4) << name(mode);
        EXPECT_EQ(output[0].back(), 0.0f);
        double error = 0, signal = 0;
        for (int64_t i = 0; i < inputLength; ++i) {
            // The output lags by half a frame, so input frame i is found at i + size / 2.
            const double difference = output[0][i + size / 2] - input[0][i];
            error += difference * difference;
            signal += input[0][i] * input[0][i];
        }
        // 100 dB means that the error holds less than one part in 10^10 of the signal's energy, an
        // amplitude ratio of 1 to 100000.
        EXPECT_GT(10 * std::log10(signal / error), 100) << name(mode);
    }
}

TEST(TimeStretch, TheStretchCurveIsReadAtInputPositions)
{
    // Stretch 3 over the first half of the input and 1 over the second: twice as
    // long in all (read at output positions it would be 4/3 as long). Beats mode
    // stretches each segment (here the whole sine) by the mean of eight evenly
    // spaced readings: 3, 3, 3, 3, 2 (on the step), 1, 1, 1.
    const int64_t inputLength = 48000;
    const StretchChannels input = channelsOf(*sine(1, inputLength, rate, 750, 0.5f, 1));
    ParameterCurve curve { 2, std::vector<double> {} };
    // The points are spaced in input frames, and the loop includes the end so that the curve
    // covers the whole input.
    for (int64_t frame = 0; frame <= inputLength; frame += ParameterCurve::framesPerPoint)
        curve.points->push_back(frame < inputLength / 2 ? 3.0 : 1.0);
    for (StretchMode mode : allModes) {
        StretchSettings varying = settings(mode, 1);
        varying.stretch = curve;
        const auto length = static_cast<double>(stretchChannels(input, varying, rate)[0].size());
        // The extra half frame comes at the end of the output, where the curve stands at 1, so the
        // rule is asked for stretch 1 and not for the average of 2.
        const LengthRule rule = lengthRule(mode, 1, inputLength);
        // The eight readings add up to 12 + 2 + 3 = 17, so beats mode aims at 102000 frames where
        // the others aim at 96000.
        const double overall = mode == StretchMode::beats ? 17.0 / 8 : 2.0;
        EXPECT_NEAR(length, overall * inputLength + rule.extra, rule.tolerance + 0.01 * inputLength) << name(mode);
    }
}

TEST(TimeStretch, PhasePropagationAndGrainPlacementKeepASineSteady)
{
    // At stretch 1.5 and 750 Hz, frames or grains written where they were read
    // would meet half a cycle out of phase and cancel where they overlap. The
    // vocoder's propagated phases and the granular mode's similarity search
    // (Smear 0) make each continue the last, so the level holds. With Smear 1 the
    // granular search is skipped and grains land anywhere within half a grain, so
    // the level wanders.
    const StretchChannels input = channelsOf(*sine(1, 48000, rate, 750, 0.5f, 1));
    // Returns the lowest and highest level relative to the input sine, where 1 means unchanged. A
    // cycle of 750 Hz is 64 frames, so each 256-frame stretch holds four whole cycles and its
    // level does not depend on where it starts.
    const auto levelRange = [&](StretchMode mode, double smear) {
        const std::vector<float> output = stretchChannels(input, settings(mode, 1.5, 5, smear), rate)[0];
        double lowest = 1e9, highest = 0;
        // The output is about 72000 frames long; the range from 9600 to 60000 leaves out the
        // build-up at the start and the fade at the end.
        for (int64_t start = 9600; start + 256 < 60000; start += 128) {
            double sum = 0;
            for (int64_t i = start; i < start + 256; ++i)
                sum += output[i] * output[i];
            const double level = std::sqrt(sum / 256) / (0.5 / std::sqrt(2.0));
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        return std::pair { lowest, highest };
    };
    for (StretchMode mode : { StretchMode::vocoder, StretchMode::granular }) {
        const auto [lowest, highest] = levelRange(mode, 0);
        EXPECT_GT(lowest, 0.9) << name(mode);
        EXPECT_LT(highest, 1.1) << name(mode);
    }
    // Also proves that the measurement notices cancelling grains; without it the limits above
    // could pass for the wrong reason.
    EXPECT_LT(levelRange(StretchMode::granular, 1).first, 0.7);
}

TEST(TimeStretch, ASeedGivesTheSameSoundEveryTime)
{
    const StretchChannels input = channelsOf(*sine(2, 24000, rate, 440, 0.5f, 1));
    for (StretchMode mode : allModes) {
        const StretchChannels first = stretchChannels(input, settings(mode, 1.7, 11), rate);
        EXPECT_EQ(stretchChannels(input, settings(mode, 1.7, 11), rate), first) << name(mode);
        EXPECT_NE(stretchChannels(input, settings(mode, 1.7, 12), rate), first) << name(mode) << ": smear draws differ";
        // No seed: renders differ while Smear is above 0 and agree without it.
        EXPECT_NE(stretchChannels(input, settings(mode, 1.7, std::nullopt), rate),
            stretchChannels(input, settings(mode, 1.7, std::nullopt), rate))
            << name(mode);
        // Each of these renders may start from a different seed, yet without smear the seed must
        // have no effect on a single sample.
        EXPECT_EQ(stretchChannels(input, settings(mode, 1.7, std::nullopt, 0), rate),
            stretchChannels(input, settings(mode, 1.7, std::nullopt, 0), rate))
            << name(mode);
    }
}

TEST(TimeStretch, WithoutASeedTheGeneratorTakesEightBytesFromTheSystemSource)
{
    const StretchChannels input = channelsOf(*sine(1, 12000, rate, 440, 0.5f, 1));
    ScriptedRandomSource source { 42 };
    // Must be in place before the unseeded render, and is declared after source so that it is
    // destroyed first.
    const ScopedRandomSource installed(source);
    const StretchChannels unseeded = stretchChannels(input, settings(StretchMode::spectral, 1.3, std::nullopt), rate);
    // The script is used up, so the render did ask the installed source for its seed.
    EXPECT_EQ(source.remaining(), 0u);
    // Passing the scripted number as the seed gives the same sound, so the bytes drawn are used as
    // the seed itself. The smear of 0.5 matters here: at 0 any seed would match.
    EXPECT_EQ(unseeded, stretchChannels(input, settings(StretchMode::spectral, 1.3, 42), rate));
}

TEST(TimeStretch, RendersOnSeveralThreadsAtOnceEqualRendersOneAtATime)
{
    const StretchChannels input = channelsOf(*sine(2, 24000, rate, 440, 0.5f, 1));
    std::vector<StretchSettings> jobs;
    for (StretchMode mode : allModes) {
        // Each mode runs once longer and once shorter, with different seeds, which makes eight
        // unlike jobs. State shared between renders would mix them up.
        jobs.push_back(settings(mode, 1.5, 3));
        jobs.push_back(settings(mode, 0.8, 4));
    }
    std::vector<StretchChannels> alone;
    for (const StretchSettings& job : jobs)
        alone.push_back(stretchChannels(input, job, rate));

    std::vector<std::future<StretchChannels>> together;
    // std::launch::async forces a thread for each job; the default policy could run them one by
    // one in get(). The input is shared by reference, which holds because these futures wait for
    // their tasks when destroyed and are destroyed before input. Each job is copied.
    for (const StretchSettings& job : jobs)
        together.push_back(std::async(std::launch::async, [&input, job] { return stretchChannels(input, job, rate); }));
    for (size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(together[i].get(), alone[i]) << name(jobs[i].mode) << " job " << i;
}

TEST(TimeStretch, EveryModeStaysFiniteOnNoiseAndSilence)
{
    struct Case {
        double sampleRate, stretch, windowMilliseconds;
    };
    // The last case has a window of 144000 frames over an input of 19200 and a target of 19.2
    // million frames, so it tries both the frame-size limits and the maximum length.
    const std::vector<Case> cases {
        { 44100, 3, 100 },
        { 96000, 0.1, 10 },
        { 48000, 1000, 3000 },
    };
    for (const Case& c : cases) {
        const auto frames = static_cast<int64_t>(0.4 * c.sampleRate);
        for (StretchMode mode : allModes) {
            StretchSettings extreme = settings(mode, c.stretch);
            extreme.windowMilliseconds = c.windowMilliseconds;
            extreme.smear = 1;
            extreme.stereoWidth = 1;
            extreme.maxFrames = static_cast<int64_t>(2 * c.sampleRate);
            const std::string label
                = name(mode) + " at " + std::to_string(c.sampleRate) + ", stretch " + std::to_string(c.stretch);

            const StretchChannels loud
                = stretchChannels(channelsOf(*noise(2, frames, c.sampleRate, 1.0f)), extreme, c.sampleRate);
            // Full-scale noise may grow where frames or grains overlap, so the peak has a loose
            // bound of 8 rather than 1.
            EXPECT_TRUE(allFinite(loud)) << label;
            EXPECT_LT(peak(loud), 8) << label;
            EXPECT_LE(static_cast<int64_t>(loud[0].size()), extreme.maxFrames) << label;

            const StretchChannels silent
                = stretchChannels(StretchChannels(2, std::vector<float>(frames)), extreme, c.sampleRate);
            // Exact zero, even at full smear: random phases and grain positions must not turn
            // silence into sound.
            EXPECT_EQ(peak(silent), 0.0f) << label;
        }
    }
}

TEST(TimeStretch, AShorterMaximumCutsTheSameSoundAndFadesItsLast10ms)
{
    const StretchChannels input = channelsOf(*sine(1, 24000, rate, 440, 0.5f, 1));
    // Beats mode is left out because its cut changes more than the last 10 ms: the segment that
    // reaches the maximum ends early and is joined to the next attack.
    for (StretchMode mode : { StretchMode::spectral, StretchMode::vocoder, StretchMode::granular }) {
        StretchSettings full = settings(mode, 2);
        StretchSettings cut = full;
        // An odd length shows that the cut falls on the exact frame and is not rounded to a hop or
        // grain.
        cut.maxFrames = 30001;
        const std::vector<float> whole = stretchChannels(input, full, rate)[0];
        const std::vector<float> part = stretchChannels(input, cut, rate)[0];
        ASSERT_EQ(part.size(), 30001u) << name(mode);
        // 10 ms at 48 kHz is 480 frames; everything before them must be identical, so the maximum
        // may not influence earlier draws or positions.
        for (int64_t i = 0; i < 30001 - 480; ++i)
            ASSERT_EQ(part[i], whole[i]) << name(mode) << " frame " << i;
        // Gains run from 479/480 down to 0 on the last frame. The comparison is exact, so the
        // factor has to be computed in float as here.
        for (int64_t k = 0; k < 480; ++k)
            ASSERT_EQ(part[30000 - k], whole[30000 - k] * (static_cast<float>(k) / 480.0f)) << name(mode) << " " << k;
    }
}

TEST(TimeStretch, KeepsTheFormatAndPassesOnWhatItCannotStretch)
{
    auto tiny = AudioBuffer::make(2, 16, rate);
    // Compares the pointers, not the samples: the input itself is handed back, with no copy made.
    EXPECT_EQ(timeStretch(tiny, settings(StretchMode::spectral, 2)), tiny) << "16 frames or fewer: the same buffer";
    auto noChannels = AudioBuffer::make(0, 1000, rate);
    EXPECT_EQ(timeStretch(noChannels, settings(StretchMode::spectral, 2)), noChannels);
    EXPECT_EQ(timeStretch(nullptr, settings(StretchMode::spectral, 2)), nullptr);

    for (StretchMode mode : allModes) {
        // 17 is the shortest length that is stretched and is far below the window; 3000 frames
        // exceed the 2205 that 100 ms takes at 22050 Hz.
        for (int64_t frames : { int64_t { 17 }, int64_t { 3000 } }) {
            const auto input = sine(3, frames, 22050, 440, 0.5f, 1);
            const auto output = timeStretch(input, settings(mode, 2));
            ASSERT_NE(output, input) << name(mode);
            EXPECT_EQ(output->channelCount(), 3) << name(mode);
            EXPECT_EQ(output->sampleRate(), 22050) << name(mode);
            EXPECT_EQ(output->frameCapacity(), output->frameLength()) << name(mode);
            // timeStretch must add nothing to the sound, and must use the buffer's own rate, which
            // differs here from the 48 kHz of the other tests. The fixed seed makes the two
            // renders comparable.
            EXPECT_EQ(channelsOf(*output), stretchChannels(channelsOf(*input), settings(mode, 2), 22050)) << name(mode);
        }
    }
}

TEST(StretchDispatch, RenderModuleStretchesWithTheModulesParameters)
{
    ScopedPreferenceStore preferences;
    // One second at 48 kHz is the 48000-frame maximum set in the expected settings below. Doubling
    // 12000 frames stays under it, so only the last renders reach it.
    preferences.store().setValue("maxFileSeconds", 1);
    const auto input = sine(2, 12000, rate, 750, 0.5f, 1);

    // Smear 0 draws nothing that matters, so an unseeded render can be compared.
    struct Case {
        double mode;
        StretchMode expected;
    };
    // The number is rounded before the mode is chosen, so 2.4 becomes 2. Numbers outside 0 to 3
    // fall back to spectral instead of being limited to the nearest mode: 7 does not give beats.
    for (const Case& c : std::vector<Case> {
             { 0, StretchMode::spectral },
             { 0.5, StretchMode::vocoder }, // halves away from zero
             { 2.4, StretchMode::granular },
             { 3, StretchMode::beats },
             { 7, StretchMode::spectral },
             { -1, StretchMode::spectral },
         }) {
        const ParameterValues values { { "Mode", c.mode }, { "Stretch", 2 }, { "Window", 50 }, { "Smear", 0 } };
        const auto rendered = renderModule(input, values, std::nullopt, ModuleType::stretch);
        StretchSettings expected = settings(c.expected, 2, 1, 0);
        expected.windowMilliseconds = 50;
        expected.maxFrames = 48000;
        EXPECT_EQ(channelsOf(*rendered), channelsOf(*timeStretch(input, expected))) << c.mode;
    }

    // The render's maximum length cuts the result.
    const auto capped = renderModule(input, { { "Mode", 2 }, { "Stretch", 10 } }, std::nullopt, ModuleType::stretch);
    // Stretch 10 aims at 120000 frames, so the maximum decides the length, and the end fade brings
    // the last frame to zero.
    EXPECT_EQ(capped->frameLength(), 48000);
    EXPECT_EQ(capped->channel(0)[47999], 0.0f);

    // No seed: with the table's Smear of 0.5, two renders differ.
    EXPECT_NE(channelsOf(*renderModule(input, {}, std::nullopt, ModuleType::stretch)),
        channelsOf(*renderModule(input, {}, std::nullopt, ModuleType::stretch)));
}

} // namespace
