#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QPointF>

#include <cmath>
#include <optional>
#include <utility>

// A left press on a row of a list that takes the mouse itself, told apart
// into a click and a drag: once the press has moved further than clickSlop
// points with the left button held, its drag begins (once) and its release is
// no click. Any other press, and a press off the rows, forgets the one kept.
// `Row` names the row (its index, or what it shows). Main thread only.
template <typename Row>
class RowPress {
public:
    static constexpr double clickSlop = 4;

    struct Press {
        Row row;
        QPoint point; // viewport coordinates
    };

    // Every press of the list, Qt's double click included; `row` is the row
    // under the mouse, none off the rows.
    void press(const QMouseEvent& event, std::optional<Row> row)
    {
        kept_.reset();
        if (event.button() == Qt::LeftButton && row)
            kept_ = Kept { { std::move(*row), event.position().toPoint() } };
    }

    // The press whose drag this move begins.
    std::optional<Press> dragOnMove(const QMouseEvent& event)
    {
        if (!kept_ || kept_->didStartDrag || !(event.buttons() & Qt::LeftButton))
            return std::nullopt;
        const QPointF moved = event.position() - QPointF(kept_->press.point);
        if (std::hypot(moved.x(), moved.y()) <= clickSlop)
            return std::nullopt;
        kept_->didStartDrag = true;
        return kept_->press;
    }

    // The press this release ends as a click; the press is over either way.
    std::optional<Press> clickOnRelease(const QMouseEvent& event)
    {
        const std::optional<Kept> kept = std::exchange(kept_, std::nullopt);
        if (event.button() != Qt::LeftButton || !kept || kept->didStartDrag)
            return std::nullopt;
        return kept->press;
    }

private:
    struct Kept {
        Press press;
        bool didStartDrag = false;
    };
    std::optional<Kept> kept_;
};
