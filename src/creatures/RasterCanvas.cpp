#include "creatures/RasterCanvas.h"

#include <algorithm>
#include <cmath>

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// The eight-pixel loop is built for AVX2 whatever the build's target and runs
// only where the processor reports AVX2.
#define TIDEWHELK_RASTER_AVX2 1
#include <immintrin.h>
#endif

namespace {

// x × a / 255 per channel of a premultiplied pixel, rounded.
inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// (x × a + y × b) / 255 per channel, rounded, a + b ≤ 255.
inline uint32_t mix255(uint32_t x, uint32_t a, uint32_t y, uint32_t b)
{
    uint32_t t = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

inline uint32_t addSaturated(uint32_t a, uint32_t b)
{
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)))));
#else
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8)
        sum |= std::min<uint32_t>(255, ((a >> shift) & 0xff) + ((b >> shift) & 0xff)) << shift;
    return sum;
#endif
}

// The bilinear sample between four pixels, weights in 1/256 towards the
// right (wx) and the lower (wy) pair: first down each column, then across,
// each step truncated.
inline uint32_t interpolate(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight, uint32_t wx,
    uint32_t wy)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(topLeft)), _mm_cvtsi32_si128(static_cast<int>(topRight))),
        zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(bottomLeft)),
                                                 _mm_cvtsi32_si128(static_cast<int>(bottomRight))),
        zero);
    // Products stay within 255 × 256: unsigned 16-bit lanes hold them.
    __m128i column = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - wy))),
        _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wy))));
    column = _mm_srli_epi16(column, 8);
    const auto left = static_cast<short>(256 - wx);
    const auto right = static_cast<short>(wx);
    __m128i across = _mm_mullo_epi16(column, _mm_set_epi16(right, right, right, right, left, left, left, left));
    across = _mm_srli_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(across, across)));
#else
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto channel = [shift](uint32_t pixel) { return (pixel >> shift) & 0xff; };
        const uint32_t left = (channel(topLeft) * (256 - wy) + channel(bottomLeft) * wy) >> 8;
        const uint32_t right = (channel(topRight) * (256 - wy) + channel(bottomRight) * wy) >> 8;
        result |= ((left * (256 - wx) + right * wx) >> 8) << shift;
    }
    return result;
#endif
}

#if defined(__SSE2__)
// Four pixels at once: 16-bit lanes hold either the blue and red or the
// green and alpha channels of each pixel, weights replicated into both
// halves of each pixel's lane.
inline __m128i mix4(__m128i a, __m128i b, __m128i weightA, __m128i weightB)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, weightA), _mm_mullo_epi16(b, weightB)), 8);
}

inline __m128i bothHalves(__m128i lanes)
{
    return _mm_or_si128(lanes, _mm_slli_epi32(lanes, 16));
}

// (x × a + y × b) / 255 per channel of four pixels, rounded, a + b ≤ 255.
inline __m128i mix255x4(__m128i x, __m128i a, __m128i y, __m128i b)
{
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i rounding = _mm_set1_epi16(0x80);
    __m128i blueRed = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, low), a), _mm_mullo_epi16(_mm_and_si128(y, low), b));
    __m128i greenAlpha = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(x, 8), a), _mm_mullo_epi16(_mm_srli_epi16(y, 8), b));
    blueRed = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(blueRed, _mm_srli_epi16(blueRed, 8)), rounding), 8);
    greenAlpha = _mm_add_epi16(_mm_add_epi16(greenAlpha, _mm_srli_epi16(greenAlpha, 8)), rounding);
    return _mm_or_si128(blueRed, _mm_andnot_si128(low, greenAlpha));
}

// x × a / 255 per channel of four pixels, a per pixel in both halves of its lane.
inline __m128i byteMul4(__m128i pixels, __m128i factor)
{
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i rounding = _mm_set1_epi16(0x80);
    __m128i blueRed = _mm_mullo_epi16(_mm_and_si128(pixels, low), factor);
    __m128i greenAlpha = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), factor);
    blueRed = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(blueRed, _mm_srli_epi16(blueRed, 8)), rounding), 8);
    greenAlpha = _mm_add_epi16(_mm_add_epi16(greenAlpha, _mm_srli_epi16(greenAlpha, 8)), rounding);
    return _mm_or_si128(blueRed, _mm_andnot_si128(low, greenAlpha));
}

