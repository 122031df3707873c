/*
 * Sizes the first item by one share of the layout's width. The static functions hold the
 * arithmetic, and the overrides feed them the first item's hints and rectangle. Hints divide by
 * the share to go from child to layout, and geometry multiplies by it to go back, so both must use
 * share(). The layout owns its items until takeAt hands them out.
 */
#include "ui/evolve/ShareLayout.h"

#include <cmath>

ShareLayout::ShareLayout(double fraction, bool isTrailing, QWidget* parent)
    : QLayout(parent)
    , fraction_(fraction)
    , isTrailing_(isTrailing)
{
    setContentsMargins(0, 0, 0, 0);
}

ShareLayout::~ShareLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

double ShareLayout::share(double fraction, bool isTrailing)
{
    return isTrailing ? fraction : 1 - fraction;
}

QSizeF ShareLayout::sizeThatFits(double fraction, bool isTrailing, std::optional<double> width, const ChildSize& child)
{
    if (!child)
        return { 0, 0 };
    const double part = share(fraction, isTrailing);
    if (width) {
        const QSizeF asked = child(*width * part);
        return { *width, asked.height() };
    }
    const QSizeF ideal = child(std::nullopt);
    // An ideal width of 80 at a share of 0.8 asks for 100; a share of 0 gives width 0 instead of
    // dividing by zero.
    return { part > 0 ? ideal.width() / part : 0, ideal.height() };
}

QRectF ShareLayout::placement(double fraction, bool isTrailing, const QRectF& bounds)
{
    const double width = bounds.width();
    const double x = isTrailing ? bounds.right() - fraction * width : bounds.left();
    return { x, bounds.top(), share(fraction, isTrailing) * width, bounds.height() };
}

void ShareLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* ShareLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem* ShareLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ShareLayout::count() const
{
    return static_cast<int>(items_.size());
}

QSize ShareLayout::widened(QSize child) const
{
    const QSizeF size = sizeThatFits(fraction_, isTrailing_, std::nullopt, [child](std::optional<double>) { return QSizeF(child); });
    // Rounded up, so that the child's share does not fall short of its hint.
    return { static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())) };
}

QSize ShareLayout::sizeHint() const
{
    return items_.isEmpty() ? QSize(0, 0) : widened(items_.front()->sizeHint());
}

QSize ShareLayout::minimumSize() const
{
    return items_.isEmpty() ? QSize(0, 0) : widened(items_.front()->minimumSize());
}

void ShareLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (items_.isEmpty())
        return;
    // The aligned rectangle grows outwards to whole pixels: a trailing 0.2 of a width of 101
    // starts at 80.8 and is placed from 80.
    items_.front()->setGeometry(placement(fraction_, isTrailing_, QRectF(rect)).toAlignedRect());
}
