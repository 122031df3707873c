#include "support/TestSignals.h"

#include "chain/modules/StretchBeats.h"
#include "chain/modules/StretchProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace TestSignals;

// Irregular spacing, so that no click sits at the same place within the analysis
// hop as another.
const std::vector<int64_t> clickPositions { 3000, 14211, 25102, 37777, 48000, 61020, 70300, 83333 };
constexpr int64_t clickTrainFrames = 100000;

StretchSettings beats(double stretch, double windowMilliseconds = 100)
{
    StretchSettings settings;
    settings.mode = StretchMode::beats;
    settings.stretch = { stretch, std::nullopt };
    settings.windowMilliseconds = windowMilliseconds;
    settings.smear = 0.5;
    settings.maxFrames = 10 * 48000;
    settings.seed = 21;
    return settings;
}

// Where `run` appears verbatim in `samples`, from `from` on; -1 when nowhere.
int64_t find(const std::vector<float>& samples, const std::vector<float>& run, int64_t from)
{
    const auto count = static_cast<int64_t>(samples.size());
    const auto length = static_cast<int64_t>(run.size());
    for (int64_t at = from; at + length <= count; ++at) {
        if (std::equal(run.begin(), run.end(), samples.begin() + at))
            return at;
    }
    return -1;
}

TEST(StretchOnsets, EveryClickIsFoundOnceJustBeforeItsAttack)
{
    // An onset is reported at the start of the hop after the frame whose flux
    // peaks; that frame already holds the click near its end, so onsets come
    // one to three hops (256 frames each) early, never late.
    for (double sampleRate : { 44100.0, 48000.0 }) {
        for (int channels : { 1, 2 }) {
            const StretchChannels input
                = channelsOf(*clicks(channels, clickTrainFrames, sampleRate, clickPositions, 0.05f));
            const std::vector<int64_t> onsets = detectOnsets(input, sampleRate);
            ASSERT_EQ(onsets.size(), clickPositions.size()) << sampleRate << ", " << channels << " channels";
            for (size_t i = 0; i < onsets.size(); ++i) {
                EXPECT_EQ(onsets[i] % 256, 0);
                EXPECT_LE(onsets[i], clickPositions[i]) << sampleRate << " click " << i;
                EXPECT_GE(onsets[i], clickPositions[i] - 768) << sampleRate << " click " << i;
            }
        }
    }
}

TEST(StretchOnsets, WeakCloseAndShortCasesGiveNoOnset)
{
    const double sampleRate = 48000;
    // A click 30 ms after another falls inside the 60 ms gap.
    const std::vector<int64_t> close
        = detectOnsets(channelsOf(*clicks(1, 40000, sampleRate, { 10000, 11440, 30000 })), sampleRate);
    ASSERT_EQ(close.size(), 2u);
    EXPECT_NEAR(static_cast<double>(close[0]), 10000, 768);
    EXPECT_NEAR(static_cast<double>(close[1]), 30000, 768);

    // A flux peak of 1 or less is never an onset, however it stands out.
    StretchChannels faint = channelsOf(*clicks(1, 40000, sampleRate, { 10000, 30000 }));
    for (float& sample : faint[0])
        sample *= 1e-5f;
    EXPECT_TRUE(detectOnsets(faint, sampleRate).empty());

    // A click in one channel of two is found in their average.
    StretchChannels oneSided = channelsOf(*clicks(2, 40000, sampleRate, { 20000 }));
    std::fill(oneSided[1].begin(), oneSided[1].end(), 0.0f);
    EXPECT_EQ(detectOnsets(oneSided, sampleRate).size(), 1u);

    EXPECT_TRUE(detectOnsets(channelsOf(*clicks(1, 2048, sampleRate, { 1000 })), sampleRate).empty())
        << "under 2049 frames";
    EXPECT_TRUE(detectOnsets(StretchChannels(2, std::vector<float>(48000)), sampleRate).empty()) << "silence";
}

