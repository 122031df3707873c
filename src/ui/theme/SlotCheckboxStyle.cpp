/*
 * Draws the box frame and, while on, the checkmark in its middle, asking ThemeColors for the on
 * colour at each call.
 */
#include "ui/theme/SlotCheckboxStyle.h"

#include "app/theme/ThemeColors.h"
#include "ui/theme/SymbolIcon.h"

#include <QPainter>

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
    // Multiplied with the painter's own opacity, so a disabled box under a painter at 0.5 is drawn
    // at 0.5 × 0.35 = 0.175.
    painter.setOpacity(painter.opacity() * (isEnabled ? 1.0 : disabledOpacity));
    painter.setRenderHint(QPainter::Antialiasing);
    ThemeStyle::paintCheckBoxFrame(painter, box, fillColor(isOn), borderColor(isOn));
    if (isOn) {
        // In a 16 × 16 box the mark runs from 4 to 12 both ways.
        const QRectF mark(box.center() - QPointF(checkmarkSize / 2, checkmarkSize / 2),
            QSizeF(checkmarkSize, checkmarkSize));
        paintSymbol(painter, QStringLiteral("checkmark"), mark, Qt::white);
    }
    painter.restore();
}
