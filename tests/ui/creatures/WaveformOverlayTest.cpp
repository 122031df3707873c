/*
 * Paints the overlay into a transparent image and probes single pixels for alpha and colour, so
 * that each expected value follows from a fixed geometry. The fixture's callbacks read `now`,
 * `hasSpan` and `fraction` afresh at each call, which lets a test change a field and look again. A
 * layer has to be shown through `display` and the overlay ticked before a picture holds anything,
 * while preference changes after that show up without another tick.
 */
#include "ui/creatures/WaveformOverlay.h"

#include "app/theme/ThemeColors.h"
#include "core/AudioBuffer.h"
#include "core/PreferenceStore.h"
#include "creatures/WaveformDisplay.h"
#include "engine/SoundItem.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace std::chrono_literals;

const QColor colourA(220, 60, 40);
const QColor colourB(40, 90, 230);

// Ten seconds of full-scale audio at 1 kHz: every peak 1.
SoundItem loudRender()
{
    SoundItem item;
    item.buffer = AudioBuffer::make(1, 10000, 1000);
    // Only channel 0 is written, yet the tests expect the lane around y = 150 to be as full as the
    // one around y = 50.
    std::fill_n(item.buffer->channel(0), 10000, 1.0f);
    return item;
}

// Alpha is left out of the comparison. The slack of 6 allows for probes that lie a few pixels off
// a lane's exact centre or edge.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

class WaveformOverlayTest : public ::testing::Test {
protected:
    WaveformOverlayTest()
    {
        // At full opacity the alpha read from a pixel is the layer's own, 255 where it is neither
        // history nor fading.
        preferences.store().setValue("waveformOpacity", 1.0);
        display.setColumnSpan([this](int column) -> std::optional<WaveformDisplay::Span> {
            if (column != 0 || !hasSpan)
                return std::nullopt;
            return WaveformDisplay::Span { 600, 900 };
        });
        overlay.resize(1000, 200);
    }

    // The render plays in column 0 at 4.5 s of its 10.
    void play()
    {
        display.showSound(render, 0, { ColorShades::of(colourA), ColorShades::of(colourB) });
        overlay.tick();
    }

    QImage picture()
    {
        QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // `DrawChildren` alone leaves out the window background, so pixels the overlay does not
        // paint keep alpha 0.
        overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The order of the fields matters: `colors` is built from the shared store after
    // `preferences`, and `overlay` comes last because it refers to `display` and `colors` and so
    // must be destroyed before them.
    ScopedPreferenceStore preferences;
    ThemeColors colors { PreferenceStore::shared() };
    WaveformDisplay::TimePoint now = WaveformDisplay::TimePoint(1000s);
    WaveformDisplay display { [this] { return now; }, [](auto, auto) {} };
    SoundItem render = loudRender();
    std::optional<double> fraction = 0.45;
    bool hasSpan = true;
    WaveformOverlay overlay { display, colors, [this](const QUuid& id) {
                                 return id == render.id ? fraction : std::nullopt;
                             } };
};

TEST_F(WaveformOverlayTest, TheColumnShowsTheLastThreeSecondsAndHistoryIsDimmed)
{
    play();
    EXPECT_EQ(display.lastFractions().value(render.id), 0.45) << "the tick reads the position";
    const QImage image = picture();
    // x = 450 + 100 pt per second: played from 0 to 4.5 s, 1.5 s at the column's left edge.
    EXPECT_EQ(qAlpha(image.pixel(420, 50)), 0) << "before the start";
    // x = 550 stands for 1.0 s, left of the column's edge at 600, and 0.3 × 255 = 76.5.
    EXPECT_NEAR(qAlpha(image.pixel(550, 50)), 77, 3) << "history at 30 %";
    EXPECT_EQ(qAlpha(image.pixel(700, 50)), 255);
    EXPECT_EQ(qAlpha(image.pixel(950, 50)), 0) << "nothing after the playback position";
    EXPECT_EQ(qAlpha(image.pixel(700, 150)), 255) << "the second lane";
    // A lane is 100 high, so a full peak reaches 0.92 × 50 = 46 from its centre: the first lane is
    // painted from y = 4 to 96.
    EXPECT_EQ(qAlpha(image.pixel(700, 100)), 0) << "between the lanes: a peak of 1 fills 92 %";
}

TEST_F(WaveformOverlayTest, ColourModesPaintAcrossTheLane)
{
    play();
    struct Case {
        const char* mode;
        QColor centre;
        QColor edge;
    };
    const Case cases[] = {
        { "inverted", colourA, colourB },
        { "creatures", colourB, colourA },
        { "white", Qt::white, Qt::white },
        { "blue", colors.accent(), colors.accent() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        preferences.store().setValue("waveformColor", std::string(c.mode));
        const QImage image = picture();
        EXPECT_TRUE(near(image.pixelColor(700, 50), c.centre)) << image.pixelColor(700, 50).name().toStdString();
        // y = 7 is 43 from the lane's centre, just inside the painted edge at 46.
        EXPECT_TRUE(near(image.pixelColor(700, 7), c.edge)) << image.pixelColor(700, 7).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(700, 150), c.centre)) << "the second lane's centre";
    }
}

TEST_F(WaveformOverlayTest, NothingIsDrawnWithoutASpanOrAtOpacityZero)
{
    play();
    hasSpan = false;
    EXPECT_EQ(picture(), [&] {
        QImage blank(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());

    // The span comes back first, so that the opacity alone accounts for the empty pixel.
    hasSpan = true;
    preferences.store().setValue("waveformOpacity", 0.0);
    EXPECT_EQ(qAlpha(picture().pixel(700, 50)), 0);
}

TEST_F(WaveformOverlayTest, AStoppedLayerFadesWhereItStood)
{
    play();
    // The position callback now returns nothing for the render, so what is still drawn has to come
    // from the last fraction read.
    fraction.reset();
    display.fadeOutLayers(true); // stopped at 45 %: fades at once
    now += 150ms;
    overlay.tick();
    const QImage image = picture();
    EXPECT_NEAR(qAlpha(image.pixel(700, 50)), 128, 3) << "half way through the fade";
    // Scrolled on by 0.15 s of its 10: the first bin moved from x = 450 to 448.5.
    EXPECT_GT(qAlpha(image.pixel(449, 50)), 0);
}

// Takes away one condition at a time: layers, suspension, opacity above 0, being shown. After
// `play()` no tick is called, so the timer has to follow each change by itself.
TEST_F(WaveformOverlayTest, TheTimerRunsOnlyWhileThereIsSomethingToShow)
{
    overlay.show();
    EXPECT_FALSE(overlay.isTicking()) << "no layers";
    play();
    EXPECT_TRUE(overlay.isTicking());

    overlay.setSuspended(true);
    EXPECT_FALSE(overlay.isTicking());
    overlay.setSuspended(false);
    EXPECT_TRUE(overlay.isTicking());

    preferences.store().setValue("waveformOpacity", 0.0);
    EXPECT_FALSE(overlay.isTicking());
    preferences.store().setValue("waveformOpacity", 0.5);
    EXPECT_TRUE(overlay.isTicking());

    overlay.hide();
    EXPECT_FALSE(overlay.isTicking());
    overlay.show();
    // The overlay is shown again before the reset; hidden, it would not tick anyway and the check
    // would prove nothing about the layers.
    display.reset();
    EXPECT_FALSE(overlay.isTicking()) << "the layers are gone";
}

} // namespace
