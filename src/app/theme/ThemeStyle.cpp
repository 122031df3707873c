/*
 * Wraps Qt's Fusion style and repaints a few elements: scroll bars, alert symbols, check boxes,
 * tooltip frames, menu section titles, and the rows of menus that hold a toggle with a symbol.
 * Each override picks out its own cases and hands the rest to QProxyStyle. Measuring and painting
 * must agree: sizeFromContents and drawControl apply the same tests in the same order and widen
 * the symbol column by the same amount, and scroll bars are painted from the geometry that
 * subControlRect computes. Painting code works on copies of the style options, since Qt passes
 * them as const.
 */
#include "app/theme/ThemeStyle.h"

#include "app/theme/ThemeFonts.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QIconEngine>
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

// Used both to measure a title and to draw it; two different fonts would clip the text or leave it
// off centre.
QFont sectionTitleFont()
{
    return themeFont(ThemeFontWeight::emphasis, 11);
}

// Whether `widget` is a menu with a toggle that carries a symbol: its items
// then draw their check marks and symbols themselves, side by side.
bool hasSymbolToggle(const QWidget* widget)
{
    // The cast also yields null for a null widget, so callers may pass on whatever Qt gave them.
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (menu == nullptr)
        return false;
    const QList<QAction*> actions = menu->actions();
    // One matching action switches the whole menu to the two-column layout, so that all its rows
    // stay aligned. Hidden actions do not count, and the answer is worked out anew for each row
    // measured or painted.
    return std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
        // Members of an exclusive group show a radio mark, which stays Fusion's, so they do not
        // call for the extra column.
        const bool exclusive = action->actionGroup() != nullptr && action->actionGroup()->isExclusive();
        return action->isVisible() && action->isCheckable() && !exclusive && !action->icon().isNull()
            && action->isIconVisibleInMenu();
    });
}

// A menu bar's title that has the keyboard (Alt, F10, or Escape out of its
// menu): Qt marks it selected but not sunken, which Fusion leaves undrawn. A
// title under a pointer alone does not have it, since the bar never takes the
// focus from a pointer.
bool hasMenuBarKeyboard(const QStyleOption& option, const QWidget* widget)
{
    return (option.state & QStyle::State_Selected) && !(option.state & QStyle::State_Sunken) && widget != nullptr
        && widget->hasFocus();
}

// The tick has a fixed size, from 4 left to 4.5 right of the box's centre, and does not scale with
// the box. The pen and brush are left changed and antialiasing is not set here: callers save and
// restore the painter and set the hint themselves.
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

// An alert's symbol, painted at whatever size and pixel density it is asked
// for: a rounded triangle for a warning, a disc for the others, each with its
// mark cut out in the panel's colour.
class AlertSymbolEngine final : public QIconEngine {
public:
    explicit AlertSymbolEngine(QStyle::StandardPixmap kind)
        : kind_(kind)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const double side = std::min(rect.width(), rect.height());
        // QRect::center() rounds down to a whole pixel, hence the + 1: in a 32 px square at 0 the
        // centre is 15, and 15 + 1 - 16 puts the box's left edge at 0.
        const QRectF box(rect.center().x() + 1 - side / 2, rect.center().y() + 1 - side / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor fill = kind_ == QStyle::SP_MessageBoxWarning ? ThemePalette::orange
            : kind_ == QStyle::SP_MessageBoxCritical        ? ThemePalette::red
                                                            : ThemePalette::blue;
        if (mode == QIcon::Disabled)
            fill = ThemePalette::secondaryText;
        painter->setBrush(fill);
        // Maps fractions of the box to painter coordinates, so that every shape scales with the
        // symbol: in a 32 px box at the origin, (0.5, 0.9) becomes (16, 28.8).
        const auto at = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
        if (kind_ == QStyle::SP_MessageBoxWarning) {
            QPainterPath triangle;
            triangle.moveTo(at(0.5, 0.08));
            triangle.lineTo(at(0.96, 0.9));
            triangle.lineTo(at(0.04, 0.9));
            triangle.closeSubpath();
            // A pen in the fill's own colour rounds the corners. It adds half its width, 0.04 of
            // the side, all round, which takes the lower corners from 0.04 and 0.96 out to the
            // box's edges.
            painter->setPen(QPen(fill, side * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(triangle);
            painter->setPen(Qt::NoPen);
        } else {
            painter->drawEllipse(box.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04));
        }
        // The mark: "!" for a warning or a failure, "i" for information, "?" for a question.
        const QColor ink = ThemePalette::panel;
        const double stroke = side * 0.1;
        // Round caps turn drawPoint into a dot as wide as the stroke, 3.2 px in a 32 px symbol.
        painter->setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const bool warning = kind_ == QStyle::SP_MessageBoxWarning;
        switch (kind_) {
        case QStyle::SP_MessageBoxInformation:
            painter->drawLine(at(0.5, 0.46), at(0.5, 0.74));
            painter->drawPoint(at(0.5, 0.29));
            break;
        case QStyle::SP_MessageBoxQuestion: {
            QPainterPath hook;
            hook.moveTo(at(0.36, 0.38));
            hook.cubicTo(at(0.36, 0.2), at(0.66, 0.2), at(0.65, 0.37));
            hook.cubicTo(at(0.64, 0.5), at(0.5, 0.48), at(0.5, 0.6));
            painter->drawPath(hook);
            painter->drawPoint(at(0.5, 0.76));
            break;
        }
        default:
            // The warning's bar is shorter and starts lower than the failure's, because the
            // triangle is narrow near its top.
            painter->drawLine(at(0.5, warning ? 0.4 : 0.27), at(0.5, warning ? 0.6 : 0.56));
            painter->drawPoint(at(0.5, warning ? 0.76 : 0.73));
            break;
        }
        painter->restore();
    }

    // `size` in device pixels: QIcon asks for the pixels it will show and
    // gives the picture its pixel ratio itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it must be cleared before the symbol is
        // painted, or the corners would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // Paints at `size` just as pixmap() does; the scale needs no further handling, since the size
    // already counts device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    // The kind is the engine's whole state, so a new engine of the same kind is a full copy. The
    // caller owns it.
    QIconEngine* clone() const override { return new AlertSymbolEngine(kind_); }

private:
    QStyle::StandardPixmap kind_;
};

} // namespace

