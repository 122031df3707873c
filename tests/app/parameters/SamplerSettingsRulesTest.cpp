/*
 * Checks the rules that keep a sample's start, end and fades consistent, and the texts shown for
 * them. The rules take settings by value and return corrected ones, so a case is a before, a
 * written value and an after. They work against D, the top that topFor derives from the sample's
 * duration, and not against the duration itself. Whatever is written, Start stays at least 0.01
 * before End, both stay within 0 and D, and the two fades together fit the region between them.
 */
#include "support/TestSignals.h"

#include "app/parameters/SamplerSettingsRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Rules = SamplerSettingsRules;

SampleSettings settings(double start, double end, double fadeIn = 0, double fadeOut = 0, bool reversed = false)
{
    return { start, end, fadeIn, fadeOut, reversed };
}

// The times get a tiny tolerance because sums such as 3 - 0.01 are not exact in floating point.
void expectSettings(const SampleSettings& actual, const SampleSettings& expected)
{
    EXPECT_NEAR(actual.start, expected.start, 1e-12);
    EXPECT_NEAR(actual.end, expected.end, 1e-12);
    EXPECT_NEAR(actual.fadeIn, expected.fadeIn, 1e-12);
    EXPECT_NEAR(actual.fadeOut, expected.fadeOut, 1e-12);
    EXPECT_EQ(actual.reversed, expected.reversed);
}

// `silence` seconds at 44.1 kHz just below −70 dB and `tone` seconds of a loud
// square wave, in that order, or the other way round.
AudioBufferPtr silenceAndTone(double silence, double tone, bool toneFirst)
{
    // -70 dB is an amplitude of about 0.000316, so the quiet part at 0.0003 lies just under it.
    // The tone flips between -0.5 and 0.5 on successive frames and never passes through zero, so
    // its first frame already counts as loud.
    constexpr double rate = 44100;
    const auto quiet = static_cast<int64_t>(silence * rate);
    const auto loud = static_cast<int64_t>(tone * rate);
    return TestSignals::generated(2, quiet + loud, rate, [=](int, int64_t j) {
        const bool inTone = toneFirst ? j < loud : j >= quiet;
        return inTone ? (j % 2 ? 0.5 : -0.5) : 0.0003;
    });
}

} // namespace

