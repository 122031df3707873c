/*
 * Owns the FFTW buffers and the two plans bound to them, making them in the constructor and giving
 * them back in release, which the destructor and a failed construction share.
 */
#include "chain/FFTPlan.h"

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

FFTPlan::FFTPlan(int size)
    : size_(size)
{
    if (size < 2)
        throw std::bad_alloc();
    samples_ = fftwf_alloc_real(static_cast<size_t>(size));
    bins_ = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<size_t>(binCount())));
    if (samples_ && bins_) {
        auto* complexBins = reinterpret_cast<fftwf_complex*>(bins_);
        const std::lock_guard lock(plannerMutex());
        forwardPlan_ = fftwf_plan_dft_r2c_1d(size, samples_, complexBins, FFTW_ESTIMATE);
        inversePlan_ = fftwf_plan_dft_c2r_1d(size, complexBins, samples_, FFTW_ESTIMATE);
    }
    // The planner lock has gone out of scope by now; release takes the same non-recursive mutex.
    // It must be called here because the destructor does not run for an object whose constructor
    // throws.
    if (!forwardPlan_ || !inversePlan_) {
        release();
        throw std::bad_alloc();
    }
}

FFTPlan::~FFTPlan()
{
    release();
}

void FFTPlan::release()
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

void FFTPlan::forward()
{
    fftwf_execute(forwardPlan_);
}

void FFTPlan::inverse()
{
    fftwf_execute(inversePlan_);
}