// QProxyStyle takes ownership of the Fusion style created here.
ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

// The minimum handle length reported here is the same constant that subControlRect applies, so
// code that asks for the metric agrees with the drawn bar.
int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollBarSliderMin: return scrollHandleMinimumLength;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// One return value serves both click hints: 0 for the left button, which therefore pages, and 1
// for the middle button, which brings the handle straight to the pointer.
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

QIcon ThemeStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_MessageBoxInformation:
    case SP_MessageBoxWarning:
    case SP_MessageBoxCritical:
    // QIcon takes ownership of the engine, and asks it for a picture at each size it needs.
    case SP_MessageBoxQuestion: return QIcon(new AlertSymbolEngine(standardIcon));
    default: return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

// Lays out a scroll bar along its length as page area, handle, page area, without gaps.
// drawComplexControl takes the handle's place from here.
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
    // Computed in 64 bits: the distance between two ints, and the page multiplied by the length
    // below, can exceed an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(1, bar->pageStep);
        // The handle takes the share of the bar that the page takes of the whole content: with
        // range 300, page 100 and a 200 px bar, 100 * 200 / 400 gives 50 px.
        handle = static_cast<int>(page * length / (range + page));
        // std::clamp needs its lower bound not to exceed the upper one. On a bar shorter than the
        // minimum handle, the inner min lowers the bound to the bar's length and the handle fills
        // it.
        handle = std::clamp(handle, std::min(scrollHandleMinimumLength, length), length);
    }
    // The handle's start moves over what the handle leaves free. In the example above 150 px are
    // free, so position 150 of 300 starts the handle at 75, and the page areas cover 0 to 75 and
    // 125 to 200. With no range the handle fills the bar and starts at 0.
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
    // The arrows and other parts get an empty rectangle, so they take no room.
    default: return {};
    }
    // Mirrors a horizontal bar in right-to-left layouts. A vertical bar's parts span its full
    // width, so mirroring leaves them in place.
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
    // With nothing to scroll, nothing is painted. The groove is not painted in either case; only
    // the handle is.
    if (bar->maximum <= bar->minimum)
        return;
    const QRectF slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // The room left beside the handle is split evenly between its two sides, which centres it
    // across the bar; along the bar it keeps 2 px clear at each end.
    const double across = (horizontal ? slider.height() : slider.width()) - scrollHandleThickness;
    const QRectF handle = horizontal ? slider.adjusted(2, across / 2, -2, -across / 2)
                                     : slider.adjusted(across / 2, 2, -across / 2, -2);
    // The handle brightens only when it is itself the active part; a pointer over the page areas
    // leaves it idle.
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
        // The height is the sum of the margins that drawSectionTitle takes off again, which leaves
        // the title exactly one line of its font. The width never falls below what Qt asked for.
        return { std::max(size.width(), metrics.horizontalAdvance(item->text) + 2 * menuSectionInset),
            menuSectionAbove + metrics.height() + menuSectionBelow };
    }
    if (type != CT_MenuItem || item == nullptr || !hasSymbolToggle(widget))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    QStyleOptionMenuItem wider(*item);
    // Makes room for the check mark beside the symbol. drawControl must widen the column by the
    // same amount, or the text would not fit the measured row.
    wider.maxIconWidth += menuCheckWidth;
    return QProxyStyle::sizeFromContents(type, &wider, size, widget);
}

void ThemeStyle::paintCheckBoxFrame(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& edge)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, checkBoxCornerRadius, checkBoxCornerRadius);
    painter.fillPath(shape, fill);
    // A stroke is centred on its path, so moving the path in by half the pen's width keeps the
    // whole edge inside `box`: a 2 px pen would need an inset of 1.
    const double inset = checkBoxEdgeWidth / 2;
    QPainterPath border;
    border.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), checkBoxCornerRadius, checkBoxCornerRadius);
    QPen pen(edge, checkBoxEdgeWidth);
    pen.setMiterLimit(10);
    painter.strokePath(border, pen);
    painter.restore();
}

void ThemeStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // A check box control's box; menus and item views keep Fusion's.
    if (element == PE_IndicatorCheckBox && qobject_cast<const QCheckBox*>(widget) != nullptr
        && !(option->state & State_NoChange)) {
        const bool on = option->state & State_On;
        // Read from the normal group even for a disabled box, which is dimmed through opacity
        // instead of by another colour.
        const QColor accent = option->palette.color(QPalette::Normal, QPalette::Highlight);
        painter->save();
        // Multiplied into the painter's present opacity, so that a box inside an already faded
        // picture keeps that fading.
        if (!(option->state & State_Enabled))
            painter->setOpacity(painter->opacity() * disabledCheckBoxOpacity);
        const QRectF box(option->rect);
        paintCheckBoxFrame(*painter, box, on ? accent : ThemePalette::well, on ? accent : ThemePalette::checkBoxEdge);
        if (on) {
            // paintCheckBoxFrame restored the painter on its way out, so its antialiasing no
            // longer holds and must be set again for the tick.
            painter->setRenderHint(QPainter::Antialiasing);
            paintCheckMark(*painter, box, Qt::white);
        }
        painter->restore();
        return;
    }
    if (element != PE_PanelTipLabel) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->fillRect(option->rect, option->palette.toolTipBase());
    painter->setPen(toolTipEdge);
    painter->setBrush(Qt::NoBrush);
    // A 1 px outline covers one pixel more than its rectangle's width and height. Taking 1 off
    // both keeps it inside: a 100 px wide tip draws its right edge in column 99.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void ThemeStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item != nullptr && hasMenuBarKeyboard(*item, widget)) {
        QStyleOptionMenuItem highlighted(*item);
        // Fusion highlights a title that is both selected and sunken, so the copy claims to be
        // pressed.
        highlighted.state |= State_Sunken;
        QProxyStyle::drawControl(element, &highlighted, painter, widget);
        return;
    }
    // Tested before the symbol column, as in sizeFromContents, so that a title looks the same in
    // every menu.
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
    // Without an icon Fusion leaves the widened column blank, ready for the mark and the symbol
    // painted below.
    row.icon = QIcon();
    const bool toggle = item->checkType == QStyleOptionMenuItem::NonExclusive;
    if (toggle) {
        // Keeps Fusion from drawing a check mark of its own under ours. Radio items are not
        // changed here and keep Fusion's mark.
        row.checkType = QStyleOptionMenuItem::NotCheckable;
        row.checked = false;
    }
    QProxyStyle::drawControl(element, &row, painter, widget);
    // A plain divider is complete once Fusion has drawn it; it has neither mark nor symbol.
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return;

    const QRect& rect = item->rect;
    const bool enabled = item->state & State_Enabled;
    const bool selected = item->state & State_Selected;
    const QRect checkBox(rect.left() + menuColumnInset, rect.top(), menuCheckWidth, rect.height());
    // QRect::right() is the last column inside the rectangle, so + 1 starts the symbol directly
    // after the check mark. The width is the original maxIconWidth, so the two boxes together fill
    // the widened column. Both are laid out left to right and mirrored only when used.
    const QRect symbolBox(checkBox.right() + 1, rect.top(), item->maxIconWidth, rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (toggle && item->checked) {
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        // The highlighted text colour goes only with an enabled, selected row; a disabled row
        // takes its dimmed text colour even while selected.
        const QColor ink = item->palette.color(group, selected && enabled ? QPalette::HighlightedText : QPalette::Text);
        paintCheckMark(*painter, visualRect(item->direction, rect, checkBox), ink);
    }
    if (!item->icon.isNull()) {
        const int side = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const QPixmap symbol = item->icon.pixmap(QSize(side, side), painter->device()->devicePixelRatio(), mode);
        // The picture is measured in logical pixels before it is centred: 16 px asked for at a
        // pixel ratio of 2 may give 32 by 32 device pixels, which still take 16 by 16 here. An
        // icon may also return less than was asked for, so the real size is used.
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
    // The top of a menu's first item, below the frame and the margin. With a frame of 1 and a
    // margin of 4, a title at 5 gets no divider and one further down does.
    const int menuTop = proxy()->pixelMetric(PM_MenuPanelWidth, &item, widget)
        + proxy()->pixelMetric(PM_MenuVMargin, &item, widget);
    if (rect.top() > menuTop) {
        painter->setPen(ThemePalette::line);
        // Halfway through the space that sizeFromContents reserved above the title.
        const int dividerY = rect.top() + menuSectionAbove / 2;
        painter->drawLine(rect.left() + menuSectionInset, dividerY, rect.right() - menuSectionInset, dividerY);
    }
    painter->setFont(sectionTitleFont());
    painter->setPen(menuSectionTitle);
    // The insets mirror the sums in sizeFromContents; change them in both places together.
    const QRect title = rect.adjusted(menuSectionInset, menuSectionAbove, -menuSectionInset, -menuSectionBelow);
    painter->drawText(visualRect(item.direction, rect, title), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        item.text);
    painter->restore();
}
