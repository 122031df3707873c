/*
 * Checks how ThemeButton looks, measures itself, reacts to clicks and shortens its title. Face
 * colours are read from a rendered PanelHost, because pressed and disabled faces are blends with
 * the panel behind them. The size and title tests work on a bare button and derive their expected
 * widths from the metrics of its own font, so they hold for whatever font is resolved.
 */
#include "ThemeTestSupport.h"

#include "app/theme/ThemeFonts.h"
#include "ui/theme/ThemeButton.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor tint = ThemePalette::green;

// The face's colour beside the label, halfway down the left padding.
QColor faceColor(const ThemeButtonStyle& style, bool isPressed, bool isEnabled, bool disableContainer)
{
    // Adding the button to the host's layout makes it a child of the box, so the host's window
    // deletes it.
    auto* button = new ThemeButton(QStringLiteral("Export Column"), style);
    PanelHost host(button);
    button->setDown(isPressed);
    button->setEnabled(isEnabled);
    // Disabling the box disables the button through its parent, even when its own setEnabled(true)
    // came before.
    host.box->setEnabled(!disableContainer);
    // The button sits at the window's origin, so its coordinates are also the image's. With 12 of
    // padding, x = 6 stays clear of both the border and the text.
    return host.render().pixelColor(6, button->height() / 2);
}

TEST(ThemeButton, facesByKindStateAndEnabling)
{
    const ThemeButtonStyle normal { ThemeButtonStyle::Kind::normal, tint };
    const ThemeButtonStyle prominent { ThemeButtonStyle::Kind::prominent, tint };
    const QColor panel = ThemePalette::panel;
    // The pressed normal face is three steps lighter per channel than the resting one, 0x33
    // against 0x30, so sameColor() with its tolerance of one still tells them apart. Disabled
    // faces are expected at 0.4 over the panel, whichever way the button was disabled.
    const struct {
        const char* name;
        ThemeButtonStyle style;
        bool isPressed;
        bool isEnabled;
        bool disableContainer;
        QColor face;
    } cases[] = {
        { "normal", normal, false, true, false, QColor(0x30, 0x30, 0x33) },
        { "normal pressed", normal, true, true, false, QColor(0x33, 0x33, 0x36) },
        { "prominent", prominent, false, true, false, tint },
        { "prominent pressed", prominent, true, true, false, blended(tint, 0.75, panel) },
        { "normal disabled", normal, false, false, false, blended(QColor(0x30, 0x30, 0x33), 0.4, panel) },
        { "prominent disabled", prominent, false, false, false, blended(tint, 0.4, panel) },
        { "prominent in a disabled box", prominent, false, true, true, blended(tint, 0.4, panel) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameColor(faceColor(c.style, c.isPressed, c.isEnabled, c.disableContainer), c.face)) << c.name;
}

TEST(ThemeButton, labelIsMediumThirteenInTheKindsColour)
{
    registerThemeFonts();
    ThemeButton button(QStringLiteral("Cancel"));
    EXPECT_EQ(button.font(), themeFont(ThemeFontWeight::medium, 13));
    EXPECT_EQ(button.buttonStyle().labelColor(), ThemePalette::text);
    EXPECT_EQ((ThemeButtonStyle { ThemeButtonStyle::Kind::prominent, tint }.labelColor()), QColor(Qt::white));
    // Padded 12 left and right and 5 above and below the label.
    const QFontMetricsF metrics(button.font());
    // Rounding up comes after the padding is added: a label 40.3 wide gives 64.3, hence 65.
    EXPECT_EQ(button.sizeHint(),
        QSize(qCeil(metrics.horizontalAdvance(QStringLiteral("Cancel")) + 24), qCeil(metrics.height() + 10)));
}

TEST(ThemeButton, onlyAnEnabledButtonFires)
{
    ThemeButton button(QStringLiteral("Play"));
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The spy keeps its earlier count, so still 1 means the second click emitted nothing.
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ThemeButton, aFittingTitleGivesWayToShorterForms)
{
    registerThemeFonts();
    ThemeButton button(QStringLiteral("Chorus"));
    button.setTitleFits(false);
    const QFontMetricsF metrics(button.font());
    // Decoded as UTF-8 because the shortened form holds an ellipsis, which takes several bytes.
    const auto labelWidth = [&metrics](const char* text) {
        return qCeil(metrics.horizontalAdvance(QString::fromUtf8(text))) + 24;
    };
    EXPECT_EQ(button.minimumSizeHint().width(), labelWidth("s"));
    // Each of the first three widths is just enough for its form. The last, 10, is less than the
    // padding of 24 alone, yet the shortest form must still be shown.
    const struct {
        int width;
        const char* shown;
    } cases[] = {
        { labelWidth("Chorus"), "Chorus" },
        { labelWidth("Ch…us"), "Ch…us" },
        { labelWidth("s"), "s" },
        { 10, "s" },
    };
    for (const auto& c : cases) {
        button.resize(c.width, button.sizeHint().height());
        EXPECT_EQ(button.shownTitle(), QString::fromUtf8(c.shown)) << c.width;
    }
    // Once the title is set to fit again, a width of 20 must not bring back a short form.
    button.setTitleFits(true);
    button.resize(20, button.sizeHint().height());
    EXPECT_EQ(button.shownTitle(), QString());
}

} // namespace
