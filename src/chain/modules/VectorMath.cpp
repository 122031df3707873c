/*
 * Applies one elementary function to every element of an array, in place. Each public function
 * hands its operation to apply, as template arguments or as a lambda. On x86-64 with glibc, apply
 * picks a four-lane or a two-lane loop by what the processor supports; elsewhere it is a plain
 * scalar loop. The only shared state is one constant processor flag.
 */
#include "chain/modules/VectorMath.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GLIBC__)
#include <immintrin.h>

// glibc's vector math library (libmvec, pulled in with libm). The two-lane SSE
// variants need nothing beyond the x86-64 baseline; where the processor has AVX2 the
// four-lane variants do twice the work per call.
extern "C" {
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_tan(__m128d);
__m128d _ZGVbN2v_tanh(__m128d);
__m128d _ZGVbN2v_exp2(__m128d);
__m128d _ZGVbN2v_exp10(__m128d);
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_tan(__m256d);
__m256d _ZGVdN4v_tanh(__m256d);
__m256d _ZGVdN4v_exp2(__m256d);
__m256d _ZGVdN4v_exp10(__m256d);
}

namespace {

// Set during static initialization and false until then, so a call from another file's earlier
// initializer simply takes the two-lane path.
const bool hasAVX2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

// The target attribute permits AVX2 instructions in this function alone, so it may be reached only
// behind the hasAVX2 test.
template <__m256d (*Function)(__m256d)>
__attribute__((target("avx2"))) int applyFourAtATime(double* values, int count)
{
    int i = 0;
    for (; i + 3 < count; i += 4)
        _mm256_storeu_pd(values + i, Function(_mm256_loadu_pd(values + i)));
    // The rest through the same code, so that a value's result never depends on
    // where it falls in a block.
    if (i < count) {
        // Spare lanes repeat the first leftover value, so no lane is uninitialized. With count 6
        // the loop above handles 0 to 3, rest becomes v4, v5, v4, v4, and only the first two
        // results are copied back.
        double rest[4] = { values[i], values[i], values[i], values[i] };
        for (int j = i; j < count; ++j)
            rest[j - i] = values[j];
        _mm256_storeu_pd(rest, Function(_mm256_loadu_pd(rest)));
        for (int j = i; j < count; ++j)
            values[j] = rest[j - i];
    }
    return count;
}

template <__m128d (*Function)(__m128d)>
void applyTwoAtATime(double* values, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2)
        _mm_storeu_pd(values + i, Function(_mm_loadu_pd(values + i)));
    // An odd count leaves one value; it fills both lanes and the low one is kept.
    if (i < count)
        values[i] = _mm_cvtsd_f64(Function(_mm_set1_pd(values[i])));
}

template <__m256d (*Wide)(__m256d), __m128d (*Narrow)(__m128d)>
void apply(double* values, int count)
{
    if (hasAVX2)
        applyFourAtATime<Wide>(values, count);
    else
        applyTwoAtATime<Narrow>(values, count);
}

} // namespace

void sineOf(double* values, int count) { apply<_ZGVdN4v_sin, _ZGVbN2v_sin>(values, count); }
void tangentOf(double* values, int count) { apply<_ZGVdN4v_tan, _ZGVbN2v_tan>(values, count); }
void hyperbolicTangentOf(double* values, int count) { apply<_ZGVdN4v_tanh, _ZGVbN2v_tanh>(values, count); }
void twoToThe(double* values, int count) { apply<_ZGVdN4v_exp2, _ZGVbN2v_exp2>(values, count); }
void tenToThe(double* values, int count) { apply<_ZGVdN4v_exp10, _ZGVbN2v_exp10>(values, count); }

#else

namespace {

template <typename Function>
void apply(double* values, int count, Function function)
{
    for (int i = 0; i < count; ++i)
        values[i] = function(values[i]);
}

} // namespace

void sineOf(double* values, int count) { apply(values, count, [](double x) { return std::sin(x); }); }
void tangentOf(double* values, int count) { apply(values, count, [](double x) { return std::tan(x); }); }
void hyperbolicTangentOf(double* values, int count) { apply(values, count, [](double x) { return std::tanh(x); }); }
void twoToThe(double* values, int count) { apply(values, count, [](double x) { return std::exp2(x); }); }
void tenToThe(double* values, int count) { apply(values, count, [](double x) { return std::pow(10.0, x); }); }

#endif
