// The filter, the phaser and the flanger against plain renderings of their
// algorithms, one frame and one channel at a time with the C library's functions.
// The processors work in blocks, run channel pairs side by side and fuse
// multiply-adds where the processor can; the sound must still be the same to
// within the rounding of a single-precision sample.

#include "TimeEffectFixtures.h"
#include "support/TestSignals.h"

#include "chain/modules/FilterProcessor.h"
#include "chain/modules/FlangerProcessor.h"
#include "chain/modules/PhaserProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using timeeffects::constantCurve;
using timeeffects::curveThrough;

constexpr double pi = std::numbers::pi;

// The lower bound is applied first and the ceiling of 0.45 times the sample rate last, so the
// ceiling wins if the two conflict. At 44100 Hz the ceiling is 19845 Hz. A frequency that is not a
// number fails the comparison and becomes 20.
double boundedFrequency(double frequency, double sampleRate)
{
    const double nyquistLimit = 0.45 * sampleRate;
    return frequency > 20 ? std::min(nyquistLimit, frequency) : std::min(nyquistLimit, 20.0);
}

// The meaning goes by position. For the filter the five are cutoff, resonance, low-band-high
// position, drive and mix; for the phaser, rate, depth, centre frequency, feedback and mix; the
// flanger differs from the phaser only in the third, a delay in milliseconds.
struct Curves {
    ParameterCurve first, second, third, fourth, fifth;
};

// A state-variable filter with trapezoidal integrators, run `stages` times in series, each stage
// feeding its output to the next with the same coefficients.
AudioBufferPtr referenceFilter(const AudioBuffer& input, const Curves& curves, int stages)
{
    auto output = AudioBuffer::make(input.channelCount(), input.frameLength(), input.sampleRate());
    const double sampleRate = input.sampleRate();
    for (int c = 0; c < input.channelCount(); ++c) {
        // The integrator states live outside the 32-frame loop so that they carry over when the
        // coefficients change, and start at zero for each channel.
        double s1[2] = {}, s2[2] = {};
        // The curves are read only at the first frame of each run of 32 and held for the rest, so
        // the processor must hold them over the same runs to match.
        for (int64_t start = 0; start < input.frameLength(); start += 32) {
            // The tangent makes the digital corner land on the requested frequency. The bound
            // keeps its argument at or below 0.45π, short of the pole at π/2.
            const double g = std::tan(pi * boundedFrequency(curves.first.value(start), sampleRate) / sampleRate);
            const double r = curves.second.value(start);
            // Damping falls from 2 without resonance to 0.04 at full resonance, so it never
            // reaches zero. A resonance of 0.95 gives 0.138.
            const double k = r <= 0 ? 2 : 2 - 1.96 * std::min(r, 1.0);
            const double m = curves.third.value(start);
            // The three weights crossfade from low-pass through band-pass to high-pass and add up
            // to 1. A position of 0.7 gives 0 low, 0.6 band and 0.4 high.
            const double wLow = m <= 0 ? 1 : m < 0.5 ? 1 - 2 * m : 0;
            const double wBand = m <= 0 ? 0 : m < 0.5 ? 2 * m : m <= 1 ? 2 - 2 * m : 0;
            const double wHigh = m <= 0.5 ? 0 : m <= 1 ? 2 * m - 1 : 1;
            const double d = curves.fourth.value(start);
            const double drive = d <= 0 ? 1 : 1 + 9 * std::min(d, 1.0);
            const double mix = std::clamp(curves.fifth.value(start), 0.0, 1.0);
            const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
            for (int64_t j = start; j < std::min(start + 32, input.frameLength()); ++j) {
                const double dry = input.channel(c)[j];
                // Dividing by tanh(drive) keeps an input of 1 at 1 whatever the drive. A drive of
                // 1 skips the shaper, so an undriven filter stays linear.
                double x = drive > 1 ? std::tanh(drive * dry) / std::tanh(drive) : dry;
                for (int stage = 0; stage < stages; ++stage) {
                    const double e = x - s2[stage];
                    const double bp = a1 * s1[stage] + a2 * e;
                    const double lp = s2[stage] + a2 * s1[stage] + a3 * e;
                    // Both outputs must be computed before either state is overwritten, because
                    // `lp` needs the old `s1`.
                    s1[stage] = 2 * bp - s1[stage];
                    s2[stage] = 2 * lp - s2[stage];
                    // The high-pass is what remains of the input after the damped band and the
                    // low-pass are taken away. Scaling the band by `k` holds its peak gain at 1
                    // for any resonance.
                    x = wHigh * (x - k * bp - lp) + wBand * (k * bp) + wLow * lp;
                }
                output->channel(c)[j] = static_cast<float>(x * mix + dry * (1 - mix));
            }
        }
    }
    return output;
}

