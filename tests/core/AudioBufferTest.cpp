#include "core/AudioBuffer.h"
#include "core/MemoryTrimmer.h"
#include "core/SampleMemoryPool.h"
#include "core/Tempo.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <malloc.h>
#include <sys/resource.h>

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

namespace {

// Pages the calling thread has touched for the first time so far.
long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// A render pass makes its output and lets its input go, pass after pass,
// render after render, with tails that make some passes longer. Once a render
// has made buffers of every length, the next ones take the pages the passes
// before let go instead of faulting in and zeroing fresh ones.
TEST(AudioBuffer, RenderPassesReuseTheMemoryOfThePassesBefore)
{
    constexpr int64_t frames = 1 << 19; // 4 MB of stereo, 1024 pages
    long faults = -1;
    std::thread([&faults] {
        const auto render = [](int tails) {
            AudioBufferPtr input = AudioBuffer::make(2, frames, 48000);
            for (int pass = 0; pass < 6; ++pass) {
                const int64_t length = frames + ((tails + pass) % 6) * 1000;
                AudioBufferPtr output = AudioBuffer::makeForWriting(2, length, 48000);
                for (int c = 0; c < 2; ++c)
                    std::fill(output->channel(c), output->channel(c) + length, 0.25f);
                input = output;
            }
        };
        render(0);
        const long before = threadPageFaults();
        for (int tails = 1; tails < 5; ++tails)
            render(tails);
        faults = threadPageFaults() - before;
    }).join();
    EXPECT_GE(faults, 0);
    EXPECT_LT(faults, 1024) << "fresh pages for every pass would be some 28 × 1024";
}

// Renders are made and let go of on render threads all session long. What a
// let-go render held waits for the renders to come, never on the heap, where
// between renders still kept it would stay resident; a trim (clearing the
// columns, New, Open) gives it back to the system, and leaves the renders kept
// as they were.
TEST(AudioBuffer, MemoryOfLetGoRendersGoesBackOnATrim)
{
    constexpr int64_t frames = 1 << 20; // 8 MB of stereo
    const size_t heldBefore = mallinfo2().fordblks;
    AudioBufferPtr kept;
    std::thread([&kept] {
        for (int round = 0; round < 3; ++round) {
            AudioBufferPtr passing = AudioBuffer::make(2, frames, 48000);
            kept = AudioBuffer::make(2, frames, 48000);
            kept->channel(1)[frames - 1] = 0.5f;
        }
    }).join();
    ASSERT_TRUE(kept);
    EXPECT_LT(mallinfo2().fordblks, heldBefore + (1u << 20)) << "bytes held free before " << heldBefore;
    EXPECT_GE(SampleMemoryPool::shared().keptBytes(), size_t { 8 } << 20);

    MemoryTrimmer::trimNow();
    EXPECT_EQ(SampleMemoryPool::shared().keptBytes(), 0u);
    EXPECT_LT(mallinfo2().fordblks, heldBefore + (1u << 20)) << "bytes held free before " << heldBefore;
    EXPECT_EQ(kept->channel(0)[0], 0.0f);
    EXPECT_EQ(kept->channel(1)[frames - 1], 0.5f);
}

// Large buffers come from pages of their own, which a buffer let go of hands
// to the next one: every sample is usable, and a zeroed buffer reads zero
// throughout though its memory held another's samples.
TEST(AudioBuffer, LargeBuffersAreWholeAndZeroedWhenAskedTo)
{
    SampleMemoryPool::shared().release();
    constexpr int64_t frames = 300'000;
    AudioBufferPtr written = AudioBuffer::makeForWriting(3, frames, 44100);
    for (int c = 0; c < 3; ++c)
        std::fill(written->channel(c), written->channel(c) + frames, static_cast<float>(c + 1));
    EXPECT_EQ(written->channel(0)[0], 1.0f);
    EXPECT_EQ(written->channel(2)[frames - 1], 3.0f);
    const float* memory = written->channel(0);
    written.reset();
    AudioBufferPtr zeroed = AudioBuffer::make(3, frames, 44100);
    EXPECT_EQ(zeroed->channel(0), memory) << "the let-go buffer's memory is taken again";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::count(zeroed->channel(c), zeroed->channel(c) + frames, 0.0f), frames);
    AudioBufferPtr copy = zeroed->copy();
    EXPECT_EQ(copy->frameLength(), frames);
    EXPECT_EQ(std::count(copy->channel(2), copy->channel(2) + frames, 0.0f), frames);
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
