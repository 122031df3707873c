/*
 * Stretches sound by laying windowed grains half a grain apart in the output while the input
 * position advances by that hop divided by the stretch. The entry points differ in where the
 * stretch comes from and who owns the scratch storage; they all end in overlapAdd. That fixes the
 * nominal grain starts first, then moves each start to suit the grain before it, adds the grain to
 * one accumulator per channel and lastly divides by the summed windows. Each placement depends on
 * the previous one, so grains must run in order.
 */
#include "chain/modules/StretchOverlapAdd.h"

#include "core/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Σ reference[natural + e] · reference[candidate + e] over e = 0, 4, 8, … below
// `span`, leaving out the terms whose indices fall outside the reference.
float similarity(std::span<const float> reference, int64_t natural, int64_t candidate, int64_t span)
{
    const auto count = static_cast<int64_t>(reference.size());
    int64_t first = std::max<int64_t>({ 0, -natural, -candidate });
    // Rounding up keeps the sampled offsets on the same grid of four whichever terms drop out: a
    // natural start of −5 gives 5, then 8.
    first = (first + 3) / 4 * 4;
    const int64_t end = std::min({ span, count - natural, count - candidate });
    float score = 0;
    for (int64_t e = first; e < end; e += 4)
        score += reference[natural + e] * reference[candidate + e];
    return score;
}

// `stretchAtPosition(position)` gives the stretch for the grain read at that input
// position.
template <typename StretchAtPosition>
void overlapAdd(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames, SplitMix64Generator& generator,
    StretchAtPosition&& stretchAtPosition, double smear, OverlapAddScratch& scratch)
{
    StretchChannels& accumulators = scratch.output;
    accumulators.resize(channels.size());
    if (channels.empty())
        return;
    const auto inputLength = static_cast<int64_t>(channels.front().size());
    // An even grain makes two hops exactly one grain (4411 becomes 4412, hop 2206), and the
    // minimum of 2 keeps the hop at 1 or more so that the positions advance.
    const int64_t grain = std::max<int64_t>(2, grainFrames + (grainFrames % 2));
    const std::vector<float> window = hannWindow(grain);
    const int64_t hop = grain / 2;
    const int64_t radius = grain / 4;
    const double randomness = std::clamp(smear, 0.0, 1.0);

    std::vector<float>& average = scratch.average;
    std::span<const float> reference = channels.front();
    if (channels.size() > 1) {
        average.assign(static_cast<size_t>(inputLength), 0.0f);
        for (std::span<const float> channel : channels) {
            for (int64_t i = 0; i < inputLength; ++i)
                average[i] += channel[i];
        }
        const auto count = static_cast<float>(channels.size());
        for (float& sample : average)
            sample /= count;
        reference = average;
    }

    // The nominal grain starts depend on the stretch alone: found first, so the
    // accumulators are sized once.
    std::vector<int64_t>& nominalStarts = scratch.nominalStarts;
    nominalStarts.clear();
    {
        double position = 0;
        for (int64_t g = 0;; ++g) {
            // Stops once the output is covered or a grain would begin past the input. The output
            // bound ends the loop even where a huge stretch hardly moves the position.
            if (g * hop >= maxFrames + grain || static_cast<int64_t>(position) - grain / 2 >= inputLength)
                break;
            nominalStarts.push_back(static_cast<int64_t>(std::round(position)) - grain / 2);
            // With a hop of 2048 and a stretch of 4, the next grain is read 512 input frames
            // further on.
            position += static_cast<double>(hop) / stretchDivisor(stretchAtPosition(position));
        }
    }
    const auto grainCount = static_cast<int64_t>(nominalStarts.size());
    const int64_t accumulatorLength = (grainCount - 1) * hop + grain;

    const size_t channelCount = channels.size();
    for (std::vector<float>& accumulator : accumulators)
        accumulator.assign(static_cast<size_t>(accumulatorLength), 0.0f);

    int64_t previousStart = 0;
    for (int64_t g = 0; g < grainCount; ++g) {
        RenderContext::throwIfCancelled();
        int64_t start = nominalStarts[g];
        if (g > 0 && randomness < 1) {
            // Where the previous grain's own sound carries on one hop later. Candidates are
            // compared with it over half a grain, the stretch in which the two grains overlap.
            const int64_t natural = previousStart + hop;
            int64_t best = start - radius;
            float bestScore = -std::numeric_limits<float>::infinity();
            for (int64_t d = -radius; d <= radius; d += 4) {
                const float score = similarity(reference, natural, start + d, grain / 2);
                // A strict comparison keeps the earliest of equal scores. If no score compares
                // greater, best is still the first candidate.
                if (score > bestScore) {
                    bestScore = score;
                    best = start + d;
                }
            }
            start = static_cast<int64_t>(
                static_cast<double>(best) * (1 - randomness) + static_cast<double>(start) * randomness);
        }
        // At zero smear nothing is drawn, so the result does not depend on the seed. A grain of
        // 4096 at smear 0.5 moves by up to 1024 frames.
        if (randomness > 0)
            start += static_cast<int64_t>(jitterDraw(generator) * randomness * static_cast<double>(grain) * 0.5);
        if (inputLength >= grain)
            start = std::clamp<int64_t>(start, 0, inputLength - grain);
        // Stored after jitter and clamping, because the next grain must continue what was really
        // laid down.
        previousStart = start;

        // Only the part of the grain inside the input adds anything.
        const int64_t from = std::max<int64_t>(0, -start);
        const int64_t to = std::min(grain, inputLength - start);
        for (size_t c = 0; c < channelCount; ++c) {
            float* accumulator = accumulators[c].data() + g * hop;
            const std::span<const float> source = channels[c];
            for (int64_t i = from; i < to; ++i)
                accumulator[i] += source[start + i] * window[i];
        }
    }

    // Reading from the second grain on removes the half-grain offset of the
    // first. The output is read into the accumulators' own storage.
    const int64_t length = std::max<int64_t>(1, std::min(maxFrames, (grainCount - 1) * hop));
    // Ascending order matters: each slot is written from one a hop ahead, which has not been
    // overwritten yet.
    for (int64_t i = 0; i < length; ++i) {
        const int64_t from = hop + i;
        // With two or more grains, two windows cover each frame read here and sum to about 1. The
        // sum also counts window parts that lay outside the input, so those edges are not boosted.
        const float norm = from < accumulatorLength ? overlapSum(window, hop, grainCount, from) : 0.0f;
        for (std::vector<float>& accumulator : accumulators)
            accumulator[i] = norm > 0.001f ? accumulator[from] / norm : 0.0f;
    }
    for (std::vector<float>& accumulator : accumulators)
        accumulator.resize(static_cast<size_t>(length));
}

} // namespace

StretchChannels overlapAddStretch(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, const ParameterCurve& stretch, double smear)
{
    OverlapAddScratch scratch;
    overlapAdd(
        channels, grainFrames, maxFrames, generator,
        [&stretch](double position) { return stretchAt(stretch, position); }, smear, scratch);
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(scratch.output);
}

StretchChannels stretchSegment(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, double smear, double ratio)
{
    OverlapAddScratch scratch;
    stretchSegment(channels, grainFrames, maxFrames, generator, smear, ratio, scratch);
    return std::move(scratch.output);
}

// The result stays in scratch.output until the next call with the same scratch overwrites it.
void stretchSegment(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, double smear, double ratio, OverlapAddScratch& scratch)
{
    overlapAdd(
        channels, grainFrames, maxFrames, generator, [ratio](double) { return ratio; }, smear, scratch);
}
