/*
 * Builds windowed-sinc tables and hands them out from one process-wide cache. A ratio is rounded
 * up to a key and the table is built from the key's ratio, not the caller's, so ratios sharing a
 * key share a kernel.
 */
#include "chain/modules/GranularKernel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace GranularProcessor {

Kernel::Kernel(double ratio)
    : half(std::max(8, static_cast<int>(std::ceil(8 * ratio))))
    , taps(2 * half)
    , stride((taps + 7) / 8 * 8)
    , table(static_cast<size_t>(rowCount) * static_cast<size_t>(stride), 0.0f)
{
    constexpr double pi = std::numbers::pi;
    const double cutoffScale = std::max(1.0, ratio);
    std::vector<double> values(static_cast<size_t>(taps));
    for (int i = 0; i < rowCount; ++i) {
        double sum = 0;
        for (int j = 0; j < taps; ++j) {
            // The tap's distance from the read position, in source frames.
            const double distance = j - half + 1 - i / double(fractionSteps);
            // Stretching the sinc by the ratio lowers its cutoff; half grows alike, so ratio 2 has
            // 16 taps a side and still spans 8 zero crossings.
            const double argument = pi * distance / cutoffScale;
            const double sinc = std::abs(argument) < 1e-12 ? 1.0 : std::sin(argument) / argument;
            const double position = distance / half;
            const double window = std::abs(position) < 1
                ? 0.42 + 0.5 * std::cos(pi * position) + 0.08 * std::cos(2 * pi * position)
                : 0.0;
            values[static_cast<size_t>(j)] = sinc * window;
            sum += sinc * window;
        }
        float* destination = table.data() + static_cast<size_t>(i) * static_cast<size_t>(stride);
        // Dividing by the row's sum gives a constant source unit gain at each offset.
        for (int j = 0; j < taps; ++j)
            destination[j] = static_cast<float>(values[static_cast<size_t>(j)] / sum);
    }
}

int kernelKey(bool antiAlias, double ratio)
{
    // The negated test also sends NaN to key 0.
    if (!antiAlias || !(ratio > 1))
        return 0;
    // Ratio 1.5 gives ceil(9.36) = 10, built as 2^(10/16) ≈ 1.54 with 26 taps.
    const double key = std::ceil(std::log2(ratio) * 16);
    return static_cast<int>(std::min(double(maximumKernelKey), key));
}

const Kernel& kernel(bool antiAlias, double ratio)
{
    struct Cache {
        std::mutex lock;
        std::map<int, std::unique_ptr<const Kernel>> kernels;
    };
    // Never destroyed: a render still running while the process exits may hold a kernel.
    static Cache& cache = *new Cache;

    const int key = kernelKey(antiAlias, ratio);
    std::lock_guard guard(cache.lock);
    std::unique_ptr<const Kernel>& slot = cache.kernels[key];
    if (!slot)
        slot = std::make_unique<const Kernel>(std::exp2(key / 16.0));
    // The reference stays valid after the lock is released, because the map owns each kernel by
    // pointer and erases none.
    return *slot;
}

} // namespace GranularProcessor