// The bilinear samples of four pixels whose four neighbours lie inside the
// picture: `corners` points at each one's upper left neighbour.
inline __m128i interpolate4(const uint32_t* const corners[4], qsizetype stride, __m128i wx, __m128i wy)
{
    const auto pair = [](const uint32_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
    const auto firsts = [](__m128i a, __m128i b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const auto seconds = [](__m128i a, __m128i b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    const __m128i top01 = _mm_unpacklo_epi64(pair(corners[0]), pair(corners[1]));
    const __m128i top23 = _mm_unpacklo_epi64(pair(corners[2]), pair(corners[3]));
    const __m128i bottom01 = _mm_unpacklo_epi64(pair(corners[0] + stride), pair(corners[1] + stride));
    const __m128i bottom23 = _mm_unpacklo_epi64(pair(corners[2] + stride), pair(corners[3] + stride));
    const __m128i topLeft = firsts(top01, top23);
    const __m128i topRight = seconds(top01, top23);
    const __m128i bottomLeft = firsts(bottom01, bottom23);
    const __m128i bottomRight = seconds(bottom01, bottom23);

    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i upperWeight = _mm_sub_epi16(whole, wy);
    const __m128i leftWeight = _mm_sub_epi16(whole, wx);
    const auto blueRed = [&low](__m128i pixels) { return _mm_and_si128(pixels, low); };
    const auto greenAlpha = [](__m128i pixels) { return _mm_srli_epi16(pixels, 8); };
    const __m128i leftBlueRed = mix4(blueRed(topLeft), blueRed(bottomLeft), upperWeight, wy);
    const __m128i rightBlueRed = mix4(blueRed(topRight), blueRed(bottomRight), upperWeight, wy);
    const __m128i leftGreenAlpha = mix4(greenAlpha(topLeft), greenAlpha(bottomLeft), upperWeight, wy);
    const __m128i rightGreenAlpha = mix4(greenAlpha(topRight), greenAlpha(bottomRight), upperWeight, wy);
    return _mm_or_si128(mix4(leftBlueRed, rightBlueRed, leftWeight, wx),
        _mm_slli_epi16(mix4(leftGreenAlpha, rightGreenAlpha, leftWeight, wx), 8));
}
#endif

// A position in 1/65536 of a pixel, rounded to nearest.
inline int32_t fixedPoint(double position)
{
    return static_cast<int32_t>(std::floor(position * 65536 + 0.5));
}

// The painter's opacity as the 0 … 255 factor its raster engine applies.
uint32_t constAlphaOf(double opacity)
{
    const auto scaled = static_cast<uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    return (255 * scaled) >> 8;
}

// Narrows [low, high) to the x where from ≤ a + b x < to.
inline void narrow(double a, double b, double from, double to, double& low, double& high)
{
    if (std::abs(b) < 1e-12) {
        if (!(a >= from && a < to))
            high = low;
        return;
    }
    const double atFrom = (from - a) / b;
    const double atTo = (to - a) / b;
    low = std::max(low, std::min(atFrom, atTo));
    high = std::min(high, std::max(atFrom, atTo));
}

// One picture as a row's loops sample it.
struct Sampler {
    const uint32_t* texels;
    qsizetype stride; // in pixels
    int width;
    int height;
    int32_t stepX; // the sample's step per device pixel, in 1/65536 of a picture pixel
    int32_t stepY;
    uint32_t constAlpha;
    RasterCanvas::Blend blend;
};

// The device pixels [x, end) of a row still to draw, and the sample of x
// (see drawPictureIn). A loop may read and write back pixels up to `limit`,
// the image's width, past the end; it advances x, u and v over what it drew.
struct Row {
    uint32_t* out;
    int x;
    int end;
    int limit;
    int32_t u;
    int32_t v;
};

// The reference the wider loops are held to, and the one that draws what
// they leave at a row's end.
void drawRowScalar(const Sampler& s, Row& row)
{
    const auto texel = [&s](int x, int y) { return s.texels[y * s.stride + x]; };
    for (; row.x < row.end; ++row.x, row.u += s.stepX, row.v += s.stepY) {
        const int x0 = row.u >> 16;
        const int y0 = row.v >> 16;
        const auto wx = static_cast<uint32_t>(row.u >> 8) & 0xffu;
        const auto wy = static_cast<uint32_t>(row.v >> 8) & 0xffu;
        // At the edges the picture's outer pixels repeat.
        const int left = std::clamp(x0, 0, s.width - 1);
        const int right = std::clamp(x0 + 1, 0, s.width - 1);
        const int upper = std::clamp(y0, 0, s.height - 1);
        const int lower = std::clamp(y0 + 1, 0, s.height - 1);
        uint32_t source
            = interpolate(texel(left, upper), texel(right, upper), texel(left, lower), texel(right, lower), wx, wy);
        if (source == 0)
            continue;
        uint32_t& pixel = row.out[row.x];
        if (s.blend == RasterCanvas::Blend::plus) {
            // The painter's way: the sum, then back towards the pixel by the opacity.
            const uint32_t sum = addSaturated(pixel, source);
            pixel = s.constAlpha == 255 ? sum : mix255(sum, s.constAlpha, pixel, 255 - s.constAlpha);
            continue;
        }
        if (s.constAlpha != 255)
            source = byteMul(source, s.constAlpha);
        if (source >= 0xff000000u)
            pixel = source;
        else
            pixel = source + byteMul(pixel, 255 - (source >> 24));
    }
}

#if defined(__SSE2__)
// Four pixels at a time, edges clamped as the scalar loop clamps them: a
// sample left of (above) the first column (row) takes it alone with weight 0,
// one right of (below) the last takes the last with weight 256 on the pair
// that ends there. Past the span's end, the pixels are written back as they
// were; the row must hold all four.
void drawRowSse2(const Sampler& s, Row& row)
{
    if (s.width < 2 || s.height < 2)
        return;
    const __m128i steps = _mm_setr_epi32(0, s.stepX, 2 * s.stepX, 3 * s.stepX);
    const __m128i stepsY = _mm_setr_epi32(0, s.stepY, 2 * s.stepY, 3 * s.stepY);
    const __m128i opacity = _mm_set1_epi16(static_cast<short>(s.constAlpha));
    const __m128i transparency = _mm_set1_epi16(static_cast<short>(255 - s.constAlpha));
    const __m128i lastX = _mm_set1_epi32(s.width - 2);
    const __m128i lastY = _mm_set1_epi32(s.height - 2);
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128i full = _mm_set1_epi32(256);
    const __m128i zero = _mm_setzero_si128();
    const int rowEnd = std::min(row.end + 3, row.limit) - 3;
    alignas(16) int32_t columns[4];
    alignas(16) int32_t rows[4];
    for (; row.x < rowEnd; row.x += 4, row.u += 4 * s.stepX, row.v += 4 * s.stepY) {
        const __m128i u = _mm_add_epi32(_mm_set1_epi32(row.u), steps);
        const __m128i v = _mm_add_epi32(_mm_set1_epi32(row.v), stepsY);
        __m128i x0 = _mm_srai_epi32(u, 16);
        __m128i y0 = _mm_srai_epi32(v, 16);
        __m128i wx = _mm_and_si128(_mm_srli_epi32(u, 8), byteMask);
        __m128i wy = _mm_and_si128(_mm_srli_epi32(v, 8), byteMask);
        const __m128i beforeX = _mm_cmplt_epi32(x0, zero);
        const __m128i afterX = _mm_cmpgt_epi32(x0, lastX);
        const __m128i beforeY = _mm_cmplt_epi32(y0, zero);
        const __m128i afterY = _mm_cmpgt_epi32(y0, lastY);
        x0 = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(beforeX, afterX), x0), _mm_and_si128(afterX, lastX));
        y0 = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(beforeY, afterY), y0), _mm_and_si128(afterY, lastY));
        wx = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(beforeX, afterX), wx), _mm_and_si128(afterX, full));
        wy = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(beforeY, afterY), wy), _mm_and_si128(afterY, full));
        _mm_store_si128(reinterpret_cast<__m128i*>(columns), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), y0);
        const uint32_t* corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = s.texels + rows[i] * s.stride + columns[i];
        __m128i source = interpolate4(corners, s.stride, bothHalves(wx), bothHalves(wy));
        const int count = row.end - row.x;
        if (count < 4)
            source = _mm_and_si128(source, _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xffff)
            continue;
        auto* pixels = reinterpret_cast<__m128i*>(row.out + row.x);
        const __m128i below = _mm_loadu_si128(pixels);
        if (s.blend == RasterCanvas::Blend::plus) {
            const __m128i sum = _mm_adds_epu8(below, source);
            _mm_storeu_si128(pixels, s.constAlpha == 255 ? sum : mix255x4(sum, opacity, below, transparency));
        } else {
            if (s.constAlpha != 255)
                source = byteMul4(source, opacity);
            // What shows of the pixels below: 255 − the samples' alpha.
            const __m128i shows = bothHalves(_mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24)));
            _mm_storeu_si128(pixels, _mm_adds_epu8(source, byteMul4(below, shows)));
        }
    }
    // A group may have run past the end.
    if (row.x > row.end) {
        const int over = row.x - row.end;
        row.x = row.end;
        row.u -= over * s.stepX;
        row.v -= over * s.stepY;
    }
}
#endif

