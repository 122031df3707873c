#include "creatures/RasterCanvas.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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
void narrow(double a, double b, double from, double to, double& low, double& high)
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

} // namespace

RasterCanvas::InkTiles::InkTiles(const QImage& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    if (width <= 0 || height <= 0)
        return;
    columns_ = (width + tileSide - 1) / tileSide;
    const int rows = (height + tileSide - 1) / tileSide;
    // Ink per picture row and tile column, the column past the tile counted.
    std::vector<uint8_t> rowInk(static_cast<size_t>(columns_ * height));
    int inkLeft = width;
    int inkRight = -1;
    int inkTop = height;
    int inkBottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        uint8_t* ink = rowInk.data() + static_cast<ptrdiff_t>(y) * columns_;
        for (int column = 0; column < columns_; ++column) {
            const int end = std::min(width, (column + 1) * tileSide + 1);
            uint32_t any = 0;
            for (int x = column * tileSide; x < end; ++x)
                any |= line[x];
            ink[column] = any != 0;
        }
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
    }
    if (inkRight >= 0)
        inkBounds_ = QRect(QPoint(inkLeft, inkTop), QPoint(inkRight, inkBottom));
    tiles_.assign(static_cast<size_t>(columns_ * rows), 0);
    for (int row = 0; row < rows; ++row) {
        const int end = std::min(height, (row + 1) * tileSide + 1);
        uint8_t* tiles = tiles_.data() + static_cast<ptrdiff_t>(row) * columns_;
        for (int y = row * tileSide; y < end; ++y) {
            const uint8_t* ink = rowInk.data() + static_cast<ptrdiff_t>(y) * columns_;
            for (int column = 0; column < columns_; ++column)
                tiles[column] |= ink[column];
        }
    }
}

bool RasterCanvas::canDrawOn(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

RasterCanvas::RasterCanvas(QImage& target, const QRegion& clip)
    : bits_(target.bits())
    , bytesPerLine_(target.bytesPerLine())
    , imageWidth_(target.width())
{
    for (const QRect& rect : clip & target.rect())
        clipRects_.push_back(rect);
}

QRect RasterCanvas::reach(const QTransform& toDevice, QSize size, const QRect& clip)
{
    return toDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(size))).toAlignedRect() & clip;
}

void RasterCanvas::drawPicture(
    const QImage& picture, const InkTiles& ink, const QTransform& toDevice, double opacity, Blend blend)
{
    const uint32_t constAlpha = constAlphaOf(opacity);
    if (picture.isNull() || constAlpha == 0 || picture.format() != QImage::Format_ARGB32_Premultiplied
        || toDevice.type() == QTransform::TxProject)
        return;
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    for (const QRect& clip : clipRects_) {
        const QRect bounds = reach(toDevice, picture.size(), clip);
        if (!bounds.isEmpty())
            drawPictureIn(bounds, picture, ink, fromDevice, constAlpha, blend);
    }
}

