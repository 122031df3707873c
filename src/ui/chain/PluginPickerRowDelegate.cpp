/*
 * Measures and paints one row of the picker. geometry divides the row into name, maker and badge
 * rectangles, and paint draws into them with the texts the model's roles give. rowHeight adds up
 * the same fonts, spacing and padding that geometry uses, so a change to one must be made in the
 * other or the lines no longer fit the row.
 */
#include "ui/chain/PluginPickerRowDelegate.h"

#include "app/chain/PluginPickerModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont manufacturerFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

QFont badgeFont()
{
    return themeFont(ThemeFontWeight::everyday, 11);
}

// Works on its own copy, so the theme's colour stays as it is.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

int PluginPickerRowDelegate::rowHeight(const QFont& nameFont)
{
    const double lines = QFontMetricsF(nameFont).height() + lineSpacing + QFontMetricsF(manufacturerFont()).height();
    // Rounded up, since a size hint is in whole units and rounding down would cut the text. Line
    // heights of 15.6 and 14.3 give 30.9 with the spacing, 42.9 with the padding, and so 43.
    return static_cast<int>(std::ceil(lines + 2 * verticalPadding));
}

PluginPickerRowDelegate::Geometry PluginPickerRowDelegate::geometry(const QRectF& rowRect, const QFont& nameFont,
    const QString& badge)
{
    const QRectF content = rowRect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    Geometry geometry;
    double textRight = content.right();
    if (!badge.isEmpty()) {
        const QFontMetricsF metrics(badgeFont());
        // A text 23.4 wide gives a badge of 24 + 12 = 36. With the content ending at 300 the badge
        // starts at 264 and the text must end at 256. Without a badge the text runs on to 300.
        const QSizeF size(std::ceil(metrics.horizontalAdvance(badge)) + 2 * badgePaddingX,
            std::ceil(metrics.height()) + 2 * badgePaddingY);
        geometry.badgeRect = QRectF(QPointF(content.right() - size.width(), content.center().y() - size.height() / 2), size);
        textRight = geometry.badgeRect.left() - badgeGap;
    }
    // In a row narrower than its badge the difference is negative; zero keeps the rectangles
    // valid.
    const double textWidth = std::max(textRight - content.left(), 0.0);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double manufacturerHeight = QFontMetricsF(manufacturerFont()).height();
    // The two lines together, centred in the row.
    const double top = content.center().y() - (nameHeight + lineSpacing + manufacturerHeight) / 2;
    geometry.nameRect = QRectF(content.left(), top, textWidth, nameHeight);
    geometry.manufacturerRect = QRectF(content.left(), top + nameHeight + lineSpacing, textWidth, manufacturerHeight);
    return geometry;
}

QSize PluginPickerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight(option.font));
}

void PluginPickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString name = index.data(PluginPickerModel::nameRole).toString();
    const QString manufacturer = index.data(PluginPickerModel::manufacturerRole).toString();
    const QString badge = index.data(PluginPickerModel::badgeRole).toString();
    const QRectF row(option.rect);
    const Geometry parts = geometry(row, option.font, badge);

    // The view paints its rows with one painter, so the font, pen and render hint set here must
    // not reach the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Filled first, so that the texts and the badge lie over it. It follows the model's role and
    // not Qt's selection state.
    if (index.data(PluginPickerModel::isHighlightedRole).toBool())
        painter->fillRect(row, withOpacity(ThemePalette::blue, highlightOpacity));

    // Plain text: a maker's "<b>" or "&" shows as typed.
    painter->setFont(option.font);
    painter->setPen(ThemePalette::text);
    painter->drawText(parts.nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(option.font).elidedText(name, Qt::ElideRight, parts.nameRect.width()));
    const QFont makerFont = manufacturerFont();
    painter->setFont(makerFont);
    painter->setPen(ThemePalette::secondaryText);
    painter->drawText(parts.manufacturerRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(makerFont).elidedText(manufacturer, Qt::ElideRight, parts.manufacturerRect.width()));

    if (!badge.isEmpty()) {
        QPainterPath capsule;
        // Half the height as radius makes the two ends full half circles.
        const double radius = parts.badgeRect.height() / 2;
        capsule.addRoundedRect(parts.badgeRect, radius, radius);
        painter->fillPath(capsule, ThemePalette::line);
        painter->setFont(badgeFont());
        // Drawn with the pen still set from the maker's line, so the badge text has the secondary
        // colour; a pen change above would alter it too.
        painter->drawText(parts.badgeRect, Qt::AlignCenter, badge);
    }
    painter->restore();
}
