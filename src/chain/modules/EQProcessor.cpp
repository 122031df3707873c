/*
 * Filters sound through a chain of second-order sections in double precision, and computes
 * response curves in decibels. Parameter values become bands, and biquads() turns each band into
 * zero, one or four sections, for the sound and for eqResponse alike; filterResponse uses formulas
 * of its own. A Stream builds its starting chain once and copies it to each pair of channels. It
 * then carries coefficients, filter memory and position from one call to the next, so pieces must
 * arrive in order. process() on a buffer is one such stream run once.
 */
#include "chain/modules/EQProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/EQModule.h"
#include "chain/modules/ProcessorSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

// band() reads the default tables with an index checked only against bandCount, so the sizes must
// agree.
static_assert(EQProcessor::bandCount == eqDefaultFrequencies.size());

namespace EQProcessor {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Modulated bands are remade once per block of this many frames.
constexpr int64_t modulatedBlockFrames = 32;
// Without modulation nothing changes between blocks; longer blocks only cost less.
constexpr int64_t steadyBlockFrames = 256;

// Only a missing name takes the fallback; a value that is present is returned as it is, without a
// range check.
double namedValue(const ParameterValues& values, const std::string& name, double fallback)
{
    const auto found = values.find(name);
    return found != values.end() ? found->second : fallback;
}

// Dividing by a0 here lets runSections treat a0 as 1 and do no division per sample.
Biquad normalized(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, 0, 0 };
}

// The three numerator terms sum to zero, so a constant input dies away to nothing.
Biquad highPass(double cosW0, double alpha)
{
    return normalized((1 + cosW0) / 2, -(1 + cosW0), (1 + cosW0) / 2, 1 + alpha, -2 * cosW0, 1 - alpha);
}

// Numerator and denominator both sum to 2(1 − cosW0), so a constant input passes at a gain of 1.
Biquad lowPass(double cosW0, double alpha)
{
    return normalized((1 - cosW0) / 2, 1 - cosW0, (1 - cosW0) / 2, 1 + alpha, -2 * cosW0, 1 - alpha);
}

} // namespace

// Indexes count from 0 but names from 1: index 0 reads "1 Freq". Frequency, gain and Q are handed
// on unchecked; biquads() holds frequency and Q to their ranges.
Band band(int index, const ParameterValues& values)
{
    if (index < 0 || index >= bandCount)
        return {};
    const auto slot = static_cast<size_t>(index);
    const std::string number = std::to_string(index + 1);
    // Rounded before the range check, so 8.4 still counts as type 8, while 8.6 becomes 9 and falls
    // back to a bell.
    const double typeValue = roundHalfAwayFromZero(namedValue(values, number + " Type", eqDefaultTypes[slot]));
    Band result;
    // A value that is no type (not a number included) is a bell.
    result.type = typeValue >= 0 && typeValue <= 8 ? static_cast<BandType>(static_cast<int>(typeValue)) : BandType::bell;
    result.frequency = namedValue(values, number + " Freq", eqDefaultFrequencies[slot]);
    result.gain = namedValue(values, number + " Gain", 0);
    result.q = namedValue(values, number + " Q", 0.71);
    return result;
}

std::array<Band, bandCount> bands(const ParameterValues& values)
{
    std::array<Band, bandCount> result;
    for (int index = 0; index < bandCount; ++index)
        result[static_cast<size_t>(index)] = band(index, values);
    return result;
}

