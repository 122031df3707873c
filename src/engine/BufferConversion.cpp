/*
 * Converts a whole buffer to another sample rate and channel count in one call. convertedCapacity
 * first decides whether there is anything to convert and how much room the result gets.
 * convertBuffer then finds one source pointer per target channel, mixing down or substituting
 * silence where needed, and either copies the samples or passes the pointers to soxr_oneshot.
 * Channels are mapped before resampling, so the resampler has as many inputs as outputs.
 */
#include "engine/BufferConversion.h"

#include <soxr.h>

#include <cmath>
#include <vector>

namespace {

constexpr double maximumCapacity = 4294967295.0; // 2^32 − 1

// NaN and infinity are refused along with zero and negative rates, so the ratio of two usable
// rates never divides by zero.
bool usableRate(double sampleRate)
{
    return std::isfinite(sampleRate) && sampleRate > 0;
}

} // namespace

std::optional<int64_t> convertedCapacity(const AudioBuffer& buffer, const AudioFormat& target)
{
    const int sourceChannels = buffer.channelCount();
    const double sourceRate = buffer.sampleRate();
    if (sourceChannels == target.channelCount && sourceRate == target.sampleRate)
        return std::nullopt;
    if (sourceChannels < 1 || target.channelCount < 1 || !usableRate(sourceRate) || !usableRate(target.sampleRate))
        return std::nullopt;
    // For example, 1000 frames going from 48000 to 96000 Hz give 2000 + 1024 = 3024. When only the
    // channel count changes the ratio is 1, and the same buffer gets 2024.
    const double capacity
        = std::floor(static_cast<double>(buffer.frameLength()) * (target.sampleRate / sourceRate)) + 1024;
    // Written as a negated comparison so that NaN is refused too. The check comes before the cast
    // because converting a double that does not fit into int64_t is undefined.
    if (!(capacity <= maximumCapacity))
        return std::nullopt;
    return static_cast<int64_t>(capacity);
}

AudioBufferPtr convertBuffer(const AudioBufferPtr& buffer, const AudioFormat& target)
{
    if (!buffer)
        return buffer;
    const std::optional<int64_t> capacity = convertedCapacity(*buffer, target);
    if (!capacity)
        return buffer;
    const int sourceChannels = buffer->channelCount();
    const double sourceRate = buffer->sampleRate();
    const int64_t frames = buffer->frameLength();
    auto output = std::make_shared<AudioBuffer>(target.channelCount, *capacity, target.sampleRate);

    // Where each target channel comes from, at the source rate.
    std::vector<float> mixed;
    std::vector<float> silence;
    // These pointers are borrowed from the input buffer, the mix or the silence, which must all
    // stay alive and unresized until the copy or the resampling is over.
    std::vector<const float*> sources(static_cast<size_t>(target.channelCount));
    for (int c = 0; c < target.channelCount; ++c) {
        if (target.channelCount == 1 && sourceChannels > 1) {
            mixed.assign(static_cast<size_t>(frames), 0.0f);
            for (int s = 0; s < sourceChannels; ++s) {
                const float* samples = buffer->channel(s);
                for (int64_t i = 0; i < frames; ++i)
                    mixed[static_cast<size_t>(i)] += samples[i];
            }
            // Dividing after the sum gives the average: samples 0.5 and 0.25 add up to 0.75 and
            // become 0.375.
            for (float& sample : mixed)
                sample /= static_cast<float>(sourceChannels);
            sources[0] = mixed.data();
        } else if (sourceChannels == 1) {
            sources[static_cast<size_t>(c)] = buffer->channel(0);
        } else if (c < sourceChannels) {
            sources[static_cast<size_t>(c)] = buffer->channel(c);
        } else {
            // One silent block serves all the extra channels. It holds at least one sample, so an
            // empty source still yields a valid pointer.
            if (silence.empty())
                silence.assign(static_cast<size_t>(std::max<int64_t>(frames, 1)), 0.0f);
            sources[static_cast<size_t>(c)] = silence.data();
        }
    }

    if (sourceRate == target.sampleRate) {
        for (int c = 0; c < target.channelCount; ++c)
            std::copy(sources[static_cast<size_t>(c)], sources[static_cast<size_t>(c)] + frames, output->channel(c));
        output->setFrameLength(frames);
        return output;
    }

    std::vector<float*> destinations(static_cast<size_t>(target.channelCount));
    for (int c = 0; c < target.channelCount; ++c)
        destinations[static_cast<size_t>(c)] = output->channel(c);
    // The split formats match the arrays of one pointer per channel that are passed below.
    const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t qualitySpec = soxr_quality_spec(SOXR_HQ, 0);
    size_t consumed = 0;
    size_t produced = 0;
    const soxr_error_t error = soxr_oneshot(sourceRate, target.sampleRate, static_cast<unsigned>(target.channelCount),
        sources.data(), static_cast<size_t>(frames), &consumed, destinations.data(),
        static_cast<size_t>(output->frameCapacity()), &produced, &ioSpec, &qualitySpec, nullptr);
    // A soxr error is a non-null string. The partly written output is dropped and the caller gets
    // its input back.
    if (error)
        return buffer;
    output->setFrameLength(static_cast<int64_t>(produced));
    return output;
}
