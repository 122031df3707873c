/*
 * Stretches sound in the frequency domain: windowed frames are read at centres spaced by the
 * stretch, the phases of their bins are changed, and the inverse transforms are overlap-added a
 * quarter frame apart. The unlocked path only turns bins by random offsets. The locked path also
 * carries synthesis phases from frame to frame and ties each bin to a nearby peak through
 * phaseLock, so frames must run in order. All channels share one transform's buffers, so each
 * finishes its forward, edit and inverse steps before the next begins.
 */
#include "chain/modules/StretchVocoder.h"

#include "chain/RealFFT.h"
#include "chain/modules/StretchMath.h"
#include "core/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// The same angle within −π…π. Running synthesis phases are kept there too: their
// cosine and sine do not change, but single precision keeps its resolution
// however long the render.
double principalPhase(double phase)
{
    // Phases here stay far inside the range of a 64-bit integer.
    const double turns = phase * (1 / twoPi);
    // The cast truncates towards zero, so adding half a turn with the sign of the phase rounds to
    // the nearest turn: 7 is 1.11 turns, becomes 1 and leaves 0.717; −7 leaves −0.717.
    return phase - twoPi * static_cast<double>(static_cast<int64_t>(turns + (turns >= 0 ? 0.5 : -0.5)));
}

} // namespace

// Picks the smallest power of two from 256 up that holds the window, then halves it while it
// exceeds the input. 100 ms at 48000 Hz is 4800 frames and gives 8192, but an input of 5000 frames
// brings that down to 4096.
int vocoderFrameSize(double windowMilliseconds, double sampleRate, bool locked, int64_t inputLength)
{
    const double cap = locked ? 16384 : 131072;
    double frames = std::trunc(sampleRate * windowMilliseconds * 0.001);
    // The negated comparison also catches values that are not numbers. Both caps are powers of
    // two, so the doubling below cannot pass them.
    if (!(frames <= cap))
        frames = std::isnan(frames) ? 256 : cap;
    const double wanted = std::max(256.0, frames);
    int size = 256;
    while (size < wanted)
        size *= 2;
    while (size > 256 && size > inputLength)
        size /= 2;
    return size;
}

// Each peak keeps its synthesis phase, and the bins around it take the same phase distances from
// it as in the analysis. The spans must all hold as many values as magnitudes.
void phaseLock(std::span<const float> synthesis, std::span<const float> analysis, std::span<const float> magnitudes,
    std::span<float> locked)
{
    const auto bins = static_cast<int64_t>(magnitudes.size());
    // Strict on the left and loose on the right, so a flat top counts once: 1, 3, 3, 1 has its
    // peak at index 1.
    const auto isPeak
        = [&](int64_t i) { return magnitudes[i] > magnitudes[i - 1] && magnitudes[i] >= magnitudes[i + 1]; };
    const auto nextPeak = [&](int64_t after) {
        // The first and last bins lack a neighbour on one side and are never tested as peaks.
        for (int64_t i = std::max<int64_t>(1, after + 1); i <= bins - 2; ++i) {
            if (isPeak(i))
                return i;
        }
        return int64_t { -1 };
    };

    int64_t peak = nextPeak(0);
    if (peak < 0) {
        std::copy(synthesis.begin(), synthesis.end(), locked.begin());
        return;
    }
    int64_t previous = -1;
    while (peak >= 0) {
        const int64_t next = nextPeak(peak);
        // Neighbouring peaks split the bins midway without gap or overlap: with peaks at 10 and
        // 21, the first region ends at 15 and the second starts at 16.
        const int64_t first = previous < 0 ? 0 : (previous + peak) / 2 + 1;
        const int64_t last = next < 0 ? bins - 1 : (peak + next) / 2;
        const float peakSynthesis = synthesis[peak];
        const float peakAnalysis = analysis[peak];
        for (int64_t i = first; i <= last; ++i)
            locked[i] = peakSynthesis + (analysis[i] - peakAnalysis);
        previous = peak;
        peak = next;
    }
}

