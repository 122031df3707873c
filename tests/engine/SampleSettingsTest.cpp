/*
 * Checks how start, end, fades and reversal are fitted to a sample and applied to its audio. Times
 * are in seconds and become frames through the buffer's rate. Applying settings that change
 * nothing returns the same buffer, and otherwise the result is a new one with the input left
 * alone. The ramp signals hold a different value at each position, so a sample's value tells which
 * source frame it came from.
 */
#include "engine/SampleSettings.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace {

// The defaults mean no fades and forward playback, so a test names only what it varies.
SampleSettings settings(double start, double end, double fadeIn = 0, double fadeOut = 0, bool reversed = false)
{
    return { start, end, fadeIn, fadeOut, reversed };
}

} // namespace

TEST(SampleSettings, ClampingFitsTheSample)
{
    struct Case {
        SampleSettings input;
        double duration;
        SampleSettings expected;
    };
    // At least 0.01 s stays between start and end: (5, 3) moves the start to 2.99, and an end of
    // -4 becomes 0.01. A sample shorter than that is used whole. The fade-in is limited first and
    // the fade-out gets what remains: in a 5 s part, fades of 4 and 4 become 4 and 1.
    const Case cases[] {
        { settings(5, 3), 10, settings(2.99, 3) },
        { settings(-1, 20), 10, settings(0, 10) },
        { settings(0.002, 0.001), 0.005, settings(0, 0.005) },
        { settings(3, 1, 0.1, 0.1, true), 0.005, settings(0, 0.005, 0.005, 0, true) },
        { settings(1, 6, 4, 4), 10, settings(1, 6, 4, 1) },
        { settings(1, 6, -1, 9), 10, settings(1, 6, 0, 5) },
        { settings(0, -4), 10, settings(0, 0.01) },
    };
    for (const Case& c : cases) {
        const SampleSettings result = c.input.clamped(c.duration);
        EXPECT_NEAR(result.start, c.expected.start, 1e-12);
        EXPECT_NEAR(result.end, c.expected.end, 1e-12);
        EXPECT_NEAR(result.fadeIn, c.expected.fadeIn, 1e-12);
        EXPECT_NEAR(result.fadeOut, c.expected.fadeOut, 1e-12);
        EXPECT_EQ(result.reversed, c.expected.reversed);
    }
}

TEST(SampleSettings, NeutralSettingsHandBackTheSameBuffer)
{
    auto buffer = TestSignals::ramp(2, 44100, 44100, 1, 1000);
    // The buffer lasts exactly 1 s, so neutral settings for that duration cover all of it.
    EXPECT_EQ(SampleSettings::neutral(1.0).apply(buffer), buffer);
    EXPECT_EQ(settings(0, 1.0 - 5e-10).apply(buffer), buffer); // within a nanosecond of the end
    // Clamping comes before the comparison: -2 to 7 becomes 0 to 1, the whole sample.
    EXPECT_EQ(settings(-2, 7).apply(buffer), buffer);
    // Two nanoseconds are far less than one frame, yet they already count as a change and give a
    // new buffer.
    EXPECT_NE(settings(0, 1.0 - 2e-9).apply(buffer), buffer);

    auto empty = AudioBuffer::make(2, 0, 44100);
    // Without frames or a rate there is nothing to convert times with, so even a request to
    // reverse returns the buffer as it is.
    EXPECT_EQ(settings(0.1, 0.2, 0, 0, true).apply(empty), empty);
    auto noRate = TestSignals::ramp(1, 10, 0, 1, 1000);
    EXPECT_EQ(settings(0.1, 0.2, 0, 0, true).apply(noRate), noRate);
}

TEST(SampleSettings, CutsTheUsedPartAndLeavesTheInputAlone)
{
    auto buffer = TestSignals::ramp(2, 1000, 1000, 1, 1000);
    const auto original = buffer->copy();
    const AudioBufferPtr cut = settings(0.1, 0.35).apply(buffer);
    ASSERT_NE(cut, buffer);
    // 0.1 s and 0.35 s at 1000 Hz are frames 100 and 350, with the end left out, so 250 remain.
    // The second channel is offset by 1000, so its last sample is 1000 + 349 = 1349.
    EXPECT_EQ(cut->frameLength(), 250);
    EXPECT_EQ(cut->channelCount(), 2);
    EXPECT_EQ(cut->sampleRate(), 1000);
    EXPECT_EQ(cut->channel(0)[0], 100);
    EXPECT_EQ(cut->channel(1)[249], 1349);
    for (int64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer->channel(1)[i], original->channel(1)[i]);

    // Half a frame rounds away from zero: 1.5 → 2, 4.5 → 5.
    const AudioBufferPtr rounded = settings(0.375, 1.125).apply(TestSignals::ramp(1, 100, 4, 1, 1000));
    EXPECT_EQ(rounded->channel(0)[0], 2);
    // Frames 2, 3 and 4 remain, since the end frame 5 is excluded.
    EXPECT_EQ(rounded->frameLength(), 3);
}

