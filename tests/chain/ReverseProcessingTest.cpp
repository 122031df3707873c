/*
 * Mirrors audio in time and checks the result sample by sample, through the rendered reverse
 * module and through reverseBuffer directly, including empty, channel-less and null buffers.
 */
#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/ReverseProcessor.h"

#include <gtest/gtest.h>

using namespace TestSignals;

namespace {

TEST(ReverseProcessing, PlaysEveryChannelBackwardsExactly)
{
    const auto input = noise(3, 1001, 44100);
    const auto reversed = renderModule(input, {}, std::nullopt, ModuleType::reverse);
    // A pointer comparison: the result must be a separate buffer, or the loop below would compare
    // the input with itself.
    ASSERT_NE(reversed, input);
    ASSERT_EQ(reversed->frameLength(), 1001);
    EXPECT_EQ(reversed->channelCount(), 3);
    EXPECT_EQ(reversed->sampleRate(), 44100.0);
    for (int c = 0; c < 3; ++c) {
        for (int64_t j = 0; j < 1001; ++j)
            ASSERT_EQ(reversed->channel(c)[j], input->channel(c)[1000 - j]) << c << " " << j;
    }
    const auto twice = reverseBuffer(reversed);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(sameSamples(*twice, c, *input, c)) << "twice gives the input back";
}

TEST(ReverseProcessing, ReversesTheSoundNotTheSpareRoom)
{
    auto input = std::make_shared<AudioBuffer>(1, 10, 48000.0);
    // Four of ten frames are in use, holding 1, 2, 3, 4. Reversing over the capacity would put
    // unused frames first instead of the 4.
    input->setFrameLength(4);
    for (int j = 0; j < 4; ++j)
        input->channel(0)[j] = static_cast<float>(j + 1);
    const auto reversed = reverseBuffer(input);
    EXPECT_EQ(reversed->frameCapacity(), 10);
    ASSERT_EQ(reversed->frameLength(), 4);
    EXPECT_EQ(reversed->channel(0)[0], 4.0f);
    EXPECT_EQ(reversed->channel(0)[3], 1.0f);

    EXPECT_EQ(reverseBuffer(AudioBuffer::make(2, 0, 48000))->frameLength(), 0);
    // Without channels the very same buffer comes back, not a copy.
    auto noChannels = AudioBuffer::make(0, 5, 48000);
    EXPECT_EQ(reverseBuffer(noChannels), noChannels);
    EXPECT_EQ(reverseBuffer(nullptr), nullptr);
}

} // namespace
