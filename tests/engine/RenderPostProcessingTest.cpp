/*
 * Checks the last pass over a finished render: the cut to the maximum file length with its fade,
 * then the scaling of the peak towards a target. The tests compare buffer pointers as well as
 * samples. The same pointer back means nothing had to change, while a different one means the
 * caller's buffer must still hold its old samples. Preferences decide the length and whether
 * scaling happens, and the later tests call the scaling and peak functions directly.
 */
#include "engine/RenderPostProcessing.h"

#include "support/TestSignals.h"
#include "core/PreferenceStore.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>

namespace {

// Waits for the task to finish and passes on the buffer it yields, so callers can compare that
// pointer with the one they put in.
AudioBufferPtr postProcessed(AudioBufferPtr buffer)
{
    return waitForTask(postProcessRender(std::move(buffer)));
}

// The shapes are compared first, because std::equal reads as many samples from b as a has.
bool sameSamples(const AudioBuffer& a, const AudioBuffer& b)
{
    if (a.channelCount() != b.channelCount() || a.frameLength() != b.frameLength())
        return false;
    for (int c = 0; c < a.channelCount(); ++c) {
        if (!std::equal(a.channel(c), a.channel(c) + a.frameLength(), b.channel(c)))
            return false;
    }
    return true;
}

} // namespace

TEST(RenderPostProcessing, CutsToTheMaximumFileLengthWithAFade)
{
    ScopedPreferenceStore preferences;
    // Keeps the 0.5 level unscaled, so the fade's factors can be read straight from the samples.
    preferences.store().setValue("normalizeRenders", false);

    // 661500 frames are 15 s at 44100 Hz, exactly the limit in force when maxFileSeconds is not
    // set. One frame more triggers the cut.
    const AudioBufferPtr fits = TestSignals::constant(1, 661500, 44100, 0.5f);
    EXPECT_EQ(postProcessed(fits), fits);

    const AudioBufferPtr longer = TestSignals::constant(2, 661501, 44100, 0.5f);
    const AudioBufferPtr cut = postProcessed(longer);
    ASSERT_NE(cut, longer);
    ASSERT_EQ(cut->frameLength(), 661500);
    ASSERT_EQ(cut->channelCount(), 2);
    constexpr int fadeFrames = 2205; // 0.05 s
    for (int c = 0; c < 2; ++c) {
        // The fade covers the last 2205 frames. Its first frame still has factor 1 and its last
        // has 1/2205, about 0.00023 after scaling by 0.5, so it ends just above zero.
        EXPECT_EQ(cut->channel(c)[661500 - fadeFrames - 1], 0.5f);
        EXPECT_EQ(cut->channel(c)[661500 - fadeFrames], 0.5f);
        EXPECT_NEAR(cut->channel(c)[661499], 0.5f / fadeFrames, 1e-7);
    }
    EXPECT_EQ(longer->frameLength(), 661501);
    EXPECT_EQ(longer->channel(0)[661499], 0.5f);

    // The limit follows the buffer's own rate: 1 s at 48000 Hz is 48000 frames, whether the excess
    // is a whole second or one frame.
    preferences.store().setValue("maxFileSeconds", 1);
    EXPECT_EQ(postProcessed(TestSignals::constant(1, 96000, 48000, 0.1f))->frameLength(), 48000);
    EXPECT_EQ(postProcessed(TestSignals::constant(1, 48001, 48000, 0.1f))->frameLength(), 48000);

    // A buffer without a usable rate is not cut to nothing.
    const AudioBufferPtr noRate = TestSignals::constant(1, 100, 0, 0.1f);
    EXPECT_EQ(postProcessed(noRate), noRate);
    EXPECT_EQ(postProcessed(nullptr), nullptr);
}

