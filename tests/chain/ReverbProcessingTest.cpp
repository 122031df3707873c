#include "TimeEffectFixtures.h"

#include "chain/modules/ReverbModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

double rms(const AudioBuffer& buffer, int channel, int64_t begin, int64_t end)
{
    double energy = 0;
    for (int64_t j = begin; j < end; ++j)
        energy += double(buffer.channel(channel)[j]) * buffer.channel(channel)[j];
    return std::sqrt(energy / static_cast<double>(end - begin));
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