// A chain of first-order all-passes swept by a sine, with the last stage's output fed back into
// the first one frame later.
AudioBufferPtr referencePhaser(const AudioBuffer& input, const Curves& curves, int stages)
{
    auto output = AudioBuffer::make(input.channelCount(), input.frameLength(), input.sampleRate());
    const double sampleRate = input.sampleRate();
    for (int c = 0; c < input.channelCount(); ++c) {
        std::vector<double> s(static_cast<size_t>(stages), 0.0);
        double y = 0, accumulated = 0;
        for (int64_t n = 0; n < input.frameLength(); ++n) {
            accumulated += curves.first.value(n) / sampleRate;
            // A modulated rate has to be summed frame by frame, and its first frame already holds
            // one step. A constant rate is multiplied out from phase 0, which avoids the rounding
            // a long sum gathers.
            const double phase = curves.first.isModulated()
                ? accumulated
                : static_cast<double>(n) * curves.first.constant / sampleRate;
            // Each channel runs a quarter cycle ahead of the one before it.
            const double lfo = std::sin(2 * pi * (phase + 0.25 * c));
            const double depth = std::clamp(curves.second.value(n), 0.0, 1.0);
            // Full depth swings the frequency two octaves either way: a centre of 500 Hz moves
            // between 125 and 2000 Hz.
            const double f = boundedFrequency(curves.third.value(n) * std::exp2(lfo * 2 * depth), sampleRate);
            const double t = std::tan(pi * f / sampleRate);
            const double a = (t - 1) / (t + 1);
            const double in = input.channel(c)[n];
            // `y` is still the previous frame's output here. The all-passes have unity gain, so
            // the limit of 0.95 holds the loop gain below 1.
            double x = in + std::clamp(curves.fourth.value(n), -0.95, 0.95) * y;
            for (double& state : s) {
                const double out = a * x + state;
                // The new state needs this stage's input and output, so `x` may be replaced only
                // afterwards.
                state = x - a * out;
                x = out;
            }
            y = x;
            const double mix = std::clamp(curves.fifth.value(n), 0.0, 1.0);
            output->channel(c)[n] = static_cast<float>(mix * y + (1 - mix) * in);
        }
    }
    return output;
}

// The unnamed stage count is there only to fit the signature shared by the references.
AudioBufferPtr referenceFlanger(const AudioBuffer& input, const Curves& curves, int)
{
    auto output = AudioBuffer::make(input.channelCount(), input.frameLength(), input.sampleRate());
    const double sampleRate = input.sampleRate();
    const auto lineFrames = static_cast<int64_t>(0.02 * sampleRate);
    const auto length = lineFrames + 4;
    for (int c = 0; c < input.channelCount(); ++c) {
        // The line holds floats, and the interpolation and feedback run in single precision too,
        // so rounding inside the loop follows that of a float delay line.
        std::vector<float> line(static_cast<size_t>(length), 0.0f);
        int64_t write = 0;
        double accumulated = 0;
        for (int64_t n = 0; n < input.frameLength(); ++n) {
            accumulated += curves.first.value(n) / sampleRate;
            const double phase = curves.first.isModulated()
                ? accumulated
                : curves.first.constant * static_cast<double>(n) / sampleRate;
            const double s = std::sin(2 * pi * (phase + 0.25 * c));
            // The sine swings the delay around its base: 2 ms at 44100 Hz is 88.2 frames, and a
            // depth of 0.7 moves it between about 26.5 and 149.9 frames.
            double d = curves.third.value(n) / 1000 * sampleRate * (s * std::clamp(curves.second.value(n), 0.0, 1.0) + 1);
            // The current frame is written only after the read, so a delay under one frame would
            // blend in a slot that still holds the oldest sample. The negated test also catches a
            // delay that is not a number.
            if (!(d > 1))
                d = std::min(static_cast<double>(lineFrames + 2), 1.0);
            d = std::min(d, static_cast<double>(lineFrames + 2));
            double p = static_cast<double>(write) - d;
            if (p < 0)
                p += static_cast<double>(length);
            // With `write` at 0, a length of 886 and a delay of 1.5, the position wraps to 884.5
            // and blends slots 884 and 885 equally.
            auto i = static_cast<int64_t>(p);
            auto f = static_cast<float>(p - static_cast<double>(i));
            // Adding the length to a tiny negative position can round to the length itself, which
            // is one past the last slot.
            if (i >= length)
                i = 0, f = 0;
            const float delayed = (1 - f) * line[static_cast<size_t>(i)] + f * line[static_cast<size_t>((i + 1) % length)];
            const float x = input.channel(c)[n];
            line[static_cast<size_t>(write)] = static_cast<float>(std::clamp(curves.fourth.value(n), -0.95, 0.95)) * delayed + x;
            const auto mix = static_cast<float>(std::clamp(curves.fifth.value(n), 0.0, 1.0));
            output->channel(c)[n] = delayed * mix + (1 - mix) * x;
            write = (write + 1) % length;
        }
    }
    return output;
}

