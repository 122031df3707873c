/*
 * Adds reverberation to a whole buffer in two passes. First, for each channel in turn, a fresh
 * network of delay lines is built and the pre-delayed input is run through it in blocks of up to
 * 64 frames, which leaves only the wet signal in the output. Then width and mix are applied block
 * by block, with the dry signal read from the input again. The second pass has to wait for all
 * channels, because each side of a stereo pair also takes from the other's wet signal. No network
 * outlives its channel, so each one starts from silence.
 */
#include "chain/modules/ReverbProcessor.h"

#include "chain/modules/DelayLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace ReverbProcessor {
namespace {

constexpr int combCount = 8;
constexpr int allPassCount = 4;
// Lengths in frames at 44.1 kHz.
constexpr std::array<int, combCount> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, allPassCount> allPassTunings { 556, 441, 341, 225 };
constexpr double tuningRate = 44100;
constexpr int channelSpread = 23;
// An empty line would make the pieces in runNetwork zero frames long, and its loop would never
// advance; this floor rules that out.
constexpr int64_t shortestLine = 8;
constexpr float combOutputGain = 0.05f;
constexpr float allPassGain = 0.5f;
// Decay and damping are refreshed this often, so the combs' powers are not
// worked out per sample.
constexpr int slowParameterFrames = 64;

struct Network {
    std::array<Comb, combCount> combs;
    std::array<AllPass, allPassCount> allPasses;
};

double sizeFactor(double size)
{
    return size <= 0 ? 0.5 : std::min(size, 1.0) * 1.5 + 0.5;
}

// Converts a 44.1 kHz tuning to this rate, channel and size. For tuning 1116 at 48 kHz with factor
// 1.4, channel 0 gets about 1700 frames and channel 1, starting from 1139, about 1735, so the two
// sides do not echo in step.
int64_t lineLength(int tuning, int channel, double sampleRate, double factor)
{
    const double frames = (tuning + static_cast<double>(channelSpread) * channel) * sampleRate / tuningRate * factor;
    return std::max(shortestLine, truncatedFrames(frames));
}

// The gain for one trip round a comb, chosen so that the trips within the decay time add up to −60
// dB, a factor of 10^-3. With 1700 frames, 2.5 s and 48 kHz the exponent is −5100 / 120000 =
// −0.0425, a gain of about 0.907. Longer combs get a lower gain, so all of them fade at the same
// pace.
float combFeedback(int64_t length, double decaySeconds, double sampleRate)
{
    const double perPass = -3 * static_cast<double>(length) / (std::max(0.05, decaySeconds) * sampleRate);
    // The cap keeps the loop gain below 1, so a comb cannot grow without end. It can shorten long
    // decays: 558 frames at 44.1 kHz and 12 s would need about 0.993 and get 0.985.
    return static_cast<float>(std::min(0.985, std::pow(10.0, perPass)));
}

// Squeezes 0…1 into 0.05…0.95. As the result stays below 1, the low-pass in a comb lets some new
// signal through even at full damping.
float dampingAmount(double damping)
{
    return static_cast<float>(damping <= 0 ? 0.05 : std::min(damping, 1.0) * 0.9 + 0.05);
}

// Allocates silent lines and may therefore throw, which process() handles. The combs' feedback is
// still 0 here; renderWet sets it before the first block runs.
Network makeNetwork(int channel, double sampleRate, double size)
{
    Network network;
    const double factor = sizeFactor(size);
    for (int n = 0; n < combCount; ++n)
        network.combs[static_cast<size_t>(n)].buffer.assign(
            static_cast<size_t>(lineLength(combTunings[static_cast<size_t>(n)], channel, sampleRate, factor)), 0.0f);
    // The all-passes get a factor of 1, so the size setting changes the combs only.
    for (int n = 0; n < allPassCount; ++n)
        network.allPasses[static_cast<size_t>(n)].buffer.assign(
            static_cast<size_t>(lineLength(allPassTunings[static_cast<size_t>(n)], channel, sampleRate, 1)), 0.0f);
    return network;
}

// Runs `count` frames of the pre-delayed signal through the combs and the
// all-passes. The frames are taken in pieces within which no line wraps, so each
// line is walked with a plain pointer.
void runNetwork(Network& network, float damp, const float* input, float* wet, int count)
{
    // The filter memories and gains are held in local arrays during the loop. The gains are copied
    // anew on each call because renderWet may have changed them since the last block.
    std::array<float, combCount> filtered {};
    std::array<float, combCount> feedback {};
    for (int n = 0; n < combCount; ++n) {
        filtered[static_cast<size_t>(n)] = network.combs[static_cast<size_t>(n)].filtered;
        feedback[static_cast<size_t>(n)] = network.combs[static_cast<size_t>(n)].feedback;
    }
    const float undamped = 1 - damp;

    for (int done = 0; done < count;) {
        // A piece ends at the nearest line end. If a comb of 1700 frames stands at 1690 and 64
        // frames are wanted, the first piece is at most 10 frames, and the pointers are then taken
        // again from the wrapped index.
        int64_t piece = count - done;
        std::array<float*, combCount> combAt {};
        std::array<float*, allPassCount> allPassAt {};
        for (int n = 0; n < combCount; ++n) {
            Comb& comb = network.combs[static_cast<size_t>(n)];
            piece = std::min(piece, static_cast<int64_t>(comb.buffer.size()) - comb.index);
            combAt[static_cast<size_t>(n)] = comb.buffer.data() + comb.index;
        }
        for (int n = 0; n < allPassCount; ++n) {
            AllPass& allPass = network.allPasses[static_cast<size_t>(n)];
            piece = std::min(piece, static_cast<int64_t>(allPass.buffer.size()) - allPass.index);
            allPassAt[static_cast<size_t>(n)] = allPass.buffer.data() + allPass.index;
        }

        const float* in = input + done;
        float* out = wet + done;
        for (int64_t q = 0; q < piece; ++q) {
            const float y = in[q];
            float sum = 0;
#pragma GCC unroll 8
            for (size_t n = 0; n < combCount; ++n) {
                // The slot is read before it is overwritten, so what comes out was written exactly
                // one line length ago.
                const float delayed = combAt[n][q];
                // A one-pole low-pass inside the loop: high frequencies lose more on each trip and
                // so die away sooner than low ones. The sum below takes the unfiltered value.
                filtered[n] = filtered[n] * damp + undamped * delayed;
                combAt[n][q] = filtered[n] * feedback[n] + y;
                sum = sum + delayed;
            }
            sum = sum * combOutputGain;
#pragma GCC unroll 4
            for (size_t n = 0; n < allPassCount; ++n) {
                // Each stage takes the sum left by the one before it, so these run in series,
                // unlike the combs, which all take the same input y.
                const float delayed = allPassAt[n][q];
                allPassAt[n][q] = delayed * allPassGain + sum;
                sum = delayed - sum;
            }
            out[q] = sum;
        }

        for (Comb& comb : network.combs) {
            comb.index += piece;
            // Testing for equality is enough, since a piece never reaches past the end of any
            // line.
            if (comb.index == static_cast<int64_t>(comb.buffer.size()))
                comb.index = 0;
        }
        for (AllPass& allPass : network.allPasses) {
            allPass.index += piece;
            if (allPass.index == static_cast<int64_t>(allPass.buffer.size()))
                allPass.index = 0;
        }
        done += static_cast<int>(piece);
    }
    // The filter memories go back for the next block; the gains were only read and need no copy.
    for (int n = 0; n < combCount; ++n)
        network.combs[static_cast<size_t>(n)].filtered = filtered[static_cast<size_t>(n)];
}

// One channel's wet signal into `wet`. The pre-delay line only ever holds the
// input's own recent frames, so it is read straight from the input: the frame a
// line slot would hold, or silence before the start.
void renderWet(Network& network, const float* input, float* wet, int64_t frames, double sampleRate,
    const ParameterCurve& preDelay, const ParameterCurve& decay, const ParameterCurve& damping)
{
    const int64_t longestPreDelay = truncatedFrames(0.2 * sampleRate);
    const int64_t lineLength = longestPreDelay + 4;
    const auto heldPreDelay = static_cast<double>(longestPreDelay + 2);
    const bool modulatedPreDelay = hasPoints(preDelay);
    // A constant beyond the line (only reachable with a value outside the table) is
    // held where a modulated pre-delay is held.
    const int64_t wholePreDelay
        = std::min(longestPreDelay + 2, truncatedFrames(preDelay.constant * sampleRate));
    const bool modulatedDecay = hasPoints(decay);
    const bool modulatedDamping = hasPoints(damping);

    const auto sampleAt = [&](int64_t frame) { return frame >= 0 ? input[frame] : 0.0f; };
    int64_t write = 0;
    float damp = 0;
    float delayed[slowParameterFrames];
    for (int64_t first = 0; first < frames; first += slowParameterFrames) {
        stopAtCancel(first);
        const auto count = static_cast<int>(std::min<int64_t>(slowParameterFrames, frames - first));
        // Constant settings are worked out once, in the first block; modulated ones follow the
        // curve at each block's first frame.
        if (first == 0 || modulatedDecay) {
            const double decaySeconds = decay.value(first);
            for (Comb& comb : network.combs)
                comb.feedback = combFeedback(static_cast<int64_t>(comb.buffer.size()), decaySeconds, sampleRate);
        }
        if (first == 0 || modulatedDamping)
            damp = dampingAmount(damping.value(first));

        if (!modulatedPreDelay) {
            for (int k = 0; k < count; ++k)
                delayed[k] = sampleAt(first + k - wholePreDelay);
        } else {
            for (int k = 0; k < count; ++k) {
                const int64_t frame = first + k;
                const double delay = std::min(heldPreDelay, std::max(0.0, preDelay.value(frame) * sampleRate));
                // Example: with write at 1000 and a delay of 100.25 the position is 899.75,
                // between slots 899 and 900. These were written 101 and 100 frames ago, and
                // weights of 0.25 and 0.75 give a delay of 100.25.
                double position = static_cast<double>(write) - delay;
                if (position < 0)
                    position += static_cast<double>(lineLength);
                int64_t index;
                float fraction;
                splitLinePosition(position, lineLength, index, fraction);
                const int64_t next = index + 1 == lineLength ? 0 : index + 1;
                // How far back each slot was written.
                const int64_t back = write >= index ? write - index : write - index + lineLength;
                const int64_t backNext = write >= next ? write - next : write - next + lineLength;
                delayed[k] = fraction * sampleAt(frame - backNext) + (1 - fraction) * sampleAt(frame - back);
                if (++write == lineLength)
                    write = 0;
            }
        }
        runNetwork(network, damp, delayed, wet + first, count);
    }
}

// Each channel of a stereo pair hears (1 + W) / 2 of its own wet signal and
// (1 − W) / 2 of the other's, then the mix; the wet signals come in the outputs.
void blendStereo(float* __restrict left, float* __restrict right, const float* __restrict leftDry,
    const float* __restrict rightDry, const float* __restrict width, const float* __restrict mix, int count)
{
    // Runs of a fixed length, which the compiler turns into vector code.
    int k = 0;
    for (; k + vectorFrames <= count; k += vectorFrames) {
        for (int r = 0; r < vectorFrames; ++r) {
            // A width of 0.5 gives 0.75 of the own signal and 0.25 of the other. Both wet values
            // are computed before either output is stored, because each needs both of the old
            // ones.
            const float own = (1 + width[k + r]) * 0.5f;
            const float other = (1 - width[k + r]) * 0.5f;
            const float leftWet = own * left[k + r] + other * right[k + r];
            const float rightWet = own * right[k + r] + other * left[k + r];
            left[k + r] = leftWet * mix[k + r] + (1 - mix[k + r]) * leftDry[k + r];
            right[k + r] = rightWet * mix[k + r] + (1 - mix[k + r]) * rightDry[k + r];
        }
    }
    // The frames left over when count is not a multiple of vectorFrames, with the same arithmetic.
    for (; k < count; ++k) {
        const float own = (1 + width[k]) * 0.5f;
        const float other = (1 - width[k]) * 0.5f;
        const float leftWet = own * left[k] + other * right[k];
        const float rightWet = own * right[k] + other * left[k];
        left[k] = leftWet * mix[k] + (1 - mix[k]) * leftDry[k];
        right[k] = rightWet * mix[k] + (1 - mix[k]) * rightDry[k];
    }
}

// The mix of a channel whose wet signal is in its output.
void mixWet(float* __restrict out, const float* __restrict dry, const float* __restrict mix, int count)
{
    int k = 0;
    for (; k + vectorFrames <= count; k += vectorFrames) {
        for (int r = 0; r < vectorFrames; ++r)
            out[k + r] = out[k + r] * mix[k + r] + (1 - mix[k + r]) * dry[k + r];
    }
    for (; k < count; ++k)
        out[k] = out[k] * mix[k] + (1 - mix[k]) * dry[k];
}

} // namespace

