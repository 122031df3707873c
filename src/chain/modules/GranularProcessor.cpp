#include "chain/modules/GranularProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ModuleProcessor.h"
#include "core/RandomSource.h"
#include "core/RenderContext.h"
#include "core/SplitMix64Generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>

namespace GranularProcessor {

namespace {

constexpr double ln200 = 5.298317366548036;
constexpr uint64_t twoTo53 = uint64_t { 1 } << 53;
constexpr double twoToMinus53 = 1.0 / 9007199254740992.0;
// Added to the seed per output channel, so each channel has its own random stream.
constexpr uint64_t channelSeedStep = 0x9E3779B97F4A7C15ULL;
// Edge samples repeated on each side of a grain's source, enough for the widest
// kernel row (with its zero padding) at either end of the readable span, so no tap
// needs a bounds test.
constexpr int64_t sourcePadding = maximumKernelHalf + 16;

// 0 to 1, both included.
double unitDraw(SplitMix64Generator& generator)
{
    return static_cast<double>(generator.next(twoTo53 + 1)) * twoToMinus53;
}

// −1 to 1, both included.
double signedDraw(SplitMix64Generator& generator)
{
    const uint64_t k = generator.next(twoTo53 + 1);
    return k == twoTo53 ? 1.0 : 2.0 * static_cast<double>(k) * twoToMinus53 - 1.0;
}

// True for a grain that plays backwards, half the time.
bool coinDraw(SplitMix64Generator& generator)
{
    return static_cast<double>(generator.next() & (twoTo53 - 1)) * twoToMinus53 < 0.5;
}

// Eight lanes: one AVX register where the processor has it, two SSE registers
// otherwise.
using Float8 = float __attribute__((vector_size(32)));

// The windowed-sinc read at one position: the source window against two
// neighbouring kernel rows (`stride` coefficients each, a multiple of 8), the two
// sums interpolated by `fraction`. Lane by lane this is Σ (A + fraction·(B − A))·s.
// Always inlined into addGrain, so each of its builds vectorises it for its own
// instruction set and no vector crosses a call.
[[gnu::always_inline]] inline float interpolatedTap(const float* lowerRow, const float* upperRow,
    const float* source, int stride, float fraction)
{
    // Two accumulators per row, for the even and the odd groups of eight taps.
    Float8 lowerEven {}, lowerOdd {}, upperEven {}, upperOdd {};
    Float8 window, lower, upper;
    int tap = 0;
    for (; tap + 16 <= stride; tap += 16) {
        std::memcpy(&window, source + tap, sizeof window);
        std::memcpy(&lower, lowerRow + tap, sizeof lower);
        std::memcpy(&upper, upperRow + tap, sizeof upper);
        lowerEven += lower * window;
        upperEven += upper * window;
        std::memcpy(&window, source + tap + 8, sizeof window);
        std::memcpy(&lower, lowerRow + tap + 8, sizeof lower);
        std::memcpy(&upper, upperRow + tap + 8, sizeof upper);
        lowerOdd += lower * window;
        upperOdd += upper * window;
    }
    if (tap < stride) {
        std::memcpy(&window, source + tap, sizeof window);
        std::memcpy(&lower, lowerRow + tap, sizeof lower);
        std::memcpy(&upper, upperRow + tap, sizeof upper);
        lowerEven += lower * window;
        upperEven += upper * window;
    }
    const Float8 lowerSum = lowerEven + lowerOdd;
    const Float8 mixed = lowerSum + fraction * ((upperEven + upperOdd) - lowerSum);
    return ((mixed[0] + mixed[4]) + (mixed[1] + mixed[5])) + ((mixed[2] + mixed[6]) + (mixed[3] + mixed[7]));
}

// The grain loop is built twice on x86-64, for AVX2 and for the baseline, and the
// loader picks one for this processor. Both do the same lane arithmetic, so they
// give the same samples.
#if defined(__x86_64__)
#define GRAIN_LOOP_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define GRAIN_LOOP_CLONES
#endif

// One grain, fixed before it is mixed in.
struct Grain {
    int64_t frames = 0;
    double ratio = 1;
    double start = 0;
    bool reversed = false;
    double amplitude = 1;
};

// Adds a grain into `output` (the accumulator at the grain's onset). `source` points
// at frame 0 of a source padded with sourcePadding repeated edge samples on each
// side; reads stop at `highest`. Allocates nothing.
GRAIN_LOOP_CLONES void addGrain(float* output, const float* source, const Grain& grain, const Kernel& kernel,
    const EnvelopeTable& envelope, double highest)
{
    const int64_t frames = grain.frames;
    const int stride = kernel.stride;
    const int64_t reach = kernel.half - 1;
    const float* table = envelope.values.data();
    for (int64_t k = 0; k < frames; ++k) {
        // The envelope at the middle of output frame k, between two table entries.
        const double envelopePosition = (static_cast<double>(k) + 0.5) / static_cast<double>(frames) * 1023;
        const int entry = std::min(1022, static_cast<int>(envelopePosition));
        const double shape = table[entry] + (envelopePosition - entry) * (table[entry + 1] - table[entry]);

        const double step = static_cast<double>(grain.reversed ? frames - 1 - k : k);
        const double sourcePosition = std::min(step * grain.ratio + grain.start, highest);
        const auto sourceFrame = static_cast<int64_t>(sourcePosition);
        const double rowPosition = (sourcePosition - static_cast<double>(sourceFrame)) * Kernel::fractionSteps;
        const int row = std::min(Kernel::fractionSteps - 1, static_cast<int>(rowPosition));
        const auto rowFraction = static_cast<float>(rowPosition - row);

        const float* lowerRow = kernel.row(row);
        const float sample
            = interpolatedTap(lowerRow, lowerRow + stride, source + (sourceFrame - reach), stride, rowFraction);
        output[k] += static_cast<float>(shape * sample * grain.amplitude);
    }
}

// One output channel from one source channel, before the stereo mix.
std::vector<float> renderChannel(const std::vector<float>& source, const Settings& settings, double sampleRate,
    int64_t outputLength, uint64_t seed)
{
    const auto sourceLength = static_cast<int64_t>(source.size());
    SplitMix64Generator generator(seed);

    // Room for a grain starting at the last output frame; a grain is never longer
    // than the source, or 8 frames for the shortest sources.
    std::vector<float> accumulator(static_cast<size_t>(outputLength + std::max<int64_t>(sourceLength, 8)), 0.0f);
    std::vector<float> padded(static_cast<size_t>(sourceLength + 2 * sourcePadding));
    std::fill_n(padded.begin(), sourcePadding, source.front());
    std::copy(source.begin(), source.end(), padded.begin() + sourcePadding);
    std::fill(padded.begin() + sourcePadding + sourceLength, padded.end(), source.back());
    const float* paddedSource = padded.data() + sourcePadding;

    const EnvelopeTable envelope = envelopeTable(settings.envelope);
    const std::vector<int> customNotes = customNoteList(settings.customNotes);
    const std::span<const int> scaleNotes = notes(settings.scale);
    // The kernels this render has used, so the shared cache is locked once per key.
    std::array<const Kernel*, maximumKernelKey + 1> kernels {};

    const auto fiveMilliseconds = static_cast<int64_t>(0.005 * sampleRate);
    const int64_t shortestGrain = std::min(sourceLength, fiveMilliseconds >= 17 ? fiveMilliseconds : int64_t { 16 });
    // Kept clear at both ends so the 16-tap kernel reads inside the source.
    const int64_t margin = std::min<int64_t>(std::max<int64_t>(15, sourceLength) / 8, 8);
    const int64_t lastReadable = std::max(sourceLength - 1 - margin, margin + 1);
    const int64_t readableSpan = lastReadable - margin;
    const double sourceSeconds = static_cast<double>(sourceLength) / sampleRate;

    double onsetTime = 0;
    double scanOffset = 0;
    for (;;) {
        const auto nominal = static_cast<int64_t>(onsetTime);
        if (nominal >= outputLength)
            break;
        RenderContext::throwIfCancelled();

        // Density in grains per second, log-uniform at full randomness.
        double grainsPerSecond = settings.grainsPerSecond.value(nominal);
        if (grainsPerSecond <= 1)
            grainsPerSecond = 1;
        grainsPerSecond = std::min(grainsPerSecond, 200.0);
        const double densityPosition = std::clamp(std::log(grainsPerSecond) / ln200, 0.0, 1.0);
        const double densityDraw = unitDraw(generator);
        const double densityRandom = std::clamp(settings.grainsRandom.value(nominal), 0.0, 1.0);
        const double density = std::exp(((densityDraw - densityPosition) * densityRandom + densityPosition) * ln200);

        // Pitch, in source frames per output frame.
        const double tuneRandom = std::clamp(settings.tuneRandom.value(nominal), 0.0, 1.0);
        const double range = tuneRandom * tuneRandom * tuneRandom * 24;
        const double pitchDraw = signedDraw(generator);
        double semitones = settings.tune.value(nominal) + range * pitchDraw;
        if (settings.quantize == Quantize::scale)
            semitones = nearestNote(scaleNotes, semitones);
        else if (settings.quantize == Quantize::custom)
            semitones = nearestNote(customNotes, semitones);
        const double ratio = std::exp2(semitones / 12);

        bool reversed = settings.direction == Direction::reverse;
        if (settings.direction == Direction::random)
            reversed = coinDraw(generator);

        // Length, log-uniform between 5 and 1000 ms at full randomness.
        const double nominalLength = std::clamp(settings.lengthMilliseconds.value(nominal), 5.0, 1000.0);
        const double lengthPosition = std::clamp(std::log(nominalLength / 5) / ln200, 0.0, 1.0);
        const double lengthDraw = unitDraw(generator);
        const double lengthRandom = std::clamp(settings.lengthRandom.value(nominal), 0.0, 1.0);
        const double milliseconds
            = 5 * std::exp(((lengthDraw - lengthPosition) * lengthRandom + lengthPosition) * ln200);
        const auto frames = static_cast<int64_t>(std::round(milliseconds * 0.001 * sampleRate));

        // A grain reads at most the readable span of the source.
        int64_t grainFrames = std::min(sourceLength, std::max(frames, shortestGrain));
        if (ratio * static_cast<double>(grainFrames) > static_cast<double>(readableSpan))
            grainFrames = std::max<int64_t>(8, static_cast<int64_t>(static_cast<double>(readableSpan) / ratio));
        // The source frames the grain reads.
        const double readFrames = ratio * static_cast<double>(grainFrames);

        // The position travels by the scan over the time rendered up to the middle
        // of this grain, wrapping around the source.
        const double scan = settings.scan.value(nominal);
        double position = std::clamp(settings.position.value(nominal), 0.0, 1.0);
        const double scanShift
            = (static_cast<double>(grainFrames) * 0.5 / sampleRate) * scan / sourceSeconds + scanOffset;
        if (scanShift != 0) {
            position = std::fmod(position + scanShift, 1.0);
            if (position < 0)
                position += 1;
        }
        const double positionDraw = unitDraw(generator);
        const double positionRandom = std::clamp(settings.positionRandom.value(nominal), 0.0, 1.0);
        double centre = (position + (positionDraw - position) * positionRandom) * static_cast<double>(sourceLength);

        int64_t onset = nominal;
        if (settings.minimumJitter) {
            const double sourceJitterDraw = signedDraw(generator);
            const double onsetJitterDraw = signedDraw(generator);
            centre += sourceJitterDraw * 0.001 * sampleRate;
            const double jittered = std::trunc(std::round(onsetJitterDraw * 0.0015 * sampleRate + onsetTime));
            onset = static_cast<int64_t>(std::clamp(jittered, 0.0, static_cast<double>(outputLength - 1)));
        }

        double start = std::clamp(centre - readFrames / 2, static_cast<double>(margin),
            static_cast<double>(margin) + std::max(0.0, static_cast<double>(readableSpan) - readFrames));
        // Unpitched grains read whole samples.
        if (std::abs(ratio - 1) < 1e-9)
            start = std::round(start);

        const double gainDraw = signedDraw(generator);
        const double levelRandom = std::clamp(settings.levelRandom.value(nominal), 0.0, 1.0);
        const double gain = std::pow(10.0, gainDraw * levelRandom * 18 / 20);

        const int key = kernelKey(settings.antiAlias, ratio);
        const Kernel*& cached = kernels[static_cast<size_t>(key)];
        if (!cached)
            cached = &kernel(settings.antiAlias, ratio);

        // Loudness stays even however many grains overlap: the expected overlap
        // times the envelope's power, never below 1.
        const double overlapPower = density * static_cast<double>(grainFrames) / sampleRate * envelope.meanSquare;
        const double amplitude = gain / std::sqrt(std::max(1.0, overlapPower));

        addGrain(accumulator.data() + onset, paddedSource, { grainFrames, ratio, start, reversed, amplitude }, *cached,
            envelope, static_cast<double>(lastReadable));

        const double interval = std::max(0.001 * sampleRate, sampleRate / density);
        onsetTime += interval;
        scanOffset += interval / sampleRate * scan / sourceSeconds;
    }

    accumulator.resize(static_cast<size_t>(outputLength));
    accumulator.shrink_to_fit();
    return accumulator;
}

} // namespace

Channels normalizeSource(Channels channels)
{
    float peak = 0;
    for (const std::vector<float>& channel : channels) {
        for (float sample : channel)
            peak = std::max(peak, std::abs(sample));
    }
    if (double(peak) > 1e-9) {
        const double scale = 0.9 / peak;
        for (std::vector<float>& channel : channels) {
            for (float& sample : channel)
                sample = static_cast<float>(sample * scale);
        }
    }
    return channels;
}

Channels renderGrains(Channels channels, const Settings& settings, double sampleRate)
{
    const bool tooShort = std::any_of(channels.begin(), channels.end(), [](const auto& c) { return c.size() < 2; });
    if (channels.empty() || tooShort || !(sampleRate > 0))
        return channels;

    const double wanted = std::round(settings.durationSeconds * sampleRate);
    const double bounded = std::min(static_cast<double>(settings.maxFrames), wanted);
    const int64_t outputLength = bounded >= 1 ? static_cast<int64_t>(bounded) : 1;

    const Channels source = normalizeSource(std::move(channels));
    const uint64_t seed = settings.seed ? *settings.seed : systemRandom().next64();

    Channels output(2);
    for (size_t c = 0; c < 2; ++c)
        output[c] = renderChannel(source[c % source.size()], settings, sampleRate, outputLength,
            seed + c * channelSeedStep);
    mixStereo(output[0], output[1], settings, sampleRate);
    return output;
}

void mixStereo(std::vector<float>& left, std::vector<float>& right, const Settings& settings, double sampleRate)
{
    const size_t frameCount = std::min(left.size(), right.size());
    const bool constantLevel = !settings.level.isModulated();
    const double fixedGain = std::pow(10.0, settings.level.constant / 20);
    for (size_t i = 0; i < frameCount; ++i) {
        const auto frame = static_cast<int64_t>(i);
        const double width = std::clamp(settings.width.value(frame), 0.0, 1.0);
        const double gain = constantLevel ? fixedGain : std::pow(10.0, settings.level.value(frame) / 20);
        const double mid = (double(left[i]) + double(right[i])) * 0.5;
        const double side = (double(left[i]) - double(right[i])) * 0.5 * width;
        left[i] = static_cast<float>((mid + side) * gain);
        right[i] = static_cast<float>((mid - side) * gain);
    }

    float peak = 0;
    for (size_t i = 0; i < frameCount; ++i)
        peak = std::max({ peak, std::abs(left[i]), std::abs(right[i]) });
    if (double(peak) > 0.98) {
        const double scale = 0.98 / peak;
        for (size_t i = 0; i < frameCount; ++i) {
            left[i] = static_cast<float>(left[i] * scale);
            right[i] = static_cast<float>(right[i] * scale);
        }
    }

    applyFades(left, right, sampleRate, settings.fadeInSeconds, settings.fadeOutSeconds);

    // A short fade-out that ends on 0, so the sound never stops on a click.
    const auto fadeFrames
        = static_cast<size_t>(std::min<double>(static_cast<double>(frameCount / 2), std::trunc(0.01 * sampleRate)));
    const double divisor = static_cast<double>(std::max<size_t>(1, fadeFrames));
    for (size_t i = 0; i < fadeFrames; ++i) {
        const double factor = static_cast<double>(i) / divisor;
        left[frameCount - 1 - i] = static_cast<float>(left[frameCount - 1 - i] * factor);
        right[frameCount - 1 - i] = static_cast<float>(right[frameCount - 1 - i] * factor);
    }
}

void applyFades(std::vector<float>& left, std::vector<float>& right, double sampleRate, double fadeInSeconds,
    double fadeOutSeconds)
{
    const size_t frameCount = std::min(left.size(), right.size());
    double fadeIn = std::max(0.0, std::round(fadeInSeconds * sampleRate));
    double fadeOut = std::max(0.0, std::round(fadeOutSeconds * sampleRate));
    if ((fadeIn == 0 && fadeOut == 0) || frameCount == 0)
        return;
    const auto length = static_cast<double>(frameCount);
    if (fadeIn + fadeOut > length) {
        const double total = fadeIn + fadeOut;
        const double shrunkIn = std::trunc(fadeIn * length / total);
        fadeOut = std::min(length - shrunkIn, std::trunc(length / total * fadeOut));
        fadeIn = shrunkIn;
    }
    const auto in = static_cast<size_t>(fadeIn);
    const auto out = static_cast<size_t>(fadeOut);
    for (size_t k = 0; k < in; ++k) {
        const double factor = static_cast<double>(k) / fadeIn;
        left[k] = static_cast<float>(left[k] * factor);
        right[k] = static_cast<float>(right[k] * factor);
    }
    for (size_t k = 0; k < out; ++k) {
        const double factor = static_cast<double>(k) / fadeOut;
        left[frameCount - 1 - k] = static_cast<float>(left[frameCount - 1 - k] * factor);
        right[frameCount - 1 - k] = static_cast<float>(right[frameCount - 1 - k] * factor);
    }
}

AudioBufferPtr process(const AudioBufferPtr& input, const Settings& settings)
{
    if (!hasFloatChannelData(input) || input->frameLength() <= 16)
        return input;
    const double sampleRate = input->sampleRate();
    if (!(sampleRate > 0))
        return input;
    try {
        Channels channels(static_cast<size_t>(input->channelCount()));
        for (int c = 0; c < input->channelCount(); ++c)
            channels[static_cast<size_t>(c)].assign(input->channel(c), input->channel(c) + input->frameLength());
        const Channels result = renderGrains(std::move(channels), settings, sampleRate);
        if (result.size() != 2 || result[0].empty())
            return input;
        const auto length = static_cast<int64_t>(std::min(result[0].size(), result[1].size()));
        AudioBufferPtr output = AudioBuffer::make(2, length, sampleRate);
        for (int c = 0; c < 2; ++c)
            std::copy_n(result[static_cast<size_t>(c)].begin(), length, output->channel(c));
        return output;
    } catch (const std::exception&) {
        // No memory for the channels or the result.
        return input;
    }
}

} // namespace GranularProcessor