// Start and end refer to the reversed sound, so the order of mirroring and cutting matters.
// Cutting first would take a different stretch of the original.
TEST(SampleSettings, ReversingMirrorsTheWholeSampleBeforeCutting)
{
    auto buffer = TestSignals::ramp(2, 1000, 1000, 1, 1000);
    const AudioBufferPtr mirror = settings(0, 1.0, 0, 0, true).apply(buffer);
    ASSERT_EQ(mirror->frameLength(), 1000);
    for (int64_t j = 0; j < 1000; ++j) {
        ASSERT_EQ(mirror->channel(0)[j], buffer->channel(0)[999 - j]);
        ASSERT_EQ(mirror->channel(1)[j], buffer->channel(1)[999 - j]);
    }

    // Start 0.2 s into the reversed sound: the part of the original ending
    // 0.2 s before its end, backwards.
    const AudioBufferPtr part = settings(0.2, 0.5, 0, 0, true).apply(buffer);
    ASSERT_EQ(part->frameLength(), 300);
    // Reversed frame 200 is original frame 999 - 200 = 799, and reversed frame 499 is original
    // frame 500.
    EXPECT_EQ(part->channel(0)[0], 799);
    EXPECT_EQ(part->channel(0)[299], 500);
}

TEST(SampleSettings, FadesAreLinearRampsToSilence)
{
    auto buffer = TestSignals::constant(1, 100, 100, 1.0f);
    const AudioBufferPtr one = settings(0, 1, 0.01).apply(buffer);
    // A fade of 0.01 s is one frame at 100 Hz, so it silences frame 0 and leaves frame 1 at full
    // level.
    EXPECT_EQ(one->channel(0)[0], 0.0f);
    EXPECT_EQ(one->channel(0)[1], 1.0f);

    const AudioBufferPtr four = settings(0, 1, 0.04, 0.04).apply(buffer);
    // Over four frames the factor is j / 4, reaching 1 on the first frame after the fade. The
    // fade-out mirrors this, so the very last frame is zero.
    const float expectedIn[] { 0, 0.25f, 0.5f, 0.75f, 1 };
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(four->channel(0)[j], expectedIn[j]);
        EXPECT_EQ(four->channel(0)[99 - j], expectedIn[j]);
    }

    // Overlapping fades on a 4-frame part both apply.
    const AudioBufferPtr overlap = settings(0, 0.04, 0.03, 0.01).apply(buffer);
    ASSERT_EQ(overlap->frameLength(), 4);
    // The three-frame fade-in gives 1/3 at frame 1. The one-frame fade-out touches frame 3 alone
    // and makes it zero.
    EXPECT_FLOAT_EQ(overlap->channel(0)[1], 1.0f / 3);
    EXPECT_EQ(overlap->channel(0)[3], 0.0f);
}

TEST(SampleSettings, OnsetAndEndAreTheFirstAndLastFramesAboveMinus70dB)
{
    auto buffer = TestSignals::constant(2, 88200, 44100, 0);
    EXPECT_FALSE(SampleSettings::firstOnset(buffer.get()).has_value());

    // -70 dB is about 0.000316, so 0.0003 stays below it and 0.0004 lies above. The second value
    // is negative and in the other channel, so the magnitude counts and either channel can set the
    // onset.
    buffer->channel(0)[30000] = 0.0003f; // below the threshold
    buffer->channel(1)[44100] = -0.0004f;
    EXPECT_EQ(SampleSettings::firstOnset(buffer.get()), 1.0);
    // The sound ends after its last loud frame.
    EXPECT_EQ(SampleSettings::lastSoundEnd(buffer.get()), 44101.0 / 44100);
    buffer->channel(0)[60000] = 0.5f;
    EXPECT_EQ(SampleSettings::lastSoundEnd(buffer.get()), 60001.0 / 44100);
    EXPECT_FALSE(SampleSettings::lastSoundEnd(TestSignals::constant(2, 100, 44100, 0.0003f).get()).has_value());

    for (const AudioBufferPtr& none : { AudioBuffer::make(1, 0, 44100), TestSignals::constant(1, 10, 0, 1) }) {
        EXPECT_FALSE(SampleSettings::firstOnset(none.get()).has_value());
        EXPECT_FALSE(SampleSettings::lastSoundEnd(none.get()).has_value());
    }

    // Auto Start stops 10 ms short of the end and does nothing without an onset.
    const SampleSettings autoStart = settings(0, 1.5, 0.2).withAutoStart(buffer.get(), 2.0);
    // The onset at 1.0 s lies before the latest allowed start of 1.49 s, so the start moves there
    // and the fade stays.
    EXPECT_DOUBLE_EQ(autoStart.start, 1.0);
    EXPECT_DOUBLE_EQ(autoStart.fadeIn, 0.2);
    // Here the onset lies after the end, so the start stops at 0.5 - 0.01 = 0.49.
    EXPECT_DOUBLE_EQ(settings(0, 0.5).withAutoStart(buffer.get(), 2.0).start, 0.49);
    EXPECT_EQ(settings(0.3, 0.5).withAutoStart(TestSignals::constant(1, 10, 10, 0).get(), 1.0), settings(0.3, 0.5));
}
