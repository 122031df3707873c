#include "TimeEffectFixtures.h"
#include "support/TestSignals.h"

#include "chain/modules/ReverbProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TestSignals;
using namespace timeeffects;

namespace {

struct Settings {
    double preDelaySeconds = 0;
    double size = 0.6;
    double decay = 2.5;
    double damping = 0.5;
    double width = 1;
    double mix = 1;
};

AudioBufferPtr reverb(const AudioBufferPtr& input, const Settings& s)
{
    return ReverbProcessor::process(input, constantCurve(s.preDelaySeconds), s.size, constantCurve(s.decay),
        constantCurve(s.damping), constantCurve(s.width), constantCurve(s.mix));
}

// Seconds for the energy still to come (Schroeder's backward integral) to fall
// from −5 dB to −25 dB, times three: the 60 dB decay time the slope points at.
double measuredDecaySeconds(const AudioBuffer& response)
{
    const float* samples = response.channel(0);
    std::vector<double> remaining(static_cast<size_t>(response.frameLength()) + 1, 0.0);
    for (int64_t j = response.frameLength() - 1; j >= 0; --j)
        remaining[static_cast<size_t>(j)] = remaining[static_cast<size_t>(j) + 1] + double(samples[j]) * samples[j];
    const auto frameBelow = [&](double decibels) {
        const double level = remaining[0] * std::pow(10.0, decibels / 10);
        for (size_t j = 0; j < remaining.size(); ++j) {
            if (remaining[j] < level)
                return static_cast<double>(j);
        }
        return static_cast<double>(remaining.size());
    };
    return 3 * (frameBelow(-25) - frameBelow(-5)) / response.sampleRate();
}

// Energy of the first difference over energy: how bright a stretch of sound is.
double brightness(const AudioBuffer& buffer, int64_t begin, int64_t end)
{
    double difference = 0;
    double energy = 0;
    for (int64_t j = begin; j < end; ++j) {
        const double x = buffer.channel(0)[j];
        const double step = x - buffer.channel(0)[j - 1];
        difference += step * step;
        energy += x * x;
    }
    return difference / energy;
}

} // namespace

