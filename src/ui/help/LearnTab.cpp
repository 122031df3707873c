/*
 * Paints a clickable tab by hand and reports a click through the tapped signal. The kind fixes the
 * font size and whether a symbol is kept, and sizeHint and paintEvent work from the same font and
 * spacing constants, so the fixed-size box fits its content. Selection comes from outside through
 * setSelected; a click does not change it here.
 */
#include "ui/help/LearnTab.h"

#include "app/theme/ThemeFonts.h"
#include "ui/help/LearnStyle.h"
#include "ui/theme/SymbolIcon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 5;
constexpr double symbolSide = 13;
constexpr double symbolSpacing = 5;

} // namespace

LearnTab::LearnTab(Kind kind, const QString& title, const QString& symbol, bool blueWash, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , title_(title)
    , symbol_(kind == Kind::page ? symbol : QString())
    , blueWash_(blueWash)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QFont LearnTab::titleFont() const
{
    return themeFont(ThemeFontWeight::medium, kind_ == Kind::page ? 12 : 11);
}

void LearnTab::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// A symbol adds 18 to the width and makes the content at least 13 high before padding. Both sides
// are rounded up, since truncating could clip the title.
QSize LearnTab::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    double width = metrics.horizontalAdvance(title_) + 2 * horizontalPadding;
    if (!symbol_.isEmpty())
        width += symbolSide + symbolSpacing;
    const double height = std::max(metrics.height(), symbol_.isEmpty() ? 0.0 : symbolSide) + 2 * verticalPadding;
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)) };
}

void LearnTab::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(box, selected_ ? LearnStyle::selectedTabFill : LearnStyle::tabFill);
    // The wash is translucent and goes over the fill, so the selected shade still shows through.
    if (blueWash_) {
        QColor wash = LearnStyle::defaultBlue;
        wash.setAlphaF(selected_ ? 0.28f : 0.16f);
        painter.fillPath(box, wash);
    }
    const QColor text = selected_ ? LearnStyle::primaryText : LearnStyle::secondaryText;
    double x = horizontalPadding;
    if (!symbol_.isEmpty()) {
        paintSymbol(painter, symbol_, QRectF(x, (height() - symbolSide) / 2, symbolSide, symbolSide), text);
        x += symbolSide + symbolSpacing;
    }
    painter.setFont(titleFont());
    painter.setPen(text);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

void LearnTab::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// pressed_ is cleared before the signal goes out, and nothing touches the tab after it, because a
// receiver may replace the tab. A release outside the box cancels the click.
void LearnTab::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}