#if defined(TIDEWHELK_RASTER_AVX2)
#define TIDEWHELK_AVX2 __attribute__((target("avx2")))
// Helpers of the AVX2 loop are inlined into it whatever the optimiser thinks:
// called, they pass their vectors through memory.
#define TIDEWHELK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// As mix4(), mix255x4(), byteMul4() and bothHalves(), for eight pixels.
TIDEWHELK_AVX2_INLINE __m256i mix8(__m256i a, __m256i b, __m256i weightA, __m256i weightB)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, weightA), _mm256_mullo_epi16(b, weightB)), 8);
}

TIDEWHELK_AVX2_INLINE __m256i bothHalves8(__m256i lanes)
{
    return _mm256_or_si256(lanes, _mm256_slli_epi32(lanes, 16));
}

TIDEWHELK_AVX2_INLINE __m256i mix255x8(__m256i x, __m256i a, __m256i y, __m256i b)
{
    const __m256i low = _mm256_set1_epi32(0x00ff00ff);
    const __m256i rounding = _mm256_set1_epi16(0x80);
    __m256i blueRed = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_and_si256(x, low), a), _mm256_mullo_epi16(_mm256_and_si256(y, low), b));
    __m256i greenAlpha = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), a), _mm256_mullo_epi16(_mm256_srli_epi16(y, 8), b));
    blueRed = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(blueRed, _mm256_srli_epi16(blueRed, 8)), rounding), 8);
    greenAlpha = _mm256_add_epi16(_mm256_add_epi16(greenAlpha, _mm256_srli_epi16(greenAlpha, 8)), rounding);
    return _mm256_or_si256(blueRed, _mm256_andnot_si256(low, greenAlpha));
}

