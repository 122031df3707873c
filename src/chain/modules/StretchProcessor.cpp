/*
 * Takes a stretch from module parameters to a finished buffer and holds helpers for the
 * algorithms. timeStretch views the input's samples in place, stretchChannels hands one seeded
 * generator to the chosen algorithm, and finishStretch trims and fades what comes back. The
 * generator is passed by reference throughout, so for a given seed the order of the draws is part
 * of the result.
 */
#include "chain/modules/StretchProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ModuleProcessor.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/StretchBeats.h"
#include "chain/modules/StretchOverlapAdd.h"
#include "chain/modules/StretchVocoder.h"
#include "core/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

std::optional<StretchMode> stretchModeFromRawValue(long long raw)
{
    // Tested on the wide value, since the cast to a one-byte enum would turn 256 into a valid 0.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<StretchMode>(raw);
}

StretchSettings stretchSettings(const ModuleParameters& parameters)
{
    StretchSettings settings;
    settings.mode = stretchModeFromRawValue(parameters.roundedConstant("Mode")).value_or(StretchMode::spectral);
    settings.stretch = parameters.curve("Stretch");
    settings.windowMilliseconds = parameters.constant("Window");
    settings.smear = parameters.constant("Smear");
    settings.stereoWidth = parameters.constant("Stereo Width");
    settings.maxFrames = parameters.maximumFrames();
    return settings;
}

AudioBufferPtr timeStretch(const AudioBufferPtr& input, const StretchSettings& settings)
{
    if (!hasFloatChannelData(input) || input->frameLength() <= 16)
        return input;
    try {
        const int channelCount = input->channelCount();
        const auto frames = static_cast<size_t>(input->frameLength());
        // These views borrow the input's samples, so the input must stay alive and unchanged until
        // stretchChannels returns.
        std::vector<std::span<const float>> channels;
        for (int c = 0; c < channelCount; ++c)
            channels.emplace_back(std::as_const(*input).channel(c), frames);

        const StretchChannels result = stretchChannels(channels, settings, input->sampleRate());
        if (result.empty() || result.front().empty())
            return input;
        const auto length = static_cast<int64_t>(result.front().size());
        auto output = AudioBuffer::make(channelCount, length, input->sampleRate());
        for (int c = 0; c < channelCount && c < static_cast<int>(result.size()); ++c)
            std::copy_n(result[c].begin(), std::min<int64_t>(length, static_cast<int64_t>(result[c].size())),
                output->channel(c));
        return output;
    } catch (const std::bad_alloc&) {
        // No room for the frames, the accumulators or the FFT plans: the sound
        // passes through, as it does for every other failure of a module.
        return input;
    }
}

std::vector<std::span<const float>> viewsOf(const StretchChannels& channels)
{
    // The views point into the vectors and become invalid if a channel is resized or destroyed.
    return { channels.begin(), channels.end() };
}

StretchChannels stretchChannels(const StretchChannels& channels, const StretchSettings& settings, double sampleRate)
{
    // The temporary vector of views lives until the end of this full expression, which covers the
    // whole call.
    return stretchChannels(viewsOf(channels), settings, sampleRate);
}

StretchChannels stretchChannels(StretchChannelViews channels, const StretchSettings& settings, double sampleRate)
{
    if (channels.empty() || channels.front().empty()) {
        StretchChannels unchanged;
        for (std::span<const float> channel : channels)
            unchanged.emplace_back(channel.begin(), channel.end());
        return unchanged;
    }
    SplitMix64Generator generator(settings.seed ? *settings.seed : systemRandom().next64());
    StretchChannels result;
    switch (settings.mode) {
    // Vocoder and spectral share one routine: true carries phases on from frame to frame and locks
    // them to peaks, false only turns each frame's own phases by random offsets.
    case StretchMode::vocoder:
        result = phaseVocoderStretch(channels, settings, true, generator, sampleRate);
        break;
    case StretchMode::granular: {
        const int64_t grainFrames
            = std::max<int64_t>(64, truncatedFrames(settings.windowMilliseconds * 0.001 * sampleRate));
        result
            = overlapAddStretch(channels, grainFrames, settings.maxFrames, generator, settings.stretch, settings.smear);
        break;
    }
    case StretchMode::beats:
        result = beatStretch(channels, settings, generator, sampleRate);
        break;
    case StretchMode::spectral:
    default:
        result = phaseVocoderStretch(channels, settings, false, generator, sampleRate);
        break;
    }
    return finishStretch(std::move(result), settings.maxFrames, sampleRate);
}

