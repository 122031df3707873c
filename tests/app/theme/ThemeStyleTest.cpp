// The application's look on standard Qt controls, under the dark scheme the
// application starts with.

#include "app/services/MessageBoxAlertPresenter.h"
#include "app/theme/ThemePalette.h"
#include "app/theme/ThemeStyle.h"
#include "support/ScopedDarkScheme.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {

struct ScrollBarLook {
    int lightest = 0;
    int handlePixels = 0; // lighter than the panel behind
};

ScrollBarLook lookOf(QScrollBar& bar)
{
    const QImage shown = bar.grab().toImage();
    ScrollBarLook look;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int lightness = shown.pixelColor(x, y).lightness();
            look.lightest = std::max(look.lightest, lightness);
            look.handlePixels += lightness > ThemePalette::panel.lightness() + 8;
        }
    }
    return look;
}

TEST(ThemeStyle, ScrollBarsAreDarkOnEveryScrollingView)
{
    const ScopedDarkScheme look;
    auto* tall = new QLabel(QStringLiteral("A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\nL\nM\nN\nO\nP"));
    tall->setMinimumSize(600, 900);
    QScrollArea area;
    area.setWidget(tall);
    QTextEdit text;
    text.setPlainText(QStringList(200, QString(300, u'w')).join(u'\n'));
    text.setLineWrapMode(QTextEdit::NoWrap);
    QListWidget list;
    for (int row = 0; row < 200; ++row)
        list.addItem(QStringLiteral("Row %1").arg(row));

    for (QAbstractScrollArea* view : std::initializer_list<QAbstractScrollArea*> { &area, &text, &list }) {
        view->resize(240, 160);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        QScrollBar& bar = *view->verticalScrollBar();
        ASSERT_TRUE(bar.isVisible()) << view->metaObject()->className();
        bar.setValue(bar.maximum() / 2);
        const ScrollBarLook shown = lookOf(bar);
        // A quiet handle, no lighter than dimmed text, on a dark bar.
        EXPECT_LT(shown.lightest, ThemePalette::secondaryText.lightness()) << view->metaObject()->className();
        EXPECT_GT(shown.handlePixels, 0) << view->metaObject()->className();
        EXPECT_LE(bar.width(), 14) << view->metaObject()->className();
    }
    ASSERT_TRUE(area.horizontalScrollBar()->isVisible());
    EXPECT_LT(lookOf(*area.horizontalScrollBar()).lightest, ThemePalette::secondaryText.lightness());
}

// The lightest pixel lightness within `rect` of `image`.
int lightestIn(const QImage& image, const QRect& rect)
{
    int lightest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    return lightest;
}

// A menu's section titles read as headings: as bright as an item that can be
// chosen, whether or not the items of their section can, never dimmed like an
// item that cannot; and they keep a row of their own.
TEST(ThemeStyle, MenuSectionTitlesDoNotLookDisabled)
{
    const ScopedDarkScheme look;
    QMenu menu;
    QAction* open = menu.addSection(QStringLiteral("Generations"));
    QAction* item = menu.addAction(QStringLiteral("Ten"));
    QAction* closed = menu.addSection(QStringLiteral("Keep"));
    closed->setEnabled(false);
    QAction* disabled = menu.addAction(QStringLiteral("Best only"));
    disabled->setEnabled(false);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shown = menu.grab().toImage();
    const auto lightest = [&](QAction* action) { return lightestIn(shown, menu.actionGeometry(action)); };

    EXPECT_GT(lightest(item), lightest(disabled) + 40);
    for (QAction* section : { open, closed }) {
        SCOPED_TRACE(section->text().toStdString());
        EXPECT_GE(lightest(section), lightest(item) - 10);
        EXPECT_GT(menu.actionGeometry(section).height(), QFontMetrics(menu.font()).height() / 2);
    }
    menu.close();
}

