/*
 * Wraps a pair of FFTW plans tied to two buffers at fixed addresses: callers fill one buffer, run
 * a transform and read the other. Construction makes buffers first and then plans, and release()
 * undoes both for the destructor and for a failed constructor.
 */
#include "chain/RealFFT.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace {

std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

RealFFT::RealFFT(int size)
    : size_(size)
{
    if (size < 2)
        throw std::bad_alloc();
    samples_ = fftwf_alloc_real(static_cast<size_t>(size));
    // fftwf_complex is two floats, real then imaginary, as std::complex<float> is.
    bins_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(static_cast<size_t>(binCount())));
    if (samples_ && bins_) {
        auto* complexBins = reinterpret_cast<fftwf_complex*>(bins_);
        const std::lock_guard lock(plannerMutex());
        forwardPlan_ = fftwf_plan_dft_r2c_1d(size, samples_, complexBins, FFTW_ESTIMATE);
        inversePlan_ = fftwf_plan_dft_c2r_1d(size, complexBins, samples_, FFTW_ESTIMATE);
    }
    // The destructor does not run when a constructor throws, so whatever was made is released
    // here.
    if (!forwardPlan_ || !inversePlan_) {
        release();
        throw std::bad_alloc();
    }
}

RealFFT::~RealFFT()
{
    release();
}

void RealFFT::release()
{
    {
        const std::lock_guard lock(plannerMutex());
        if (forwardPlan_)
            fftwf_destroy_plan(forwardPlan_);
        if (inversePlan_)
            fftwf_destroy_plan(inversePlan_);
    }
    forwardPlan_ = nullptr;
    inversePlan_ = nullptr;
    fftwf_free(samples_);
    fftwf_free(bins_);
    samples_ = nullptr;
    bins_ = nullptr;
}

void RealFFT::clearRealBins()
{
    bins_[0].imag(0);
    // Size 8 has bins 0 to 4 and bin 4 is real; size 7 ends at bin 3, which stays complex.
    if (size_ % 2 == 0)
        bins_[size_ / 2].imag(0);
}

void RealFFT::forward()
{
    fftwf_execute(forwardPlan_);
    clearRealBins();
}

void RealFFT::inverse()
{
    clearRealBins();
    fftwf_execute(inversePlan_);
}
