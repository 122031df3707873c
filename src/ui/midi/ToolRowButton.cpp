/*
 * Sizes and draws a button made of a symbol and an optional title, either on a themed face or
 * bare. The size hint and the painting add up the same symbol width, gap and title width, so a
 * change to one must be made in the other or the content no longer fits its frame.
 */
#include "ui/midi/ToolRowButton.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeButtonStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ToolRowButton::ToolRowButton(
    const QString& symbol, const QString& title, Frame frame, const ThemeColors& colors, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , frame_(frame)
    , colors_(colors)
{
    setText(title);
    setFont(ThemeButtonStyle::font());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The accent is read at paint time, so a repaint is enough; `colors` must outlive the button.
    connect(&colors_, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
}

void ToolRowButton::setSymbolWidth(double width)
{
    symbolWidth_ = width;
    // The size policy is fixed, so the layout must ask for the new hint before the button can
    // change width.
    updateGeometry();
    update();
}

QSize ToolRowButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = symbolWidth_;
    if (!text().isEmpty())
        width += titleGap + metrics.horizontalAdvance(text());
    QSizeF size(width, metrics.height());
    if (frame_ == Frame::bordered)
        size = size.grownBy(ThemeButtonStyle::padding);
    else
        size = size.grownBy(QMarginsF(2, 2, 2, 2));
    // Rounded up so that a fractional text width is not cut: 40.2 becomes 41.
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void ToolRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = ThemePalette::text;
    QRectF content = QRectF(rect());
    if (frame_ == Frame::bordered) {
        ThemeButtonStyle style;
        if (isChecked()) {
            style.kind = ThemeButtonStyle::Kind::prominent;
            style.tint = colors_.accent();
        }
        style.paintFace(painter, rect(), isDown(), isEnabled());
        // The label colour depends on the kind and tint, so it is read after the checked state has
        // set them.
        ink = style.labelColor();
        content = content.marginsRemoved(ThemeButtonStyle::padding);
    } else {
        painter.setOpacity(isEnabled() ? 1.0 : ThemeButtonStyle::disabledOpacity);
        if (isDown())
            ink = ThemePalette::secondaryText;
    }
    // Symbol and title side by side, centred as one.
    const QFontMetricsF metrics(font());
    const double titleWidth = text().isEmpty() ? 0 : titleGap + metrics.horizontalAdvance(text());
    // With the centre at 50, a symbol 16 wide and a title of 34 including its gap, the pair starts
    // at 25.
    const double left = content.center().x() - (symbolWidth_ + titleWidth) / 2;
    // The symbol's box is never taller than the content: 20 wide in a height of 14 gives 20 × 14.
    const double side = std::min(symbolWidth_, content.height());
    paintSymbol(painter, symbol_, QRectF(left, content.center().y() - side / 2, symbolWidth_, side), ink);
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + symbolWidth_ + titleGap, content.top(), titleWidth, content.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
    }
}
