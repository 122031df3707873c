#pragma once

#include <cstddef>

struct fftwf_plan_s;

// A single-precision real FFT of one size over buffers of its own: `forward` turns
// size() samples into size()/2 + 1 bins (interleaved real and imaginary parts),
// `inverse` turns the bins back into samples. Both are unnormalised, as FFTW's
// are: inverse(forward(x)) gives size() × x.
//
// FFTW's planner is not thread-safe, so plans are made and destroyed under one
// process-wide lock; executing a plan takes no lock and allocates nothing, so
// each render thread may run its own plans at once. Plans are made with
// FFTW_ESTIMATE: the same size always gives the same plan (no timing runs), so
// results are bit-identical from run to run.
class FFTPlan {
public:
    // Throws std::bad_alloc when the buffers or the plans cannot be made. Any thread.
    explicit FFTPlan(int size);
    ~FFTPlan();
    FFTPlan(const FFTPlan&) = delete;
    FFTPlan& operator=(const FFTPlan&) = delete;

    int size() const { return size_; }
    int binCount() const { return size_ / 2 + 1; }

    // size() samples: the forward transform's input and the inverse's output.
    float* samples() { return samples_; }
    // binCount() complex values as (real, imaginary) pairs: the forward transform's
    // output and the inverse's input (which the inverse overwrites).
    float* bins() { return bins_; }

    // Called on a render thread; allocates nothing.
    void forward();
    void inverse();

private:
    int size_;
    float* samples_ = nullptr;
    float* bins_ = nullptr;
    fftwf_plan_s* forwardPlan_ = nullptr;
    fftwf_plan_s* inversePlan_ = nullptr;

    void release();
};
