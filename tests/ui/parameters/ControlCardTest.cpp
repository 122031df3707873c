/*
 * Lays out three knob cards with titles of one line, two lines and more than fit, and checks that
 * the group keeps them on a common grid. Fonts and colours are set up first, and the window must
 * be exposed before positions are read. The titles are then wrapped at the first card's title
 * width.
 */
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/CardTitle.h"
#include "ui/parameters/ControlCard.h"
#include "ui/parameters/ControlGroupPanel.h"
#include "ui/parameters/KnobView.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

namespace {

TEST(ControlCard, titlesOfOneAndTwoLinesAlignInAGroup)
{
    registerThemeFonts();
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    ControlGroupPanel panel;
    auto* one = new ControlCard(QStringLiteral("Mix"), new KnobView(colors));
    auto* two = new ControlCard(QStringLiteral("Feedback Iterations"), new KnobView(colors));
    auto* cut = new ControlCard(QStringLiteral("A title far too long for two lines under one knob"), new KnobView(colors));
    for (ControlCard* card : { one, two, cut })
        panel.addCard(card);
    panel.resize(330, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // Equal widths, equal heights, knobs on one line, 58 pt each.
    EXPECT_EQ(one->width(), two->width());
    EXPECT_EQ(one->height(), two->height());
    EXPECT_EQ(one->content()->geometry().top(), two->content()->geometry().top());
    EXPECT_EQ(one->content()->size(), QSize(58, 58));
    EXPECT_EQ(one->geometry().topLeft(), QPoint(10, 10));
    // QRect::right() is left + width - 1, so another 1 comes off to give the true gap of 8 points.
    EXPECT_EQ(two->geometry().left() - one->geometry().right() - 1, 8);

    const double width = one->title()->width();
    EXPECT_EQ(one->title()->lines(width), QStringList { QStringLiteral("Mix") });
    EXPECT_EQ(two->title()->lines(width).size(), 2);
    const QStringList cutLines = cut->title()->lines(width);
    ASSERT_EQ(cutLines.size(), 2);
    EXPECT_TRUE(cutLines[1].endsWith(QChar(0x2026)));
    // A title of one line still reserves two, rounded up to whole points, which keeps the knobs
    // below at one height.
    EXPECT_EQ(one->title()->height(), static_cast<int>(std::ceil(2 * QFontMetricsF(one->title()->font()).lineSpacing())));
}

} // namespace
