/*
 * Arranges its groups by hand, without a layout object. fitsInRow() makes the choice between row
 * and column, and both the height reported and the placing follow it, so the two agree at a given
 * width. Adding a group or resizing the row places the groups again.
 */
#include "ui/parameters/ControlGroupRow.h"

#include <algorithm>

namespace {

constexpr int groupGap = 8;

} // namespace

ControlGroupRow::ControlGroupRow(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ControlGroupRow::addGroup(QWidget* group)
{
    group->setParent(this);
    groups_.push_back(group);
    updateGeometry();
    // Adding a group need not resize the row, so resizeEvent() can't be relied on to place it.
    place();
}

QSize ControlGroupRow::groupSize(const QWidget& group)
{
    // A minimum set on the group wins over a smaller hint.
    return group.sizeHint().expandedTo(group.minimumSize());
}

bool ControlGroupRow::fitsInRow(int width) const
{
    // Three groups of 192 want 2 * 8 + 576 = 592. The max keeps an empty row at 0 instead of -8.
    int wanted = groupGap * std::max(0, static_cast<int>(groups_.size()) - 1);
    for (const QWidget* group : groups_)
        wanted += groupSize(*group).width();
    return wanted <= width;
}

int ControlGroupRow::heightForWidth(int width) const
{
    const bool inRow = fitsInRow(width);
    int height = 0;
    // Side by side the tallest group counts, stacked the sum: two groups 192 wide, 100 and 120
    // high, need 120 at width 392 but 100 + 120 + 8 = 228 at 391.
    for (const QWidget* group : groups_)
        height = inRow ? std::max(height, groupSize(*group).height()) : height + groupSize(*group).height();
    if (!inRow)
        height += groupGap * std::max(0, static_cast<int>(groups_.size()) - 1);
    return height;
}

QSize ControlGroupRow::sizeHint() const
{
    int width = groupGap * std::max(0, static_cast<int>(groups_.size()) - 1);
    for (const QWidget* group : groups_)
        width += groupSize(*group).width();
    return { width, heightForWidth(width) };
}

QSize ControlGroupRow::minimumSizeHint() const
{
    // The widest single group is enough, because the groups can stack.
    int width = 0;
    for (const QWidget* group : groups_)
        width = std::max(width, groupSize(*group).width());
    return { width, heightForWidth(width) };
}

void ControlGroupRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ControlGroupRow::place()
{
    const bool inRow = isInRow();
    int x = 0;
    int y = 0;
    for (QWidget* group : groups_) {
        const QSize size = groupSize(*group);
        if (inRow) {
            group->setGeometry(x, 0, size.width(), size.height());
            x += size.width() + groupGap;
        } else {
            group->setGeometry((width() - size.width()) / 2, y, size.width(), size.height());
            y += size.height() + groupGap;
        }
    }
}
