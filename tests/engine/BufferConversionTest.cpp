/*
 * Checks convertBuffer against signals whose right answer is known beforehand. Requests it cannot
 * or need not fulfil must return the very buffer that went in, so those checks compare handles,
 * not samples. Real conversions are judged by length, pitch and peak after resampling, and by
 * exact sample values when only the channels change. The tests share no state, so each can run
 * alone.
 */
#include "engine/BufferConversion.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(BufferConversion, NothingToDoHandsBackTheSameBuffer)
{
    const AudioBufferPtr buffer = TestSignals::sine(2, 1000, 48000, 440, 0.5f);
    EXPECT_EQ(convertBuffer(buffer, { 48000, 2 }), buffer);

    // What cannot be converted also comes back as it is.
    EXPECT_EQ(convertBuffer(buffer, { 0, 2 }), buffer);
    EXPECT_EQ(convertBuffer(buffer, { -44100, 2 }), buffer);
    EXPECT_EQ(convertBuffer(buffer, { std::nan(""), 2 }), buffer);
    EXPECT_EQ(convertBuffer(buffer, { 44100, 0 }), buffer);
    const AudioBufferPtr noRate = TestSignals::constant(2, 10, 0, 0.5f);
    EXPECT_EQ(convertBuffer(noRate, { 44100, 2 }), noRate);
    const AudioBufferPtr noChannels = AudioBuffer::make(0, 10, 44100);
    EXPECT_EQ(convertBuffer(noChannels, { 48000, 2 }), noChannels);
    // A capacity beyond 32 bits is refused before anything is allocated.
    const AudioBufferPtr slow = TestSignals::constant(1, 10, 1, 0.5f);
    // Ten frames at 1 Hz stretched to 1e9 Hz would need about 1e10 frames, past the 32-bit limit
    // of roughly 4.29e9.
    EXPECT_EQ(convertBuffer(slow, { 1e9, 1 }), slow);
    EXPECT_EQ(convertBuffer(nullptr, { 44100, 2 }), nullptr);
}

TEST(BufferConversion, ResamplingKeepsLengthLevelAndPitch)
{
    struct Case {
        double from, to;
        int channelsFrom, channelsTo;
    };
    const Case cases[] {
        { 44100, 48000, 2, 2 },
        { 48000, 44100, 2, 2 },
        { 48000, 96000, 1, 2 },
        { 96000, 44100, 2, 1 },
        { 44100, 96000, 2, 1 },
        { 96000, 48000, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " Hz × " << c.channelsFrom << " → " << c.to << " Hz × " << c.channelsTo);
        const int64_t frames = static_cast<int64_t>(c.from / 2); // half a second
        const AudioBufferPtr input = TestSignals::sine(c.channelsFrom, frames, c.from, 1000, 0.5f);
        const AudioBufferPtr output = convertBuffer(input, { c.to, c.channelsTo });
        ASSERT_NE(output, input);
        EXPECT_EQ(output->sampleRate(), c.to);
        EXPECT_EQ(output->channelCount(), c.channelsTo);
        // The expected capacity multiplies by the rate ratio in this order because rounding could
        // otherwise make the floor land one frame away. For 48000 to 96000 Hz, 24000 frames give
        // 48000 + 1024 = 49024.
        EXPECT_EQ(output->frameCapacity(), static_cast<int64_t>(std::floor(static_cast<double>(frames) * (c.to / c.from))) + 1024);
        EXPECT_NEAR(static_cast<double>(output->frameLength()), static_cast<double>(frames) * c.to / c.from, 2);
        for (int channel = 0; channel < c.channelsTo; ++channel) {
            EXPECT_NEAR(TestSignals::toneFrequency(*output, channel), 1000, 1);
            // Level in the middle, away from the filter's edges.
            float middlePeak = 0;
            const float* samples = output->channel(channel);
            for (int64_t i = output->frameLength() / 4; i < 3 * output->frameLength() / 4; ++i)
                middlePeak = std::max(middlePeak, std::fabs(samples[i]));
            EXPECT_NEAR(middlePeak, 0.5, 0.01);
        }
        EXPECT_EQ(input->frameLength(), frames); // the input is not touched
    }
}

TEST(BufferConversion, ChannelMappingAtTheSameRate)
{
    // The expected values below rest on the ramp holding i + 1000 × c at frame i of channel c, so
    // a sample tells both its frame and its channel.
    const AudioBufferPtr mono = TestSignals::ramp(1, 100, 44100, 1, 1000);
    const AudioBufferPtr wide = convertBuffer(mono, { 44100, 3 });
    ASSERT_EQ(wide->channelCount(), 3);
    ASSERT_EQ(wide->frameLength(), 100);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(wide->channel(c)[42], 42.0f);

    const AudioBufferPtr stereo = TestSignals::ramp(2, 100, 44100, 1, 1000);
    const AudioBufferPtr down = convertBuffer(stereo, { 44100, 1 });
    ASSERT_EQ(down->channelCount(), 1);
    EXPECT_EQ(down->channel(0)[10], (10.0f + 1010.0f) / 2);

    // Going up from stereo leaves the added channels silent, whereas mono above is copied into
    // every channel.
    const AudioBufferPtr up = convertBuffer(stereo, { 44100, 4 });
    ASSERT_EQ(up->channelCount(), 4);
    EXPECT_EQ(up->channel(0)[7], 7.0f);
    EXPECT_EQ(up->channel(1)[7], 1007.0f);
    EXPECT_EQ(up->channel(2)[7], 0.0f);
    EXPECT_EQ(up->channel(3)[7], 0.0f);

    const AudioBufferPtr four = TestSignals::ramp(4, 100, 44100, 1, 1000);
    // Four to two keeps the first two channels. Averaging channels 1 and 3 would give 2003 instead
    // of 1003.
    const AudioBufferPtr two = convertBuffer(four, { 44100, 2 });
    EXPECT_EQ(two->channel(1)[3], 1003.0f);
}