void RasterCanvas::drawPictureIn(const QRect& bounds, const QImage& picture, const InkTiles& ink,
    const QTransform& fromDevice, uint32_t constAlpha, Blend blend)
{
    const int width = picture.width();
    const int height = picture.height();
    const auto* texels = reinterpret_cast<const uint32_t*>(picture.constBits());
    const qsizetype stride = picture.bytesPerLine() / 4;
    const auto texel = [texels, stride](int x, int y) { return texels[y * stride + x]; };
    const double du = fromDevice.m11();
    const double dv = fromDevice.m12();
    // A sample at u takes columns floor(u − ½) and the one after: it can
    // only see ink from ½ before the first inked column to 1½ past the last.
    // Outside that the sample is blank and the pixel stays as it was.
    double fromU = 0;
    double toU = width;
    double fromV = 0;
    double toV = height;
    if (ink.counted()) {
        const QRect& inked = ink.inkBounds();
        if (inked.isEmpty())
            return;
        fromU = std::max(0.0, inked.left() - 0.5);
        toU = std::min(static_cast<double>(width), inked.right() + 1.5);
        fromV = std::max(0.0, inked.top() - 0.5);
        toV = std::min(static_cast<double>(height), inked.bottom() + 1.5);
    }
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        // u and v at the centre of pixel x are uAt + du x and vAt + dv x.
        const double rowCentre = y + 0.5;
        const double uAt = 0.5 * du + rowCentre * fromDevice.m21() + fromDevice.dx();
        const double vAt = 0.5 * dv + rowCentre * fromDevice.m22() + fromDevice.dy();
        double low = bounds.left();
        double high = bounds.right() + 1.0;
        narrow(uAt, du, fromU, toU, low, high);
        narrow(vAt, dv, fromV, toV, low, high);
        const int first = std::max(bounds.left(), static_cast<int>(std::ceil(low)));
        const int end = std::min(bounds.right() + 1, static_cast<int>(std::ceil(high)));
        if (first >= end)
            continue;
        // Sample positions in 1/65536 of a pixel, from the pixel's corner,
        // counted from the row's start so that a pixel takes the same sample
        // wherever its span begins.
        const int32_t stepX = fixedPoint(du);
        const int32_t stepY = fixedPoint(dv);
        auto fx = static_cast<int32_t>(std::llround((uAt - 0.5) * 65536) + int64_t { first } * stepX);
        auto fy = static_cast<int32_t>(std::llround((vAt - 0.5) * 65536) + int64_t { first } * stepY);
        auto* out = reinterpret_cast<uint32_t*>(bits_ + y * bytesPerLine_);
        const auto drawOne = [&](int x, int32_t u, int32_t v) {
            const int x0 = u >> 16;
            const int y0 = v >> 16;
            const auto wx = static_cast<uint32_t>(u >> 8) & 0xffu;
            const auto wy = static_cast<uint32_t>(v >> 8) & 0xffu;
            // At the edges the picture's outer pixels repeat.
            const int left = std::clamp(x0, 0, width - 1);
            const int right = std::clamp(x0 + 1, 0, width - 1);
            const int upper = std::clamp(y0, 0, height - 1);
            const int lower = std::clamp(y0 + 1, 0, height - 1);
            if (!ink.hasInk(left / InkTiles::tileSide, upper / InkTiles::tileSide))
                return;
            uint32_t source
                = interpolate(texel(left, upper), texel(right, upper), texel(left, lower), texel(right, lower), wx, wy);
            if (source == 0)
                return;
            uint32_t& pixel = out[x];
            if (blend == Blend::plus) {
                // The painter's way: the sum, then back towards the pixel by the opacity.
                const uint32_t sum = addSaturated(pixel, source);
                pixel = constAlpha == 255 ? sum : mix255(sum, constAlpha, pixel, 255 - constAlpha);
                return;
            }
            if (constAlpha != 255)
                source = byteMul(source, constAlpha);
            if (source >= 0xff000000u)
                pixel = source;
            else
                pixel = source + byteMul(pixel, 255 - (source >> 24));
        };
        int x = first;
#if defined(__SSE2__)
        // Four pixels at a time, edges clamped as drawOne() clamps them: a
        // sample left of (above) the first column (row) takes it alone with
        // weight 0, one right of (below) the last takes the last with weight
        // 256 on the pair that ends there. Past the span's end, the pixels
        // are written back as they were; the row must hold all four.
        if (width >= 2 && height >= 2) {
            const __m128i steps = _mm_setr_epi32(0, stepX, 2 * stepX, 3 * stepX);
            const __m128i stepsY = _mm_setr_epi32(0, stepY, 2 * stepY, 3 * stepY);
            const __m128i opacity = _mm_set1_epi16(static_cast<short>(constAlpha));
            const __m128i transparency = _mm_set1_epi16(static_cast<short>(255 - constAlpha));
            const __m128i lastX = _mm_set1_epi32(width - 2);
            const __m128i lastY = _mm_set1_epi32(height - 2);
            const __m128i byteMask = _mm_set1_epi32(0xff);
            const __m128i full = _mm_set1_epi32(256);
            const __m128i zero = _mm_setzero_si128();
            const int rowEnd = std::min(end + 3, imageWidth_) - 3;
            alignas(16) int32_t columns[4];
            alignas(16) int32_t rows[4];
            for (; x < rowEnd; x += 4, fx += 4 * stepX, fy += 4 * stepY) {
                const __m128i u = _mm_add_epi32(_mm_set1_epi32(fx), steps);
                const __m128i v = _mm_add_epi32(_mm_set1_epi32(fy), stepsY);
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
                // A pixel whose tile is blank samples nothing, wherever it stands among the four.
                const int count = std::min(4, end - x);
                bool inked = false;
                for (int i = 0; i < count; ++i)
                    inked = inked || ink.hasInk(columns[i] / InkTiles::tileSide, rows[i] / InkTiles::tileSide);
                if (!inked)
                    continue;
                const uint32_t* corners[4];
                for (int i = 0; i < 4; ++i)
                    corners[i] = texels + rows[i] * stride + columns[i];
                __m128i source = interpolate4(corners, stride, bothHalves(wx), bothHalves(wy));
                if (count < 4)
                    source = _mm_and_si128(source, _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xffff)
                    continue;
                auto* pixels = reinterpret_cast<__m128i*>(out + x);
                const __m128i below = _mm_loadu_si128(pixels);
                if (blend == Blend::plus) {
                    const __m128i sum = _mm_adds_epu8(below, source);
                    _mm_storeu_si128(pixels, constAlpha == 255 ? sum : mix255x4(sum, opacity, below, transparency));
                } else {
                    if (constAlpha != 255)
                        source = byteMul4(source, opacity);
                    // What shows of the pixels below: 255 − the samples' alpha.
                    const __m128i shows = bothHalves(_mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24)));
                    _mm_storeu_si128(pixels, _mm_adds_epu8(source, byteMul4(below, shows)));
                }
            }
        }
#endif
        for (; x < end; ++x, fx += stepX, fy += stepY)
            drawOne(x, fx, fy);
    }
}

void RasterCanvas::addStretched(const QImage& picture, const QTransform& toDevice, double opacity)
{
    if (toDevice.type() > QTransform::TxScale) {
        drawPicture(picture, InkTiles(), toDevice, opacity, Blend::plus);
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
