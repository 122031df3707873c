#include "ui/main/AppIdentity.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(AppIdentity, EveryWindowCarriesTheIconInEachSizeItIsDrawnIn)
{
    AppIdentity::apply();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : { 16, 32, 48, 64, 128, 256 }) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
        // Drawn at that size, not scaled: its corner is clear, its middle opaque.
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
        EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255) << side;
    }
    // The About window's 112 points on a screen of ratio 2 come from the largest.
    EXPECT_EQ(icon.pixmap(QSize(112, 112), 2.0).size(), QSize(224, 224));

    const QWidget window;
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    // The desktop matches our windows to the launcher entry, which names the icon.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "com.kelpworks.Tidewhelk");
    EXPECT_EQ(QApplication::applicationName(), "Tidewhelk");
}