StretchChannels finishStretch(StretchChannels channels, int64_t maxFrames, double sampleRate)
{
    if (channels.empty())
        return channels;
    size_t shortest = channels.front().size();
    for (const std::vector<float>& channel : channels)
        shortest = std::min(shortest, channel.size());
    // At least one frame comes back even when a channel is empty; the resize below supplies it as
    // a zero.
    const int64_t length = std::max<int64_t>(1, std::min<int64_t>(maxFrames, static_cast<int64_t>(shortest)));
    const int64_t fade = std::min<int64_t>(length / 2, truncatedFrames(0.01 * sampleRate));
    const auto divisor = static_cast<float>(std::max<int64_t>(1, fade));
    for (std::vector<float>& channel : channels) {
        channel.resize(static_cast<size_t>(length), 0.0f);
        // k counts back from the end: with a fade of 480 the last frame is multiplied by 0 and the
        // frame 479 before it by 479/480. A length of 1 gives a fade of 0 and is left alone.
        for (int64_t k = 0; k < fade; ++k)
            channel[length - 1 - k] *= static_cast<float>(k) / divisor;
    }
    return channels;
}

std::vector<float> hannWindow(int64_t length)
{
    std::vector<float> window(static_cast<size_t>(std::max<int64_t>(0, length)));
    // Dividing by the length rather than length − 1 makes windows half a length apart sum to 1:
    // length 4 gives 0, 0.5, 1, 0.5.
    for (int64_t i = 0; i < length; ++i)
        window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length)));
    return window;
}

void extractFrame(std::span<const float> channel, int64_t start, std::span<float> frame)
{
    const auto count = static_cast<int64_t>(channel.size());
    const auto length = static_cast<int64_t>(frame.size());
    const int64_t from = std::max<int64_t>(0, start);
    const int64_t to = std::min(count, start + length);
    // A frame wholly outside the channel must leave here, as the offsets below would fall outside
    // the frame.
    if (from >= to) {
        std::fill(frame.begin(), frame.end(), 0.0f);
        return;
    }
    std::fill(frame.begin(), frame.begin() + (from - start), 0.0f);
    // A frame of 8 starting at −3 in a long channel gets three zeros, then samples 0 to 4, and no
    // zeros after them.
    std::copy(channel.begin() + from, channel.begin() + to, frame.begin() + (from - start));
    std::fill(frame.begin() + (to - start), frame.end(), 0.0f);
}

float phaseDraw(SplitMix64Generator& generator)
{
    // 2^24 + 1 outcomes by multiply-high over the low 32 bits of each output, so
    // both ends of the range can be drawn.
    constexpr uint32_t outcomes = (1u << 24) + 1;
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(generator.next())) * outcomes;
    auto low = static_cast<uint32_t>(product);
    // Rejection keeps the outcomes equally likely. The threshold is 2^32 modulo the number of
    // outcomes, here 16776961, and products whose low half lies below it are drawn again. The
    // threshold is below the number of outcomes, so this first test skips the division for most
    // draws.
    if (low < outcomes) {
        const uint32_t threshold = (0u - outcomes) % outcomes;
        while (low < threshold) {
            product = static_cast<uint64_t>(static_cast<uint32_t>(generator.next())) * outcomes;
            low = static_cast<uint32_t>(product);
        }
    }
    const auto k = static_cast<uint32_t>(product >> 32);
    constexpr auto pi = std::numbers::pi_v<float>;
    if (k == (1u << 24))
        return pi;
    // k = 0 gives −π and k = 2^23 gives 0.
    return 2 * pi * (static_cast<float>(k) * 0x1p-24f) - pi;
}

double jitterDraw(SplitMix64Generator& generator)
{
    constexpr uint64_t top = uint64_t { 1 } << 53;
    const uint64_t k = generator.next(top + 1);
    if (k == top)
        return 1.0;
    // k = 0 gives −1 and k = 2^52 gives 0. Integers up to 2^53 convert to double exactly, so no
    // two draws merge in the conversion.
    return 2 * (static_cast<double>(k) * 0x1p-53) - 1;
}
