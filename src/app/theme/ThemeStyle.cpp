#include "app/theme/ThemeStyle.h"

#include "app/theme/ThemeFonts.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

// Fusion's inset of a menu item's symbol column from the item's left edge.
constexpr int menuColumnInset = 4;

// A menu section's title: a separator item that carries text.
bool isSectionTitle(const QStyleOptionMenuItem& item)
{
    return item.menuItemType == QStyleOptionMenuItem::Separator && !item.text.isEmpty();
}

QFont sectionTitleFont()
{
    return themeFont(ThemeFontWeight::emphasis, 11);
}

// Whether `widget` is a menu with a toggle that carries a symbol: its items
// then draw their check marks and symbols themselves, side by side.
bool hasSymbolToggle(const QWidget* widget)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (menu == nullptr)
        return false;
    const QList<QAction*> actions = menu->actions();
    return std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
        const bool exclusive = action->actionGroup() != nullptr && action->actionGroup()->isExclusive();
        return action->isVisible() && action->isCheckable() && !exclusive && !action->icon().isNull()
            && action->isIconVisibleInMenu();
    });
}

void paintCheckMark(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const QPointF centre = box.center();
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-4, 0));
    tick.lineTo(centre + QPointF(-1.2, 3));
    tick.lineTo(centre + QPointF(4.5, -3.5));
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace

ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollBarSliderMin: return scrollHandleMinimumLength;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
    QStyleHintReturn* returnData) const
{
    // The bar has no arrows to hold down; a press beside the handle pages.
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition || hint == SH_ScrollBar_MiddleClickAbsolutePosition)
        return hint == SH_ScrollBar_MiddleClickAbsolutePosition;
    // Alt pressed and let go alone takes the menu bar, as F10 does.
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect ThemeStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl subControl, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr)
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    // The whole bar is the groove: no arrows at its ends.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(1, bar->pageStep);
        handle = static_cast<int>(page * length / (range + page));
        handle = std::clamp(handle, std::min(scrollHandleMinimumLength, length), length);
    }
    const int start
        = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto along = [&](int from, int extent) {
        return horizontal ? QRect(groove.x() + from, groove.y(), extent, groove.height())
                          : QRect(groove.x(), groove.y() + from, groove.width(), extent);
    };
    QRect part;
    switch (subControl) {
    case SC_ScrollBarGroove: part = groove; break;
    case SC_ScrollBarSlider: part = along(start, handle); break;
    case SC_ScrollBarSubPage: part = along(0, start); break;
    case SC_ScrollBarAddPage: part = along(start + handle, length - start - handle); break;
    default: return {};
    }
    return visualRect(bar->direction, bar->rect, part);
}

void ThemeStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum)
        return;
    const QRectF slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const double across = (horizontal ? slider.height() : slider.width()) - scrollHandleThickness;
    const QRectF handle = horizontal ? slider.adjusted(2, across / 2, -2, -across / 2)
                                     : slider.adjusted(across / 2, 2, -across / 2, -2);
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider)
        && (bar->state & (State_Sunken | State_MouseOver));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? scrollHandleActive : scrollHandle);
    const double radius = scrollHandleThickness / 2.0;
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

QSize ThemeStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item != nullptr && isSectionTitle(*item)) {
        const QFontMetrics metrics(sectionTitleFont());
        return { std::max(size.width(), metrics.horizontalAdvance(item->text) + 2 * menuSectionInset),
            menuSectionAbove + metrics.height() + menuSectionBelow };
    }
    if (type != CT_MenuItem || item == nullptr || !hasSymbolToggle(widget))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    QStyleOptionMenuItem wider(*item);
    wider.maxIconWidth += menuCheckWidth;
    return QProxyStyle::sizeFromContents(type, &wider, size, widget);
}

void ThemeStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item != nullptr && isSectionTitle(*item)) {
        drawSectionTitle(*item, painter, widget);
        return;
    }
    if (element != CE_MenuItem || item == nullptr || !hasSymbolToggle(widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion draws the row, its highlight and its text in a symbol column
    // widened for the check mark; the mark and the symbol are ours.
    QStyleOptionMenuItem row(*item);
    row.maxIconWidth += menuCheckWidth;
    row.icon = QIcon();
    const bool toggle = item->checkType == QStyleOptionMenuItem::NonExclusive;
    if (toggle) {
        row.checkType = QStyleOptionMenuItem::NotCheckable;
        row.checked = false;
    }
    QProxyStyle::drawControl(element, &row, painter, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return;

    const QRect& rect = item->rect;
    const bool enabled = item->state & State_Enabled;
    const bool selected = item->state & State_Selected;
    const QRect checkBox(rect.left() + menuColumnInset, rect.top(), menuCheckWidth, rect.height());
    const QRect symbolBox(checkBox.right() + 1, rect.top(), item->maxIconWidth, rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (toggle && item->checked) {
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        const QColor ink = item->palette.color(group, selected && enabled ? QPalette::HighlightedText : QPalette::Text);
        paintCheckMark(*painter, visualRect(item->direction, rect, checkBox), ink);
    }
    if (!item->icon.isNull()) {
        const int side = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const QPixmap symbol = item->icon.pixmap(QSize(side, side), painter->device()->devicePixelRatio(), mode);
        QRect place(QPoint(), symbol.deviceIndependentSize().toSize());
        place.moveCenter(visualRect(item->direction, rect, symbolBox).center());
        painter->drawPixmap(place.topLeft(), symbol);
    }
    painter->restore();
}

void ThemeStyle::drawSectionTitle(const QStyleOptionMenuItem& item, QPainter* painter, const QWidget* widget) const
{
    // The divider above it, as between any two groups of items (none above
    // the menu's first), then the title.
    const QRect& rect = item.rect;
    painter->save();
    const int menuTop = proxy()->pixelMetric(PM_MenuPanelWidth, &item, widget)
        + proxy()->pixelMetric(PM_MenuVMargin, &item, widget);
    if (rect.top() > menuTop) {
        painter->setPen(ThemePalette::line);
        const int dividerY = rect.top() + menuSectionAbove / 2;
        painter->drawLine(rect.left() + menuSectionInset, dividerY, rect.right() - menuSectionInset, dividerY);
    }
    painter->setFont(sectionTitleFont());
    painter->setPen(menuSectionTitle);
    const QRect title = rect.adjusted(menuSectionInset, menuSectionAbove, -menuSectionInset, -menuSectionBelow);
    painter->drawText(visualRect(item.direction, rect, title), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        item.text);
    painter->restore();
}
