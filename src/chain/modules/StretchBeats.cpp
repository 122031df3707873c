/*
 * Stretches a sound in time while keeping its attacks as they were. Onsets are found where the
 * spectrum of the averaged channels suddenly gains energy, and they cut the input into segments.
 * Each segment is rebuilt as its unchanged attack followed by a stretched body, then appended to
 * the output with a short fade from what is already there. The segments must be handled in order,
 * since each join rewrites the end of the output so far and one generator serves them all. Work
 * stops once the output reaches the frame limit.
 */
#include "chain/modules/StretchBeats.h"

#include "chain/RealFFT.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/StretchOverlapAdd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int onsetFrameSize = 1024;
constexpr int onsetHop = 256;

// The average of the channels, or the only channel.
std::vector<float> averageOf(StretchChannelViews channels)
{
    // The list must not be empty, as front() is read at once. The first channel sets the length; a
    // shorter one adds nothing past its end, though the divisor stays the same.
    if (channels.size() == 1)
        return { channels.front().begin(), channels.front().end() };
    std::vector<float> average(channels.front().size(), 0.0f);
    for (std::span<const float> channel : channels) {
        for (size_t i = 0; i < average.size() && i < channel.size(); ++i)
            average[i] += channel[i];
    }
    const auto count = static_cast<float>(channels.size());
    for (float& sample : average)
        sample /= count;
    return average;
}

// A linear fade to 0 over the last min(length/2, frames) samples.
void fadeOutEnd(std::vector<float>& channel, int64_t frames)
{
    // The last sample is multiplied by 0, the one before it by 1/fade, and so on backwards. With
    // 100 samples and a fade of 529 asked for, only the last 50 are touched. Two or three samples
    // give a fade of one, which just silences the last.
    const auto length = static_cast<int64_t>(channel.size());
    const int64_t fade = std::min(length / 2, frames);
    const auto divisor = static_cast<float>(length < 4 ? 1 : fade);
    for (int64_t j = 0; j < fade; ++j)
        channel[length - 1 - j] *= static_cast<float>(j) / divisor;
}

// The mean stretch over a segment, read at up to eight evenly spaced frames.
double segmentStretch(const ParameterCurve& stretch, int64_t start, int64_t end)
{
    const int64_t length = end - start;
    // Below 16 frames each frame is read, which also keeps the step from becoming 0 and the loop
    // from running forever.
    const int64_t step = length < 16 ? 1 : length / 8;
    double sum = 0;
    int64_t count = 0;
    for (int64_t frame = start; frame < end; frame += step) {
        sum += stretch.value(frame);
        ++count;
    }
    // The floor keeps the factor positive, also for an empty segment, where nothing was summed.
    return std::max(0.01, count > 0 ? sum / static_cast<double>(count) : 0.0);
}

} // namespace

std::vector<int64_t> detectOnsets(const StretchChannels& channels, double sampleRate)
{
    return detectOnsets(viewsOf(channels), sampleRate);
}

