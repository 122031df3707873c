/*
 * Converts between real samples and separate real and imaginary arrays, using a plan whose
 * interleaved buffers both directions share, so one object must not be used by two threads at
 * once. A forward and then an inverse transform give back the signal.
 */
#include "chain/modules/StretchFFT.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

int checkedSize(int size)
{
    // Rejected sizes raise the same exception as a failed allocation, so callers have one kind of
    // failure to handle.
    if (size < 16 || !std::has_single_bit(static_cast<unsigned>(size)))
        throw std::bad_alloc();
    return size;
}

} // namespace

StretchFFT::StretchFFT(int size)
    : plan_(checkedSize(size))
    , log2n_(static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(size))))
{
}

// Reads size samples and fills size / 2 + 1 bins, for example 513 for 1024; the spans must be
// large enough, as nothing checks them.
void StretchFFT::forward(std::span<const float> samples, std::span<float> real, std::span<float> imaginary)
{
    const int count = plan_.size();
    const int bins = plan_.binCount();
    std::copy_n(samples.begin(), count, plan_.samples());
    plan_.forward();
    // FFTW's r2c output is already the unscaled DFT; DC and Nyquist are real.
    const float* spectrum = plan_.bins();
    for (int k = 0; k < bins; ++k) {
        real[k] = spectrum[2 * k];
        imaginary[k] = spectrum[2 * k + 1];
    }
    imaginary[0] = 0;
    imaginary[bins - 1] = 0;
}

void StretchFFT::inverse(std::span<const float> real, std::span<const float> imaginary, std::span<float> samples)
{
    const int count = plan_.size();
    const int bins = plan_.binCount();
    float* spectrum = plan_.bins();
    for (int k = 0; k < bins; ++k) {
        spectrum[2 * k] = real[k];
        spectrum[2 * k + 1] = imaginary[k];
    }
    // The first and last bins of a real signal have no imaginary part, so whatever the caller
    // passed there is dropped.
    spectrum[1] = 0;
    spectrum[2 * (bins - 1) + 1] = 0;
    plan_.inverse();
    // The size is a power of two, so this scaling is exact.
    const float scale = 1.0f / static_cast<float>(count);
    const float* output = plan_.samples();
    for (int i = 0; i < count; ++i)
        samples[i] = output[i] * scale;
}