// A curve that wanders through `values` in turn, a point every 128 frames.
ParameterCurve wandering(std::vector<double> values, int64_t frames)
{
    // The points run past the end so that the last frames still lie between two of them: 9000
    // frames give 72 points, the last at frame 9088. `values` must not be empty, as its size is
    // the divisor.
    std::vector<double> points;
    for (int64_t i = 0; i <= frames / 128 + 1; ++i)
        points.push_back(values[static_cast<size_t>(i) % values.size()]);
    return curveThrough(points);
}

TEST(ModuleReference, FilterPhaserAndFlangerMatchPlainRenderingsOfTheirAlgorithms)
{
    using Processor = std::function<AudioBufferPtr(const AudioBufferPtr&, const Curves&, int)>;
    using Reference = std::function<AudioBufferPtr(const AudioBuffer&, const Curves&, int)>;
    const Processor filter = [](const AudioBufferPtr& in, const Curves& k, int stages) {
        return processFilter(in, k.first, k.second, k.third, k.fourth, k.fifth, stages == 2 ? 1 : 0);
    };
    const Processor phaser = [](const AudioBufferPtr& in, const Curves& k, int stages) {
        // The processor takes a choice index instead of a stage count; the table uses only 2 and
        // 12, which map to 0 and 4.
        const double index = stages == 2 ? 0 : stages == 6 ? 2 : 4;
        return processPhaser(in, k.first, k.second, k.third, k.fourth, k.fifth, index);
    };
    const Processor flanger = [](const AudioBufferPtr& in, const Curves& k, int) {
        return processFlanger(in, k.first, k.second, k.third, k.fourth, k.fifth);
    };
    // Not a multiple of 32, so the filter's last run has only 8 frames.
    const int64_t frames = 9000;
    struct Case {
        std::string name;
        Processor processor;
        Reference reference;
        int stages;
        Curves curves;
    };
    const std::vector<Case> cases {
        { "filter low-pass", filter, referenceFilter, 1,
            { constantCurve(1000), constantCurve(0.3), constantCurve(0), constantCurve(0), constantCurve(1) } },
        { "filter driven, 24 dB, resonant", filter, referenceFilter, 2,
            { constantCurve(300), constantCurve(0.95), constantCurve(0.7), constantCurve(0.6), constantCurve(0.8) } },
        { "filter swept", filter, referenceFilter, 2,
            { wandering({ 80, 5000, 19000, 400 }, frames), wandering({ 0, 1, 0.4 }, frames),
                wandering({ 0, 0.3, 0.5, 0.9, 1 }, frames), wandering({ 0, 0.5 }, frames),
                wandering({ 1, 0.2 }, frames) } },
        { "phaser two stages", phaser, referencePhaser, 2,
            { constantCurve(3), constantCurve(1), constantCurve(500), constantCurve(-0.9), constantCurve(0.7) } },
        { "phaser twelve stages swept", phaser, referencePhaser, 12,
            { wandering({ 0.1, 9 }, frames), wandering({ 0.2, 1 }, frames), wandering({ 100, 8000, 900 }, frames),
                wandering({ 0.95, -0.5 }, frames), wandering({ 0.5, 1 }, frames) } },
        { "flanger", flanger, referenceFlanger, 0,
            { constantCurve(0.3), constantCurve(0.7), constantCurve(2), constantCurve(0.5), constantCurve(0.5) } },
        { "flanger swept", flanger, referenceFlanger, 0,
            { wandering({ 0.05, 10 }, frames), wandering({ 1, 0 }, frames), wandering({ 10, 0.2, 4 }, frames),
                wandering({ -0.95, 0.95 }, frames), wandering({ 1, 0.3 }, frames) } },
    };
    // The second rate also moves the frequency ceiling and the length of the flanger's line.
    for (const double sampleRate : { 44100.0, 96000.0 }) {
        // Three channels: a pair side by side and one alone.
        const AudioBufferPtr input = TestSignals::noise(3, frames, sampleRate, 0.7f);
        for (const Case& c : cases) {
            const AudioBufferPtr output = c.processor(input, c.curves, c.stages);
            const AudioBufferPtr expected = c.reference(*input, c.curves, c.stages);
            for (int channel = 0; channel < 3; ++channel) {
                for (int64_t j = 0; j < frames; ++j) {
                    const float want = expected->channel(channel)[j];
                    // The tolerance is absolute up to a magnitude of 1 and relative above it, so a
                    // resonant peak of 4 may differ by 4e-6.
                    ASSERT_NEAR(output->channel(channel)[j], want, 1e-6 * std::max(1.0f, std::abs(want)))
                        << c.name << " at " << sampleRate << " Hz, channel " << channel << ", frame " << j;
                }
            }
        }
    }
}

} // namespace
