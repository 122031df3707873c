/*
 * Renders test signals through the eight-band equalizer and compares the result with its response
 * function, with known filter figures or with the input. The checks build on each other: rendered
 * impulses are held against eqResponse, and eqResponse against values worked out by hand, so the
 * two cannot drift together unnoticed. Plain parameter values go through renderEQ, while tests
 * with moving parameters build their bands with steadyBands, put a curve in place of one value and
 * call EQProcessor::process directly.
 */
#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/EQProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TestSignals;
using EQProcessor::BandType;

namespace {

AudioBufferPtr renderEQ(const AudioBufferPtr& input, const ParameterValues& values)
{
    return renderModule(input, values, std::nullopt, ModuleType::eq);
}

// Band n (1…8) set up by its four values.
ParameterValues bandValues(int n, BandType type, double frequency, double gain, double q)
{
    const std::string number = std::to_string(n);
    // Parameter names count bands from 1 but the band arrays count from 0, so "2 Gain" ends up in
    // bands[1].
    return { { number + " Type", static_cast<double>(type) }, { number + " Freq", frequency },
        { number + " Gain", gain }, { number + " Q", q } };
}

ParameterValues merged(std::initializer_list<ParameterValues> parts)
{
    ParameterValues result;
    // Inserting keeps an entry that is already there, so if two parts set the same band the
    // earlier one would win.
    for (const ParameterValues& part : parts)
        result.insert(part.begin(), part.end());
    return result;
}

// Gives each band its plain values with no curves. A test can then add a curve to a single
// parameter and know that nothing else moves.
std::array<EQProcessor::ModulatedBand, EQProcessor::bandCount> steadyBands(const ParameterValues& values)
{
    std::array<EQProcessor::ModulatedBand, EQProcessor::bandCount> result;
    const auto bands = EQProcessor::bands(values);
    for (size_t i = 0; i < bands.size(); ++i)
        result[i] = { bands[i], { bands[i].frequency, std::nullopt }, { bands[i].gain, std::nullopt },
            { bands[i].q, std::nullopt } };
    return result;
}

double responseAt(const ParameterValues& values, double frequency, double sampleRate)
{
    return EQProcessor::eqResponse(values, { frequency }, sampleRate)[0];
}

TEST(EQProcessing, DefaultValuesLeaveTheSoundAlone)
{
    const auto input = noise(2, 1000, 48000);
    // Both sides are buffer pointers, so this compares identity and not samples: with nothing to
    // do, no copy is made.
    EXPECT_EQ(renderEQ(input, {}), input) << "the very same buffer";
    ParameterValues defaults;
    for (const ParameterDefinition& row : parameterDefinitions(ModuleType::eq))
        defaults[row.name] = row.defaultValue;
    EXPECT_EQ(renderEQ(input, defaults), input);
    // Exact zeros can be expected because a band that is off or flat contributes no section, so no
    // rounding creeps in. The list runs to 30 kHz, past half the sample rate, and must be zero
    // there as well.
    for (double value : EQProcessor::eqResponse(defaults, logFrequencies(10, 30000, 40), 48000))
        EXPECT_EQ(value, 0.0);
}

TEST(EQProcessing, ImpulseResponseFollowsTheResponseFunction)
{
    // Bands 1 to 4 default to a shelf, two bells and a shelf at 0 dB: each case sets
    // what it needs and leaves the rest flat.
    struct Case {
        const char* what;
        double sampleRate;
        ParameterValues values;
    };
    const Case cases[] = {
        { "bell", 48000, bandValues(2, BandType::bell, 1000, 12, 2) },
        { "cut bell", 44100, bandValues(3, BandType::bell, 3000, -18, 0.5) },
        { "low shelf", 48000, bandValues(1, BandType::lowShelf, 200, -9, 0.71) },
        { "high shelf", 96000, bandValues(4, BandType::highShelf, 6000, 6, 1.2) },
        { "notch", 44100, bandValues(5, BandType::notch, 3000, 0, 4) },
        { "low cut", 48000, bandValues(6, BandType::lowCut, 100, 0, 0.71) },
        { "high cut", 44100, bandValues(7, BandType::highCut, 5000, 0, 3) },
        { "low cut 4x", 44100, bandValues(8, BandType::lowCut4x, 300, 0, 0.71) },
        { "resonant high cut 4x", 96000, bandValues(5, BandType::highCut4x, 2000, 0, 4) },
        { "every band at once", 48000,
            merged({ bandValues(1, BandType::lowShelf, 80, 4, 0.71), bandValues(2, BandType::bell, 400, -6, 1),
                bandValues(3, BandType::bell, 2500, 5, 3), bandValues(4, BandType::highShelf, 9000, -3, 0.71),
                bandValues(5, BandType::notch, 1000, 0, 8), bandValues(6, BandType::lowCut, 30, 0, 0.71),
                bandValues(7, BandType::highCut4x, 16000, 0, 0.71), bandValues(8, BandType::bell, 6000, 2, 0.3) }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A unit impulse contains every frequency at the same level, so the spectrum of the output
        // is the response itself. The buffer lasts one second, which gives low, narrow bands time
        // to ring out.
        const auto response = renderEQ(impulse(2, static_cast<int64_t>(c.sampleRate), c.sampleRate), c.values);
        // Stops just short of half the sample rate, for example at 23520 Hz for 48 kHz.
        const std::vector<double> frequencies = logFrequencies(20, 0.49 * c.sampleRate, 60);
        const std::vector<double> expected = EQProcessor::eqResponse(c.values, frequencies, c.sampleRate);
        for (size_t i = 0; i < frequencies.size(); ++i) {
            // Deep inside a notch or a cut so little signal is left that rounding in the samples
            // can outweigh the 0.1 dB tolerance.
            if (expected[i] < -90)
                continue;
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(magnitudeDecibels(*response, channel, frequencies[i]), expected[i], 0.1)
                    << frequencies[i] << " Hz, channel " << channel;
        }
    }
}

// The sections' shapes, read through the response function.
TEST(EQProcessing, SectionsHaveTheirCookbookShapes)
{
    const double rate = 96000;
    const auto bell = bandValues(2, BandType::bell, 1000, 12, 2);
    EXPECT_NEAR(responseAt(bell, 1000, rate), 12, 1e-6);
    EXPECT_NEAR(responseAt(bell, 50, rate), 0, 0.1);
    EXPECT_NEAR(responseAt(bell, 20000, rate), 0, 0.1);

    const auto lowShelf = bandValues(1, BandType::lowShelf, 200, -9, 0.71);
    EXPECT_NEAR(responseAt(lowShelf, 10, rate), -9, 0.05);
    EXPECT_NEAR(responseAt(lowShelf, 200, rate), -4.5, 0.05) << "half the gain at the corner";
    EXPECT_NEAR(responseAt(lowShelf, 10000, rate), 0, 0.05);

    const auto highShelf = bandValues(4, BandType::highShelf, 2000, 6, 0.71);
    EXPECT_NEAR(responseAt(highShelf, 40000, rate), 6, 0.05);
    EXPECT_NEAR(responseAt(highShelf, 2000, rate), 3, 0.05);
    EXPECT_NEAR(responseAt(highShelf, 30, rate), 0, 0.05);

    EXPECT_LT(responseAt(bandValues(5, BandType::notch, 3000, 12, 4), 3000, rate), -100) << "the gain is ignored";
    EXPECT_NEAR(responseAt(bandValues(5, BandType::notch, 3000, 12, 4), 300, rate), 0, 0.05);

    // About 1/√2. At its corner a second-order cut passes the signal at the level of its Q, and
    // 20·log10(0.7071) is −3.01 dB.
    const double butterworthQ = 0.7071;
    EXPECT_NEAR(responseAt(bandValues(6, BandType::lowCut, 100, 0, butterworthQ), 100, rate), -3.01, 0.01);
    EXPECT_NEAR(responseAt(bandValues(7, BandType::highCut, 5000, 0, butterworthQ), 5000, rate), -3.01, 0.01);

    // An eighth-order Butterworth: −3 dB at the corner, about 48 dB per octave.
    const auto lowCut4x = bandValues(6, BandType::lowCut4x, 1000, 0, butterworthQ);
    // Four equal sections with this Q would add up to 4 × −3.01 = −12.04 dB here, so the sections
    // must have different Qs that together give −3.01 dB.
    EXPECT_NEAR(responseAt(lowCut4x, 1000, rate), -3.01, 0.05);
    // An octave below the corner, order eight gives 10·log10(1 + 2^16), about 48.2 dB of loss.
    EXPECT_NEAR(responseAt(lowCut4x, 500, rate), -48.2, 0.5);
    EXPECT_NEAR(responseAt(lowCut4x, 8000, rate), 0, 0.01);
    const auto highCut4x = bandValues(7, BandType::highCut4x, 1000, 0, butterworthQ);
    EXPECT_NEAR(responseAt(highCut4x, 1000, rate), -3.01, 0.05);
    EXPECT_NEAR(responseAt(highCut4x, 2000, rate), -48.2, 0.6);

    // A higher Q raises a resonant peak near the corner.
    double peakDecibels = -1000;
    // The peak does not sit exactly on the corner, so the search covers the octave below 1 kHz and
    // the two above it.
    for (double f : logFrequencies(500, 4000, 200))
        peakDecibels = std::max(peakDecibels, responseAt(bandValues(6, BandType::lowCut4x, 1000, 0, 4), f, rate));
    EXPECT_GT(peakDecibels, 10);
}

TEST(EQProcessing, FrequencyAndQAreClampedAndTypesRounded)
{
    // Compares coefficients exactly, since a clamped input should lead to the very same
    // calculation as the limit itself. Only the first count items are looked at; the slots after
    // them carry no meaning.
    const auto same = [](const EQProcessor::Sections& a, const EQProcessor::Sections& b) {
        if (a.count != b.count)
            return false;
        for (int k = 0; k < a.count; ++k) {
            const auto& x = a.items[static_cast<size_t>(k)];
            const auto& y = b.items[static_cast<size_t>(k)];
            if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
                return false;
        }
        return true;
    };
    using EQProcessor::biquads;
    // Each pair sets a value outside the range beside the limit it is held at: the frequency
    // between 20 Hz and 0.49 of the sample rate (0.49 × 48000 = 23520), the Q between 0.1 and 18.
    EXPECT_TRUE(same(biquads(BandType::bell, false, 30000, 6, 1, 48000), biquads(BandType::bell, false, 23520, 6, 1, 48000)));
    EXPECT_TRUE(same(biquads(BandType::lowCut4x, false, 10, 0, 1, 48000), biquads(BandType::lowCut4x, false, 20, 0, 1, 48000)));
    EXPECT_TRUE(same(biquads(BandType::notch, false, 500, 0, 0.05, 48000), biquads(BandType::notch, false, 500, 0, 0.1, 48000)));
    EXPECT_TRUE(same(biquads(BandType::highShelf, false, 500, 3, 40, 48000), biquads(BandType::highShelf, false, 500, 3, 18, 48000)));
    EXPECT_EQ(biquads(BandType::bell, false, 1000, 0.005, 1, 48000).count, 0) << "flat within 0.01 dB: no section";
    EXPECT_EQ(biquads(BandType::bell, true, 1000, 0.005, 1, 48000).count, 1) << "unless its gain may move";
    // The flag for a moving gain keeps a flat bell alive, but not a band that is off.
    EXPECT_EQ(biquads(BandType::off, true, 1000, 6, 1, 48000).count, 0);
    EXPECT_EQ(biquads(BandType::highCut4x, false, 1000, 0, 1, 48000).count, 4);

    struct TypeCase {
        double value;
        BandType type;
    };
    // The values 1.5 and 2.5 must give different types, which rules out rounding halves to the
    // even number, where both would become 2. Both −1 and 9 come out as a bell, the type this band
    // also has by default.
    for (const TypeCase c : { TypeCase { 2.5, BandType::highShelf }, TypeCase { 1.5, BandType::lowShelf },
             TypeCase { 9, BandType::bell }, TypeCase { -1, BandType::bell }, TypeCase { 0.4, BandType::off },
             TypeCase { 7.6, BandType::highCut4x } })
        EXPECT_EQ(EQProcessor::band(2, { { "3 Type", c.value } }).type, c.type) << c.value;

    // Absent values take the band's defaults.
    EXPECT_EQ(EQProcessor::band(0, {}), (EQProcessor::Band { BandType::lowShelf, 100, 0, 0.71 }));
    EXPECT_EQ(EQProcessor::band(4, {}), (EQProcessor::Band { BandType::off, 250, 0, 0.71 }));
    // A single given value does not disturb the others: the type, frequency and Q still come from
    // the defaults of band 8.
    EXPECT_EQ(EQProcessor::band(7, { { "8 Gain", 3 } }), (EQProcessor::Band { BandType::off, 12000, 3, 0.71 }));
}

// A bell too small to count is skipped, unless its gain is modulated: then it is
// processed from the start and can reach the full +24 dB.
TEST(EQProcessing, ModulatedGainAndFrequencyMoveWhileProcessing)
{
    const double rate = 48000;
    // The tone sits on the bell's centre, where the full gain applies. It is quiet, so +24 dB, a
    // factor of about 15.8, only takes it to 0.16.
    const auto input = sine(1, 9600, rate, 1000, 0.01f);
    auto bands = steadyBands(bandValues(2, BandType::bell, 1000, 0.005, 1));
    EXPECT_EQ(EQProcessor::process(input, bands), input);

    // Curves hold a point for every 128 frames. 9600 frames make 75 steps, and two more points
    // bring the curve past the last frame.
    std::vector<double> rising(9600 / 128 + 2, 24.0);
    // Points 0 to 19 stay flat, up to frame 2432, and the full gain is reached at point 20, frame
    // 2560. The windows measured below, 0 to 2000 and 6000 to 9600, keep clear of the climb.
    for (size_t j = 0; j < 20; ++j)
        rising[j] = 0.005;
    bands[1].gain = { 0.005, rising };
    const auto boosted = EQProcessor::process(input, bands);
    ASSERT_NE(boosted, input);
    EXPECT_NEAR(rms(*boosted, 0, 0, 2000) / rms(*input, 0, 0, 2000), 1, 0.05);
    EXPECT_NEAR(20 * std::log10(rms(*boosted, 0, 6000, 9600) / rms(*input, 0, 6000, 9600)), 24, 0.1);

    // Sections are remade every 32 frames from the curves' values at the block's
    // first frame: a gain that starts to rise after frame 256 first acts at frame 288.
    const auto hiss = noise(1, 1024, rate);
    std::vector<double> flat(10, 0.005), step(10, 0.005);
    // Point 3 lies at frame 384 and point 2 at 256, so the rise runs between them. The block at
    // 256 still reads 0.005 dB; the one at 288 is a quarter of the way up, at about 6 dB.
    std::fill(step.begin() + 3, step.end(), 24.0);
    auto flatBands = steadyBands(bandValues(2, BandType::bell, 3000, 0.005, 1));
    auto stepBands = flatBands;
    // The constant curve matters: without one the flat bell would be skipped and the input
    // returned, and the comparison would no longer be between two runs of the same section.
    flatBands[1].gain = { 0.005, flat };
    stepBands[1].gain = { 0.005, step };
    const auto unchanged = EQProcessor::process(hiss, flatBands);
    const auto stepped = EQProcessor::process(hiss, stepBands);
    for (int64_t j = 0; j < 288; ++j)
        ASSERT_EQ(stepped->channel(0)[j], unchanged->channel(0)[j]) << j;
    EXPECT_NE(stepped->channel(0)[288], unchanged->channel(0)[288]);

    // A high cut whose corner jumps from 200 Hz to 20 kHz halfway: the 5 kHz tone is
    // cut at first and passes afterwards.
    const auto tone = sine(2, 9600, rate, 5000);
    auto cut = steadyBands({});
    std::vector<double> corner(9600 / 128 + 2, 20000);
    // The last point at 200 Hz is number 37, frame 4736, and 20 kHz is reached at frame 4864. Both
    // windows below leave out this change, and the first also skips the start of the tone.
    std::fill(corner.begin(), corner.begin() + 38, 200);
    cut[6] = { { BandType::highCut, 200, 0, 0.71 }, { 200, corner }, { 0, std::nullopt }, { 0.71, std::nullopt } };
    const auto swept = EQProcessor::process(tone, cut);
    for (int c = 0; c < 2; ++c) {
        // 5 kHz is 25 times the corner, and a second-order cut loses about 40·log10(25) = 56 dB
        // there, which leaves some room to −50.
        EXPECT_LT(20 * std::log10(rms(*swept, c, 1000, 4000) / rms(*tone, c, 1000, 4000)), -50) << c;
        EXPECT_NEAR(20 * std::log10(rms(*swept, c, 6000, 9600) / rms(*tone, c, 6000, 9600)), 0, 0.1) << c;
    }
}

TEST(EQProcessing, ChannelsRunThroughTheirOwnSections)
{
    const auto values = merged({ bandValues(2, BandType::bell, 700, 9, 4), bandValues(7, BandType::lowCut4x, 90, 0, 2) });
    // 4001 frames are 125 blocks of 32 and one frame over, and the triple buffer has an odd number
    // of channels, so neither a short last block nor a channel without a partner may change the
    // samples.
    const auto single = noise(1, 4001, 44100);
    auto triple = AudioBuffer::make(3, 4001, 44100);
    for (int c = 0; c < 3; ++c)
        std::copy(single->channel(0), single->channel(0) + 4001, triple->channel(c));
    const auto alone = renderEQ(single, values);
    const auto together = renderEQ(triple, values);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(sameSamples(*together, c, *alone, 0)) << c;

    auto pair = AudioBuffer::make(2, 4000, 44100);
    // Only the second channel is filled; the first relies on a new buffer being silent. Filter
    // state shared between channels would show up as sound in the silent one.
    std::copy(single->channel(0), single->channel(0) + 4000, pair->channel(1));
    const auto output = renderEQ(pair, values);
    for (int64_t j = 0; j < 4000; ++j)
        ASSERT_EQ(output->channel(0)[j], 0.0f) << j;
    EXPECT_EQ(output->frameLength(), 4000);
}

} // namespace
