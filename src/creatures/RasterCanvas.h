#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <vector>

// Draws pictures straight into a 32-bit premultiplied image (Format_ARGB32_Premultiplied,
// or Format_RGB32, whose alpha is always full), the way Qt's raster painter
// draws a transformed picture with smooth filtering and no antialiasing: a
// device pixel whose centre falls inside the mapped picture takes the
// bilinear sample at its centre mapped back (the picture's edges clamped),
// scaled by the opacity, and is painted over or added to what lies below.
//
// The painter fetches every pixel through a generic transformed fetch into a
// buffer and composites it in a second pass; here both happen in one tight
// loop over each device row, narrowed to where a sample can reach the
// picture's ink, eight or four pixels at a time where the processor allows.
// Samples are taken with weights of 1/256 and may differ from the painter's
// by a few levels at edges; nothing else differs. Main thread only.
class RasterCanvas {
public:
    enum class Blend { sourceOver, plus };

    // The loops that sample and blend a row: every one draws the same
    // pixels; the wider ones are faster where the processor runs them.
    enum class Loop { scalar, sse2, avx2 };
    // The widest loop this processor runs.
    static Loop fastestLoop();
    static bool canRun(Loop loop);

    // Where a premultiplied picture's ink lies, so that a row is only sampled
    // where a sample can reach ink: the smallest rectangle holding every
    // pixel with ink, and the range of x + y and x − y over those pixels,
    // which cut the rectangle's corners off a turned picture.
    class InkExtent {
    public:
        InkExtent() = default;
        explicit InkExtent(const QImage& picture);
        // Whether ink bounds were counted; when they were, inkBounds() is the
        // smallest rectangle of pixels holding every pixel with ink (empty
        // when the picture is blank).
        bool counted() const { return counted_; }
        const QRect& inkBounds() const { return inkBounds_; }
        // The least and the greatest x + y and x − y of a pixel with ink.
        int sumLow() const { return sumLow_; }
        int sumHigh() const { return sumHigh_; }
        int differenceLow() const { return differenceLow_; }
        int differenceHigh() const { return differenceHigh_; }

    private:
        bool counted_ = false;
        QRect inkBounds_;
        int sumLow_ = 0;
        int sumHigh_ = 0;
        int differenceLow_ = 0;
        int differenceHigh_ = 0;
    };

    // Whether pictures can be drawn straight into `image`.
    static bool canDrawOn(const QImage& image);

    // `clip` is in the image's pixels; the image's own rectangle bounds it.
    // A `loop` the processor cannot run gives way to the fastest one it can.
    RasterCanvas(QImage& target, const QRegion& clip, Loop loop = fastestLoop());

    // `picture` is premultiplied ARGB32; `toDevice` maps its pixel
    // coordinates (0 … width across, 0 … height down) to the target's pixels;
    // `opacity` 0 … 1 scales every sample.
    void drawPicture(const QImage& picture, const InkExtent& ink, const QTransform& toDevice, double opacity, Blend blend);

    // The same as drawPicture(… Blend::plus) for a small picture stretched
    // over a large area, as the god rays' grid is: when `toDevice` neither
    // turns nor shears, each picture row is stretched across once and each
    // device row mixes the two around it, passing over what is dark in both.
    void addStretched(const QImage& picture, const QTransform& toDevice, double opacity);

private:
    static void prefetchInk(const QImage& picture, const InkExtent& ink);
    void drawPictureIn(const QRect& clip, const QImage& picture, const InkExtent& ink, const QTransform& fromDevice,
        uint32_t constAlpha, Blend blend);
    void addStretchedIn(const QRect& clip, const QImage& picture, const QTransform& fromDevice, uint32_t constAlpha);
    // The device rows and bounds a mapped rectangle of `size` touches, inside `clip`.
    static QRect reach(const QTransform& toDevice, QSize size, const QRect& clip);

    uint8_t* bits_;
    qsizetype bytesPerLine_;
    int imageWidth_;
    Loop loop_;
    std::vector<QRect> clipRects_;
    // Per device column of a stretched picture: its left sample's column and
    // the right one's weight; and the picture rows above and below a device
    // row's sample, stretched across.
    std::vector<int> columnIndex_;
    std::vector<uint16_t> columnWeight_;
    std::vector<uint8_t> upperStretched_;
    std::vector<uint8_t> lowerStretched_;
};
