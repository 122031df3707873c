#include "core/AudioBuffer.h"
#include "core/Tempo.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <malloc.h>

#include <algorithm>

#include <thread>

TEST(AudioBuffer, CapacityAndLengthAreKeptApart)
{
    AudioBuffer buffer(2, 100, 48000);
    EXPECT_EQ(buffer.frameCapacity(), 100);
    EXPECT_EQ(buffer.frameLength(), 0);
    buffer.setFrameLength(150);
    EXPECT_EQ(buffer.frameLength(), 100);
    buffer.setFrameLength(-1);
    EXPECT_EQ(buffer.frameLength(), 0);
}

TEST(AudioBuffer, CopyIsDeepAndCutToLength)
{
    auto buffer = AudioBuffer::make(2, 10, 44100);
    buffer->channel(1)[3] = 0.5f;
    buffer->setFrameLength(5);
    auto copy = buffer->copy();
    EXPECT_NE(copy.get(), buffer.get());
    EXPECT_EQ(copy->frameCapacity(), 5);
    EXPECT_EQ(copy->frameLength(), 5);
    EXPECT_EQ(copy->channel(1)[3], 0.5f);
    copy->channel(1)[3] = 0.0f;
    EXPECT_EQ(buffer->channel(1)[3], 0.5f);
    EXPECT_DOUBLE_EQ(buffer->durationSeconds(), 5.0 / 44100);
}

// Renders are made and let go of on render threads all session long. What a
// let-go render held goes back to the system at once: left with the allocator,
// between renders still kept, it would stay resident until a trim.
TEST(AudioBuffer, MemoryOfALetGoRenderIsNotKeptByTheAllocator)
{
    constexpr int64_t frames = 1 << 20; // 8 MB of stereo
    const size_t heldBefore = mallinfo2().fordblks;
    AudioBufferPtr kept;
    std::thread([&kept] {
        for (int round = 0; round < 3; ++round) {
            AudioBufferPtr passing = AudioBuffer::make(2, frames, 48000);
            kept = AudioBuffer::make(2, frames, 48000);
        }
    }).join();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->channel(1)[frames - 1], 0.0f);
    const size_t heldAfter = mallinfo2().fordblks;
    EXPECT_LT(heldAfter, heldBefore + (1u << 20)) << "bytes held free before " << heldBefore << ", after " << heldAfter;
}

// Large buffers come from their own pages: every sample is usable and a zeroed
// buffer reads zero throughout, in both ways of making one.
TEST(AudioBuffer, LargeBuffersAreWholeAndZeroedWhenAskedTo)
{
    constexpr int64_t frames = 300'000;
    AudioBufferPtr written = AudioBuffer::makeForWriting(3, frames, 44100);
    for (int c = 0; c < 3; ++c)
        std::fill(written->channel(c), written->channel(c) + frames, static_cast<float>(c + 1));
    EXPECT_EQ(written->channel(0)[0], 1.0f);
    EXPECT_EQ(written->channel(2)[frames - 1], 3.0f);
    written.reset();
    AudioBufferPtr zeroed = AudioBuffer::make(3, frames, 44100);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::count(zeroed->channel(c), zeroed->channel(c) + frames, 0.0f), frames);
    AudioBufferPtr copy = zeroed->copy();
    EXPECT_EQ(copy->frameLength(), frames);
}

TEST(Tempo, AnnouncesOnlyRealChanges)
{
    Tempo& tempo = Tempo::shared();
    const double original = tempo.bpm();
    QSignalSpy spy(&tempo, &Tempo::bpmChanged);
    tempo.setBpm(original);
    EXPECT_EQ(spy.count(), 0);
    tempo.setBpm(90);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(tempo.quarterNoteSeconds(), 60.0 / 90);
    tempo.setBpm(original);
}