// A count of 0 means that the band leaves the sound alone, and callers then add nothing to their
// chain.
Sections biquads(BandType type, bool modulated, double frequency, double gain, double q, double sampleRate)
{
    Sections result;
    if (type == BandType::off)
        return result;
    const bool takesGain = type == BandType::bell || type == BandType::lowShelf || type == BandType::highShelf;
    // At 0 dB these types have equal numerator and denominator, so the section can go. A modulated
    // band keeps it, because its gain may rise later and the chain's layout is fixed when the
    // Stream is made.
    if (takesGain && !modulated && std::abs(gain) < 0.01)
        return result;

    // The ceiling, 21609 Hz at a rate of 44100, keeps w0 below π, where sinW0 and with it alpha
    // would vanish. It is applied last, so it wins over the 20 Hz floor at very low rates.
    const double f = std::min(std::max(frequency, 20.0), 0.49 * sampleRate);
    const double Q = std::clamp(q, 0.1, 18.0);
    const double w0 = twoPi * f / sampleRate;
    const double cosW0 = std::cos(w0);
    const double sinW0 = std::sin(w0);
    const double alpha = sinW0 / (2 * Q);
    // A is the square root of the linear gain: 12 dB gives 10^0.3, about 1.995, and the bell
    // reaches A², about 3.98, at its centre.
    const double A = std::pow(10.0, gain / 40);

    switch (type) {
    case BandType::off:
        break;
    // Turning A into 1/A swaps numerator and denominator, so a cut exactly mirrors the boost of
    // the same size.
    case BandType::bell:
        result.items[0] = normalized(1 + alpha * A, -2 * cosW0, 1 - alpha * A, 1 + alpha / A, -2 * cosW0, 1 - alpha / A);
        result.count = 1;
        break;
    // The gain is A² at 0 Hz and 1 at half the sample rate.
    case BandType::lowShelf: {
        const double twoRootAAlpha = 2 * std::sqrt(A) * alpha;
        result.items[0] = normalized(A * ((A + 1) - (A - 1) * cosW0 + twoRootAAlpha), 2 * A * ((A - 1) - (A + 1) * cosW0),
            A * ((A + 1) - (A - 1) * cosW0 - twoRootAAlpha), (A + 1) + (A - 1) * cosW0 + twoRootAAlpha,
            -2 * ((A - 1) + (A + 1) * cosW0), (A + 1) + (A - 1) * cosW0 - twoRootAAlpha);
        result.count = 1;
        break;
    }
    // The low shelf mirrored in frequency: 1 at 0 Hz and A² at half the sample rate.
    case BandType::highShelf: {
        const double twoRootAAlpha = 2 * std::sqrt(A) * alpha;
        result.items[0] = normalized(A * ((A + 1) + (A - 1) * cosW0 + twoRootAAlpha),
            -2 * A * ((A - 1) + (A + 1) * cosW0), A * ((A + 1) + (A - 1) * cosW0 - twoRootAAlpha),
            (A + 1) - (A - 1) * cosW0 + twoRootAAlpha, 2 * ((A - 1) - (A + 1) * cosW0),
            (A + 1) - (A - 1) * cosW0 - twoRootAAlpha);
        result.count = 1;
        break;
    }
    // Without alpha in the numerator its zeros lie on the unit circle at w0, which removes that
    // frequency entirely; Q sets only the width.
    case BandType::notch:
        result.items[0] = normalized(1, -2 * cosW0, 1, 1 + alpha, -2 * cosW0, 1 - alpha);
        result.count = 1;
        break;
    case BandType::lowCut:
        result.items[0] = highPass(cosW0, alpha);
        result.count = 1;
        break;
    case BandType::highCut:
        result.items[0] = lowPass(cosW0, alpha);
        result.count = 1;
        break;
    case BandType::lowCut4x:
    case BandType::highCut4x: {
        // An eighth-order Butterworth at Q 0.7071; the band's Q shapes the last,
        // most resonant section only.
        const double stageQ[4] = { 0.5098, 0.6013, 0.9, 2.5629 * Q / 0.7071 };
        // The stages share one cutoff and differ only in alpha. The default Q of 0.71 puts the
        // last stage at about 2.573, the highest Q of 18 at about 65.2.
        for (int k = 0; k < 4; ++k) {
            const double stageAlpha = sinW0 / (2 * stageQ[k]);
            result.items[static_cast<size_t>(k)]
                = type == BandType::lowCut4x ? highPass(cosW0, stageAlpha) : lowPass(cosW0, stageAlpha);
        }
        result.count = 4;
        break;
    }
    }
    return result;
}

