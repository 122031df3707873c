/*
 * Draws the rows of a sound column and shows the tooltip of their check mark. Painting and hit
 * testing both take their rectangles from geometry(), so the mark answers the pointer exactly
 * where it was drawn. The text is measured and painted with the one titleFont(), which also sets
 * the row height; a different font in one of these places would cut titles or misplace the mark.
 * Rows are looked up by index in a SoundColumnModel, and an index of another model is neither
 * painted nor given a tooltip.
 */
#include "ui/columns/SoundRowDelegate.h"

#include "app/theme/ChosenColor.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/AppSettings.h"
#include "ui/columns/SoundColumnModel.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

QFont titleFont()
{
    return themeFont(ThemeFontWeight::everyday, 13);
}

// A preference that is missing and one that names no known colour both end in green. A render that
// is not chosen returns before the settings are read.
QColor titleColor(const ThemeColors& colors, const SoundItem& render)
{
    if (!render.isChosen)
        return ThemePalette::text;
    const std::optional<std::string> stored = AppSettings::readText("chosenRenderColor");
    const std::optional<ChosenColor> chosen
        = stored ? chosenColorFromRawValue(QString::fromStdString(*stored)) : std::nullopt;
    return colors.color(chosen.value_or(ChosenColor::green));
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

SoundRowDelegate::SoundRowDelegate(const ThemeColors& colors, QObject* parent)
    : QStyledItemDelegate(parent)
    , colors_(colors)
{
}

int SoundRowDelegate::rowHeight()
{
    // The taller of text and mark decides, and the sum is rounded up so that no fraction is cut
    // off: a font 15.4 high gives 15.4 + 12 = 27.4, hence 28.
    const double line = std::max(QFontMetricsF(titleFont()).height(), markSide);
    return static_cast<int>(std::ceil(line + 2 * verticalPadding));
}

SoundRowDelegate::Geometry SoundRowDelegate::geometry(const QRectF& rowRect, const QString& title, bool isExported)
{
    const QFontMetricsF metrics(titleFont());
    const QRectF content = rowRect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // The mark's room is set aside before the title is shortened. In an exported row 200 wide the
    // content has 180, the mark with its gap takes 18, and 162 remain for the title.
    const double markRoom = isExported ? markSpacing + markSide : 0;
    // A row 30 wide leaves 10 - 18 = -8, which becomes 0 rather than a negative width.
    const double titleRoom = std::max(content.width() - markRoom, 0.0);
    Geometry geometry;
    geometry.shownTitle = metrics.elidedText(title, Qt::ElideMiddle, titleRoom);
    // The width is that of the shortened text, not of the room, so the mark follows the last
    // letter instead of standing at the row's right edge.
    const double titleWidth = std::min(std::ceil(metrics.horizontalAdvance(geometry.shownTitle)), titleRoom);
    geometry.titleRect = QRectF(content.left(), content.top(), titleWidth, content.height());
    if (isExported) {
        geometry.markRect = QRectF(geometry.titleRect.right() + markSpacing,
            content.center().y() - markSide / 2, markSide, markSide);
    }
    return geometry;
}

void SoundRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SoundColumnModel*>(index.model());
    if (!model)
        return;
    const SoundItem& render = model->render(index.row());
    painter->save();
    // The tint is filled first because the title and mark are drawn over it.
    if (model->isSelected(index.row())) {
        painter->fillRect(option.rect,
            model->isFocused() ? withOpacity(ThemePalette::blue, 0.25) : withOpacity(ThemePalette::white75, 0.22));
    }
    const Geometry shape = geometry(option.rect, render.title(), render.isExported);
    painter->setFont(titleFont());
    painter->setPen(titleColor(colors_, render));
    painter->drawText(shape.titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shape.shownTitle);
    if (render.isExported)
        paintSymbol(*painter, QStringLiteral("checkmark"), shape.markRect, ThemePalette::secondaryText);
    painter->restore();
}

QSize SoundRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight());
}

bool SoundRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* model = qobject_cast<const SoundColumnModel*>(index.model());
    if (event->type() != QEvent::ToolTip || !model)
        return false;
    const SoundItem& render = model->render(index.row());
    const Geometry shape = geometry(option.rect, render.title(), render.isExported);
    if (render.isExported && shape.markRect.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Exported"), view);
        return true;
    }
    // Anywhere off the mark, a tooltip still showing from it is taken down, and the event counts
    // as handled.
    QToolTip::hideText();
    return true;
}
