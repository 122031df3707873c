#include "audio/PreviewConverter.h"

#include "audio/PreviewSource.h"

#include "AudioTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Waits, without an event loop, until `buffer` has `frames` ready or is complete.
bool readyUpTo(const PreviewBuffer& buffer, int64_t frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const PreviewBuffer::Progress progress = buffer.progress();
        if (progress.complete || progress.readyFrames >= frames)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}

} // namespace

// Played as an output plays it, a period at a time while the rest is still
// being converted: what is heard is the whole-buffer conversion at the main
// volume, sample for sample, and the sound ends right after its last frame.
TEST(PreviewConverter, ALongRenderPlaysBlockWiseAsTheWholeBufferConversionGivesIt)
{
    constexpr double sourceRate = 44100;
    const AudioFormat format { 48000, 2 };
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20));
    const AudioBufferPtr render = TestSignals::noise(2, static_cast<int64_t>(120 * sourceRate), sourceRate);

    PreviewConverter converter;
    const PreviewBufferPtr buffer = converter.prepare(render, format, gain);
    ASSERT_TRUE(buffer);
    // The player can start at once.
    EXPECT_GE(buffer->progress().readyFrames, static_cast<int64_t>(PreviewConverter::firstBlockSeconds * format.sampleRate));

    PreviewSource source;
    source.beginStream(format.channelCount, PreviewSampleType::float32);
    const uint64_t serial = source.schedule(buffer);
    source.setPlaying(true);

    const AudioBufferPtr whole = convertBuffer(render, format);
    const int64_t length = whole->frameLength();
    EXPECT_EQ(buffer->expectedFrames(), length);
    constexpr int64_t period = 4800;
    std::vector<float> pulled(static_cast<size_t>(period * format.channelCount));
    int64_t frame = 0;
    int64_t mismatches = 0;
    std::optional<int64_t> firstMismatch;
    uint64_t ended = 0;
    while (frame < length) {
        ASSERT_TRUE(readyUpTo(*buffer, frame + period)) << "the conversion stalled at frame " << frame;
        source.read(reinterpret_cast<char*>(pulled.data()), static_cast<qint64>(pulled.size() * sizeof(float)));
        for (int64_t i = 0; i < period; ++i) {
            for (int c = 0; c < format.channelCount; ++c) {
                const float expected = frame + i < length ? whole->channel(c)[frame + i] * gain : 0.0f;
                if (pulled[static_cast<size_t>(i * format.channelCount + c)] != expected && mismatches++ == 0)
                    firstMismatch = frame + i;
            }
        }
        frame += period;
        ended = source.update(std::min(frame, length));
        ASSERT_TRUE(ended == 0 || frame >= length) << "ended early, at frame " << frame;
    }
    EXPECT_EQ(mismatches, 0) << "the first at frame " << firstMismatch.value_or(-1);
    EXPECT_EQ(ended, serial);
}

TEST(PreviewConverter, ASoundWhoseConversionIsEndedStillEnds)
{
    const AudioBufferPtr render = TestSignals::noise(2, 20 * 44100, 44100);
    PreviewConverter converter;
    const PreviewBufferPtr first = converter.prepare(render, { 48000, 2 }, 1.0f);
    const PreviewBufferPtr second = converter.prepare(render, { 48000, 2 }, 0.5f);
    converter.cancel();
    for (const PreviewBufferPtr& buffer : { first, second }) {
        ASSERT_TRUE(buffer);
        // Whether it was ended or had finished already, it is complete: a
        // player that still holds it reaches its end.
        EXPECT_TRUE(AudioTest::wholeBuffer(buffer));
        EXPECT_GE(buffer->progress().readyFrames, static_cast<int64_t>(PreviewConverter::firstBlockSeconds * 48000));
    }
}
