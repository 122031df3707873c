/*
 * Checks how a knob turns a value and its modulation into arcs and digits, by sampling single
 * pixels of the rendered view and by asking it for its text and text scale. The tests that draw or
 * query a knob build a Knob, whose plain fields are the model that the view reads and writes
 * through getter and setter lambdas. They change a field directly, then render or query; no step
 * in between tells the view of the change. Sample points come from the view's own knobGeometry(),
 * not from fixed coordinates.
 */
#include "ui/theme/ThemeTestSupport.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/TabularText.h"

#include <cmath>
#include <numbers>

namespace {

// The bindings capture this, so a Knob must stay where it was built. The member order counts too:
// colors is made from preferences, and view from colors.
struct Knob {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    double value = 0.5;
    double amount = 0;
    bool bipolar = false;
    KnobView view { colors };

    explicit Knob(bool withRing = false, int side = 58)
    {
        registerThemeFonts();
        KnobBindings bindings;
        bindings.value = { [this] { return value; }, [this](double v) { value = v; } };
        if (withRing) {
            bindings.modulationAmount = Binding<double> { [this] { return amount; }, [this](double a) { amount = a; } };
            bindings.modulationBipolar = Binding<bool> { [this] { return bipolar; }, [this](bool b) { bipolar = b; } };
        }
        view.setBindings(std::move(bindings));
        view.resize(side, side);
    }

    // The pixel on `circle` at `clock` o'clock (3: right, 9: left, 6: bottom).
    QColor at(const QImage& image, const QRectF& circle, double clock)
    {
        // One hour is 30 degrees, or pi / 6. Clock 10.5 gives -1.25 pi, with cosine -0.71 and sine
        // 0.71: the upper left, once the sine is negated for a y axis that grows downwards.
        const double angle = (3 - clock) * std::numbers::pi / 6; // counter-clockwise from 3 o'clock
        const QPointF point = circle.center()
            + QPointF(std::cos(angle) * circle.width() / 2, -std::sin(angle) * circle.height() / 2);
        return image.pixelColor(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())));
    }
};

// At 0.5 the value arc runs from 7:30 over 9 to 12 o'clock: a mirrored or
// counter-clockwise arc would light 3 o'clock instead.
TEST(KnobView, halfwayIsAccentAtNineAndTrackAtThree)
{
    Knob knob;
    const QImage image = knob.view.grab().toImage();
    const QRectF track = knob.view.knobGeometry().trackCircle;
    EXPECT_TRUE(sameColor(knob.at(image, track, 9), knob.colors.accent()));
    EXPECT_TRUE(sameColor(knob.at(image, track, 3), ThemePalette::line));
    // The gap at the bottom shows the dial.
    EXPECT_TRUE(sameColor(knob.at(image, track.adjusted(3, 3, -3, -3), 6), ThemePalette::well));
}

// Whether a pixel drawn on transparent ground shows `color` (its coverage only
// changes the alpha).
bool shows(const QColor& pixel, const QColor& color)
{
    // The floor of 100 drops nearly transparent pixels, whose colour is imprecise after
    // unpremultiplying, yet lets a 60 % stroke through with its alpha of 153.
    return pixel.alpha() > 100 && std::abs(pixel.red() - color.red()) <= 6
        && std::abs(pixel.green() - color.green()) <= 6 && std::abs(pixel.blue() - color.blue()) <= 6;
}

// The value stays at 0.5, which is 12 o'clock, so a positive amount lights the later side, a
// negative one the earlier side, and a bipolar one both.
TEST(KnobView, theRingShowsTheSpanTheLFOSweeps)
{
    const struct {
        const char* name;
        double amount;
        bool bipolar;
        bool atTenThirty; // fraction 0.25
        bool atOneThirty; // fraction 0.75
    } cases[] = {
        { "unipolar upwards", 0.25, false, false, true },
        { "unipolar downwards", -0.25, false, true, false },
        { "bipolar", 0.25, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Knob knob(true, 400); // strokes wide enough to sample
        knob.amount = c.amount;
        knob.bipolar = c.bipolar;
        // A new QImage holds undefined pixels, so the transparent fill must come before rendering;
        // only then does alpha measure what the knob itself painted.
        QImage image(knob.view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        knob.view.render(&image, {}, {}, QWidget::DrawChildren); // no window background
        const QRectF ring = knob.view.knobGeometry().ringCircle;
        const QColor modulation = knob.colors.modulation();
        EXPECT_EQ(shows(knob.at(image, ring, 10.5), modulation), c.atTenThirty);
        EXPECT_EQ(shows(knob.at(image, ring, 1.5), modulation), c.atOneThirty);
        // Fraction 1/6 lies outside every span: the ring's track, at 60 %.
        const QColor nine = knob.at(image, ring, 9);
        EXPECT_TRUE(shows(nine, ThemePalette::line));
        EXPECT_NEAR(nine.alphaF(), 0.6, 0.05);
    }
}

TEST(KnobView, digitsTakeEqualAdvances)
{
    registerThemeFonts();
    // Gives 15.66 for Knob's default side of 58. No Knob is built in this test, so it has to
    // register the fonts itself.
    const QFont font = themeFont(ThemeFontWeight::everyday, 0.27 * 58);
    const double zeros = TabularText(QStringLiteral("0.00"), font).width();
    for (const char* text : { "1.11", "8.88", "4.71", "0.17" })
        EXPECT_DOUBLE_EQ(TabularText(QString::fromLatin1(text), font).width(), zeros) << text;
    EXPECT_GT(TabularText(QStringLiteral("10.00"), font).width(), zeros);
}

TEST(KnobView, aLongTextShrinksToHalfAtMostThenIsCut)
{
    Knob knob;
    QString text = QStringLiteral("0.50");
    // The lambda holds text by reference, so assigning a new string is enough for the next query
    // to see it.
    knob.view.setValueText([&] { return text; });
    EXPECT_EQ(knob.view.valueTextScale(), 1);
    EXPECT_EQ(knob.view.shownValueText(), text);

    text = QStringLiteral("-12.5 dB");
    EXPECT_LT(knob.view.valueTextScale(), 1);
    EXPECT_GE(knob.view.valueTextScale(), 0.5);
    EXPECT_EQ(knob.view.shownValueText(), text);

    text = QStringLiteral("A very long value text indeed");
    EXPECT_EQ(knob.view.valueTextScale(), 0.5);
    EXPECT_TRUE(knob.view.shownValueText().endsWith(QChar(0x2026)));
    const QFont font = themeFont(ThemeFontWeight::everyday, knob.view.knobGeometry().fontSize);
    // TabularText measures at full font size, so the width is halved to match the scale of 0.5
    // before it is compared with the box.
    EXPECT_LE(TabularText(knob.view.shownValueText(), font).width() * 0.5, knob.view.knobGeometry().textBox.width());
}

TEST(KnobView, withoutTextTheValueShowsTwoDecimalsAndANaNShowsLower)
{
    Knob knob;
    knob.value = 0.126;
    EXPECT_EQ(knob.view.shownValueText(), QStringLiteral("0.13"));
    knob.value = std::nan("");
    EXPECT_EQ(knob.view.shownValueText(), QStringLiteral("0.00"));
}

} // namespace