TEST(StretchBeats, EveryAttackPassesUnchangedAndTheRestIsStretched)
{
    const double sampleRate = 48000;
    const StretchChannels input = channelsOf(*clicks(2, clickTrainFrames, sampleRate, clickPositions, 0.05f));
    const std::vector<int64_t> onsets = detectOnsets(input, sampleRate);
    ASSERT_EQ(onsets.size(), clickPositions.size());
    for (double stretch : { 0.7, 2.0, 3.0 }) {
        const StretchChannels output = stretchChannels(input, beats(stretch), sampleRate);
        const auto length = static_cast<int64_t>(output[0].size());
        // Each segment ends up to a 5 ms crossfade (240 frames) and half an inner
        // grain (960 frames) short of its target.
        const auto target = static_cast<int64_t>(std::round(stretch * clickTrainFrames));
        EXPECT_LE(length, target) << stretch;
        EXPECT_GE(length, target - (240 + 960) * static_cast<int64_t>(onsets.size() + 1)) << stretch;

        // The kept attack (100 ms, less the 5 ms blend into the body) of every
        // onset appears sample for sample, in order.
        int64_t from = 0;
        for (size_t i = 0; i < onsets.size(); ++i) {
            for (int c = 0; c < 2; ++c) {
                const std::vector<float> attack(
                    input[c].begin() + onsets[i], input[c].begin() + onsets[i] + 4800 - 240);
                const int64_t at = find(output[c], attack, from);
                ASSERT_GE(at, 0) << "stretch " << stretch << " onset " << i << " channel " << c;
                EXPECT_NEAR(static_cast<double>(at), stretch * static_cast<double>(onsets[i]),
                    0.06 * stretch * clickTrainFrames)
                    << "stretch " << stretch << " onset " << i;
                if (c == 1)
                    from = at + 1;
            }
        }
        EXPECT_EQ(output[0].back(), 0.0f);
        EXPECT_EQ(output[1].back(), 0.0f);
    }
}

TEST(StretchBeats, ASegmentTooShortToStretchIsFollowedBySilence)
{
    // 44.1 kHz, Window 100 ms, Stretch 4, 2000 frames: no onsets, one segment
    // shorter than its attack. It passes unchanged but for a 12 ms fade-out (529
    // frames), then silence up to 8000 frames.
    const double sampleRate = 44100;
    const StretchChannels input = channelsOf(*sine(2, 2000, sampleRate, 440, 0.5f, 1));
    const StretchChannels output = stretchChannels(input, beats(4), sampleRate);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(output[c].size(), 8000u);
        for (int64_t i = 0; i < 2000 - 529; ++i)
            ASSERT_EQ(output[c][i], input[c][i]) << i;
        for (int64_t j = 0; j < 529; ++j)
            ASSERT_EQ(output[c][1999 - j], input[c][1999 - j] * (static_cast<float>(j) / 529.0f)) << j;
        for (int64_t i = 2000; i < 8000; ++i)
            ASSERT_EQ(output[c][i], 0.0f) << i;
    }
}

TEST(StretchBeats, StopsAtTheMaximumLength)
{
    const double sampleRate = 48000;
    const StretchChannels input = channelsOf(*clicks(1, clickTrainFrames, sampleRate, clickPositions, 0.05f));
    StretchSettings limited = beats(2);
    const StretchChannels full = stretchChannels(input, limited, sampleRate);
    limited.maxFrames = 40000;
    const StretchChannels cut = stretchChannels(input, limited, sampleRate);
    ASSERT_EQ(cut[0].size(), 40000u);
    // The segments before the cut are rendered as in the full render. The segment
    // that reaches the maximum ends a crossfade short of it, so a 240-frame sliver
    // of the next attack fills the rest; its join (12 ms) and the end fade (12 ms)
    // change the frames before it.
    for (int64_t i = 0; i < 40000 - 240 - 2 * 576; ++i)
        ASSERT_EQ(cut[0][i], full[0][i]) << i;
    EXPECT_EQ(cut[0].back(), 0.0f);
}

TEST(StretchBeats, AShortSegmentHandsOverToTheNextAtEqualPower)
{
    // Window 10 ms keeps 480-frame attacks, so a first segment that ends at the
    // 512-frame onset is too short to stretch: it is followed by silence, and the
    // last 12 ms of that silence fade in the input leading up to the onset
    // (sin θ, θ from 0 to π/2) before the next segment starts.
    const double sampleRate = 48000;
    const StretchChannels input = channelsOf(*clicks(1, 20000, sampleRate, { 900 }, 0.05f));
    const std::vector<int64_t> onsets = detectOnsets(input, sampleRate);
    ASSERT_EQ(onsets, std::vector<int64_t> { 512 }) << "the fixture's premise";

    const StretchChannels output = stretchChannels(input, beats(2, 10), sampleRate);
    // The first segment's target is 1024 frames; the join spans min(1024, 512, 576).
    const int64_t join = 512;
    for (int64_t i = 0; i < join; ++i) {
        const double angle = static_cast<double>(i + 1) / (join + 1) * std::numbers::pi / 2;
        EXPECT_NEAR(output[0][1024 - join + i], input[0][i] * std::sin(angle), 1e-6) << i;
    }
    for (int64_t i = 0; i < 480 - 240; ++i)
        ASSERT_EQ(output[0][1024 + i], input[0][512 + i]) << "the next attack starts right after, unchanged: " << i;
}

} // namespace