// An impulse is first heard when the shortest comb gives it back: its length is
// scaled by the sample rate and the size, spread by 23 frames per channel, and
// pushed back by the pre-delay (held within the 200 ms line). The first echo is
// the comb's output level, 0.05, through the four all-passes.
TEST(ReverbProcessing, TheFirstEchoComesAfterTheShortestCombAndThePreDelay)
{
    struct Case {
        const char* what;
        double sampleRate, size, preDelaySeconds;
        int channels;
        std::vector<int64_t> firstFrames; // per channel
    };
    const Case cases[] = {
        { "size 0.6", 44100, 0.6, 0, 1, { 1562 } },
        { "size 0 at 96 kHz", 96000, 0, 0, 1, { 1214 } },
        { "largest size at 48 kHz", 48000, 1, 0, 1, { 2429 } },
        { "size beyond the table", 48000, 4, 0, 1, { 2429 } },
        { "size below the table", 44100, -1, 0, 1, { 558 } },
        { "stereo spread", 44100, 0.6, 0, 2, { 1562, 1594 } },
        { "three channels", 44100, 0.6, 0, 3, { 1562, 1594, 1626 } },
        { "200 ms pre-delay", 44100, 0.6, 0.2, 1, { 1562 + 8820 } },
        { "pre-delay of whole frames", 44100, 0.6, 0.0123, 1, { 1562 + 542 } },
        { "pre-delay beyond the line", 44100, 0.6, 1, 1, { 1562 + 8822 } },
        { "negative pre-delay", 44100, 0.6, -1, 1, { 1562 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t frames = c.firstFrames.back() + 200;
        Settings settings;
        settings.size = c.size;
        settings.preDelaySeconds = c.preDelaySeconds;
        auto output = reverb(impulse(c.channels, frames, c.sampleRate), settings);
        for (int channel = 0; channel < c.channels; ++channel) {
            const int64_t first = c.firstFrames[static_cast<size_t>(channel)];
            EXPECT_EQ(firstFrameAbove(*output, channel), first) << "channel " << channel;
            EXPECT_EQ(output->channel(channel)[first], 0.05f) << "channel " << channel;
        }
    }
}

// A modulated pre-delay reads between frames: half a frame splits the first echo
// over two frames.
TEST(ReverbProcessing, AModulatedPreDelayReadsBetweenFrames)
{
    struct Case {
        double seconds;
        int64_t first;
        float level, next;
    };
    const Case cases[] = {
        { 0.1, 1562 + 4410, 0.05f, 0 },
        { 0.5 / 44100, 1562, 0.025f, 0.025f },
        { 10, 1562 + 8822, 0.05f, 0 }, // held at the line's longest delay
        { -1, 1562, 0.05f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        const int64_t frames = c.first + 200;
        auto output = ReverbProcessor::process(impulse(1, frames, 44100), flatCurve(c.seconds, frames), 0.6,
            constantCurve(2.5), constantCurve(0.5), constantCurve(1), constantCurve(1));
        EXPECT_EQ(firstFrameAbove(*output, 0), c.first);
        EXPECT_NEAR(output->channel(0)[c.first], c.level, 1e-7);
        EXPECT_NEAR(output->channel(0)[c.first + 1], c.next, 1e-7);
    }
}

// "Width" blends the two wet signals of a stereo buffer: each channel hears
// (1 + W) / 2 of its own and (1 − W) / 2 of the other's. Other channel counts
// never mix.
TEST(ReverbProcessing, WidthBlendsTheTwoWetSignalsOfAStereoBuffer)
{
    struct Case {
        int channels;
        double width;
        double otherOverOwn;
    };
    const Case cases[] = {
        { 2, 1, 0 }, { 2, 0.5, 1.0 / 3 }, { 2, 0, 1 }, { 2, 3, 0 }, { 2, -1, 1 }, { 3, 0, 0 }, { 3, 0.5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, width " << c.width);
        // Sound in the first channel only.
        auto input = AudioBuffer::make(c.channels, 6000, 44100);
        auto source = noise(1, 300, 44100);
        std::copy_n(source->channel(0), 300, input->channel(0));
        Settings settings;
        settings.width = c.width;
        auto output = reverb(input, settings);
        for (int64_t j = 0; j < 6000; ++j) {
            const float own = output->channel(0)[j];
            for (int other = 1; other < c.channels; ++other) {
                const double expected = c.channels == 2 ? c.otherOverOwn * own : 0.0;
                ASSERT_NEAR(output->channel(other)[j], expected, 1e-6 * std::abs(own)) << other << " " << j;
            }
        }
    }

    // At width 0 both channels of a stereo buffer hear exactly the same wet sound.
    auto output = reverb(noise(2, 6000, 44100), Settings { .width = 0 });
    for (int64_t j = 0; j < 6000; ++j)
        ASSERT_EQ(output->channel(0)[j], output->channel(1)[j]) << j;
}

// The combs' feedback makes the tail fall by 60 dB in the "Decay" time, with a
// loop gain of at most 0.985: a 12 s decay of the smallest room comes out shorter.
// Measured within 20 per cent: even at "Damping" 0 the combs lose a little of
// their highs, so the measure comes out somewhat short.
TEST(ReverbProcessing, TheTailFallsBySixtyDecibelsInTheDecayTime)
{
    struct Case {
        double size, decay, shortest, longest;
    };
    const Case cases[] = {
        { 0.6, 0.2, 0.16, 0.24 },
        { 0.6, 0.5, 0.4, 0.6 },
        { 0.6, 2.5, 2.0, 3.0 },
        { 1, 1.2, 0.96, 1.44 },
        { 0, 12, 5, 9 }, // every comb held at 0.985
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", decay " << c.decay);
        const auto frames = static_cast<int64_t>((c.longest * 1.5 + 0.5) * 44100);
        auto output = reverb(impulse(1, frames, 44100), Settings { .size = c.size, .decay = c.decay, .damping = 0 });
        const double seconds = measuredDecaySeconds(*output);
        EXPECT_GT(seconds, c.shortest);
        EXPECT_LT(seconds, c.longest);
    }
}

// "Damping" low-passes what circulates in the combs: the tail grows darker.
TEST(ReverbProcessing, DampingDarkensTheTail)
{
    // 2000 frames of noise, then silence.
    auto padded = AudioBuffer::make(1, 44100, 44100);
    auto burst = noise(1, 2000, 44100);
    std::copy_n(burst->channel(0), 2000, padded->channel(0));

    double previous = 0;
    for (double damping : { 1.0, 0.5, 0.0 }) {
        auto output = reverb(padded, Settings { .decay = 2, .damping = damping });
        const double bright = brightness(*output, 8000, 40000);
        EXPECT_GT(bright, 1.5 * previous) << "damping " << damping;
        previous = bright;
    }
}

// The longest, least damped room and decay settings changing every 64 frames
// still give a tail that stays finite and bounded and dies away.
TEST(ReverbProcessing, ExtremeTailsStayFiniteAndDecay)
{
    constexpr double rate = 48000;
    constexpr int64_t frames = 10 * 48000;
    auto input = AudioBuffer::make(2, frames, rate);
    auto burst = noise(2, 24000, rate, 1.0f);
    for (int c = 0; c < 2; ++c)
        std::copy_n(burst->channel(c), 24000, input->channel(c));

    std::vector<double> jumpingDecay;
    std::vector<double> jumpingDamping;
    for (int point = 0; point < frames / 128 + 2; ++point) {
        jumpingDecay.push_back(point % 2 ? 12 : 0.2);
        jumpingDamping.push_back(point % 3 ? 0 : 1);
    }
    const struct {
        const char* what;
        ParameterCurve decay, damping;
    } cases[] = {
        { "constant", constantCurve(12), constantCurve(0) },
        { "jumping", curveThrough(jumpingDecay), curveThrough(jumpingDamping) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto output = ReverbProcessor::process(input, constantCurve(0), 1, c.decay, c.damping, constantCurve(1),
            constantCurve(1));
        ASSERT_TRUE(allFinite(*output));
        for (int channel = 0; channel < 2; ++channel) {
            for (int64_t j = 0; j < frames; ++j)
                ASSERT_LE(std::abs(output->channel(channel)[j]), 8.0f) << channel << " " << j;
            const double early = rms(*output, channel, 24000, 72000);
            const double late = rms(*output, channel, frames - 48000, frames);
            EXPECT_GT(early, 0.01);
            EXPECT_LT(late, early * 0.3) << channel;
        }
    }
}

namespace {

// The reverb of one buffer computed the plain way: one frame at a time, a real
// pre-delay line, every index wrapped by hand. The processor takes its frames in
// runs and reads the pre-delay from the input, so the two must agree bit for bit.
AudioBufferPtr plainReverb(const AudioBuffer& input, const ParameterCurve& preDelay, double size,
    const ParameterCurve& decay, const ParameterCurve& damping, const ParameterCurve& width, const ParameterCurve& mix)
{
    const int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    const int allPassTunings[] = { 556, 441, 341, 225 };
    const double sr = input.sampleRate();
    const int64_t frames = input.frameLength();
    const int channels = input.channelCount();
    const double factor = size <= 0 ? 0.5 : std::min(size, 1.0) * 1.5 + 0.5;
    const auto longest = static_cast<int64_t>(0.2 * sr);
    const int64_t lineLength = longest + 4;

    std::vector<std::vector<float>> wet(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c) {
        std::vector<std::vector<float>> combs;
        std::vector<std::vector<float>> allPasses;
        for (int tuning : combTunings)
            combs.emplace_back(std::max<size_t>(8, static_cast<size_t>((tuning + 23.0 * c) * sr / 44100 * factor)));
        for (int tuning : allPassTunings)
            allPasses.emplace_back(std::max<size_t>(8, static_cast<size_t>((tuning + 23.0 * c) * sr / 44100)));
        std::vector<size_t> combIndex(8), allPassIndex(4);
        std::vector<float> filtered(8), feedback(8);
        std::vector<float> line(static_cast<size_t>(lineLength));
        int64_t w = 0;
        float damp = 0;
        for (int64_t j = 0; j < frames; ++j) {
            if (j % 64 == 0) {
                for (size_t n = 0; n < 8; ++n) {
                    const double perPass = -3 * static_cast<double>(combs[n].size()) / (std::max(0.05, decay.value(j)) * sr);
                    feedback[n] = static_cast<float>(std::min(0.985, std::pow(10.0, perPass)));
                }
                const double d = damping.value(j);
                damp = static_cast<float>(d <= 0 ? 0.05 : std::min(d, 1.0) * 0.9 + 0.05);
            }
            line[static_cast<size_t>(w)] = input.channel(c)[j];
            double delay = 0;
            if (preDelay.isModulated())
                delay = std::min(static_cast<double>(longest + 2), std::max(0.0, preDelay.value(j) * sr));
            else
                delay = static_cast<double>(std::min<int64_t>(longest + 2,
                    std::max<int64_t>(0, static_cast<int64_t>(preDelay.constant * sr))));
            double p = static_cast<double>(w) - delay;
            if (p < 0)
                p += static_cast<double>(lineLength);
            const auto i = static_cast<int64_t>(p);
            const auto f = static_cast<float>(p - static_cast<double>(i));
            const int64_t i2 = (i + 1) % lineLength;
            w = (w + 1) % lineLength;
            const float y = f * line[static_cast<size_t>(i2)] + (1 - f) * line[static_cast<size_t>(i)];

            float sum = 0;
            for (size_t n = 0; n < 8; ++n) {
                std::vector<float>& buffer = combs[n];
                const float out = buffer[combIndex[n]];
                filtered[n] = filtered[n] * damp + (1 - damp) * out;
                buffer[combIndex[n]] = filtered[n] * feedback[n] + y;
                combIndex[n] = (combIndex[n] + 1) % buffer.size();
                sum = sum + out;
            }
            sum = sum * 0.05f;
            for (size_t n = 0; n < 4; ++n) {
                std::vector<float>& buffer = allPasses[n];
                const float b = buffer[allPassIndex[n]];
                buffer[allPassIndex[n]] = b * 0.5f + sum;
                allPassIndex[n] = (allPassIndex[n] + 1) % buffer.size();
                sum = b - sum;
            }
            wet[static_cast<size_t>(c)][static_cast<size_t>(j)] = sum;
        }
    }

    auto output = AudioBuffer::make(channels, frames, sr);
    for (int c = 0; c < channels; ++c) {
        for (int64_t j = 0; j < frames; ++j) {
            const auto W = static_cast<float>(std::clamp(width.value(j), 0.0, 1.0));
            const auto M = static_cast<float>(std::clamp(mix.value(j), 0.0, 1.0));
            float own = wet[static_cast<size_t>(c)][static_cast<size_t>(j)];
            if (channels == 2) {
                const float other = wet[static_cast<size_t>(1 - c)][static_cast<size_t>(j)];
                own = (1 + W) * 0.5f * own + (1 - W) * 0.5f * other;
            }
            output->channel(c)[j] = own * M + (1 - M) * input.channel(c)[j];
        }
    }
    return output;
}

std::vector<double> wobble(int64_t frames, double centre, double swing, double cycles)
{
    std::vector<double> points;
    for (int64_t point = 0; point < frames / 128 + 2; ++point)
        points.push_back(centre + swing * std::sin(static_cast<double>(point) * cycles));
    return points;
}

} // namespace

// The processor's runs, wraps and pre-delay reading change nothing: every setting,
// constant or modulated, gives the very samples of the plain frame-by-frame network.
TEST(ReverbProcessing, MatchesThePlainNetworkSampleForSample)
{
    constexpr int64_t frames = 30000;
    struct Case {
        const char* what;
        int channels;
        double sampleRate, size;
        ParameterCurve preDelay, decay, damping, width, mix;
    };
    const Case cases[] = {
        { "stereo, constants", 2, 44100, 0.6, constantCurve(0.02), constantCurve(2.5), constantCurve(0.5),
            constantCurve(0.7), constantCurve(0.3) },
        { "stereo, every curve modulated", 2, 48000, 0.3, curveThrough(wobble(frames, 0.05, 0.05, 0.03)),
            curveThrough(wobble(frames, 3, 2.8, 0.05)), curveThrough(wobble(frames, 0.5, 0.6, 0.11)),
            curveThrough(wobble(frames, 0.5, 0.7, 0.07)), curveThrough(wobble(frames, 0.5, 0.6, 0.02)) },
        { "mono at 96 kHz", 1, 96000, 1, constantCurve(0.0037), constantCurve(8), constantCurve(0),
            constantCurve(1), constantCurve(1) },
        { "three channels, small room at a low rate", 3, 8000, 0, curveThrough(wobble(frames, 0.1, 0.1, 0.01)),
            constantCurve(0.3), constantCurve(1), constantCurve(0.5), constantCurve(0.8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = noise(c.channels, frames, c.sampleRate);
        auto output = ReverbProcessor::process(input, c.preDelay, c.size, c.decay, c.damping, c.width, c.mix);
        auto expected = plainReverb(*input, c.preDelay, c.size, c.decay, c.damping, c.width, c.mix);
        for (int channel = 0; channel < c.channels; ++channel) {
            for (int64_t j = 0; j < frames; ++j)
                ASSERT_EQ(output->channel(channel)[j], expected->channel(channel)[j]) << channel << " " << j;
        }
    }
}
