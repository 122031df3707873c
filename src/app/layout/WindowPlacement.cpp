#include "app/layout/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

QRect keptInside(const QRect& frame, const QRect& area)
{
    QRect placed = frame;
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

QRect centredIn(const QSize& size, const QRect& area)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    return keptInside(frame, area);
}

std::optional<size_t> areaOf(const QRect& frame, const std::vector<QRect>& areas)
{
    std::optional<size_t> best;
    qint64 bestOverlap = 0;
    for (size_t index = 0; index < areas.size(); ++index) {
        const QRect overlap = frame.intersected(areas[index]);
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = index;
        }
    }
    return best;
}

QRect firstMainFrame(const QRect& available, const QSize& minimum)
{
    const auto within = [](int most, int least, int room) { return std::clamp(most, least, std::max(least, room)); };
    const QSize size(within(available.width() * 9 / 10, minimum.width(), available.width()),
        within(available.height() * 9 / 10, minimum.height(), available.height()));
    return centredIn(size, available);
}

} // namespace WindowPlacement
