#include "creatures/RasterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A picture with hard-edged ink off its centre and a wide blank margin, so
// that a sample cut one column or row short of the ink shows as a whole
// level step, not as a faint antialiased edge.
QImage inkedPicture(QRect ink)
{
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(ink, QColor(250, 120, 30));
    painter.fillRect(QRect(ink.left(), ink.top(), 2, 2), QColor(20, 230, 255, 160));
    return picture;
}

QImage drawn(const QImage& picture, const RasterCanvas::InkTiles& ink, const QTransform& toDevice, RasterCanvas::Blend blend)
{
    QImage target(120, 110, QImage::Format_ARGB32_Premultiplied);
    target.fill(QColor(8, 34, 56));
    RasterCanvas canvas(target, QRegion(target.rect()));
    canvas.drawPicture(picture, ink, toDevice, 0.8, blend);
    return target;
}

} // namespace

TEST(RasterCanvasTest, SkippingBlankMarginsDrawsTheSamePixelsAsSamplingEverywhere)
{
    struct Case {
        const char* name;
        QRect ink;
        QTransform toDevice;
    };
    const Case cases[] = {
        { "moved by a fraction", QRect(20, 10, 9, 7), QTransform::fromTranslate(10.3, 20.6) },
        { "enlarged", QRect(20, 10, 9, 7), QTransform(1.7, 0, 0, 1.4, 3.2, 5.9) },
        { "reduced", QRect(20, 10, 9, 7), QTransform(0.45, 0, 0, 0.6, 30.5, 40.25) },
        { "turned and stretched", QRect(20, 10, 9, 7), QTransform(0.9, 0.5, -0.7, 1.1, 50.3, 10.7) },
        { "flipped", QRect(20, 10, 9, 7), QTransform(-1.2, 0, 0, -1.0, 100.4, 80.2) },
        { "ink on the picture's edges", QRect(0, 0, 64, 48), QTransform(0.8, -0.3, 0.4, 0.9, 30.1, 40.6) },
        { "ink in one corner", QRect(60, 44, 4, 4), QTransform(1.3, 0.2, -0.2, 1.3, 10.5, 12.5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = inkedPicture(c.ink);
        const RasterCanvas::InkTiles counted(picture);
        EXPECT_EQ(counted.inkBounds(), c.ink);
        for (const auto blend : { RasterCanvas::Blend::sourceOver, RasterCanvas::Blend::plus }) {
            // Without counted ink every pixel the picture covers is sampled.
            const QImage everywhere = drawn(picture, RasterCanvas::InkTiles(), c.toDevice, blend);
            EXPECT_EQ(drawn(picture, counted, c.toDevice, blend), everywhere);
            QImage untouched(everywhere.size(), everywhere.format());
            untouched.fill(QColor(8, 34, 56));
            EXPECT_NE(everywhere, untouched);
        }
    }

    // A blank picture draws nothing and has no ink.
    QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    const RasterCanvas::InkTiles none(blank);
    EXPECT_TRUE(none.inkBounds().isEmpty());
    QImage untouched(120, 110, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(QColor(8, 34, 56));
    EXPECT_EQ(drawn(blank, none, QTransform::fromTranslate(5, 5), RasterCanvas::Blend::sourceOver), untouched);
}
