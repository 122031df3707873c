#include "creatures/RasterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>
#include <random>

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

// A picture whose ink is a hard-edged stroke from `from` to `to`, so that
// its ink's diagonal extent differs from its rectangle's.
QImage strokedPicture(QPoint from, QPoint to)
{
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(250, 120, 30), 3));
    painter.drawLine(from, to);
    return picture;
}

QImage drawn(const QImage& picture, const RasterCanvas::InkExtent& ink, const QTransform& toDevice, RasterCanvas::Blend blend)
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
        QImage picture;
        QRect ink;
        QTransform toDevice;
    };
    const QRect block(20, 10, 9, 7);
    // The strokes' ink runs along a diagonal: the rectangle around it is
    // mostly blank, and only its x + y and x − y bounds narrow a row to it.
    const QRect rising(QPoint(8, 8), QPoint(46, 34));
    const QRect falling(QPoint(8, 12), QPoint(46, 38));
    const Case cases[] = {
        { "moved by a fraction", inkedPicture(block), block, QTransform::fromTranslate(10.3, 20.6) },
        { "enlarged", inkedPicture(block), block, QTransform(1.7, 0, 0, 1.4, 3.2, 5.9) },
        { "reduced", inkedPicture(block), block, QTransform(0.45, 0, 0, 0.6, 30.5, 40.25) },
        { "turned and stretched", inkedPicture(block), block, QTransform(0.9, 0.5, -0.7, 1.1, 50.3, 10.7) },
        { "flipped", inkedPicture(block), block, QTransform(-1.2, 0, 0, -1.0, 100.4, 80.2) },
        { "ink on the picture's edges", inkedPicture(QRect(0, 0, 64, 48)), QRect(0, 0, 64, 48),
            QTransform(0.8, -0.3, 0.4, 0.9, 30.1, 40.6) },
        { "ink in one corner", inkedPicture(QRect(60, 44, 4, 4)), QRect(60, 44, 4, 4),
            QTransform(1.3, 0.2, -0.2, 1.3, 10.5, 12.5) },
        { "a rising stroke, upright", strokedPicture(QPoint(10, 10), QPoint(45, 33)), rising,
            QTransform::fromTranslate(20.4, 30.7) },
        { "a rising stroke, turned", strokedPicture(QPoint(10, 10), QPoint(45, 33)), rising,
            QTransform(1.1, 0.6, -0.6, 1.1, 40.3, 5.2) },
        { "a falling stroke, turned and reduced", strokedPicture(QPoint(10, 37), QPoint(45, 14)), falling,
            QTransform(0.5, -0.35, 0.35, 0.5, 30.6, 60.1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage& picture = c.picture;
        const RasterCanvas::InkExtent counted(picture);
        EXPECT_EQ(counted.inkBounds(), c.ink);
        for (const auto blend : { RasterCanvas::Blend::sourceOver, RasterCanvas::Blend::plus }) {
            // Without counted ink every pixel the picture covers is sampled.
            const QImage everywhere = drawn(picture, RasterCanvas::InkExtent(), c.toDevice, blend);
            EXPECT_EQ(drawn(picture, counted, c.toDevice, blend), everywhere);
            QImage untouched(everywhere.size(), everywhere.format());
            untouched.fill(QColor(8, 34, 56));
            EXPECT_NE(everywhere, untouched);
        }
    }

    // A blank picture draws nothing and has no ink.
    QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    const RasterCanvas::InkExtent none(blank);
    EXPECT_TRUE(none.inkBounds().isEmpty());
    QImage untouched(120, 110, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(QColor(8, 34, 56));
    EXPECT_EQ(drawn(blank, none, QTransform::fromTranslate(5, 5), RasterCanvas::Blend::sourceOver), untouched);
}

namespace {

// The first pixel where two pictures of one size differ.
::testing::AssertionResult samePixels(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < expected.height(); ++y) {
        const auto* want = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
        const auto* got = reinterpret_cast<const uint32_t*>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (want[x] != got[x])
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << QString::number(got[x], 16).toStdString() << ", not "
                                                     << QString::number(want[x], 16).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// A creature-like picture: a soft translucent body with an opaque core, a
// hard rim, a coloured glow and a transparent margin.
QImage creaturePicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(size.width() * 0.1, size.height() * 0.2, size.width() * 0.8, size.height() * 0.6);
    QRadialGradient glow(body.center(), body.width() / 2);
    glow.setColorAt(0, QColor(255, 250, 220, 255));
    glow.setColorAt(0.5, QColor(40, 200, 120, 170));
    glow.setColorAt(1, QColor(90, 20, 200, 10));
    painter.setBrush(glow);
    painter.setPen(QPen(QColor(230, 60, 30), 2));
    painter.drawEllipse(body);
    painter.fillRect(QRectF(size.width() * 0.45, 0, size.width() * 0.1, size.height()), QColor(10, 30, 250, 90));
    return picture;
}

// A premultiplied picture with a different level in every pixel, its edges
// included: a sea to draw over where each blend step shows, and a picture
// whose outer pixels show how a loop clamps samples at its edges.
QImage noise(QSize size, unsigned seed)
{
    QImage sea(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(sea.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uint32_t alpha = 128 + random() % 128;
            const auto level = [&] { return static_cast<uint32_t>(random() % (alpha + 1)); };
            line[x] = alpha << 24 | level() << 16 | level() << 8 | level();
        }
    }
    return sea;
}

} // namespace

// The wide loops draw exactly the pixels the scalar loop draws: turned,
// scaled, flipped, faded and added pictures at whole and fractional
// positions, crossing the target's edges and the clip's, with ink up to the
// picture's edges, from pictures too small for a pair of neighbours up.
TEST(RasterCanvasTest, EveryLoopDrawsThePixelsOfTheScalarLoop)
{
    const QImage pictures[] = { creaturePicture(QSize(61, 45)), noise(QSize(23, 17), 3), noise(QSize(2, 2), 5),
        noise(QSize(1, 9), 9), creaturePicture(QSize(130, 20)) };
    struct Scale {
        double x;
        double y;
    };
    const Scale scales[] = { { 1, 1 }, { 0.37, 0.5 }, { 1.9, 1.3 }, { -1, 1 }, { 1, -0.8 } };
    const double turns[] = { 0, 0.3, std::numbers::pi / 2, 2.5, std::numbers::pi, 4.4 };
    // Where the picture's centre lands: inside, over the top left corner,
    // over the right edge (the target is 77 pixels wide, so a row's last
    // group cannot be read whole) and below the bottom.
    const QPointF places[] = { { 38, 30 }, { 3.25, 2.75 }, { 75.5, 31.5 }, { 40.125, 58.875 } };
    const QRegion clips[] = { QRegion(0, 0, 77, 61), QRegion(5, 3, 33, 40) + QRegion(41, 17, 30, 44) };
    const QImage sea = noise(QSize(77, 61), 7);

    std::vector<RasterCanvas::Loop> loops;
    for (const auto loop : { RasterCanvas::Loop::sse2, RasterCanvas::Loop::avx2 }) {
        if (RasterCanvas::canRun(loop))
            loops.push_back(loop);
    }
    ASSERT_FALSE(loops.empty()) << "no wide loop runs here";

    int drawnSome = 0;
    for (const QImage& picture : pictures) {
        const RasterCanvas::InkExtent ink(picture);
        for (const Scale scale : scales) {
            for (const double turn : turns) {
                for (const QPointF at : places) {
                    const QTransform toDevice = QTransform::fromTranslate(-picture.width() / 2.0, -picture.height() / 2.0)
                        * QTransform::fromScale(scale.x, scale.y) * QTransform().rotateRadians(turn)
                        * QTransform::fromTranslate(at.x(), at.y());
                    for (const QRegion& clip : clips) {
                        for (const double opacity : { 1.0, 0.55 }) {
                            for (const auto blend : { RasterCanvas::Blend::sourceOver, RasterCanvas::Blend::plus }) {
                                const auto draw = [&](RasterCanvas::Loop loop) {
                                    QImage target = sea;
                                    RasterCanvas(target, clip, loop).drawPicture(picture, ink, toDevice, opacity, blend);
                                    return target;
                                };
                                const QImage reference = draw(RasterCanvas::Loop::scalar);
                                drawnSome += reference != sea;
                                for (const auto loop : loops) {
                                    ASSERT_TRUE(samePixels(reference, draw(loop)))
                                        << "loop " << static_cast<int>(loop) << ", picture " << picture.width() << " x "
                                        << picture.height() << ", scale " << scale.x << " x " << scale.y << ", turn "
                                        << turn << ", at " << at.x() << ", " << at.y() << ", opacity " << opacity
                                        << ", blend " << static_cast<int>(blend) << ", clip of "
                                        << clip.rectCount() << " rectangles";
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(drawnSome, 1000) << "most cases draw something";
}