namespace {

// Frames 0…count − 1 of every lane through `Sections` consecutive sections, frame
// by frame. `states` holds z1 and z2 of every lane of every section, in that order.
template <int Lanes, int Sections>
void runSections(const Biquad* sections, double* states, double (&x)[Lanes][steadyBlockFrames], int count)
{
    // The memories are worked on as local copies and must be written back at the end, or the next
    // block would start from old ones. With two lanes, section 1 begins at states[4].
    double z1[Sections][Lanes], z2[Sections][Lanes];
    for (int k = 0; k < Sections; ++k) {
        for (int l = 0; l < Lanes; ++l) {
            z1[k][l] = states[(k * Lanes + l) * 2];
            z2[k][l] = states[(k * Lanes + l) * 2 + 1];
        }
    }
    for (int i = 0; i < count; ++i) {
        for (int l = 0; l < Lanes; ++l) {
            double value = x[l][i];
            for (int k = 0; k < Sections; ++k) {
                const Biquad& q = sections[k];
                // Transposed direct form II: the output needs only z1, and z1 must be updated
                // before z2 because it takes z2's old value.
                const double y = q.b0 * value + z1[k][l];
                z1[k][l] = q.b1 * value - q.a1 * y + z2[k][l];
                z2[k][l] = q.b2 * value - q.a2 * y;
                value = y;
            }
            x[l][i] = value;
        }
    }
    for (int k = 0; k < Sections; ++k) {
        for (int l = 0; l < Lanes; ++l) {
            states[(k * Lanes + l) * 2] = z1[k][l];
            states[(k * Lanes + l) * 2 + 1] = z2[k][l];
        }
    }
}

} // namespace

// The chain starts from the curves' values at frame 0, which is why processBlock remakes nothing
// there. A band's type never changes afterwards, so neither does its number of sections.
Stream::Stream(int channels, double sampleRate, const std::array<ModulatedBand, bandCount>& bands)
    : channels_(channels)
    , sampleRate_(sampleRate)
    , bands_(bands)
{
    for (size_t index = 0; index < bands.size(); ++index) {
        const ModulatedBand& band = bands[index];
        const bool modulated = hasPoints(band.frequency) || hasPoints(band.gain) || hasPoints(band.q);
        const Sections sections = biquads(band.band.type, modulated, band.frequency.value(0), band.gain.value(0),
            band.q.value(0), sampleRate);
        if (sections.count == 0)
            continue;
        // The chain's size is read before the band's sections are added, so it is the index of the
        // first of them: after a bell and a 4x cut, the next band starts at 5.
        if (modulated)
            spans_.push_back({ index, startChain_.size(), sections.count });
        startChain_.insert(startChain_.end(), sections.begin(), sections.end());
    }
    // Channels go in pairs, and an odd last one gets a group of a single lane. Five sections and
    // two lanes need 20 memories, all zero, as after silence.
    for (int c = 0; c < channels; c += 2) {
        const size_t lanes = c + 1 < channels ? 2 : 1;
        groups_.push_back({ startChain_, std::vector<double>(startChain_.size() * lanes * 2, 0.0) });
    }
}