std::vector<int64_t> detectOnsets(StretchChannelViews channels, double sampleRate)
{
    if (channels.empty() || channels.front().size() < 2049)
        return {};
    const std::vector<float> signal = averageOf(channels);
    const auto length = static_cast<int64_t>(signal.size());
    const int64_t frameCount = (length - onsetFrameSize) / onsetHop + 1;
    if (frameCount < 5)
        return {};

    constexpr int bins = onsetFrameSize / 2 + 1;
    RealFFT fft(onsetFrameSize);
    const std::span<float> frame = fft.samples();
    const std::span<const std::complex<float>> spectrum = fft.bins();
    const std::vector<float> window = hannWindow(onsetFrameSize);
    // ln(1 + 8·|X|) of the previous frame; zeros before the first.
    std::vector<float> previousLevels(bins, 0.0f);
    std::vector<double> flux(static_cast<size_t>(frameCount), 0.0);
    for (int64_t f = 0; f < frameCount; ++f) {
        RenderContext::throwIfCancelled();
        const float* source = signal.data() + f * onsetHop;
        for (int i = 0; i < onsetFrameSize; ++i)
            frame[i] = source[i] * window[i];
        fft.forward();
        double sum = 0;
        for (int k = 0; k < bins; ++k) {
            const float re = spectrum[k].real();
            const float im = spectrum[k].imag();
            const float magnitude = std::sqrt(re * re + im * im);
            // The logarithm makes a rise count by its proportion rather than its size, so soft
            // attacks register beside loud ones. Only rises are summed below, so a sound dying
            // away adds nothing.
            const float level = std::log(1.0f + 8.0f * magnitude);
            sum += std::max(0.0f, level - previousLevels[k]);
            previousLevels[k] = level;
        }
        flux[f] = sum;
    }

    // Both times are turned into hops, with minimums for low sample rates. At 44.1 kHz, 2646
    // frames give a gap of 10 hops and 8820 frames give 34 hops on each side.
    const int64_t gapFrames = truncatedFrames(0.06 * sampleRate);
    const int64_t gap = gapFrames >= 512 ? gapFrames / onsetHop : 1;
    const int64_t halfFrames = truncatedFrames(0.2 * sampleRate);
    const int64_t half = halfFrames >= 1280 ? halfFrames / onsetHop : 4;

    std::vector<int64_t> onsets;
    // Starting at −gap lets a peak in the very first tested frame pass the distance check.
    int64_t last = -gap;
    // Frame 0 is compared with silence and so holds the full level of the start; it counts towards
    // the mean but is never tested as a peak. The last frame has no right-hand neighbour.
    for (int64_t k = 1; k + 1 < frameCount; ++k) {
        // Strict on the left but not on the right, so two equal neighbouring values give one peak,
        // at the first of them.
        if (!(flux[k] > flux[k - 1] && flux[k] >= flux[k + 1]))
            continue;
        const int64_t from = std::max<int64_t>(0, k - half);
        const int64_t to = std::min(frameCount - 1, k + half);
        double mean = 0;
        for (int64_t i = from; i <= to; ++i)
            mean += flux[i];
        const auto count = static_cast<double>(to - from + 1);
        mean /= count;
        double variance = 0;
        for (int64_t i = from; i <= to; ++i)
            variance += (flux[i] - mean) * (flux[i] - mean);
        const double deviation = std::sqrt(variance / count);
        // A peak must stand out from its surroundings and also exceed 1, which drops tiny changes
        // in near silence. The distance runs from the last accepted peak, so of two close ones the
        // earlier wins, even if it is weaker.
        if (flux[k] > mean + 1.5 * deviation && flux[k] > 1 && k - last >= gap) {
            // A peak in frame 10 is reported at 11 × 256 = 2816.
            onsets.push_back((k + 1) * onsetHop);
            last = k;
        }
    }
    return onsets;
}

