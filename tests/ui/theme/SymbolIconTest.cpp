/*
 * Paints symbols offscreen and judges them by counting pixels, so no reference pictures are
 * needed. The tests draw through painted() onto a transparent image, then ask coverage() how much
 * landed there, in full colour or at all. symbolIcon() is held to the same names: it must give a
 * visible icon for a known one and a null icon for an unknown one.
 */
#include "ui/theme/SymbolIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

const QColor blue(0x3D, 0x8C, 0xF2);

// How many pixels of `image` hold `color` fully, and how many hold anything.
std::pair<int, int> coverage(const QImage& image, const QColor& color)
{
    int exact = 0;
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            painted += pixel.alpha() > 0 ? 1 : 0;
            // The comparison includes alpha, so a half-covered edge pixel counts as painted but
            // not as exact.
            exact += pixel == color ? 1 : 0;
        }
    }
    return { exact, painted };
}

// `name` painted into `rect` of a transparent image of `size`; whether it was known.
std::pair<QImage, bool> painted(const QString& name, QSize size, const QRectF& rect)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool known = paintSymbol(painter, name, rect, blue);
    // Painting must end before the image is copied into the result, as the painter still holds it
    // until then.
    painter.end();
    return { image, known };
}

TEST(SymbolIcon, everySymbolPaintsInItsColourInsideItsSquare)
{
    for (const QString& name : symbolNames()) {
        const auto [image, known] = painted(name, QSize(48, 32), QRectF(8, 0, 32, 32));
        EXPECT_TRUE(known);
        const auto [exact, any] = coverage(image, blue);
        EXPECT_GT(exact, 20) << name.toStdString();
        // The limit is 512 of 1024 pixels, so a solid block in place of a symbol fails.
        EXPECT_LT(any, 32 * 32 / 2) << name.toStdString();
        // Nothing outside the centred 32 × 32 square.
        EXPECT_EQ(coverage(image.copy(0, 0, 8, 32), blue).second, 0) << name.toStdString();
        EXPECT_EQ(coverage(image.copy(40, 0, 8, 32), blue).second, 0) << name.toStdString();

        const QIcon icon = symbolIcon(name, 16, blue);
        // ASSERT leaves the whole test here, so later names go unchecked after a null icon.
        ASSERT_FALSE(icon.isNull());
        EXPECT_GT(coverage(icon.pixmap(16, 16).toImage(), blue).second, 0);
    }
    // One lock is an outline, the other filled.
    const QSize size(32, 32);
    const QRectF square(0, 0, 32, 32);
    EXPECT_GT(coverage(painted(QStringLiteral("lock.fill"), size, square).first, blue).first,
        coverage(painted(QStringLiteral("lock"), size, square).first, blue).first + 50);
}

TEST(SymbolIcon, anUnknownNamePaintsNothing)
{
    const auto [image, known] = painted(QStringLiteral("no.such.symbol"), QSize(16, 16), QRectF(0, 0, 16, 16));
    EXPECT_FALSE(known);
    EXPECT_EQ(coverage(image, blue).second, 0);
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), 16, blue).isNull());
}

} // namespace