GranularProcessor::Settings granularSettings(const ModuleParameters& parameters)
{
    using namespace GranularProcessor;
    Settings settings;
    settings.position = parameters.curve("Position");
    settings.positionRandom = parameters.curve("Pos Random");
    settings.grainsPerSecond = parameters.curve("Grains");
    settings.grainsRandom = parameters.curve("Grains Random");
    settings.lengthMilliseconds = parameters.curve("Length");
    settings.lengthRandom = parameters.curve("Length Random");
    settings.tune = parameters.curve("Tune");
    settings.tuneRandom = parameters.curve("Tune Random");

    const long long quantize = parameters.roundedConstant("Quantize");
    settings.quantize = quantize == 1 ? Quantize::scale : quantize == 2 ? Quantize::custom : Quantize::off;
    const long long scale = parameters.roundedConstant("Scale");
    settings.scale = scale >= 0 && scale <= 5 ? static_cast<Scale>(scale) : Scale::major;
    settings.customNotes = parameters.roundedConstant("Custom Notes");
    const long long direction = parameters.roundedConstant("Direction");
    settings.direction = direction == 1 ? Direction::reverse : direction == 2 ? Direction::random : Direction::forward;
    settings.scan = parameters.curve("Scan");
    const long long envelope = parameters.roundedConstant("Envelope");
    settings.envelope = envelope >= 0 && envelope <= 6 ? static_cast<Envelope>(envelope) : Envelope::sineSquared;
    settings.width = parameters.curve("Width");
    settings.level = parameters.curve("Level");
    settings.levelRandom = parameters.curve("Level Random");

    settings.durationSeconds = parameters.constant("Duration");
    settings.maxFrames = parameters.maximumFrames();
    settings.seed = std::nullopt;
    settings.minimumJitter = true;
    settings.antiAlias = true;
    settings.fadeInSeconds = parameters.constant("Fade In");
    settings.fadeOutSeconds = parameters.constant("Fade Out");
    return settings;
}
