/*
 * Holds the stepwise BufferConverter to the result of convertBuffer, which serves as the
 * reference. The first test drives a converter block by block until isDone and then compares
 * length, capacity and every sample. The second covers requests that convertBuffer hands back
 * untouched, where the converter must be finished from the start.
 */
#include "engine/BufferConverter.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the converter to its end in steps of `blockFrames` source frames.
AudioBufferPtr convertInBlocks(BufferConverter& converter, int64_t blockFrames)
{
    // The step limit ends the loop even if the converter never reports that it is done. The
    // longest run here needs 33600 steps: 0.7 s at 48000 Hz, one frame at a time.
    int steps = 0;
    while (!converter.isDone() && steps++ < 100000)
        EXPECT_TRUE(converter.convertNext(blockFrames));
    return converter.output();
}

} // namespace

TEST(BufferConverter, WritesWhatConvertBufferGivesSampleForSampleHoweverTheSourceIsCut)
{
    struct Case {
        double from, to;
        int channelsFrom, channelsTo;
    };
    const Case cases[] {
        { 44100, 48000, 2, 2 },
        { 48000, 44100, 1, 2 },
        { 96000, 44100, 2, 1 }, // mixed down, then resampled
        { 22050, 48000, 2, 3 }, // a silent third channel
        { 44100, 44100, 2, 1 }, // channels only
        { 48000, 48000, 1, 2 },
    };
    for (const Case& c : cases) {
        // Noise has no period, so a frame lost or repeated at a block boundary cannot pass for the
        // right sample, as it might with a tone.
        const AudioBufferPtr source = TestSignals::noise(c.channelsFrom, static_cast<int64_t>(0.7 * c.from), c.from);
        const AudioBufferPtr whole = convertBuffer(source, { c.to, c.channelsTo });
        ASSERT_NE(whole, source);
        // 999 does not divide the lengths evenly, so a short last block is tested too: 33600
        // frames are 33 blocks and 633 frames over.
        for (const int64_t block : { int64_t { 1 }, int64_t { 999 }, int64_t { 16384 }, source->frameLength() }) {
            // Single frames through the resampler are slow: a shorter run tells as much.
            if (block == 1 && c.from != c.to)
                continue;
            SCOPED_TRACE(::testing::Message() << c.from << " Hz × " << c.channelsFrom << " → " << c.to << " Hz × "
                                              << c.channelsTo << " in blocks of " << block);
            BufferConverter converter(source, { c.to, c.channelsTo });
            ASSERT_FALSE(converter.unconverted());
            // Must be read before convertInBlocks runs, or the check below would prove nothing
            // about the forecast.
            const int64_t expected = converter.expectedFrames();
            const AudioBufferPtr output = convertInBlocks(converter, block);
            ASSERT_TRUE(output);
            EXPECT_EQ(converter.convertedFrames(), whole->frameLength());
            EXPECT_EQ(expected, whole->frameLength()) << "the length is known before the conversion";
            EXPECT_EQ(output->frameCapacity(), whole->frameCapacity());
            EXPECT_EQ(output->sampleRate(), c.to);
            ASSERT_EQ(output->channelCount(), c.channelsTo);
            for (int channel = 0; channel < c.channelsTo; ++channel)
                EXPECT_TRUE(TestSignals::sameSamples(*output, channel, *whole, channel)) << "channel " << channel;
        }
    }
}

TEST(BufferConverter, LeavesAloneWhatConvertBufferHandsBackAsItIs)
{
    const AudioBufferPtr stereo = TestSignals::sine(2, 1000, 48000, 440, 0.5f);
    const AudioBufferPtr noRate = TestSignals::constant(2, 10, 0, 0.5f);
    const AudioBufferPtr noChannels = AudioBuffer::make(0, 10, 44100);
    const AudioBufferPtr slow = TestSignals::constant(1, 10, 1, 0.5f);
    struct Case {
        const char* name;
        AudioBufferPtr source;
        AudioFormat target;
    };
    const Case cases[] {
        { "already at the format", stereo, { 48000, 2 } },
        { "no target rate", stereo, { 0, 2 } },
        { "a target rate that is not a number", stereo, { std::nan(""), 2 } },
        { "no target channels", stereo, { 44100, 0 } },
        { "no source rate", noRate, { 44100, 2 } },
        { "no source channels", noChannels, { 48000, 2 } },
        { "a capacity beyond 32 bits", slow, { 1e9, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(convertBuffer(c.source, c.target), c.source);
        BufferConverter converter(c.source, c.target);
        EXPECT_EQ(converter.unconverted(), c.source);
        EXPECT_FALSE(converter.output());
        EXPECT_TRUE(converter.isDone());
        // Having nothing to convert counts as success, so a caller's loop need not treat it as a
        // failure; the output stays null and the source is reached through unconverted.
        EXPECT_TRUE(converter.convertNext(100));
    }
}