TIDEWHELK_AVX2_INLINE __m256i byteMul8(__m256i pixels, __m256i factor)
{
    const __m256i low = _mm256_set1_epi32(0x00ff00ff);
    const __m256i rounding = _mm256_set1_epi16(0x80);
    __m256i blueRed = _mm256_mullo_epi16(_mm256_and_si256(pixels, low), factor);
    __m256i greenAlpha = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), factor);
    blueRed = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(blueRed, _mm256_srli_epi16(blueRed, 8)), rounding), 8);
    greenAlpha = _mm256_add_epi16(_mm256_add_epi16(greenAlpha, _mm256_srli_epi16(greenAlpha, 8)), rounding);
    return _mm256_or_si256(blueRed, _mm256_andnot_si256(low, greenAlpha));
}

// The first (second) pixel of each pair in `a` and then in `b`, per half.
TIDEWHELK_AVX2_INLINE __m256i lefts8(__m256i a, __m256i b)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

TIDEWHELK_AVX2_INLINE __m256i rights8(__m256i a, __m256i b)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The bilinear samples of eight pixels from the pairs of neighbours at
// `upperLeft` (in pixels from the picture's start) and one row below them.
TIDEWHELK_AVX2_INLINE __m256i interpolate8(const uint32_t* texels, __m256i upperLeft, qsizetype stride, __m256i wx, __m256i wy)
{
    // Each pixel's left and right neighbours come as one 64-bit pair. Loaded
    // one by one: gathers are slower on the processors at hand. The first
    // vector holds pixels 0, 1, 4, 5 and the second 2, 3, 6, 7, so that
    // picking the left (right) halves of both puts the pixels in order.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), upperLeft);
    const auto pairs = [texels, &at](int first, int second, qsizetype down) {
        const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[first] + down));
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(one), reinterpret_cast<const double*>(texels + at[second] + down)));
    };
    const __m256i top0 = _mm256_setr_m128i(pairs(0, 1, 0), pairs(4, 5, 0));
    const __m256i top1 = _mm256_setr_m128i(pairs(2, 3, 0), pairs(6, 7, 0));
    const __m256i bottom0 = _mm256_setr_m128i(pairs(0, 1, stride), pairs(4, 5, stride));
    const __m256i bottom1 = _mm256_setr_m128i(pairs(2, 3, stride), pairs(6, 7, stride));
    const __m256i topLeft = lefts8(top0, top1);
    const __m256i topRight = rights8(top0, top1);
    const __m256i bottomLeft = lefts8(bottom0, bottom1);
    const __m256i bottomRight = rights8(bottom0, bottom1);

    const __m256i low = _mm256_set1_epi32(0x00ff00ff);
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i upperWeight = _mm256_sub_epi16(whole, wy);
    const __m256i leftWeight = _mm256_sub_epi16(whole, wx);
    const __m256i leftBlueRed
        = mix8(_mm256_and_si256(topLeft, low), _mm256_and_si256(bottomLeft, low), upperWeight, wy);
    const __m256i rightBlueRed
        = mix8(_mm256_and_si256(topRight, low), _mm256_and_si256(bottomRight, low), upperWeight, wy);
    const __m256i leftGreenAlpha
        = mix8(_mm256_srli_epi16(topLeft, 8), _mm256_srli_epi16(bottomLeft, 8), upperWeight, wy);
    const __m256i rightGreenAlpha
        = mix8(_mm256_srli_epi16(topRight, 8), _mm256_srli_epi16(bottomRight, 8), upperWeight, wy);
    return _mm256_or_si256(mix8(leftBlueRed, rightBlueRed, leftWeight, wx),
        _mm256_slli_epi16(mix8(leftGreenAlpha, rightGreenAlpha, leftWeight, wx), 8));
}

