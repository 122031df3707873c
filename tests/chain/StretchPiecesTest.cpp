/*
 * Checks the building blocks of time stretching one at a time, with no render of a whole sound.
 * The transform and the fast phase, sine and cosine routines are compared with slow
 * double-precision calculations. The window, framing, frame-size, phase-lock and finishing steps
 * are compared with small arrays worked out by hand. The random draws are checked for range,
 * average and repeatability. The tests share no state, so each can run alone and in any order.
 */
#include "support/TestSignals.h"

#include "chain/RealFFT.h"
#include "chain/modules/StretchMath.h"
#include "chain/modules/StretchProcessor.h"
#include "chain/modules/StretchVocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <new>
#include <numbers>

namespace {

TEST(RealFFT, ForwardGivesTheTrueDFTAndInverseGivesTheFrameBack)
{
    for (int size : { 16, 256, 4096 }) {
        RealFFT fft(size);
        ASSERT_EQ(fft.bins().size(), static_cast<size_t>(size / 2 + 1));
        const StretchChannels signal = TestSignals::channelsOf(*TestSignals::noise(1, size, 48000, 1.0f));
        const std::vector<float>& samples = signal[0];
        // The transform works in its own buffers: samples go in through samples(), forward() fills
        // bins(), and inverse() reads the bins and writes over samples(). The original must
        // therefore stay in signal for the comparison at the end.
        std::copy(samples.begin(), samples.end(), fft.samples().begin());
        fft.forward();
        const std::span<std::complex<float>> bins = fft.bins();

        // The direct sum costs size steps per bin, so only a few bins are checked: both ends,
        // their neighbours and two inside. For size 16 these are 0, 1, 5, 5, 7 and 8.
        for (int k : { 0, 1, 5, size / 4 + 1, size / 2 - 1, size / 2 }) {
            std::complex<double> expected;
            for (int i = 0; i < size; ++i)
                expected += static_cast<double>(samples[i]) * std::polar(1.0, -2 * std::numbers::pi * k * i / size);
            // The sum has size terms, so rounding errors and the allowance grow with it: 0.0016
            // for 16 and about 0.41 for 4096.
            const double tolerance = 1e-4 * size;
            EXPECT_NEAR(bins[k].real(), expected.real(), tolerance) << size << " bin " << k;
            EXPECT_NEAR(bins[k].imag(), expected.imag(), tolerance) << size << " bin " << k;
        }
        // For real input each term of these two sums is a sample times 1 or -1, so the imaginary
        // part must be exactly zero, not merely small.
        EXPECT_EQ(bins[0].imag(), 0.0f);
        EXPECT_EQ(bins[size / 2].imag(), 0.0f);

        // The imaginary parts of DC and Nyquist are ignored on the way back, which
        // is unnormalised.
        bins[0].imag(5);
        bins[size / 2].imag(-5);
        fft.inverse();
        // Unnormalised means that the frame comes back multiplied by size, hence the division.
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR(fft.samples()[i] / static_cast<float>(size), samples[i], 1e-5) << size << " frame " << i;
    }
}

TEST(RealFFT, RefusesSizesBelowTwo)
{
    for (int size : { -4, 0, 1 })
        EXPECT_THROW(RealFFT { size }, std::bad_alloc) << size;
}

TEST(StretchMath, PhasesMatchAtan2EverywhereAroundTheCircle)
{
    std::vector<std::complex<float>> bins;
    // Covers the axes, the four quadrants and very unequal parts. The square of 1e-30 underflows
    // to zero in float, so a phase computed from squared magnitudes would fail here.
    for (float re : { 0.0f, 1.0f, -1.0f, 1e-30f, -3.5f, 1e6f })
        for (float im : { 0.0f, 1.0f, -1.0f, 2e-30f, 7.25f, -1e6f })
            bins.emplace_back(re, im);
    for (int i = 0; i < 1001; ++i) {
        const double angle = -std::numbers::pi + 2 * std::numbers::pi * i / 1000;
        bins.emplace_back(static_cast<float>(0.3 * std::cos(angle)), static_cast<float>(0.3 * std::sin(angle)));
    }
    std::vector<float> phases(bins.size());
    phasesOf(bins, phases);
    for (size_t k = 0; k < bins.size(); ++k) {
        if (bins[k] == std::complex<float>()) {
            EXPECT_EQ(phases[k], 0.0f);
            continue;
        }
        // The angle must lie on the right side of the cut: -1 with an imaginary part of +0 is π,
        // and -π would miss by a whole turn.
        EXPECT_NEAR(phases[k], std::atan2(bins[k].imag(), bins[k].real()), 1e-6) << bins[k];
    }

    // A value gives the same phase wherever it lies, the odd last few included.
    std::vector<float> shifted(bins.size() - 3);
    // Leaving out three values moves the others to a different place within a group of four or
    // eight and changes the length from 1037 to 1034. The comparison is exact, so position may not
    // alter even the last bit.
    phasesOf(std::span(bins).subspan(3), shifted);
    for (size_t k = 0; k < shifted.size(); ++k)
        ASSERT_EQ(shifted[k], phases[k + 3]) << k;
}

TEST(StretchMath, SinesAndCosinesMatchTheLibraryOverThousandsOfRadians)
{
    std::vector<float> angles { 0.0f, -0.0f, 1e-20f, std::numbers::pi_v<float>, -std::numbers::pi_v<float> / 2 };
    for (int i = 0; i <= 20000; ++i)
        angles.push_back(static_cast<float>(-3000.0 + 0.3 * i) + 0.001f * static_cast<float>(i % 7));
    std::vector<float> sines(angles.size()), cosines(angles.size());
    sinesAndCosines(angles, sines, cosines);
    for (size_t k = 0; k < angles.size(); ++k) {
        // Near 3000 neighbouring floats are about 0.00024 apart, far more than the tolerance, so
        // the expected value is taken from the stored float and not from the formula that made it.
        ASSERT_NEAR(sines[k], std::sin(static_cast<double>(angles[k])), 1e-6) << angles[k];
        ASSERT_NEAR(cosines[k], std::cos(static_cast<double>(angles[k])), 1e-6) << angles[k];
    }
    std::vector<float> tailSines(2), tailCosines(2);
    // Two angles alone, -0 and 1e-20, must give the same bits as inside the long run; index 1 here
    // is index 2 there.
    sinesAndCosines(std::span(angles).subspan(1, 2), tailSines, tailCosines);
    EXPECT_EQ(tailSines[1], sines[2]);
    EXPECT_EQ(tailCosines[1], cosines[2]);
}

TEST(StretchPieces, HannWindowIsPeriodic)
{
    // Periodic means a period of 4 frames, giving 0, 0.5, 1, 0.5, so copies half a window apart
    // add up to 1. A symmetric window would be 0, 0.75, 0.75, 0.
    const std::vector<float> window = hannWindow(4);
    ASSERT_EQ(window.size(), 4u);
    EXPECT_FLOAT_EQ(window[0], 0);
    EXPECT_FLOAT_EQ(window[1], 0.5f);
    EXPECT_FLOAT_EQ(window[2], 1);
    EXPECT_FLOAT_EQ(window[3], 0.5f);
}

TEST(StretchPieces, ExtractFramePadsWithZerosOutsideTheChannel)
{
    const std::vector<float> channel { 1, 2, 3, 4, 5 };
    struct Case {
        int64_t start;
        std::vector<float> expected;
    };
    for (const Case& c : std::vector<Case> {
             { -2, { 0, 0, 1, 2 } },
             { 3, { 4, 5, 0, 0 } },
             { -1, { 0, 1, 2, 3 } },
             { 1, { 2, 3, 4, 5 } },
             { 5, { 0, 0, 0, 0 } },
             { -9, { 0, 0, 0, 0 } },
         }) {
        // The 7s show up in the result if extractFrame leaves a place unwritten instead of zeroing
        // it.
        std::vector<float> frame(4, 7.0f);
        extractFrame(channel, c.start, frame);
        EXPECT_EQ(frame, c.expected) << c.start;
    }
    std::vector<float> longer(8, 7.0f);
    extractFrame(channel, -1, longer);
    EXPECT_EQ(longer, (std::vector<float> { 0, 1, 2, 3, 4, 5, 0, 0 }));
}

TEST(StretchPieces, FrameSizeFollowsTheWindowWithinItsCaps)
{
    struct Case {
        double milliseconds, sampleRate;
        bool locked;
        int64_t inputLength;
        int expected;
    };
    // The floor of 256 wins over the input length, as the 200-frame case shows. Locking also
    // lowers the upper limit: 3000 ms at 48 kHz is 144000 frames, which gives 131072 unlocked but
    // 16384 locked.
    for (const Case& c : std::vector<Case> {
             { 100, 44100, false, 200, 256 }, // halved down to max(256, length)
             { 100, 44100, false, 300, 256 },
             { 100, 48000, false, 5000, 4096 },
             { 100, 48000, true, 100000, 8192 }, // 4800 frames: the next power of two
             { 10, 8000, false, 100000, 256 }, // at least 256
             { 3000, 48000, false, 1000000, 131072 },
             { 3000, 48000, true, 1000000, 16384 },
         })
        EXPECT_EQ(vocoderFrameSize(c.milliseconds, c.sampleRate, c.locked, c.inputLength), c.expected)
            << c.milliseconds << " ms at " << c.sampleRate << (c.locked ? " locked" : "") << ", " << c.inputLength;
}

TEST(StretchPieces, PhaseLockGivesEveryBinItsPeaksPhase)
{
    // Peaks at 2 and 6 (a plateau counts from its first bin); peak 2 owns bins 0…4,
    // peak 6 owns 5…8.
    const std::vector<float> magnitudes { 0, 1, 3, 1, 0, 2, 5, 5, 1 };
    // Whole numbers here and tenths in the analysis phases show which peak a bin followed. Bin 7
    // must give 16 + (0.8 - 0.7) = 16.1; were the plateau's second bin a peak of its own, it would
    // keep 17.
    const std::vector<float> synthesis { 10, 11, 12, 13, 14, 15, 16, 17, 18 };
    const std::vector<float> analysis { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f };
    std::vector<float> locked(9);
    phaseLock(synthesis, analysis, magnitudes, locked);
    for (int i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(locked[i], 12 + (analysis[i] - 0.3f)) << i;
    for (int i = 5; i <= 8; ++i)
        EXPECT_FLOAT_EQ(locked[i], 16 + (analysis[i] - 0.7f)) << i;

    // A falling spectrum has no peaks: the synthesis phases pass unchanged.
    phaseLock(synthesis, analysis, std::vector<float> { 9, 8, 7, 6, 5, 4, 3, 2, 1 }, locked);
    // The largest value sits at bin 0, so an edge bin does not count as a peak. The buffer still
    // held the previous result, so the phases must really be copied.
    EXPECT_EQ(locked, synthesis);
}

TEST(StretchPieces, FinishStretchCutsToOneLengthAndFadesTheEnd)
{
    // Rate 1000: the fade is 10 frames.
    const StretchChannels channels { std::vector<float>(100, 1.0f), std::vector<float>(80, 1.0f) };
    const StretchChannels finished = finishStretch(channels, 1000, 1000);
    ASSERT_EQ(finished.size(), 2u);
    for (const auto& channel : finished) {
        ASSERT_EQ(channel.size(), 80u) << "the shortest channel sets the length";
        // With 80 frames the fade covers 70 to 79, so 69 is the last untouched frame. Gains run
        // from 0.9 at frame 70 down to 0 at 79.
        EXPECT_EQ(channel[69], 1.0f);
        for (int k = 0; k < 10; ++k)
            EXPECT_FLOAT_EQ(channel[79 - k], static_cast<float>(k) / 10.0f) << k;
    }
    EXPECT_EQ(finishStretch(channels, 50, 1000)[1].size(), 50u);
    EXPECT_EQ(finishStretch(channels, 0, 1000)[0], std::vector<float> { 1.0f })
        << "at least one frame, too short to fade";
    // Six frames allow a fade of three, not ten, so the last three gains are 2/3, 1/3 and 0.
    const StretchChannels shortOnes { std::vector<float>(6, 1.0f) };
    EXPECT_EQ(finishStretch(shortOnes, 100, 1000)[0], (std::vector<float> { 1, 1, 1, 2 / 3.0f, 1 / 3.0f, 0 }))
        << "a fade of at most half the length";
    EXPECT_TRUE(finishStretch({}, 100, 1000).empty());
}

TEST(StretchPieces, DrawsStayInTheirClosedRanges)
{
    SplitMix64Generator generator(99);
    double phaseSum = 0, jitterSum = 0;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        const float phase = phaseDraw(generator);
        const double jitter = jitterDraw(generator);
        ASSERT_LE(std::abs(phase), std::numbers::pi_v<float>);
        ASSERT_LE(std::abs(jitter), 1.0);
        phaseSum += phase;
        jitterSum += jitter;
    }
    // The seed is fixed, so the averages do not change between runs. For evenly spread phases the
    // mean of 20000 draws strays by about 0.013, well inside the limit.
    EXPECT_NEAR(phaseSum / count, 0, 0.05);
    EXPECT_NEAR(jitterSum / count, 0, 0.02);

    SplitMix64Generator first(5), second(5);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(phaseDraw(first), phaseDraw(second));
}

} // namespace
