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
// loop per pixel, and a picture's tiles without ink are passed over, so a
// sprite costs the pixels where it has something to show. Samples are taken
// with weights of 1/256 and may differ from the painter's by a few levels at
// edges; nothing else differs. Main thread only.
class RasterCanvas {
public:
    enum class Blend { sourceOver, plus };

    // Which tiles of a premultiplied picture hold ink: a tile of side
    // `tileSide` counts its pixels and the first row and column past it, so
    // that every bilinear sample taken from it is known blank when the tile is.
    class InkTiles {
    public:
        static constexpr int tileSide = 8;
        InkTiles() = default;
        explicit InkTiles(const QImage& picture);
        // Tile (column, row) may hold ink; every tile may when none were counted.
        bool hasInk(int column, int row) const
        {
            return columns_ == 0 || tiles_[static_cast<size_t>(row * columns_ + column)] != 0;
        }
        // Whether ink bounds were counted; when they were, inkBounds() is the
        // smallest rectangle of pixels holding every pixel with ink (empty
        // when the picture is blank).
        bool counted() const { return columns_ != 0; }
        const QRect& inkBounds() const { return inkBounds_; }

    private:
        int columns_ = 0;
        std::vector<uint8_t> tiles_;
        QRect inkBounds_;
    };

    // Whether pictures can be drawn straight into `image`.
    static bool canDrawOn(const QImage& image);

    // `clip` is in the image's pixels; the image's own rectangle bounds it.
    RasterCanvas(QImage& target, const QRegion& clip);

    // `picture` is premultiplied ARGB32; `toDevice` maps its pixel
    // coordinates (0 … width across, 0 … height down) to the target's pixels;
    // `opacity` 0 … 1 scales every sample.
    void drawPicture(const QImage& picture, const InkTiles& ink, const QTransform& toDevice, double opacity, Blend blend);

    // The same as drawPicture(… Blend::plus) for a small picture stretched
    // over a large area, as the god rays' grid is: when `toDevice` neither
    // turns nor shears, each picture row is stretched across once and each
    // device row mixes the two around it, passing over what is dark in both.
    void addStretched(const QImage& picture, const QTransform& toDevice, double opacity);

private:
    void drawPictureIn(const QRect& clip, const QImage& picture, const InkTiles& ink, const QTransform& fromDevice,
        uint32_t constAlpha, Blend blend);
    void addStretchedIn(const QRect& clip, const QImage& picture, const QTransform& fromDevice, uint32_t constAlpha);
    // The device rows and bounds a mapped rectangle of `size` touches, inside `clip`.
    static QRect reach(const QTransform& toDevice, QSize size, const QRect& clip);

    uint8_t* bits_;
    qsizetype bytesPerLine_;
    int imageWidth_;
    std::vector<QRect> clipRects_;
    // Per device column of a stretched picture: its left sample's column and
    // the right one's weight; and the picture rows above and below a device
    // row's sample, stretched across.
    std::vector<int> columnIndex_;
    std::vector<uint16_t> columnWeight_;
    std::vector<uint8_t> upperStretched_;
    std::vector<uint8_t> lowerStretched_;
};
