/*
 * Checks WaveformPeaks::make(), which reduces a buffer to one peak per time bin for a left and a
 * right envelope. The tests go from the size and number of bins, through which samples and
 * channels count towards a peak, to values that are clipped or not numbers. Buffers or rates that
 * allow no envelope have to give an empty optional.
 */
#include "creatures/WaveformPeaks.h"

#include "core/AudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(WaveformPeaksTest, BinsFollowTheRateAndLength)
{
    struct Case {
        std::string name;
        int channels;
        int64_t frames;
        double rate;
        size_t bins;
        double binsPerSecond;
    };
    // A bin holds the rate divided by the wanted bins per second, rounded down but at least one
    // sample, and the real bin rate follows from that. 44099 / 50 gives 881 samples, so 2000
    // frames need three bins at about 50.06 per second; 20 / 50 gives one sample and 20 bins per
    // second.
    const std::vector<Case> cases {
        { "2 s at 48 kHz: 960 samples a bin", 2, 96000, 48000, 100, 50 },
        { "100 frames at 44.1 kHz: one short bin of 882", 1, 100, 44100, 1, 50 },
        { "a short last bin", 2, 96001, 48000, 101, 50 },
        { "a rate below the bin rate: one sample a bin", 1, 5, 20, 5, 20 },
        { "a rate that does not divide: 881 samples a bin", 1, 2000, 44099, 3, 44099.0 / 881 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBufferPtr buffer = AudioBuffer::make(c.channels, c.frames, c.rate);
        const std::optional<WaveformPeaks> peaks = WaveformPeaks::make(*buffer, 50);
        ASSERT_TRUE(peaks);
        EXPECT_EQ(peaks->left.size(), c.bins);
        EXPECT_EQ(peaks->right.size(), c.bins);
        EXPECT_DOUBLE_EQ(peaks->binsPerSecond, c.binsPerSecond);
        // Taken from the frames and not from the bins: 100 frames last about 2.3 ms although their
        // one bin stands for 20 ms.
        EXPECT_DOUBLE_EQ(peaks->duration, static_cast<double>(c.frames) / c.rate);
    }
}

// Each bin of 960 samples holds one loud sample at a place of its own, so a
// peak taken from the wrong samples or the wrong channel shows.
TEST(WaveformPeaksTest, EachBinHoldsTheLargestMagnitudeOfItsOwnSamples)
{
    constexpr int64_t frames = 960 * 3 + 40;
    // Room for 500 frames more than the sound has, so that samples behind the frame length exist
    // and can be told apart from it.
    auto buffer = std::make_shared<AudioBuffer>(3, frames + 500, 48000.0);
    buffer->setFrameLength(frames);
    const auto place = [&](int channel, int64_t frame, float value) { buffer->channel(channel)[frame] = value; };
    // A quiet background whose largest magnitude is `quiet`.
    const float quiet = 0.01f * 3;
    for (int c = 0; c < 3; ++c) {
        for (int64_t i = 0; i < frames; ++i)
            buffer->channel(c)[i] = 0.01f * static_cast<float>((i % 7) - 3);
    }
    place(0, 0, -0.5f);
    place(0, 959, 0.2f);
    // Frame 959 is the last of bin 0 and 960 the first of bin 1, so a bin edge that is one sample
    // off changes a peak.
    place(0, 960, 0.25f);
    place(0, 960 * 3 + 39, -0.75f); // the last frame, in the short last bin
    place(1, 1919, -0.4f);
    place(1, 960 * 2 + 17, 0.9f);
    place(1, frames + 10, 1.0f); // past the frame length: not sound
    place(2, 5, 1.0f); // a third channel is not drawn

    const std::optional<WaveformPeaks> peaks = WaveformPeaks::make(*buffer, 50);
    ASSERT_TRUE(peaks);
    // Negative samples count by their magnitude. Bin 2 has no loud sample on the left, so the
    // background shows there.
    EXPECT_EQ(peaks->left, (std::vector<float> { 0.5f, 0.25f, quiet, 0.75f }));
    EXPECT_EQ(peaks->right, (std::vector<float> { quiet, 0.4f, 0.9f, quiet }));
}

TEST(WaveformPeaksTest, MonoDrawsTheSameEnvelopeTwice)
{
    const AudioBufferPtr buffer = AudioBuffer::make(1, 2000, 48000);
    buffer->channel(0)[1500] = 0.6f;
    const std::optional<WaveformPeaks> peaks = WaveformPeaks::make(*buffer, 50);
    ASSERT_TRUE(peaks);
    // Frame 1500 lies in the second bin, 960 to 1919, and the 80 frames from 1920 on make a short
    // third.
    EXPECT_EQ(peaks->left, (std::vector<float> { 0, 0.6f, 0 }));
    EXPECT_EQ(peaks->right, peaks->left);
}

TEST(WaveformPeaksTest, ClippingCapsAtOneAndNotANumberIsNoPeak)
{
    // One bin of 960 samples per case.
    struct Case {
        std::string name;
        std::vector<float> samples;
        float peak;
    };
    // A NaN is neither larger nor smaller than any number, so it must neither become the peak nor
    // hide the sound beside it. Infinity counts as clipping and gives 1.
    const std::vector<Case> cases {
        { "clipping", { 0.3f, 1.5f, -0.2f }, 1 },
        { "negative clipping", { -3.0f }, 1 },
        { "infinity", { infinity, 0.1f }, 1 },
        { "minus infinity", { 0.1f, -infinity }, 1 },
        { "a NaN beside sound", { 0.25f, nan, -0.125f }, 0.25f },
        { "a NaN first", { nan, 0.5f }, 0.5f },
        { "only NaN", { nan, nan }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Places the samples at the start, inside and at the end of the bin. The longest case has
        // three samples, and 957 + 3 just fits the 960 frames.
        for (size_t offset : { size_t(0), size_t(100), size_t(957) }) {
            const AudioBufferPtr buffer = AudioBuffer::make(2, 960, 48000);
            for (size_t i = 0; i < c.samples.size(); ++i)
                buffer->channel(1)[offset + i] = c.samples[i];
            const std::optional<WaveformPeaks> peaks = WaveformPeaks::make(*buffer, 50);
            ASSERT_TRUE(peaks);
            ASSERT_EQ(peaks->right.size(), 1u);
            EXPECT_EQ(peaks->right[0], c.peak) << "at " << offset;
            // The samples went to the right channel alone, so the left must stay silent.
            EXPECT_EQ(peaks->left[0], 0);
        }
    }
}

TEST(WaveformPeaksTest, NoEnvelopeWithoutSoundOrAValidRate)
{
    struct Case {
        std::string name;
        int channels;
        int64_t frames;
        double rate;
        double binsPerSecond;
    };
    // Each case spoils one value of a valid set: two channels, 100 frames, 48 kHz, 50 bins per
    // second. NaN has cases of its own because a test such as `rate <= 0` is false for it.
    const std::vector<Case> cases {
        { "no frames", 2, 0, 48000, 50 },
        { "no channels", 0, 100, 48000, 50 },
        { "rate 0", 2, 100, 0, 50 },
        { "negative rate", 2, 100, -48000, 50 },
        { "rate not a number", 2, 100, std::numeric_limits<double>::quiet_NaN(), 50 },
        { "infinite rate", 2, 100, std::numeric_limits<double>::infinity(), 50 },
        { "bin rate 0", 2, 100, 48000, 0 },
        { "bin rate not a number", 2, 100, 48000, std::numeric_limits<double>::quiet_NaN() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBufferPtr buffer = AudioBuffer::make(c.channels, c.frames, c.rate);
        EXPECT_FALSE(WaveformPeaks::make(*buffer, c.binsPerSecond));
    }
}

} // namespace
