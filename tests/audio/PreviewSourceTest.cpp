#include "audio/PreviewSource.h"

#include "AudioTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// Counts the heap allocations the current thread makes while counting is on,
// so that the pull can be shown to make none.
namespace {
thread_local bool countingAllocations = false;
thread_local int allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    if (void* pointer = std::malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

namespace {

constexpr int64_t period = 512;

// Pulls `frames` frames as a QAudioSink does, through QIODevice::read.
std::vector<float> pull(PreviewSource& source, int64_t frames)
{
    std::vector<float> samples(static_cast<size_t>(frames * source.channelCount()), -9.0f);
    const qint64 bytes = source.read(reinterpret_cast<char*>(samples.data()), static_cast<qint64>(samples.size() * sizeof(float)));
    EXPECT_EQ(bytes, static_cast<qint64>(samples.size() * sizeof(float)));
    return samples;
}

// Frame i of channel c holds (c + 1) × 0.001 × (i + 1): every sample says where it came from.
AudioBufferPtr numbered(int channels, int64_t frames)
{
    auto buffer = AudioBuffer::make(channels, frames, 48000);
    for (int c = 0; c < channels; ++c) {
        for (int64_t i = 0; i < frames; ++i)
            buffer->channel(c)[i] = static_cast<float>(c + 1) * 0.001f * static_cast<float>(i + 1);
    }
    return buffer;
}

class PreviewSourceFixture : public ::testing::Test {
protected:
    PreviewSource source;
    void SetUp() override { source.beginStream(2, PreviewSampleType::float32); }
};

} // namespace

TEST_F(PreviewSourceFixture, SilenceWhileNothingPlaysAndTheStreamNeverEnds)
{
    EXPECT_FALSE(source.atEnd());
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    // Scheduled but not started: still silence.
    source.schedule(numbered(2, 2000));
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    EXPECT_EQ(source.streamFrames(), 2 * period);
    // A request smaller than a frame gets nothing.
    char byte = 0;
    EXPECT_EQ(source.read(&byte, 1), 0);
}

TEST_F(PreviewSourceFixture, PlaysTheBufferInterleavedThenSilence)
{
    source.schedule(numbered(2, 700));
    source.setPlaying(true);
    const std::vector<float> first = pull(source, period);
    EXPECT_FLOAT_EQ(first[0], 0.001f);
    EXPECT_FLOAT_EQ(first[1], 0.002f);
    EXPECT_FLOAT_EQ(first[2 * 511], 0.512f);
    EXPECT_FLOAT_EQ(first[2 * 511 + 1], 1.0f) << "1.024, held at full scale";
    const std::vector<float> second = pull(source, period);
    EXPECT_FLOAT_EQ(second[0], 0.513f);
    EXPECT_FLOAT_EQ(second[2 * 187], 0.700f); // the last frame
    EXPECT_EQ(second[2 * 188], 0.0f);
    EXPECT_EQ(second.back(), 0.0f);
}

TEST(PreviewSource, SampleTypesAndChannelLayouts)
{
    struct Case {
        const char* name;
        int streamChannels;
        int bufferChannels;
        PreviewSampleType type;
        float left; // the buffer's first channel; the second holds −0.25
        std::vector<float> firstFrame; // as the stream carries it, scaled to ±1
    };
    const Case cases[] {
        { "mono buffer on stereo float", 2, 1, PreviewSampleType::float32, 0.5f, { 0.5f, 0.5f } },
        { "stereo on mono", 1, 2, PreviewSampleType::float32, 0.5f, { 0.5f } },
        { "stereo int16", 2, 2, PreviewSampleType::int16, 0.5f, { 0.5f, -0.25f } },
        { "clipped int16", 2, 1, PreviewSampleType::int16, 3.0f, { 1.0f, 1.0f } },
        // Nothing beyond full scale and nothing that is not a number reaches the device.
        { "clipped float", 2, 1, PreviewSampleType::float32, 3.0f, { 1.0f, 1.0f } },
        { "not a number, float", 2, 2, PreviewSampleType::float32, std::numeric_limits<float>::quiet_NaN(),
            { 0.0f, -0.25f } },
        { "not a number, int16", 2, 2, PreviewSampleType::int16, std::numeric_limits<float>::quiet_NaN(),
            { 0.0f, -0.25f } },
        { "infinite, float", 2, 2, PreviewSampleType::float32, -std::numeric_limits<float>::infinity(),
            { -1.0f, -0.25f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewSource source;
        source.beginStream(c.streamChannels, c.type);
        auto buffer = AudioBuffer::make(c.bufferChannels, 4, 48000);
        std::fill(buffer->channel(0), buffer->channel(0) + 4, c.left);
        if (c.bufferChannels > 1)
            std::fill(buffer->channel(1), buffer->channel(1) + 4, -0.25f);
        source.schedule(buffer);
        source.setPlaying(true);
        if (c.type == PreviewSampleType::float32) {
            std::vector<float> out(static_cast<size_t>(4 * c.streamChannels));
            ASSERT_EQ(source.read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(out.size() * sizeof(float))),
                static_cast<qint64>(out.size() * sizeof(float)));
            for (int ch = 0; ch < c.streamChannels; ++ch)
                EXPECT_FLOAT_EQ(out[static_cast<size_t>(ch)], c.firstFrame[static_cast<size_t>(ch)]);
        } else {
            std::vector<int16_t> out(static_cast<size_t>(4 * c.streamChannels));
            ASSERT_EQ(source.read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(out.size() * sizeof(int16_t))),
                static_cast<qint64>(out.size() * sizeof(int16_t)));
            for (int ch = 0; ch < c.streamChannels; ++ch)
                EXPECT_NEAR(out[static_cast<size_t>(ch)] / 32767.0, c.firstFrame[static_cast<size_t>(ch)], 1e-4);
        }
    }
}

TEST_F(PreviewSourceFixture, VolumeChangesGlideOverOnePeriod)
{
    source.schedule(TestSignals::constant(2, 10 * period, 48000, 1.0f));
    source.setPlaying(true);
    pull(source, period);
    source.setVolume(0);
    const std::vector<float> fading = pull(source, period);
    EXPECT_NEAR(fading[0], 1.0f, 0.01f);
    EXPECT_NEAR(fading[period], 0.5f, 0.01f); // halfway (frame 256)
    EXPECT_EQ(fading[2 * period - 1], 0.0f);
    for (size_t i = 2; i < fading.size(); i += 2)
        EXPECT_LE(fading[i], fading[i - 2]);
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);

    // A fresh player starts right at its volume.
    source.setVolume(1);
    source.resetGain();
    EXPECT_EQ(pull(source, period)[0], 1.0f);
}

TEST_F(PreviewSourceFixture, PauseHoldsThePositionAndStopLetsTheBufferGo)
{
    AudioBufferPtr buffer = numbered(2, 4 * period);
    const std::weak_ptr<AudioBuffer> watch = buffer;
    const uint64_t serial = source.schedule(std::move(buffer));
    source.setPlaying(true);
    pull(source, period);
    source.setPlaying(false);
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    source.setPlaying(true);
    EXPECT_FLOAT_EQ(pull(source, period)[0], 0.513f); // frame 512 continues

    source.stopPlayer();
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    source.setPlaying(true); // nothing left to play
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    EXPECT_FALSE(watch.expired()); // the pull never frees
    source.update(0);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(source.heardFrames(serial + 10));
}

// The output's thread rests while the source is idle, so idle must mean that
// nothing can sound until the player changes: not while a buffer is
// scheduled, held, paused, still being written or still being heard, nor while
// one let go waits to be freed.
TEST_F(PreviewSourceFixture, IdleOnlyOnceNothingCanSoundAndAllThatSoundedHasBeenPlayed)
{
    EXPECT_TRUE(source.isIdle(0)) << "nothing ever scheduled";
    source.schedule(numbered(2, 3 * period));
    EXPECT_FALSE(source.isIdle(0)) << "scheduled";
    pull(source, period);
    EXPECT_FALSE(source.isIdle(period)) << "on the player, not started";
    source.setPlaying(true);
    pull(source, period);
    source.setPlaying(false);
    pull(source, period);
    EXPECT_FALSE(source.isIdle(3 * period)) << "paused within it";
    source.setPlaying(true);
    pull(source, 3 * period); // its last two periods up to stream frame 5 × period, then silence
    EXPECT_FALSE(source.isIdle(5 * period - 1)) << "its end not yet played";
    EXPECT_TRUE(source.isIdle(5 * period));

    source.schedule(numbered(2, 2 * period));
    pull(source, period);
    EXPECT_FALSE(source.isIdle(8 * period)) << "playing";
    source.stopPlayer();
    EXPECT_FALSE(source.isIdle(8 * period)) << "stopped, not yet let go";
    pull(source, period);
    EXPECT_FALSE(source.isIdle(9 * period)) << "let go, not yet freed";
    source.update(9 * period);
    EXPECT_TRUE(source.isIdle(9 * period));

    // Handed out as far as it is written, it holds there and goes on once
    // more is written.
    auto growing = std::make_shared<PreviewBuffer>(numbered(2, 2 * period), 2 * period);
    growing->publish(period);
    source.schedule(growing);
    source.setPlaying(true);
    pull(source, 2 * period);
    EXPECT_FALSE(source.isIdle(11 * period)) << "still being written";
    growing->complete(period);
    EXPECT_TRUE(source.isIdle(11 * period)) << "complete where it held";

    // A stop written back over sound not yet played: only what is still
    // handed out with sound has to be played first.
    source.schedule(numbered(2, 4 * period));
    pull(source, 2 * period); // stream frames 10 to 12 × period
    source.stopPlayer();
    source.rewindTo(11 * period);
    pull(source, period);
    source.update(11 * period);
    EXPECT_TRUE(source.isIdle(11 * period));
}

TEST_F(PreviewSourceFixture, AReplacedBufferThatWasNeverPulledIsFreedAtOnce)
{
    AudioBufferPtr first = numbered(2, 100);
    const std::weak_ptr<AudioBuffer> watch = first;
    source.schedule(std::move(first));
    source.schedule(TestSignals::constant(2, 100, 48000, 0.25f));
    EXPECT_TRUE(watch.expired());
    source.setPlaying(true);
    EXPECT_EQ(pull(source, period)[0], 0.25f);
}

TEST_F(PreviewSourceFixture, HeardFramesFollowWhatTheDevicePlayed)
{
    const uint64_t first = source.schedule(numbered(2, 3 * period));
    EXPECT_FALSE(source.heardFrames(first)); // nothing accounted for yet
    source.setPlaying(true);
    pull(source, period);
    pull(source, period);
    // The device has played 700 frames of the 1024 handed out.
    EXPECT_EQ(source.update(700), 0u);
    EXPECT_EQ(source.heardFrames(first), 700);

    // Paused for a period: the device plays silence, the position holds.
    source.setPlaying(false);
    pull(source, period);
    source.setPlaying(true);
    pull(source, period); // frames 1024…1535, the end of the buffer
    source.update(2 * period + 100);
    EXPECT_EQ(source.heardFrames(first), 2 * period);
    source.update(3 * period + 100);
    EXPECT_EQ(source.heardFrames(first), 2 * period + 100);

    // Heard to its end: reported once.
    pull(source, period);
    EXPECT_EQ(source.update(4 * period - 1), 0u);
    EXPECT_EQ(source.update(4 * period), first);
    EXPECT_EQ(source.heardFrames(first), 3 * period);
    EXPECT_EQ(source.update(5 * period), 0u);

    // A newer buffer: the old serial is no longer answered for.
    const uint64_t second = source.schedule(numbered(2, 4 * period));
    pull(source, period);
    source.update(5 * period + 10);
    EXPECT_FALSE(source.heardFrames(first));
    EXPECT_EQ(source.heardFrames(second), 10);
    // A new stream starts counting afresh.
    source.beginStream(2, PreviewSampleType::float32);
    pull(source, period);
    source.update(20);
    EXPECT_EQ(source.heardFrames(second), period + 20);
}

TEST_F(PreviewSourceFixture, ARewoundStreamIsHandedOutAgainWithThePlayersNewState)
{
    const uint64_t first = source.schedule(numbered(2, 8 * period));
    EXPECT_FALSE(source.startsBufferAt(0)); // scheduled, not playing
    source.setPlaying(true);
    EXPECT_TRUE(source.startsBufferAt(0));
    for (int k = 0; k < 3; ++k)
        pull(source, period);
    EXPECT_FALSE(source.startsBufferAt(700)); // it goes on there
    EXPECT_TRUE(source.startsBufferAt(0));

    // Back to frame 700 with a new volume: the buffer goes on from its frame
    // 700, gliding from the gain it had there.
    source.setVolume(0.5f);
    source.rewindTo(700);
    EXPECT_EQ(source.streamFrames(), 700);
    const std::vector<float> again = pull(source, period);
    EXPECT_NEAR(again[0], 0.701f, 0.001f);
    EXPECT_NEAR(again[2 * (period - 1)], 0.5f * 0.001f * (700 + period), 0.001f);
    EXPECT_EQ(source.update(900), 0u);
    EXPECT_EQ(source.heardFrames(first), 900);

    // Paused in place: silence from there, the position held for resuming.
    source.setPlaying(false);
    EXPECT_FALSE(source.startsBufferAt(800));
    source.rewindTo(800);
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
    source.setPlaying(true);
    source.setVolume(1.0f);
    source.resetGain();
    source.rewindTo(900);
    EXPECT_FLOAT_EQ(pull(source, period)[0], 0.801f); // resumes at its frame 800

    // A buffer taken after the frame rewound to starts again from its first frame.
    const uint64_t second = source.schedule(numbered(2, 4 * period));
    EXPECT_TRUE(source.startsBufferAt(source.streamFrames()));
    const int64_t secondStart = source.streamFrames();
    pull(source, period);
    pull(source, period);
    source.rewindTo(secondStart + 64);
    EXPECT_FLOAT_EQ(pull(source, period)[0], 0.065f); // goes on at its frame 64
    source.rewindTo(secondStart - 10);
    EXPECT_TRUE(source.startsBufferAt(secondStart - 10));
    const std::vector<float> restarted = pull(source, period);
    EXPECT_FLOAT_EQ(restarted[0], 0.001f);
    EXPECT_FLOAT_EQ(restarted[2 * 20], 0.021f);
    source.update(secondStart - 10 + 300);
    EXPECT_EQ(source.heardFrames(second), 300);
    EXPECT_FALSE(source.heardFrames(first));

    // A stop written over what was queued: silence from there on.
    source.stopPlayer();
    EXPECT_FALSE(source.startsBufferAt(secondStart));
    source.rewindTo(secondStart);
    for (float sample : pull(source, period))
        EXPECT_EQ(sample, 0.0f);
}

TEST_F(PreviewSourceFixture, ABufferStillBeingWrittenPlaysAsFarAsItIsReadyAndEndsOnlyOnceComplete)
{
    // Room for 1000 frames, 300 of them written so far.
    auto growing = std::make_shared<PreviewBuffer>(numbered(2, 1000), 1000);
    growing->publish(300);
    const uint64_t serial = source.schedule(PreviewBufferPtr(growing));
    source.setPlaying(true);
    std::vector<float> samples = pull(source, period);
    EXPECT_FLOAT_EQ(samples[2 * 299], 0.300f);
    EXPECT_EQ(samples[2 * 300], 0.0f) << "held where the writing is";
    EXPECT_EQ(source.update(period), 0u) << "all that is ready was heard, but that is not the end";
    EXPECT_EQ(source.heardFrames(serial), 300);

    growing->publish(700);
    samples = pull(source, period);
    EXPECT_FLOAT_EQ(samples[0], 0.301f); // goes on from the frame it held at
    EXPECT_FLOAT_EQ(samples[2 * 399], 0.700f);
    EXPECT_EQ(samples[2 * 400], 0.0f);
    EXPECT_EQ(source.update(2 * period), 0u);

    // Complete short of its room (a conversion that was ended): it ends there.
    growing->complete(800);
    samples = pull(source, period);
    EXPECT_FLOAT_EQ(samples[0], 0.701f);
    EXPECT_FLOAT_EQ(samples[2 * 99], 0.800f);
    EXPECT_EQ(samples[2 * 100], 0.0f);
    EXPECT_EQ(source.update(2 * period + 99), 0u);
    EXPECT_EQ(source.update(2 * period + 100), serial);
    EXPECT_EQ(source.heardFrames(serial), 800);
}

TEST_F(PreviewSourceFixture, ABufferWithoutFramesEndsOnceItsTurnIsHeard)
{
    source.schedule(numbered(2, period));
    source.setPlaying(true);
    pull(source, period);
    const uint64_t empty = source.schedule(AudioBuffer::make(2, 0, 48000));
    pull(source, period);
    EXPECT_EQ(source.update(period - 1), 0u);
    EXPECT_EQ(source.update(period), empty);
}

TEST_F(PreviewSourceFixture, ThePullAllocatesNothing)
{
    std::vector<float> out(static_cast<size_t>(2 * period));
    char* data = reinterpret_cast<char*>(out.data());
    const qint64 bytes = static_cast<qint64>(out.size() * sizeof(float));
    int pulled = 0;
    for (int round = 0; round < 20; ++round) {
        source.schedule(TestSignals::sine(2, 3 * period + 7, 48000, 440, 0.5f));
        source.setPlaying(true);
        source.setVolume(round % 2 ? 0.25f : 1.0f);
        countingAllocations = true;
        for (int i = 0; i < 5; ++i) {
            pulled += source.read(data, bytes) == bytes ? 1 : 0;
            if (i == 2)
                source.setPlaying(false);
        }
        countingAllocations = false;
        if (round % 3 == 0)
            source.stopPlayer();
        source.update(source.streamFrames());
    }
    EXPECT_EQ(pulled, 100);
    EXPECT_EQ(allocations, 0);
}
