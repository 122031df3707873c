/*
 * Integer rectangle arithmetic that fits window frames to screen areas. The functions that place a
 * window first settle its size and then pass the frame through keptInside, so the edge rules live
 * in one place.
 */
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
    // Left and top are corrected after right and bottom, so they win when the frame is larger than
    // the area.
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

QRect clientKeptInside(const QRect& client, const QMargins& decorations, const QRect& area, const QSize& minimum)
{
    QRect frame = client.marginsAdded(decorations);
    // The minimum is applied last and grown by the decorations, so it overrides the area's limit.
    frame.setSize(frame.size().boundedTo(area.size()).expandedTo(minimum.grownBy(decorations)));
    return keptInside(frame, area).marginsRemoved(decorations);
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
        // Widened before multiplying, so a large overlap does not overflow int.
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = index;
        }
    }
    return best;
}

QRect firstMainFrame(const QRect& available, const QSize& minimum, const QSize& readable)
{
    const auto within = [](int room, int least, int wanted) {
        // A room of 1000 with 950 wanted gives 950, and with 600 wanted 900. If the room is 300
        // and the least 400, the upper bound rises to 400, which keeps std::clamp's bounds
        // ordered.
        const int most = std::max(room * 9 / 10, std::min(room, wanted));
        return std::clamp(most, least, std::max(least, room));
    };
    const QSize size(within(available.width(), minimum.width(), readable.width()),
        within(available.height(), minimum.height(), readable.height()));
    return centredIn(size, available);
}

} // namespace WindowPlacement
