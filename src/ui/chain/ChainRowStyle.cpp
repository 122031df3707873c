/*
 * Picks a row's background colour from its state flags and paints it as a rounded rectangle, or
 * paints nothing when no flag calls for one.
 */
#include "ui/chain/ChainRowStyle.h"

#include "app/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

std::optional<QColor> ChainRowStyle::fill() const
{
    // Focus only changes the tint of a selected row; alone it gives no background.
    if (isSelected)
        return isFocused ? withOpacity(ThemePalette::blue, 0.28) : withOpacity(ThemePalette::white75, 0.22);
    if (isDragged)
        return ThemePalette::controlRaised;
    return std::nullopt;
}

void ChainRowStyle::paintBackground(QPainter& painter, const QRectF& rowRect) const
{
    const std::optional<QColor> color = fill();
    if (!color)
        return;
    QPainterPath background;
    background.addRoundedRect(rowRect.adjusted(0, backgroundInset, 0, -backgroundInset), cornerRadius, cornerRadius);
    // Keeps the antialiasing hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(background, *color);
    painter.restore();
}