// `count` must fit the scratch array, and with modulation a block must not run across a multiple
// of modulatedBlockFrames, or that remake would be missed; process() cuts its blocks accordingly.
template <int Lanes>
void Stream::processBlock(LaneGroup& group, const float* const* in, float* const* out, int64_t first, int count)
{
    // A modulated band is remade at the start of each of its blocks but the first.
    if (first > 0 && first % modulatedBlockFrames == 0) {
        for (const ModulatedSpan& span : spans_) {
            const ModulatedBand& band = bands_[span.band];
            // Passing true keeps a gain that crosses 0 dB from giving no sections, which would
            // leave the old coefficients in place.
            const Sections remade = biquads(band.band.type, true, band.frequency.value(first), band.gain.value(first),
                band.q.value(first), sampleRate_);
            for (int k = 0; k < span.count && k < remade.count; ++k) {
                // Only coefficients are replaced. The memories in group.states carry on, so the
                // filter does not restart from silence at each remake.
                Biquad& section = group.chain[span.first + static_cast<size_t>(k)];
                const Biquad& coefficients = remade.items[static_cast<size_t>(k)];
                section.b0 = coefficients.b0;
                section.b1 = coefficients.b1;
                section.b2 = coefficients.b2;
                section.a1 = coefficients.a1;
                section.a2 = coefficients.a2;
            }
        }
    }
    double x[Lanes][steadyBlockFrames];
    for (int l = 0; l < Lanes; ++l) {
        for (int i = 0; i < count; ++i)
            x[l][i] = in[l][i];
    }
    // Up to four sections at a time over the block: the same sums as frame by
    // frame through the whole chain, with the sections' recursions overlapping.
    const size_t sectionCount = group.chain.size();
    const Biquad* chain = group.chain.data();
    double* states = group.states.data();
    // Seven sections run as four and then three. The offset skips the memories of the sections
    // already run: with two lanes the second run starts at states[16].
    size_t s = 0;
    for (; s + 4 <= sectionCount; s += 4)
        runSections<Lanes, 4>(chain + s, states + s * Lanes * 2, x, count);
    switch (sectionCount - s) {
    case 3:
        runSections<Lanes, 3>(chain + s, states + s * Lanes * 2, x, count);
        break;
    case 2:
        runSections<Lanes, 2>(chain + s, states + s * Lanes * 2, x, count);
        break;
    case 1:
        runSections<Lanes, 1>(chain + s, states + s * Lanes * 2, x, count);
        break;
    default:
        break;
    }
    // Rounding to single precision happens once, after the whole chain. The input was copied out
    // beforehand, so an output channel may be its input channel.
    for (int l = 0; l < Lanes; ++l) {
        for (int i = 0; i < count; ++i)
            out[l][i] = static_cast<float>(x[l][i]);
    }
}

void Stream::process(const float* const* input, float* const* output, int64_t frames)
{
    if (!isActive()) {
        for (int c = 0; c < channels_; ++c) {
            if (output[c] != input[c])
                std::copy_n(input[c], frames, output[c]);
        }
        return;
    }
    // Without modulation nothing changes between blocks; longer blocks only cost less.
    const int64_t blockFrames = spans_.empty() ? steadyBlockFrames : modulatedBlockFrames;
    // With modulation, a first call of 40 frames runs blocks of 32 and 8, and the next call starts
    // with at most 24, so the following remake still falls on frame 64.
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end.
        const auto count = static_cast<int>(std::min(blockFrames - position_ % blockFrames, frames - done));
        // Group g holds channels 2g and 2g + 1, as the constructor paired them. position_ moves on
        // only after the last group, so all groups remake their bands at the same frame.
        for (size_t g = 0; g < groups_.size(); ++g) {
            const auto c = static_cast<int>(2 * g);
            if (c + 1 < channels_) {
                const float* in[2] = { input[c] + done, input[c + 1] + done };
                float* out[2] = { output[c] + done, output[c + 1] + done };
                processBlock<2>(groups_[g], in, out, position_, count);
            } else {
                const float* in[1] = { input[c] + done };
                float* out[1] = { output[c] + done };
                processBlock<1>(groups_[g], in, out, position_, count);
            }
        }
        position_ += count;
        done += count;
    }
}

AudioBufferPtr process(const AudioBufferPtr& input, const std::array<ModulatedBand, bandCount>& bands)
{
    if (!hasFloatChannelData(input))
        return input;
    Stream stream(input->channelCount(), input->sampleRate(), bands);
    if (!stream.isActive())
        return input;
    // Made only once the stream is known to be active, so an EQ that changes nothing returns the
    // input without a new buffer.
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < input->channelCount(); ++c) {
        in.push_back(input->channel(c));
        out.push_back(output->channel(c));
    }
    stream.process(in.data(), out.data(), input->frameLength());
    return output;
}

