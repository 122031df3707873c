#pragma once

#include "chain/FFTPlan.h"

#include <span>

// The stretch module's real FFT of one power-of-two size (at least 16): the
// forward transform gives the size/2 + 1 bins of the true DFT as separate real and
// imaginary parts, the inverse gives the frame back (it is scaled by 1/size).
// Made afresh by each render that transforms; its plans are released with it.
class StretchFFT {
public:
    // Throws std::bad_alloc when the size is not such a power of two or the plans
    // cannot be made. Any thread.
    explicit StretchFFT(int size);

    int size() const { return plan_.size(); }
    unsigned log2n() const { return log2n_; }

    // size() samples in; size()/2 + 1 bins out, the imaginary parts of the first
    // and the last bin 0. Called on a render thread; allocates nothing.
    void forward(std::span<const float> samples, std::span<float> real, std::span<float> imaginary);
    // size()/2 + 1 bins in (the imaginary parts of the first and the last bin are
    // ignored); size() samples out. Called on a render thread; allocates nothing.
    void inverse(std::span<const float> real, std::span<const float> imaginary, std::span<float> samples);

private:
    FFTPlan plan_;
    unsigned log2n_ = 0;
};
