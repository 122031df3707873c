#pragma once

#include "chain/ParameterCurve.h"
#include "chain/ParameterDefinition.h"
#include "core/AudioBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

// The EQ module's signal processing (eight bands of second-order sections whose
// frequency, gain and Q may move while a buffer is processed) and the magnitude
// responses of the EQ and of the filter module, for drawing. Pure functions; safe on
// any thread.
namespace EQProcessor {

inline constexpr int bandCount = 8;

// The raw value is the index of the band's "Type" choice.
enum class BandType {
    off = 0,
    bell = 1,
    lowShelf = 2,
    highShelf = 3,
    notch = 4,
    lowCut = 5,
    lowCut4x = 6,
    highCut = 7,
    highCut4x = 8,
};

struct Band {
    BandType type = BandType::off;
    // Hertz.
    double frequency = 1000;
    // Decibels.
    double gain = 0;
    double q = 0.71;

    bool operator==(const Band&) const = default;
};

// One second-order section in transposed direct form II; coefficients divided by a0.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
};

// A band's sections: none, one, or four for the steep cuts. A fixed-size value, so
// that sections can be remade while a buffer is processed without allocating.
struct Sections {
    std::array<Biquad, 4> items {};
    int count = 0;

    const Biquad* begin() const { return items.data(); }
    const Biquad* end() const { return items.data() + count; }
};

// A band whose frequency, gain and Q are read from curves while processing; of the
// band itself only the type is used there.
struct ModulatedBand {
    Band band;
    ParameterCurve frequency;
    ParameterCurve gain;
    ParameterCurve q;
};

// Band `index` (0…7) from values keyed by parameter name ("3 Freq" for the third
// band's frequency); absent names take the band's defaults. A type value is rounded
// half away from zero and becomes `bell` when it names no type. Any other index
// gives a band that is off.
Band band(int index, const ParameterValues& values);
std::array<Band, bandCount> bands(const ParameterValues& values);

// A band's sections after the cookbook formulas, frequency held within 20 Hz …
// 0.49 × the sample rate and Q within 0.1…18. Bells and shelves within 0.01 dB of
// flat make no section unless `modulated` (their gain may move away from 0 later).
Sections biquads(BandType type, bool modulated, double frequency, double gain, double q, double sampleRate);

// Filters every channel through the bands in order, each channel with its own
// state; modulated bands are remade every 32 frames. Returns a new buffer of the
// input's shape, or the input itself when no band has anything to do, the input has
// no channels or no buffer can be made. Called on a render thread.
AudioBufferPtr process(const AudioBufferPtr& input, const std::array<ModulatedBand, bandCount>& bands);

// The same EQ over a sound that comes a piece at a time: every channel's state
// and the modulated bands carry on from one piece to the next, so the pieces give
// exactly what process gives for the whole sound, however the sound is cut (a
// sound no band changes is copied as it is). Used on one thread; allocates only
// when made.
class Stream {
public:
    // `sampleRate` positive.
    Stream(int channels, double sampleRate, const std::array<ModulatedBand, bandCount>& bands);

    // Whether any band changes the sound.
    bool isActive() const { return !startChain_.empty(); }

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    // Where a modulated band's sections sit in the chain.
    struct ModulatedSpan {
        size_t band;
        size_t first;
        int count;
    };
    // A pair of channels, or the last of an odd count: the chain as it stands and
    // z1 and z2 of every lane of every section.
    struct LaneGroup {
        std::vector<Biquad> chain;
        std::vector<double> states;
    };

    template <int Lanes>
    void processBlock(LaneGroup& group, const float* const* in, float* const* out, int64_t first, int count);

    const int channels_;
    const double sampleRate_;
    const std::array<ModulatedBand, bandCount> bands_;
    std::vector<Biquad> startChain_;
    std::vector<ModulatedSpan> spans_;
    std::vector<LaneGroup> groups_;
    int64_t position_ = 0;
};

// The EQ's magnitude in decibels at each frequency (hertz; held at or below
// 0.499 × the sample rate), from the bands' own values.
std::vector<double> eqResponse(const ParameterValues& values, const std::vector<double>& frequencies,
    double sampleRate);

// The filter module's linear magnitude in decibels at each frequency: its response
// without the drive's saturation.
std::vector<double> filterResponse(const ParameterValues& values, const std::vector<double>& frequencies,
    double sampleRate);

} // namespace EQProcessor
