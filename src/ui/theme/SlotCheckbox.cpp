/*
 * A checkable button that draws itself through SlotCheckboxStyle. boxRect is the one source for
 * where the box lies: painting uses it and hitButton tests against it, so the box that is seen is
 * the box that takes the click. The style keeps a reference to the colours, which therefore have
 * to outlive the widget.
 */
#include "ui/theme/SlotCheckbox.h"

#include "app/theme/ThemeColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

SlotCheckbox::SlotCheckbox(const ThemeColors& colors, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , style_ { colors }
{
    setCheckable(true);
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The colours are read while painting, so a repaint is enough to show a change.
    connect(&colors, &ThemeColors::modulationChanged, this, qOverload<>(&QWidget::update));
    connect(&colors, &ThemeColors::usesDefaultBlueChanged, this, qOverload<>(&QWidget::update));
}

QRectF SlotCheckbox::boxRect() const
{
    // Centred in height: a widget 20 high puts the box at y 2.
    return QRectF(0, (height() - SlotCheckboxStyle::boxSize) / 2, SlotCheckboxStyle::boxSize,
        SlotCheckboxStyle::boxSize);
}

QSize SlotCheckbox::sizeHint() const
{
    double width = SlotCheckboxStyle::boxSize;
    double height = SlotCheckboxStyle::boxSize;
    if (!text().isEmpty()) {
        const QFontMetricsF metrics(font());
        // A label 40 wide makes 16 + 8 + 40 = 64.
        width += SlotCheckboxStyle::spacing + metrics.horizontalAdvance(text());
        height = std::max(height, metrics.height());
    }
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

bool SlotCheckbox::hitButton(const QPoint& position) const
{
    return boxRect().contains(position);
}

void SlotCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style_.paintBox(painter, boxRect(), isChecked(), isEnabled());
    if (text().isEmpty())
        return;
    // The label keeps its look while the box is disabled.
    painter.setPen(palette().color(QPalette::Active, foregroundRole()));
    painter.setFont(font());
    const QRectF label(SlotCheckboxStyle::boxSize + SlotCheckboxStyle::spacing, 0,
        width() - SlotCheckboxStyle::boxSize - SlotCheckboxStyle::spacing, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
