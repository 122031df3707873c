#include "ThemeTestSupport.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"
#include "ui/theme/SlotCheckbox.h"

#include <QEventLoop>
#include <QTimer>
#include <QTest>

namespace {

const QColor offFill(0x10, 0x10, 0x12);
const QColor offBorder(0x4A, 0x4A, 0x4E);

struct BoxColors {
    QColor fill;
    QColor border;
    QColor middle; // where the checkmark is
};

// The box's fill beside the checkmark, its border at the left edge, and its
// centre.
BoxColors boxColors(SlotCheckbox& checkbox)
{
    const QImage image = checkbox.grab().toImage();
    const int middle = static_cast<int>(checkbox.boxRect().center().y());
    return { image.pixelColor(3, middle), image.pixelColor(0, middle), image.pixelColor(8, middle) };
}

// Waits, in the event loop, for the widget's next paint (Qt paints a window a
// few milliseconds after an update is asked for).
class PaintWaiter : public QObject {
public:
    explicit PaintWaiter(QWidget& widget) { widget.installEventFilter(this); }

    // False when no paint came within five seconds.
    bool waitForPaint()
    {
        bool painted = false;
        QEventLoop loop;
        const QMetaObject::Connection quit = connect(this, &QObject::objectNameChanged, &loop, [&] {
            painted = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(quit);
        return painted;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            setObjectName(objectName() + QLatin1Char('.')); // announces the paint to waitForPaint
        return false;
    }
};

TEST(SlotCheckbox, boxColoursFollowTheValueTheThemeAndEnabling)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    const QColor panel = ThemePalette::panel;
    auto* checkbox = new SlotCheckbox(colors, QStringLiteral("Enabled"));
    PanelHost host(checkbox);

    checkbox->setChecked(true);
    BoxColors on = boxColors(*checkbox);
    EXPECT_TRUE(sameColor(on.fill, colors.displayedModulation()));
    EXPECT_TRUE(sameColor(on.border, colors.displayedModulation()));
    EXPECT_TRUE(sameColor(on.fill, ThemePalette::blue));

    checkbox->setChecked(false);
    const BoxColors off = boxColors(*checkbox);
    EXPECT_TRUE(sameColor(off.fill, offFill));
    EXPECT_TRUE(sameColor(off.border, offBorder));
    EXPECT_TRUE(sameColor(off.middle, offFill)); // no checkmark

    // On, the checkmark is white in the middle of the box.
    checkbox->setChecked(true);
    const QImage marked = checkbox->grab().toImage();
    bool hasWhite = false;
    for (int x = 4; x < 12; ++x) {
        for (int y = 4; y < 12; ++y)
            hasWhite = hasWhite || marked.pixelColor(x, static_cast<int>(checkbox->boxRect().top()) + y) == Qt::white;
    }
    EXPECT_TRUE(hasWhite);

    checkbox->setEnabled(false);
    const QImage disabled = host.render();
    const int middle = static_cast<int>(checkbox->boxRect().center().y());
    EXPECT_TRUE(sameColor(disabled.pixelColor(3, middle), blended(ThemePalette::blue, 0.35, panel)));
    checkbox->setChecked(false);
    EXPECT_TRUE(sameColor(host.render().pixelColor(3, middle), blended(offFill, 0.35, panel)));

    // Off the default blue, a box that is on shows the modulation colour.
    checkbox->setEnabled(true);
    checkbox->setChecked(true);
    colors.setUsesDefaultBlue(false);
    on = boxColors(*checkbox);
    EXPECT_TRUE(sameColor(on.fill, colors.modulation()));
    EXPECT_FALSE(sameColor(on.fill, ThemePalette::blue));
}

TEST(SlotCheckbox, aChangeOfTheUsersColoursRepaintsAtOnce)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    SlotCheckbox checkbox(colors);
    checkbox.setChecked(true);
    PaintWaiter waiter(checkbox);
    checkbox.show();
    ASSERT_TRUE(waiter.waitForPaint());
    colors.setUsesDefaultBlue(false);
    EXPECT_TRUE(waiter.waitForPaint());
    colors.selectPreset(QStringLiteral("ocean"));
    EXPECT_TRUE(waiter.waitForPaint());
}

// Only the 16 × 16 box toggles: a click on the label leaves the value, and a
// disabled box does not toggle at all.
TEST(SlotCheckbox, onlyTheBoxTakesClicks)
{
    registerThemeFonts();
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    SlotCheckbox checkbox(colors, QStringLiteral("Enabled"));
    checkbox.setFont(themeFont(ThemeFontWeight::everyday, 13));
    checkbox.resize(checkbox.sizeHint());
    const int middle = checkbox.height() / 2;
    const struct {
        const char* name;
        QPoint at;
        bool isEnabled;
        bool flips;
    } cases[] = {
        { "box centre", QPoint(8, middle), true, true },
        { "box corner", QPoint(1, middle - 7), true, true },
        { "gap beside the box", QPoint(20, middle), true, false },
        { "label", QPoint(checkbox.width() - 3, middle), true, false },
        { "disabled box", QPoint(8, middle), false, false },
    };
    for (const auto& c : cases) {
        checkbox.setEnabled(c.isEnabled);
        const bool before = checkbox.isChecked();
        QTest::mouseClick(&checkbox, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(checkbox.isChecked(), c.flips ? !before : before) << c.name;
    }
}

} // namespace