// Alerts are dark like the rest of the window: an alert's symbol is drawn in
// the theme's colour for its kind, sharp at any pixel density.
TEST(ThemeStyle, AlertSymbolsAreDrawnInTheThemesColours)
{
    const ScopedDarkScheme look;
    const struct {
        QMessageBox::Icon icon;
        QColor colour;
    } alerts[] = {
        { QMessageBox::Warning, ThemePalette::orange },
        { QMessageBox::Information, ThemePalette::blue },
        { QMessageBox::Critical, ThemePalette::red },
        { QMessageBox::Question, ThemePalette::blue },
    };
    const auto share = [](const QImage& image, const QColor& colour) {
        int matching = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                matching += image.pixelColor(x, y).rgb() == colour.rgb() && image.pixelColor(x, y).alpha() == 255;
        return double(matching) / (image.width() * image.height());
    };
    for (const auto& alert : alerts) {
        SCOPED_TRACE(alert.icon);
        QMessageBox box(alert.icon, QStringLiteral("Tidewhelk"), QStringLiteral("Delete this render?"));
        const QImage symbol = box.iconPixmap().toImage();
        ASSERT_FALSE(symbol.isNull());
        EXPECT_GT(share(symbol, alert.colour), 0.25);
    }
    // At twice the density: twice the pixels, the whole square drawn.
    const int side = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const QPixmap sharp = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(side, side), 2.0);
    ASSERT_EQ(sharp.size(), QSize(side, side) * 2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_GT(share(sharp.toImage().copy(side, side, side, side), ThemePalette::orange), 0.2) << "its lower right quarter";
}

// A tooltip sits on the theme's control grey, light text on it, with a quiet
// edge, not on the light colours a desktop's theme gives tooltips of its own.
TEST(ThemeStyle, TooltipsAreDark)
{
    const QPalette before = QToolTip::palette();
    QPalette desktop = before;
    desktop.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    desktop.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(desktop);
    const auto restore = qScopeGuard([&] { QToolTip::setPalette(before); });
    const ScopedDarkScheme look;
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QToolTip::showText(owner.mapToGlobal(QPoint(20, 20)), QStringLiteral("Stop"), &owner);
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            tip = window->inherits("QTipLabel") && window->isVisible() ? window : tip;
        return tip != nullptr;
    }));
    const QImage shown = tip->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, 2).rgb(), ThemePalette::control.rgb());
    EXPECT_EQ(shown.pixelColor(0, shown.height() / 2).rgb(), ThemeStyle::toolTipEdge.rgb());
    EXPECT_GT(lightestIn(shown, shown.rect().adjusted(1, 1, -1, -1)), ThemePalette::secondaryText.lightness())
        << "light text on it";
    QToolTip::hideText();
}

// A check box's edge reads on the panel it stands on, in an alert (the
// "Don't show this message again" box) as in any other window: lighter than
// the panel by as much as the theme's check boxes in Settings, around a dark
// well; while on, the box is filled in the highlight colour.
TEST(ThemeStyle, CheckBoxesKeepAnEdgeThatReadsOnThePanel)
{
    const ScopedDarkScheme look;
    const Alert removal(Alert::Style::warning, QStringLiteral("Remove Filter?"), QStringLiteral("This can't be undone."),
        { QStringLiteral("Remove"), QStringLiteral("Cancel") },
        Alert::CheckBox { QStringLiteral("Don't show this message again") });
    const std::unique_ptr<QMessageBox> alert = MessageBoxAlertPresenter::makeMessageBox(removal);
    QWidget plain;
    auto* plainBox = new QCheckBox(QStringLiteral("Gradient"), &plain);
    (new QVBoxLayout(&plain))->addWidget(plainBox);
    const struct {
        const char* where;
        QWidget* window;
        QCheckBox* box;
    } places[] = { { "alert", alert.get(), alert->checkBox() }, { "plain window", &plain, plainBox } };

    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        ASSERT_NE(place.box, nullptr);
        place.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(place.window));
        const QColor panel = place.box->palette().color(QPalette::Window);
        ASSERT_EQ(panel.rgb(), ThemePalette::panel.rgb());
        QStyleOptionButton option;
        option.initFrom(place.box);
        const QRect indicator = place.box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, place.box);
        ASSERT_GE(indicator.width(), 10);
        const int middle = indicator.center().y();

        place.box->setChecked(false);
        QImage shown = place.box->grab().toImage();
        const QColor edge = shown.pixelColor(indicator.left(), middle);
        EXPECT_GE(edge.lightness(), ThemePalette::checkBoxEdge.lightness() - 6) << "the edge, left of the box";
        EXPECT_GE(edge.lightness(), panel.lightness() + 30) << "the edge against the panel";
        EXPECT_GE(shown.pixelColor(indicator.right(), middle).lightness(), panel.lightness() + 30) << "right of the box";
        EXPECT_LT(shown.pixelColor(indicator.center()).lightness(), panel.lightness()) << "a dark well inside";

        place.box->setChecked(true);
        shown = place.box->grab().toImage();
        const QPoint insideCorner = indicator.topLeft() + QPoint(3, 3);
        EXPECT_EQ(shown.pixelColor(insideCorner).rgb(), ThemePalette::blue.rgb()) << "filled while on";
        place.window->hide();
    }
}

} // namespace