// Eight pixels at a time, as drawRowSse2() draws four; one loop for each
// blend, at full opacity and below it.
template <RasterCanvas::Blend blend, bool faded>
TIDEWHELK_AVX2 void drawRowAvx2As(const Sampler& s, Row& row)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepsX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(s.stepX));
    const __m256i stepsY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(s.stepY));
    const __m256i opacity = _mm256_set1_epi16(static_cast<short>(s.constAlpha));
    const __m256i transparency = _mm256_set1_epi16(static_cast<short>(255 - s.constAlpha));
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(s.stride));
    const __m256i lastX = _mm256_set1_epi32(s.width - 2);
    const __m256i lastY = _mm256_set1_epi32(s.height - 2);
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(255);
    const int rowEnd = std::min(row.end + 7, row.limit) - 7;
    for (; row.x < rowEnd; row.x += 8, row.u += 8 * s.stepX, row.v += 8 * s.stepY) {
        const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(row.u), stepsX);
        const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(row.v), stepsY);
        const __m256i x0 = _mm256_srai_epi32(u, 16);
        const __m256i y0 = _mm256_srai_epi32(v, 16);
        const __m256i afterX = _mm256_cmpgt_epi32(x0, lastX);
        const __m256i afterY = _mm256_cmpgt_epi32(y0, lastY);
        const __m256i wx = _mm256_blendv_epi8(
            _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_and_si256(_mm256_srli_epi32(u, 8), byteMask)), full,
            afterX);
        const __m256i wy = _mm256_blendv_epi8(
            _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask)), full,
            afterY);
        const __m256i column = _mm256_min_epi32(_mm256_max_epi32(x0, zero), lastX);
        const __m256i line = _mm256_min_epi32(_mm256_max_epi32(y0, zero), lastY);
        __m256i source = interpolate8(
            s.texels, _mm256_add_epi32(_mm256_mullo_epi32(line, stride), column), s.stride, bothHalves8(wx), bothHalves8(wy));
        const int count = row.end - row.x;
        if (count < 8)
            source = _mm256_and_si256(source, _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane));
        if (_mm256_testz_si256(source, source))
            continue;
        auto* pixels = reinterpret_cast<__m256i*>(row.out + row.x);
        const __m256i below = _mm256_loadu_si256(pixels);
        if constexpr (blend == RasterCanvas::Blend::plus) {
            const __m256i sum = _mm256_adds_epu8(below, source);
            _mm256_storeu_si256(pixels, faded ? mix255x8(sum, opacity, below, transparency) : sum);
        } else {
            if constexpr (faded)
                source = byteMul8(source, opacity);
            const __m256i shows = bothHalves8(_mm256_sub_epi32(opaque, _mm256_srli_epi32(source, 24)));
            _mm256_storeu_si256(pixels, _mm256_adds_epu8(source, byteMul8(below, shows)));
        }
    }
    if (row.x > row.end) {
        const int over = row.x - row.end;
        row.x = row.end;
        row.u -= over * s.stepX;
        row.v -= over * s.stepY;
    }
}

TIDEWHELK_AVX2 void drawRowAvx2(const Sampler& s, Row& row)
{
    if (s.width < 2 || s.height < 2)
        return;
    const bool faded = s.constAlpha != 255;
    if (s.blend == RasterCanvas::Blend::plus)
        faded ? drawRowAvx2As<RasterCanvas::Blend::plus, true>(s, row) : drawRowAvx2As<RasterCanvas::Blend::plus, false>(s, row);
    else
        faded ? drawRowAvx2As<RasterCanvas::Blend::sourceOver, true>(s, row)
              : drawRowAvx2As<RasterCanvas::Blend::sourceOver, false>(s, row);
}
#endif

} // namespace

RasterCanvas::InkExtent::InkExtent(const QImage& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    if (width <= 0 || height <= 0)
        return;
    counted_ = true;
    int inkLeft = width;
    int inkRight = -1;
    int inkTop = height;
    int inkBottom = -1;
    sumLow_ = std::numeric_limits<int>::max();
    sumHigh_ = std::numeric_limits<int>::min();
    differenceLow_ = std::numeric_limits<int>::max();
    differenceHigh_ = std::numeric_limits<int>::min();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        int left = 0;
        while (left < width && line[left] == 0)
            ++left;
        if (left == width)
            continue;
        int right = width - 1;
        while (line[right] == 0)
            --right;
        inkLeft = std::min(inkLeft, left);
        inkRight = std::max(inkRight, right);
        inkTop = std::min(inkTop, y);
        inkBottom = y;
        // Along a row x + y and x − y grow with x: its ends hold the extremes.
        sumLow_ = std::min(sumLow_, left + y);
        sumHigh_ = std::max(sumHigh_, right + y);
        differenceLow_ = std::min(differenceLow_, left - y);
        differenceHigh_ = std::max(differenceHigh_, right - y);
    }
    if (inkRight >= 0)
        inkBounds_ = QRect(QPoint(inkLeft, inkTop), QPoint(inkRight, inkBottom));
}