TEST(SamplerSettingsRules, KnobWritesKeepTheRegionAndTheFadesInside)
{
    using Rule = SampleSettings (*)(SampleSettings, double, double);
    struct Case {
        const char* name;
        Rule rule;
        SampleSettings before;
        double value;
        double duration;
        SampleSettings after;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // A written fade gives way to the other one: with Fade Out 1 on a 3 s region, Fade In 2.5
    // becomes 2. When the region shrinks, Fade In is fitted first and Fade Out gets the rest: on
    // 0.5 s, fades of 2 and 1 become 0.5 and 0. In the negative fades row, Start 2 is first pulled
    // to 0.99, before End 1, which leaves Fade Out only 0.01 of the 0.2 asked for.
    const Case cases[] {
        { "Start stops 0.01 before End", &Rules::setStart, settings(0, 3), 5, 10, settings(2.99, 3) },
        { "Start never below 0", &Rules::setStart, settings(1, 3), -1, 10, settings(0, 3) },
        { "End stops 0.01 after Start", &Rules::setEnd, settings(1, 3), 0.5, 10, settings(1, 1.01) },
        { "End never beyond D", &Rules::setEnd, settings(1, 3), 12, 10, settings(1, 10) },
        { "0.005 s sample: End reaches D = 0.01", &Rules::setEnd, settings(0, 0.005), 0.01, 0.005,
            settings(0, 0.01) },
        { "0.005 s sample: Start stays at 0", &Rules::setStart, settings(0, 0.01), 0.01, 0.005, settings(0, 0.01) },
        { "Fade Out 1 caps Fade In at 2 on 3 s", &Rules::setFadeIn, settings(0, 3, 0, 1), 2.5, 10,
            settings(0, 3, 2, 1) },
        { "Fade In 2 caps Fade Out at 1 on 3 s", &Rules::setFadeOut, settings(0, 3, 2, 0), 3, 10,
            settings(0, 3, 2, 1) },
        { "a 1.5 s region squeezes both fades, Fade In first", &Rules::setEnd, settings(0, 3, 1, 1), 1.5, 10,
            settings(0, 1.5, 1, 0.5) },
        { "a short region squeezes Fade In too", &Rules::setStart, settings(0, 3, 2, 1), 2.5, 10,
            settings(2.5, 3, 0.5, 0) },
        // Settings that do not fit the sample (another sample's, a document's)
        // are clamped first: no fade ever turns negative.
        { "unfitting Fade Out, Fade In written", &Rules::setFadeIn, settings(0, 1, 0, 2), 0.3, 10,
            settings(0, 1, 0, 1) },
        { "End beyond D, Fade Out written", &Rules::setFadeOut, settings(0, 12, 0.5, 0), 8, 10,
            settings(0, 10, 0.5, 8) },
        { "negative fades, Fade Out written", &Rules::setFadeOut, settings(2, 1, -1, -1), 0.2, 10,
            settings(0.99, 1, 0, 0.01) },
        { "not a number is refused", &Rules::setStart, settings(1, 3), nan, 10, settings(1, 3) },
        { "infinity is refused", &Rules::setEnd, settings(1, 3), infinity, 10, settings(1, 3) },
        { "a NaN fade is refused", &Rules::setFadeIn, settings(1, 3, 0.5), nan, 10, settings(1, 3, 0.5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The duration goes through topFor first: a 0.005 s sample gets D = 0.01, just enough for
        // the smallest region, 0 to 0.01.
        const SampleSettings after = c.rule(c.before, c.value, Rules::topFor(c.duration));
        expectSettings(after, c.after);
        // expectSettings would let a fade of -1e-13 pass as 0, so the sign is checked on its own.
        EXPECT_GE(after.fadeIn, 0);
        EXPECT_GE(after.fadeOut, 0);
    }
}

TEST(SamplerSettingsRules, TopAndTexts)
{
    EXPECT_EQ(Rules::topFor(0.005), 0.01);
    EXPECT_EQ(Rules::topFor(0), 0.01);
    EXPECT_EQ(Rules::topFor(std::numeric_limits<double>::quiet_NaN()), 0.01);
    EXPECT_EQ(Rules::topFor(9.99), 9.99);

    struct Case {
        double seconds;
        double duration;
        const char* text;
    };
    // D picks the number of decimals, not the value shown: three below 10 s, two from 10 s on.
    // 1.23456 therefore reads 1.235 for a D of 9.99 and 1.23 for a D of 10.
    const Case cases[] {
        { 1.23456, 9.99, "1.235 s" },
        { 9.99, 9.99, "9.990 s" },
        { 1.23456, 10, "1.23 s" },
        { 10, 10, "10.00 s" },
        { 0.01, 0.005, "0.010 s" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::valueText(c.seconds, Rules::topFor(c.duration)), c.text) << c.seconds << " of " << c.duration;
    EXPECT_EQ(Rules::autoStartHelp(), "Sets Start to where the sound begins: the first sample louder than -70 dB");
}

TEST(SamplerSettingsRules, ReverseMirrorsTheRegionAboutDAndSwapsTheFades)
{
    // Mirrored about 10, the region 1 to 3 becomes 10 - 3 = 7 to 10 - 1 = 9, and a second toggle
    // restores it. In the unfitting case below, End 12 is cut to 10 and Fade In 3 to the 2 s
    // region before the mirroring gives 0 to 2 with Fade Out 2.
    const SampleSettings forwards = settings(1, 3, 0.5, 0.25);
    const SampleSettings backwards = Rules::toggleReverse(forwards, 10);
    expectSettings(backwards, settings(7, 9, 0.25, 0.5, true));
    expectSettings(Rules::toggleReverse(backwards, 10), forwards);

    // Unfitting settings are clamped before they are mirrored.
    expectSettings(Rules::toggleReverse(settings(8, 12, 3, 0), 10), settings(0, 2, 0, 2, true));
}

TEST(SamplerSettingsRules, AutoStartFindsWhereTheSoundBeginsAsPlayed)
{
    struct Case {
        const char* name;
        AudioBufferPtr buffer;
        SampleSettings before;
        std::optional<double> start; // none: no change
    };
    const AudioBufferPtr forwards = silenceAndTone(0.5, 1, false);
    const AudioBufferPtr backwards = silenceAndTone(0.5, 1, true);
    // Start counts in playing order. The buffer with its tone first, played in reverse, begins
    // with the 0.5 s of quiet, so Start is 0.5; the other buffer reversed begins with its tone, so
    // Start is 0. An onset at 0.5 behind an End of 0.3 is held at 0.29.
    const Case cases[] {
        { "0.5 s below -70 dB, then a tone", forwards, settings(0, 1.5), 0.5 },
        { "stops 0.01 before End", forwards, settings(0, 0.3), 0.29 },
        { "reversed: a tone, then 0.5 s below -70 dB", backwards, settings(0, 1.5, 0, 0, true), 0.5 },
        { "reversed, the forward onset is not the place", forwards, settings(0, 1.5, 0, 0, true), 0 },
        { "silence", TestSignals::constant(2, 44100, 44100, 0.0002f), settings(0.2, 0.8), std::nullopt },
        { "no audio", nullptr, settings(0.2, 0.8), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1.5 s is the full length of both silenceAndTone buffers, 22050 + 44100 frames, so
        // reversed positions are mirrored about the real end of the audio.
        const double top = Rules::topFor(1.5);
        const std::optional<SampleSettings> after = Rules::autoStart(c.before, c.buffer.get(), top);
        ASSERT_EQ(after.has_value(), c.start.has_value());
        if (after) {
            EXPECT_NEAR(after->start, *c.start, 1e-9);
            EXPECT_EQ(after->end, c.before.end);
        }
    }
}
