#pragma once

#include <complex>
#include <span>

struct fftwf_plan_s;

// A single-precision real FFT of one size over buffers of its own: `forward` turns
// the size() samples into size()/2 + 1 complex bins, `inverse` turns the bins back
// into samples. Both are unnormalised, as FFTW's are: inverse(forward(x)) gives
// size() × x. The first bin (and for an even size the last) of a real signal is
// real: forward gives it an imaginary part of exactly 0 and inverse ignores its
// imaginary part.
//
// FFTW's planner is not thread-safe, so plans are made and destroyed under one
// process-wide lock; executing a plan takes no lock and allocates nothing, so
// each render thread may run its own plans at once. Plans are made with
// FFTW_ESTIMATE: the same size always gives the same plan (no timing runs), so
// results are bit-identical from run to run.
class RealFFT {
public:
    // Throws std::bad_alloc when the size is below 2 or the buffers or the plans
    // cannot be made. Any thread.
    explicit RealFFT(int size);
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int size() const { return size_; }
    int binCount() const { return size_ / 2 + 1; }

    // The forward transform's input and the inverse's output.
    std::span<float> samples() { return { samples_, static_cast<size_t>(size_) }; }
    // The forward transform's output and the inverse's input (which the inverse
    // overwrites).
    std::span<std::complex<float>> bins() { return { bins_, static_cast<size_t>(binCount()) }; }

    // Called on a render thread; allocate nothing.
    void forward();
    void inverse();

private:
    int size_;
    float* samples_ = nullptr;
    std::complex<float>* bins_ = nullptr;
    fftwf_plan_s* forwardPlan_ = nullptr;
    fftwf_plan_s* inversePlan_ = nullptr;

    void release();
    // The bins whose imaginary parts a real signal does not have.
    void clearRealBins();
};