// The gain is the target divided by the peak: 0.891 / 0.5 = 1.782 for the quiet case. For a peak
// of 0.0001 it would be 8910, so the cap of 1000 holds and the peak ends at 0.1.
TEST(RenderPostProcessing, NormalisesToTheTargetWithoutTouchingTheCallersBuffer)
{
    ScopedPreferenceStore preferences;
    struct Case {
        const char* what;
        float peak;
        float expectedPeak;
    };
    const Case cases[] {
        { "quiet", 0.5f, 0.891f },
        { "loud", 1.0f, 0.891f },
        { "very quiet: gain capped at 1000", 0.0001f, 0.1f },
    };
    for (const Case& c : cases) {
        const AudioBufferPtr input = TestSignals::sine(2, 4410, 44100, 441, c.peak);
        // Copied beforehand, so the later comparison would catch scaling done in the caller's
        // buffer.
        const AudioBufferPtr original = input->copy();
        const AudioBufferPtr output = postProcessed(input);
        ASSERT_NE(output, input) << c.what;
        EXPECT_NEAR(TestSignals::peak(*output), c.expectedPeak, 1e-5) << c.what;
        EXPECT_TRUE(sameSamples(*input, *original)) << c.what << ": the caller's buffer changed";
    }

    // Silence has no peak to scale from, and a buffer already at the target needs no gain, so both
    // come back as the same object.
    const AudioBufferPtr silent = TestSignals::constant(2, 4410, 44100, 0);
    EXPECT_EQ(postProcessed(silent), silent);
    EXPECT_EQ(TestSignals::peak(*silent), 0.0f);
    const AudioBufferPtr atTarget = TestSignals::constant(1, 100, 44100, renderPeakTarget);
    EXPECT_EQ(postProcessed(atTarget), atTarget);

    // A cut buffer is the render's own and is scaled in place of a copy.
    preferences.store().setValue("maxFileSeconds", 1);
    const AudioBufferPtr longQuiet = TestSignals::constant(1, 50000, 44100, 0.25f);
    const AudioBufferPtr cutAndScaled = postProcessed(longQuiet);
    EXPECT_EQ(cutAndScaled->frameLength(), 44100);
    // The gain is 0.891 / 0.25 = 3.564. The first sample is used because it lies far from the fade
    // at the end.
    EXPECT_FLOAT_EQ(cutAndScaled->channel(0)[0], 0.891f);
    EXPECT_EQ(longQuiet->channel(0)[0], 0.25f);

    preferences.store().setValue("normalizeRenders", false);
    const AudioBufferPtr untouched = TestSignals::constant(1, 100, 44100, 0.25f);
    EXPECT_EQ(postProcessed(untouched), untouched);
    EXPECT_EQ(untouched->channel(0)[50], 0.25f);
}

// An infinite peak would give a gain of zero and silence the rest. With the odd sample left out of
// the peak, the others go from 0.5 to 0.891. What becomes of the odd sample itself is not checked.
TEST(RenderPostProcessing, NonFiniteSamplesDoNotDecideThePeak)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float odd;
    };
    for (const Case& c : { Case { "infinity", inf }, Case { "minus infinity", -inf }, Case { "NaN", nan } }) {
        AudioBufferPtr buffer = TestSignals::constant(2, 100, 44100, 0.5f);
        buffer->channel(1)[10] = c.odd;
        normalizePeak(*buffer, 0.891f, 1000);
        EXPECT_FLOAT_EQ(buffer->channel(0)[0], 0.891f) << c.what;
        EXPECT_FLOAT_EQ(buffer->channel(1)[11], 0.891f) << c.what;
    }
}

TEST(RenderPostProcessing, NormalizePeakScalesInPlace)
{
    const AudioBufferPtr full = TestSignals::constant(2, 10, 44100, -1.0f);
    normalizePeak(*full, 0.891f, 1000);
    // The peak is a magnitude, so a negative full-scale signal gets the gain 0.891 and keeps its
    // sign.
    EXPECT_EQ(full->channel(1)[3], -0.891f);

    const AudioBufferPtr tiny = TestSignals::constant(1, 10, 44100, 0.0001f);
    normalizePeak(*tiny, 0.891f, 1000);
    // The cap gives a gain of exactly 1000. The expected value uses the same float product, so it
    // can be compared exactly.
    EXPECT_EQ(tiny->channel(0)[0], 0.0001f * 1000.0f);

    const AudioBufferPtr silent = TestSignals::constant(1, 10, 44100, 0);
    normalizePeak(*silent, 0.891f, 1000);
    EXPECT_EQ(TestSignals::peak(*silent), 0);

    const AudioBufferPtr atTarget = TestSignals::constant(1, 10, 44100, 0.891f);
    normalizePeak(*atTarget, 0.891f, 1000);
    EXPECT_EQ(atTarget->channel(0)[0], 0.891f);

    AudioBuffer empty(2, 10, 44100); // no frames
    normalizePeak(empty, 0.891f, 1000);
    EXPECT_EQ(empty.frameLength(), 0);
}

TEST(RenderPostProcessing, PeakLevel)
{
    // A buffer without frames and one without channels both have peak 0.
    EXPECT_EQ(peakLevel(AudioBuffer(2, 100, 44100)), 0);
    EXPECT_EQ(peakLevel(*AudioBuffer::make(0, 100, 44100)), 0);
    const AudioBufferPtr one = TestSignals::constant(2, 100, 44100, 0);
    one->channel(1)[40] = -0.7f;
    EXPECT_EQ(peakLevel(*one), 0.7f);
    // The NaN is passed over, and the 0.7 in the other channel remains the peak.
    one->channel(0)[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(peakLevel(*one), 0.7f);
}