// The first channel's length sets all boundaries and the others are read through raw pointers, so
// no channel may be shorter than the first.
StretchChannels beatStretch(
    StretchChannelViews channels, const StretchSettings& settings, SplitMix64Generator& generator, double sampleRate)
{
    if (channels.empty())
        return {};
    const size_t channelCount = channels.size();
    const auto inputLength = static_cast<int64_t>(channels.front().size());

    std::vector<int64_t> boundaries { 0 };
    for (int64_t onset : detectOnsets(channels, sampleRate)) {
        if (onset > 0 && onset < inputLength)
            boundaries.push_back(onset);
    }
    boundaries.push_back(inputLength);
    std::sort(boundaries.begin(), boundaries.end());
    // For an empty input 0 and the length coincide, leaving one boundary and so no segments.
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    const int64_t attack
        = std::max<int64_t>(64, truncatedFrames(std::min(200.0, settings.windowMilliseconds) * 0.001 * sampleRate));
    const int64_t crossfade = std::max<int64_t>(8, truncatedFrames(0.005 * sampleRate));
    const int64_t declick = std::max<int64_t>(16, truncatedFrames(0.012 * sampleRate));
    const int64_t inner = truncatedFrames(0.04 * sampleRate);
    const int64_t maxFrames = settings.maxFrames;

    StretchChannels output(channelCount);
    {
        // Only an estimate of the final length, to avoid repeated reallocation; it does not limit
        // the output.
        double total = 0;
        for (size_t b = 0; b + 1 < boundaries.size(); ++b) {
            const int64_t length = boundaries[b + 1] - boundaries[b];
            total += std::round(
                static_cast<double>(length) * segmentStretch(settings.stretch, boundaries[b], boundaries[b + 1]));
        }
        const auto reserved
            = static_cast<size_t>(std::clamp<double>(total, 0, static_cast<double>(std::max<int64_t>(0, maxFrames))));
        for (std::vector<float>& channel : output)
            channel.reserve(reserved);
    }

    StretchChannels segment(channelCount);
    std::vector<std::span<const float>> body(channelCount);
    OverlapAddScratch scratch;
    StretchChannels& stretched = scratch.output;
    for (size_t b = 0; b + 1 < boundaries.size(); ++b) {
        // Measured from the real output rather than added up from the targets, because a segment
        // can come out shorter than its target when the body overlaps the attack.
        const auto outputLength = static_cast<int64_t>(output.front().size());
        if (outputLength >= maxFrames)
            break;
        const int64_t start = boundaries[b];
        const int64_t end = boundaries[b + 1];
        const int64_t length = end - start;
        const double target
            = std::max(1.0, std::round(static_cast<double>(length) * segmentStretch(settings.stretch, start, end)));
        // The limit shortens the last segment only. The ratio below still uses the full target, so
        // the sound is cut off there instead of being squeezed in.
        const auto segmentTarget
            = static_cast<int64_t>(std::min(static_cast<double>(maxFrames - outputLength), target));
        const int64_t kept = std::min(length, attack);

        if (length - kept <= 255) {
            // Too short to stretch: the segment as it is, then silence.
            const int64_t frames = std::min(length, segmentTarget);
            // The fade comes before the padding, so it shapes the end of the sound and not the
            // silence after it.
            for (size_t c = 0; c < channelCount; ++c) {
                const float* source = channels[c].data() + start;
                segment[c].assign(source, source + frames);
                fadeOutEnd(segment[c], declick);
                segment[c].resize(static_cast<size_t>(segmentTarget), 0.0f);
            }
        } else {
            // The attack is not stretched, so the body makes up the difference. A segment of 10000
            // frames at stretch 1.5 with 2205 kept needs 15000 − 2205 = 12795 frames from a body
            // of 7795, a ratio of about 1.64. If the target is no longer than the attack, no body
            // is made and the attack itself is cut below.
            const int64_t bodyTarget = std::max<int64_t>(0, segmentTarget - kept);
            const int64_t bodyLength = length - kept;
            // The buffers are reused from segment to segment; without clearing, a segment with no
            // body would pick up the previous one's.
            stretched.resize(channelCount);
            for (std::vector<float>& channel : stretched)
                channel.clear();
            if (bodyTarget > 0) {
                for (size_t c = 0; c < channelCount; ++c)
                    body[c] = channels[c].subspan(static_cast<size_t>(start + kept), static_cast<size_t>(bodyLength));
                const int64_t grain = std::max<int64_t>(64, std::min(bodyLength / 2, inner));
                const double ratio
                    = std::max(0.0, target - static_cast<double>(kept)) / static_cast<double>(bodyLength);
                stretchSegment(body, grain, bodyTarget, generator, std::min(0.5, settings.smear), ratio, scratch);
            }
            for (size_t c = 0; c < channelCount; ++c) {
                const float* source = channels[c].data() + start;
                const std::vector<float>& stretchedBody = stretched[c];
                const auto stretchedLength = static_cast<int64_t>(stretchedBody.size());
                const int64_t overlap = std::min({ kept, crossfade, stretchedLength });
                std::vector<float>& out = segment[c];
                out.assign(source, source + kept);
                // The weights run from 1/(overlap + 1) to overlap/(overlap + 1), so neither side
                // is fully on or off within the fade. The body samples used here are skipped by
                // the insert below.
                for (int64_t d = 1; d <= overlap; ++d) {
                    const float weight = static_cast<float>(d) / static_cast<float>(overlap + 1);
                    float& sample = out[kept - overlap + d - 1];
                    sample = (1 - weight) * sample + weight * stretchedBody[d - 1];
                }
                out.insert(out.end(), stretchedBody.begin() + overlap, stretchedBody.end());
                if (static_cast<int64_t>(out.size()) > segmentTarget)
                    out.resize(static_cast<size_t>(segmentTarget));
            }
        }

        // The end of what is already there turns, at equal power, into the input
        // leading up to this segment, so the join carries on as the input did.
        const int64_t join = std::min({ outputLength, start, declick });
        for (size_t c = 0; c < channelCount; ++c) {
            float* tail = output[c].data() + outputLength - join;
            const float* lead = channels[c].data() + start - join;
            for (int64_t i = 0; i < join; ++i) {
                const double angle = static_cast<double>(i + 1) / static_cast<double>(join + 1) * std::numbers::pi / 2;
                tail[i] = static_cast<float>(tail[i] * std::cos(angle) + lead[i] * std::sin(angle));
            }
            output[c].insert(output[c].end(), segment[c].begin(), segment[c].end());
        }
    }

    for (std::vector<float>& channel : output)
        fadeOutEnd(channel, declick);
    return output;
}