StretchChannels phaseVocoderStretch(StretchChannelViews channels, const StretchSettings& settings, bool locked,
    SplitMix64Generator& generator, double sampleRate)
{
    if (channels.empty())
        return {};
    const auto inputLength = static_cast<int64_t>(channels.front().size());
    const int size = vocoderFrameSize(settings.windowMilliseconds, sampleRate, locked, inputLength);
    const int hop = size / 4;
    const int bins = size / 2 + 1;
    const auto smear = static_cast<float>(std::clamp(settings.smear, 0.0, 1.0));
    const auto width = static_cast<float>(std::clamp(settings.stereoWidth, 0.0, 1.0));
    const float lockedSmear = smear * smear;
    const std::vector<float> window = hannWindow(size);
    // ωk = binStep × k: the phase advance of bin k per frame of input.
    const double binStep = twoPi / size;

    // Where every frame is read depends on the stretch curve alone, so the frame
    // centres are found first and the accumulators are sized once.
    std::vector<int64_t> centres;
    {
        // Begins three hops early so that the fourth frame, at whose start the output begins, is
        // centred about input frame 0. A hop of 1024 at stretch 4 starts at −768.
        double position = -3.0 * hop / stretchDivisor(stretchAt(settings.stretch, 0));
        for (int64_t frame = 0;; ++frame) {
            if (frame * hop >= settings.maxFrames + size)
                break;
            const auto centre = static_cast<int64_t>(std::round(position));
            if (centre - size / 2 >= inputLength)
                break;
            centres.push_back(centre);
            position += hop / stretchDivisor(stretchAt(settings.stretch, position));
        }
    }
    const auto frameCount = static_cast<int64_t>(centres.size());
    const int64_t accumulatorLength = (frameCount - 1) * hop + size;

    const size_t channelCount = channels.size();
    StretchChannels accumulators(channelCount);
    for (std::vector<float>& accumulator : accumulators)
        accumulator.resize(static_cast<size_t>(accumulatorLength));
    StretchChannels previousPhases(channelCount, std::vector<float>(bins, 0.0f));
    StretchChannels synthesisPhases(channelCount, std::vector<float>(bins, 0.0f));
    RealFFT fft(size);
    const std::span<float> frame = fft.samples();
    const std::span<std::complex<float>> spectrum = fft.bins();
    std::vector<float> magnitudes(bins), phases(bins), newPhases(bins), shared(bins);
    std::vector<float> sines(bins), cosines(bins);
    std::vector<float> squaredWindow(size);
    // The window is applied before the forward transform and again after the inverse, so the
    // overlap must be divided by a sum of squares.
    for (int i = 0; i < size; ++i)
        squaredWindow[i] = window[i] * window[i];
    // The inverse transform is unnormalised; the size is a power of two, so this
    // scaling is exact.
    const float inverseScale = 1.0f / static_cast<float>(size);

    for (int64_t j = 0; j < frameCount; ++j) {
        RenderContext::throwIfCancelled();
        const int64_t centre = centres[j];
        const int64_t start = centre - size / 2;
        // Drawn once a frame and before the channel loop, so that every channel mixes in the same
        // shared offsets. Moving or skipping these draws would change all later ones.
        for (int k = 0; k < bins; ++k)
            shared[k] = phaseDraw(generator);
        const int64_t analysisHop = j > 0 ? centre - centres[j - 1] : 0;
        // At large stretches rounded centres repeat: a hop of 64 at stretch 1000 moves 0.064
        // frames. Such a frame has no analysis hop to divide by, so its bins advance at their own
        // centre frequencies.
        const bool binFrequencyAlone = j == 0 || analysisHop <= 0;

        for (size_t c = 0; c < channelCount; ++c) {
            extractFrame(channels[c], start, frame);
            for (int i = 0; i < size; ++i)
                frame[i] *= window[i];
            fft.forward();

            if (!locked) {
                // Each bin keeps its magnitude and its analysis phase plus the
                // offset: rotating the bin by the offset is the same as rebuilding
                // it from magnitude and phase, without the trip through polar form.
                for (int k = 0; k < bins; ++k) {
                    const float own = phaseDraw(generator);
                    newPhases[k] = smear * (width * own + (1 - width) * shared[k]);
                }
                sinesAndCosines(newPhases, sines, cosines);
                for (int k = 0; k < bins; ++k) {
                    const float re = spectrum[k].real();
                    const float im = spectrum[k].imag();
                    spectrum[k] = { re * cosines[k] - im * sines[k], re * sines[k] + im * cosines[k] };
                }
            } else {
                for (int k = 0; k < bins; ++k) {
                    const float re = spectrum[k].real();
                    const float im = spectrum[k].imag();
                    magnitudes[k] = std::sqrt(re * re + im * im);
                }
                phasesOf(spectrum, phases);
                std::vector<float>& synthesis = synthesisPhases[c];
                std::vector<float>& previous = previousPhases[c];
                if (j == 0) {
                    std::copy(phases.begin(), phases.end(), synthesis.begin());
                } else if (binFrequencyAlone) {
                    for (int k = 0; k < bins; ++k)
                        synthesis[k] = static_cast<float>(principalPhase(synthesis[k] + binStep * k * hop));
                } else {
                    const auto ha = static_cast<double>(analysisHop);
                    const double perFrame = static_cast<double>(hop) / ha;
                    for (int k = 0; k < bins; ++k) {
                        const double binFrequency = binStep * k;
                        // What the measured phase change has beyond the bin's own advance, wrapped
                        // because phases are known only modulo a turn. With an analysis hop of 256
                        // and an output hop of 1024, a deviation of 0.1 adds 0.4 to the advance.
                        const double deviation
                            = principalPhase(static_cast<double>(phases[k]) - previous[k] - binFrequency * ha);
                        // (ωk + deviation / Ha) × Hs
                        const double advance = binFrequency * hop + deviation * perFrame;
                        synthesis[k] = static_cast<float>(principalPhase(synthesis[k] + advance));
                    }
                }
                // Locked phases go to newPhases alone. The running synthesis phases stay free of
                // locking and smear, so neither builds up over the frames.
                phaseLock(synthesis, phases, magnitudes, newPhases);
                // Must follow the deviation step, which still needs the phases of the frame
                // before.
                std::copy(phases.begin(), phases.end(), previous.begin());
                if (smear > 0) {
                    for (int k = 0; k < bins; ++k) {
                        const float own = phaseDraw(generator);
                        newPhases[k] += lockedSmear * (width * own + (1 - width) * shared[k]);
                    }
                }
                sinesAndCosines(newPhases, sines, cosines);
                for (int k = 0; k < bins; ++k)
                    spectrum[k] = { magnitudes[k] * cosines[k], magnitudes[k] * sines[k] };
            }
            fft.inverse();
            float* accumulator = accumulators[c].data() + j * hop;
            for (int i = 0; i < size; ++i)
                accumulator[i] += frame[i] * inverseScale * window[i];
        }
    }

    // The first three frames only build up the overlap. The output is read into
    // the accumulators' own storage, which runs ahead of it.
    const int64_t length
        = std::max<int64_t>(0, std::min<int64_t>(settings.maxFrames, hop * std::max<int64_t>(1, frameCount - 3)));
    const int64_t offset = 3 * hop;
    // Runs upwards because each slot is filled from one three hops ahead, which must be read
    // before it is overwritten.
    for (int64_t i = 0; i < length; ++i) {
        const int64_t from = offset + i;
        // Where four frames overlap the squared windows sum to about 1.5. With very few frames the
        // sum can fall towards 0, and such frames become silence instead of a quotient of tiny
        // values.
        const float norm = from < accumulatorLength ? overlapSum(squaredWindow, hop, frameCount, from) : 0.0f;
        for (std::vector<float>& accumulator : accumulators)
            accumulator[i] = norm > 0.001f ? accumulator[from] / norm : 0.0f;
    }
    for (std::vector<float>& accumulator : accumulators)
        accumulator.resize(static_cast<size_t>(length));
    return accumulators;
}
