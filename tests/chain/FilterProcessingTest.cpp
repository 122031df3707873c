#include "support/TestSignals.h"

#include "chain/ModuleProcessor.h"
#include "chain/modules/EQProcessor.h"
#include "chain/modules/FilterProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TestSignals;

namespace {

AudioBufferPtr renderFilter(const AudioBufferPtr& input, const ParameterValues& values)
{
    return renderModule(input, values, std::nullopt, ModuleType::filter);
}

std::string describe(const ParameterValues& values, double sampleRate)
{
    std::string text = std::to_string(static_cast<int>(sampleRate)) + " Hz:";
    for (const auto& [name, value] : values)
        text += " " + name + "=" + std::to_string(value);
    return text;
}

TEST(FilterProcessing, ImpulseResponseAtDriveZeroFollowsTheResponseFunction)
{
    struct Case {
        double sampleRate;
        ParameterValues values;
    };
    const Case cases[] = {
        { 48000, {} },
        { 44100, { { "Cutoff", 2000 }, { "Resonance", 0.8 }, { "Mode", 0.5 }, { "Slope", 1 } } },
        { 96000, { { "Cutoff", 300 }, { "Resonance", 0.5 }, { "Mode", 1 }, { "Slope", 1 } } },
        { 48000, { { "Cutoff", 5000 }, { "Mode", 0.25 }, { "Dry/Wet", 0.6 } } },
        { 44100, { { "Cutoff", 800 }, { "Resonance", 0.95 }, { "Mode", 0.75 } } },
        { 44100, { { "Cutoff", 20000 }, { "Resonance", 0.2 }, { "Slope", 1 } } },
        { 48000, { { "Cutoff", 10 }, { "Resonance", 0 }, { "Mode", 0 } } },
        { 96000, { { "Cutoff", 12000 }, { "Resonance", 1 }, { "Mode", 0.6 }, { "Slope", 1 }, { "Dry/Wet", 0.3 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.values, c.sampleRate));
        // Long enough for the slowest case (20 Hz) to ring out below float resolution.
        const auto response = renderFilter(impulse(2, static_cast<int64_t>(c.sampleRate * 1.5), c.sampleRate), c.values);
        ParameterValues full = c.values;
        for (const ParameterDefinition& row : parameterDefinitions(ModuleType::filter))
            full.emplace(row.name, row.defaultValue);
        const std::vector<double> frequencies = logFrequencies(20, 0.45 * c.sampleRate, 60);
        const std::vector<double> expected = EQProcessor::filterResponse(full, frequencies, c.sampleRate);
        for (size_t i = 0; i < frequencies.size(); ++i) {
            // Below about −90 dB the single-precision samples carry no more detail.
            if (expected[i] < -90)
                continue;
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(magnitudeDecibels(*response, channel, frequencies[i]), expected[i], 0.1)
                    << frequencies[i] << " Hz, channel " << channel;
        }
    }
}

TEST(FilterProcessing, CutoffIsHeldWithinTwentyHertzAndTheNyquistLimit)
{
    const auto input = noise(1, 20000, 44100);
    const auto limited = renderFilter(input, { { "Cutoff", 20000 } });
    EXPECT_TRUE(sameSamples(*limited, 0, *renderFilter(input, { { "Cutoff", 0.45 * 44100 } }), 0));
    EXPECT_FALSE(sameSamples(*limited, 0, *renderFilter(input, { { "Cutoff", 19000 } }), 0));
    EXPECT_TRUE(sameSamples(*renderFilter(input, { { "Cutoff", 10 } }), 0, *renderFilter(input, { { "Cutoff", 20 } }), 0));
    // Names the filter does not have (left over from another module) change nothing.
    EXPECT_TRUE(sameSamples(*renderFilter(input, { { "Time", 2 }, { "1 Gain", 6 } }), 0, *renderFilter(input, {}), 0));
}

// The low-pass passes a steady level unchanged, so what comes out is the drive's
// saturation curve itself: tanh(D × x) / tanh(D), full scale staying full scale.
TEST(FilterProcessing, DriveSaturatesBeforeTheFilter)
{
    struct Case {
        double drive;
        float level;
        int slope;
    };
    const Case cases[] = { { 1, 0.5f, 0 }, { 1, 1.0f, 1 }, { 0.5, 0.2f, 1 }, { 0.25, -0.7f, 0 }, { 3, 0.5f, 0 } };
    for (const Case& c : cases) {
        const double amount = 1 + 9 * std::min(c.drive, 1.0);
        const double expected = std::tanh(amount * c.level) / std::tanh(amount);
        const auto output = renderFilter(constant(1, 48000, 48000, c.level),
            { { "Drive", c.drive }, { "Cutoff", 2000 }, { "Slope", static_cast<double>(c.slope) } });
        EXPECT_NEAR(output->channel(0)[47999], expected, 1e-6) << c.drive << " " << c.level;
    }
    // Without drive the same level passes untouched.
    EXPECT_NEAR(renderFilter(constant(1, 48000, 48000, 0.5f), {})->channel(0)[47999], 0.5, 1e-6);
}

TEST(FilterProcessing, ChannelsRunThroughTheirOwnFilters)
{
    // The same sound in three channels (one pair and one single) comes out the same
    // in all three and as it does alone.
    const auto single = noise(1, 3001, 48000);
    auto triple = AudioBuffer::make(3, 3001, 48000);
    for (int c = 0; c < 3; ++c)
        std::copy(single->channel(0), single->channel(0) + 3001, triple->channel(c));
    const ParameterValues values { { "Resonance", 0.9 }, { "Mode", 0.4 }, { "Drive", 0.3 }, { "Slope", 1 } };
    const auto alone = renderFilter(single, values);
    const auto together = renderFilter(triple, values);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(sameSamples(*together, c, *alone, 0)) << c;

    // A silent channel beside a loud one stays silent.
    auto pair = AudioBuffer::make(2, 3000, 48000);
    std::copy(single->channel(0), single->channel(0) + 3000, pair->channel(0));
    const auto output = renderFilter(pair, values);
    for (int64_t j = 0; j < 3000; ++j)
        ASSERT_EQ(output->channel(1)[j], 0.0f) << j;
}

// Curves are read once per 32 frames: a modulated mix changes in steps at block
// starts, following the curve's value there.
TEST(FilterProcessing, ModulatedValuesAreHeldForEachBlockOf32Frames)
{
    // A steady level through a high-pass near the top of the band: the wet part dies
    // within a few frames, leaving (1 − mix) × level.
    const auto input = constant(1, 1024, 48000, 1.0f);
    const ParameterCurve mix { 0, std::vector<double> { 0, 0, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 } };
    const auto output = processFilter(input, { 20000, std::nullopt }, { 0, std::nullopt }, { 1, std::nullopt },
        { 0, std::nullopt }, mix, 0);
    for (int64_t j = 0; j < 160; ++j)
        ASSERT_FLOAT_EQ(output->channel(0)[j], 1.0f) << "fully dry up to frame " << j;
    for (int64_t block = 192; block < 1024; block += 32) {
        const double expected = 1 - mix.value(block);
        for (int64_t j = block; j < block + 32; ++j)
            ASSERT_NEAR(output->channel(0)[j], expected, 1e-4) << j;
    }
}

// At the cutoff the low-pass is 1/(jk), the band-pass (scaled by k) exactly 1 and
// the high-pass j/k: the band-pass peaks at 0 dB whatever the resonance, and a mode
// a quarter of the way either side mixes half of it with half of the neighbour.
TEST(FilterResponse, BlendsAtTheCutoff)
{
    for (double resonance : { 0.0, 0.3, 0.8, 1.0 }) {
        const double k = 2 - 1.96 * resonance;
        const auto at = [&](double mode) {
            return EQProcessor::filterResponse({ { "Cutoff", 1500 }, { "Resonance", resonance }, { "Mode", mode } },
                { 1500 }, 48000)[0];
        };
        EXPECT_NEAR(at(0), -20 * std::log10(k), 1e-9) << resonance;
        EXPECT_NEAR(at(0.5), 0, 1e-9) << resonance;
        EXPECT_NEAR(at(1), -20 * std::log10(k), 1e-9) << resonance;
        const double halfAndHalf = 20 * std::log10(0.5 * std::sqrt(1 + 1 / (k * k)));
        EXPECT_NEAR(at(0.25), halfAndHalf, 1e-9) << resonance;
        EXPECT_NEAR(at(0.75), halfAndHalf, 1e-9) << resonance;
    }
}

TEST(FilterResponse, DefaultsSlopeAndMix)
{
    const std::vector<double> at1k { 1000 };
    EXPECT_NEAR(EQProcessor::filterResponse({}, at1k, 48000)[0], 20 * std::log10(1 / 1.412), 1e-9)
        << "no values: a 1000 Hz low-pass with k = 1.412";

    const std::vector<double> frequencies = logFrequencies(20, 20000, 25);
    const ParameterValues twelve { { "Cutoff", 700 }, { "Resonance", 0.6 }, { "Mode", 0.3 } };
    ParameterValues twentyFour = twelve;
    twentyFour["Slope"] = 1;
    const auto once = EQProcessor::filterResponse(twelve, frequencies, 48000);
    const auto twice = EQProcessor::filterResponse(twentyFour, frequencies, 48000);
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(twice[i], 2 * once[i], 1e-9) << frequencies[i];

    ParameterValues dry = twentyFour;
    dry["Dry/Wet"] = 0;
    for (double value : EQProcessor::filterResponse(dry, frequencies, 48000))
        EXPECT_NEAR(value, 0, 1e-12);

    // Above 0.499 × the sample rate the response is that at 0.499 × the sample rate.
    EXPECT_EQ(EQProcessor::filterResponse(twelve, { 30000 }, 48000)[0],
        EQProcessor::filterResponse(twelve, { 0.499 * 48000 }, 48000)[0]);
}

} // namespace