RasterCanvas::Loop RasterCanvas::fastestLoop()
{
    static const Loop fastest = canRun(Loop::avx2) ? Loop::avx2 : canRun(Loop::sse2) ? Loop::sse2 : Loop::scalar;
    return fastest;
}

bool RasterCanvas::canRun(Loop loop)
{
    switch (loop) {
    case Loop::scalar:
        return true;
    case Loop::sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case Loop::avx2:
#if defined(TIDEWHELK_RASTER_AVX2)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

bool RasterCanvas::canDrawOn(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

RasterCanvas::RasterCanvas(QImage& target, const QRegion& clip, Loop loop)
    : bits_(target.bits())
    , bytesPerLine_(target.bytesPerLine())
    , imageWidth_(target.width())
    , loop_(canRun(loop) ? loop : fastestLoop())
{
    for (const QRect& rect : clip & target.rect())
        clipRects_.push_back(rect);
}

QRect RasterCanvas::reach(const QTransform& toDevice, QSize size, const QRect& clip)
{
    return toDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(size))).toAlignedRect() & clip;
}

void RasterCanvas::drawPicture(
    const QImage& picture, const InkExtent& ink, const QTransform& toDevice, double opacity, Blend blend)
{
    const uint32_t constAlpha = constAlphaOf(opacity);
    if (picture.isNull() || constAlpha == 0 || picture.format() != QImage::Format_ARGB32_Premultiplied
        || toDevice.type() == QTransform::TxProject)
        return;
    if (ink.counted() && ink.inkBounds().isEmpty())
        return;
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    // Only the rows where a sample can reach ink (see drawPictureIn).
    const QRectF inked = ink.counted() ? QRectF(ink.inkBounds()).adjusted(-0.5, -0.5, 0.5, 0.5) : QRectF();
    bool fetched = false;
    for (const QRect& clip : clipRects_) {
        QRect bounds = reach(toDevice, picture.size(), clip);
        if (ink.counted())
            bounds &= toDevice.mapRect(inked).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (bounds.isEmpty())
            continue;
        if (!fetched)
            prefetchInk(picture, ink);
        fetched = true;
        drawPictureIn(bounds, picture, ink, fromDevice, constAlpha, blend);
    }
}

// Pictures come from memory: a frame draws thousands, each once. Asking for
// all of a picture's inked lines at once lets their loads overlap, where the
// samples would wait for them a few at a time.
void RasterCanvas::prefetchInk(const QImage& picture, const InkExtent& ink)
{
#if defined(__SSE2__)
    const QRect lines = (ink.counted() ? ink.inkBounds().adjusted(0, 0, 1, 1) : picture.rect()) & picture.rect();
    if (lines.isEmpty())
        return;
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const uchar* bits = picture.constBits();
    const qsizetype from = qsizetype { lines.left() } * 4;
    const qsizetype to = qsizetype { lines.right() + 1 } * 4;
    for (int y = lines.top(); y <= lines.bottom(); ++y) {
        const uchar* line = bits + y * bytesPerLine;
        for (qsizetype at = from; at < to; at += 64)
            _mm_prefetch(reinterpret_cast<const char*>(line + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(line + to - 1), _MM_HINT_T0);
    }
#else
    Q_UNUSED(picture);
    Q_UNUSED(ink);
#endif
}

void RasterCanvas::drawPictureIn(const QRect& bounds, const QImage& picture, const InkExtent& ink,
    const QTransform& fromDevice, uint32_t constAlpha, Blend blend)
{
    const int width = picture.width();
    const int height = picture.height();
    const double du = fromDevice.m11();
    const double dv = fromDevice.m12();
    const Sampler sampler { reinterpret_cast<const uint32_t*>(picture.constBits()), picture.bytesPerLine() / 4, width,
        height, fixedPoint(du), fixedPoint(dv), constAlpha, blend };

    // A sample at u takes columns floor(u − ½) and the one after, so it sees
    // the ink of column i only for i − ½ < u < i + 1½, and likewise down the
    // rows: a sample can reach ink only inside the ink's rectangle grown by
    // 1½ on its far side and ½ on its near side, and inside the same
    // band of u + v and of u − v. Past those bounds the sample is blank and
    // the pixel stays as it was. The samples are stepped in fixed point, up
    // to half a unit off per pixel along the row; the bounds are widened by
    // more than that.
    // A band of alongU × u + alongV × v: along a row it changes by `slope`
    // per pixel, and the pixels inside it are those between the row's value
    // at x = 0 less `toLow` (`toHigh`), each × `perPixel`.
    struct InkBand {
        double alongU;
        double alongV;
        double perPixel; // 1 / slope, 0 where the band runs along the row
        double toLow;
        double toHigh;
        double from;
        double to;
    };
    InkBand bands[4];
    int bandCount = 0;
    if (ink.counted()) {
        const QRect& inked = ink.inkBounds();
        const double slack = (imageWidth_ + 4) / 65536.0;
        const auto add = [&](double alongU, double alongV, double from, double to) {
            InkBand& band = bands[bandCount++];
            band = { alongU, alongV, 0, 0, 0, from, to };
            const double slope = alongU * du + alongV * dv;
            if (std::abs(slope) >= 1e-12) {
                band.perPixel = 1 / slope;
                band.toLow = slope > 0 ? from : to;
                band.toHigh = slope > 0 ? to : from;
            }
        };
        add(1, 0, inked.left() - 0.5 - slack, inked.right() + 1.5 + slack);
        add(0, 1, inked.top() - 0.5 - slack, inked.bottom() + 1.5 + slack);
        add(1, 1, ink.sumLow() - 1 - 2 * slack, ink.sumHigh() + 3 + 2 * slack);
        add(1, -1, ink.differenceLow() - 2 - 2 * slack, ink.differenceHigh() + 2 + 2 * slack);
    }

    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        // u and v at the centre of pixel x are uAt + du x and vAt + dv x.
        const double rowCentre = y + 0.5;
        const double uAt = 0.5 * du + rowCentre * fromDevice.m21() + fromDevice.dx();
        const double vAt = 0.5 * dv + rowCentre * fromDevice.m22() + fromDevice.dy();
        // A pixel is drawn where its centre falls inside the picture.
        double low = bounds.left();
        double high = bounds.right() + 1.0;
        narrow(uAt, du, 0, width, low, high);
        narrow(vAt, dv, 0, height, low, high);
        for (int index = 0; index < bandCount; ++index) {
            const InkBand& band = bands[index];
            const double at = band.alongU * uAt + band.alongV * vAt;
            if (band.perPixel != 0) {
                low = std::max(low, (band.toLow - at) * band.perPixel);
                high = std::min(high, (band.toHigh - at) * band.perPixel);
            } else if (!(at > band.from && at < band.to)) {
                high = low;
            }
        }
        if (!(low < high))
            continue;
        const int first = std::max(bounds.left(), static_cast<int>(std::ceil(low)));
        const int end = std::min(bounds.right() + 1, static_cast<int>(std::ceil(high)));
        if (first >= end)
            continue;
        // Sample positions in 1/65536 of a pixel, from the pixel's corner,
        // counted from the row's start so that a pixel takes the same sample
        // wherever its span begins.
        Row row { reinterpret_cast<uint32_t*>(bits_ + y * bytesPerLine_), first, end, imageWidth_,
            static_cast<int32_t>(std::llround((uAt - 0.5) * 65536) + int64_t { first } * sampler.stepX),
            static_cast<int32_t>(std::llround((vAt - 0.5) * 65536) + int64_t { first } * sampler.stepY) };
        switch (loop_) {
        case Loop::avx2:
#if defined(TIDEWHELK_RASTER_AVX2)
            drawRowAvx2(sampler, row);
#endif
            [[fallthrough]];
        case Loop::sse2:
#if defined(__SSE2__)
            drawRowSse2(sampler, row);
#endif
            [[fallthrough]];
        case Loop::scalar:
            drawRowScalar(sampler, row);
        }
    }
}

void RasterCanvas::addStretched(const QImage& picture, const QTransform& toDevice, double opacity)
{
    if (toDevice.type() > QTransform::TxScale) {
        drawPicture(picture, InkExtent(), toDevice, opacity, Blend::plus);
        return;
    }
    const uint32_t constAlpha = constAlphaOf(opacity);
    if (picture.isNull() || constAlpha == 0 || picture.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    for (const QRect& clip : clipRects_) {
        const QRect bounds = reach(toDevice, picture.size(), clip);
        if (!bounds.isEmpty())
            addStretchedIn(bounds, picture, fromDevice, constAlpha);
    }
}

void RasterCanvas::addStretchedIn(const QRect& bounds, const QImage& picture, const QTransform& fromDevice, uint32_t constAlpha)
{
    const int width = picture.width();
    const int height = picture.height();
    // The device columns inside the picture, and for each the picture column
    // left of its sample and the weight of the one right of it.
    int first = bounds.right() + 1;
    int end = bounds.left();
    for (int x = bounds.left(); x <= bounds.right(); ++x) {
        const double u = (x + 0.5) * fromDevice.m11() + fromDevice.dx();
        if (u >= 0 && u < width) {
            first = std::min(first, x);
            end = std::max(end, x + 1);
        }
    }
    if (first >= end)
        return;
    const auto columns = static_cast<size_t>(end - first);
    columnIndex_.resize(columns);
    columnWeight_.resize(columns);
    for (size_t i = 0; i < columns; ++i) {
        const double u = (first + static_cast<double>(i) + 0.5) * fromDevice.m11() + fromDevice.dx();
        const int32_t position = fixedPoint(std::clamp(u, 0.0, static_cast<double>(width)) - 0.5);
        const int x0 = position >> 16;
        // Left of the first column's centre the first column alone shows;
        // right of the last one, the last.
        columnIndex_[i] = std::clamp(x0, 0, width - 1);
        columnWeight_[i] = x0 < 0 || x0 >= width - 1 ? uint16_t(0) : static_cast<uint16_t>((position >> 8) & 0xff);
    }

    // Picture rows are stretched across once each, as the device rows reach
    // them, and each device row mixes the two around its sample.
    const auto stretchRow = [&](int row, std::vector<uint8_t>& stretched) {
        stretched.resize(columns * 4);
        const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(row));
        auto* out = reinterpret_cast<uint32_t*>(stretched.data());
        bool lit = false;
        for (size_t i = 0; i < columns; ++i) {
            const int left = columnIndex_[i];
            const uint32_t wx = columnWeight_[i];
            const uint32_t a = line[left];
            const uint32_t b = wx == 0 ? a : line[left + 1];
            uint32_t mixed = a;
            if (a != b) {
                const uint32_t blueRed = (((a & 0xff00ffu) * (256 - wx) + (b & 0xff00ffu) * wx) >> 8) & 0xff00ffu;
                const uint32_t greenAlpha
                    = ((((a >> 8) & 0xff00ffu) * (256 - wx) + ((b >> 8) & 0xff00ffu) * wx)) & 0xff00ff00u;
                mixed = blueRed | greenAlpha;
            }
            if (constAlpha != 255)
                mixed = byteMul(mixed, constAlpha);
            out[i] = mixed;
            lit = lit || mixed != 0;
        }
        return lit;
    };
    int upperRow = -1;
    int lowerRow = -1;
    bool upperLit = false;
    bool lowerLit = false;

    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const double v = (y + 0.5) * fromDevice.m22() + fromDevice.dy();
        if (!(v >= 0 && v < height))
            continue;
        const int32_t position = fixedPoint(v - 0.5);
        const int y0 = position >> 16;
        const int upper = std::clamp(y0, 0, height - 1);
        const int lower = std::clamp(y0 + 1, 0, height - 1);
        const auto wy = upper == lower ? 0u : static_cast<uint32_t>(position >> 8) & 0xffu;
        if (upper != upperRow) {
            if (upper == lowerRow) {
                std::swap(upperStretched_, lowerStretched_);
                upperLit = lowerLit;
            } else {
                upperLit = stretchRow(upper, upperStretched_);
            }
            upperRow = upper;
            lowerRow = -1;
        }
        if (lower != lowerRow) {
            lowerLit = stretchRow(lower, lowerStretched_);
            lowerRow = lower;
        }
        if (!upperLit && (!lowerLit || wy == 0))
            continue;

        uint8_t* out = bits_ + y * bytesPerLine_ + static_cast<ptrdiff_t>(first) * 4;
        const uint8_t* above = upperStretched_.data();
        const uint8_t* below = lowerStretched_.data();
        const size_t bytes = columns * 4;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(256 - wy));
        const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(wy));
        for (; i + 16 <= bytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
            // Both rows dark here: nothing to add.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)) == 0xffff)
                continue;
            const __m128i low = mix4(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), upperWeight, lowerWeight);
            const __m128i high = mix4(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), upperWeight, lowerWeight);
            auto* pixels = reinterpret_cast<__m128i*>(out + i);
            _mm_storeu_si128(pixels, _mm_adds_epu8(_mm_loadu_si128(pixels), _mm_packus_epi16(low, high)));
        }
#endif
        for (; i < bytes; ++i) {
            const auto level = static_cast<uint32_t>((above[i] * (256 - wy) + below[i] * wy) >> 8);
            out[i] = static_cast<uint8_t>(std::min<uint32_t>(255, out[i] + level));
        }
    }
}
