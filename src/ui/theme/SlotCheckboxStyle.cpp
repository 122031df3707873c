#include "ui/theme/SlotCheckboxStyle.h"

#include "app/theme/ThemeColors.h"
#include "ui/theme/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The checkmark's size in the box: the glyph of a 7 pt bold symbol.
constexpr double checkmarkSize = 8;

} // namespace

QColor SlotCheckboxStyle::fillColor(bool isOn) const
{
    return isOn ? colors.displayedModulation() : offFill;
}

QColor SlotCheckboxStyle::borderColor(bool isOn) const
{
    return isOn ? colors.displayedModulation() : offBorder;
}

void SlotCheckboxStyle::paintBox(QPainter& painter, const QRectF& box, bool isOn, bool isEnabled) const
{
    painter.save();
    painter.setOpacity(painter.opacity() * (isEnabled ? 1.0 : disabledOpacity));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, fillColor(isOn));
    // The border lies inside the edge: its path is inset by half its width.
    const double inset = borderWidth / 2;
    QPainterPath border;
    border.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    QPen pen(borderColor(isOn), borderWidth);
    pen.setMiterLimit(10);
    painter.strokePath(border, pen);
    if (isOn) {
        const QRectF mark(box.center() - QPointF(checkmarkSize / 2, checkmarkSize / 2),
            QSizeF(checkmarkSize, checkmarkSize));
        paintSymbol(painter, QStringLiteral("checkmark"), mark, Qt::white);
    }
    painter.restore();
}