// Uses fixed values, so a bell or shelf near 0 dB drops out; with an empty chain the result is 0
// dB at every frequency.
std::vector<double> eqResponse(const ParameterValues& values, const std::vector<double>& frequencies,
    double sampleRate)
{
    std::vector<Biquad> chain;
    for (const Band& b : bands(values)) {
        const Sections sections = biquads(b.type, false, b.frequency, b.gain, b.q, sampleRate);
        chain.insert(chain.end(), sections.begin(), sections.end());
    }
    std::vector<double> result;
    result.reserve(frequencies.size());
    for (double frequency : frequencies) {
        const double w = twoPi * std::min(frequency, 0.499 * sampleRate) / sampleRate;
        // Here z1 and z2 are delays of one and two samples at this frequency, not filter memories.
        // Sections run in series, so their magnitudes multiply.
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        double magnitude = 1;
        for (const Biquad& q : chain)
            magnitude *= std::abs(q.b0 + q.b1 * z1 + q.b2 * z2) / std::max(1e-9, std::abs(1.0 + q.a1 * z1 + q.a2 * z2));
        // The floor keeps the logarithm finite where a notch or cut reaches zero; the lowest
        // result is −120 dB.
        result.push_back(20 * std::log10(std::max(magnitude, 1e-6)));
    }
    return result;
}

std::vector<double> filterResponse(const ParameterValues& values, const std::vector<double>& frequencies,
    double sampleRate)
{
    const auto read = [&](const char* name) -> std::optional<double> {
        const auto found = values.find(name);
        return found != values.end() ? std::optional<double>(found->second) : std::nullopt;
    };
    const std::optional<double> resonance = read("Resonance");
    // k is the damping: resonance 0 gives 2 and resonance 1 gives 0.04, where a low-pass stage
    // peaks near 1 / k = 25. Without the parameter, 1.412 puts the cutoff at about −3 dB.
    const double k = resonance ? 2 - 1.96 * std::clamp(*resonance, 0.0, 1.0) : 1.412;
    const double mode = std::clamp(read("Mode").value_or(0), 0.0, 1.0);
    const int stages = read("Slope").value_or(0) >= 0.5 ? 2 : 1;
    const double mix = std::clamp(read("Dry/Wet").value_or(1), 0.0, 1.0);
    // The weights always sum to 1: mode 0 is low-pass, 0.5 band-pass and 1 high-pass, while 0.25
    // is half low-pass and half band-pass.
    const double wLow = mode < 0.5 ? 1 - 2 * mode : 0.0;
    const double wBand = mode < 0.5 ? 2 * mode : 2 - 2 * mode;
    const double wHigh = mode > 0.5 ? 2 * mode - 1 : 0.0;
    const double cutoff = values.empty() ? std::min(1000.0, 0.45 * sampleRate)
                                         : std::min(std::max(read("Cutoff").value_or(1000), 20.0), 0.45 * sampleRate);
    const double g = std::tan(std::numbers::pi * cutoff / sampleRate);

    std::vector<double> result;
    result.reserve(frequencies.size());
    for (double frequency : frequencies) {
        // Frequency and cutoff both go through the tangent, so omega is exactly 1 at the cutoff.
        const double omega = std::tan(std::numbers::pi * std::min(frequency, 0.499 * sampleRate) / sampleRate) / g;
        const std::complex<double> s(0, omega);
        // At omega 1 the s² and 1 cancel and d is k × s, so the band-pass term is 1 there whatever
        // the resonance.
        const std::complex<double> d = s * s + k * s + 1.0;
        const std::complex<double> h = wLow / d + wBand * k * s / d + wHigh * s * s / d;
        const std::complex<double> filtered = stages == 2 ? h * h : h;
        // Added as complex numbers so that phase counts: two low-pass stages without resonance set
        // give about −0.5 at the cutoff, and a mix of 0.5 then leaves 0.25, not 0.75.
        const std::complex<double> total = mix * filtered + (1 - mix);
        result.push_back(20 * std::log10(std::max(std::abs(total), 1e-6)));
    }
    return result;
}

} // namespace EQProcessor