AudioBufferPtr process(const AudioBufferPtr& input, const ParameterCurve& preDelay, double size,
    const ParameterCurve& decay, const ParameterCurve& damping, const ParameterCurve& width, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const int channels = input->channelCount();
    const int64_t frames = input->frameLength();
    const double sampleRate = input->sampleRate();

    // Each channel's wet signal goes into its output channel first; the width and
    // the mix are applied once all of them are there.
    for (int c = 0; c < channels; ++c) {
        Network network;
        try {
            network = makeNetwork(c, sampleRate, size);
        } catch (const std::exception&) {
            // Gives up on the whole effect if the lines cannot be allocated: channels already
            // rendered are dropped along with the output, so no half-processed buffer is returned.
            // Exceptions from renderWet are not caught here.
            return input;
        }
        renderWet(network, input->channel(c), output->channel(c), frames, sampleRate, preDelay, decay, damping);
    }

    float widthAmount[delayBlockFrames];
    float mixGain[delayBlockFrames];
    for (int64_t first = 0; first < frames; first += delayBlockFrames) {
        const auto count = static_cast<int>(std::min<int64_t>(delayBlockFrames, frames - first));
        readGainBlock(width, first, count, 0, 1, widthAmount);
        readGainBlock(mix, first, count, 0, 1, mixGain);

        // Width has a meaning only for a pair; with any other channel count each channel is mixed
        // with its own wet signal alone.
        if (channels == 2) {
            blendStereo(output->channel(0) + first, output->channel(1) + first, input->channel(0) + first,
                input->channel(1) + first, widthAmount, mixGain, count);
        } else {
            for (int c = 0; c < channels; ++c)
                mixWet(output->channel(c) + first, input->channel(c) + first, mixGain, count);
        }
    }
    return output;
}

} // namespace ReverbProcessor
