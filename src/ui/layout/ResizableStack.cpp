/*
 * Places panels along one axis and turns pointer drags on the lines between them into calls on the
 * owner's actions. A change of items, content or size ends in relayout(), which computes a new
 * StackLayout and then moves the panels, dividers and reveal strips to match. A divider follows
 * its own drag and reports it to dividerDragged(), while a drag that starts on a reveal zone is
 * followed by the stack itself. Neither drag writes to items_; a new arrangement takes effect when
 * setItems() is called.
 */
#include "ui/layout/ResizableStack.h"

#include "app/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

Qt::CursorShape resizeCursor(StackAxis axis)
{
    return axis == StackAxis::vertical ? Qt::SplitVCursor : Qt::SplitHCursor;
}

double along(StackAxis axis, const QPointF& point)
{
    return axis == StackAxis::vertical ? point.y() : point.x();
}

bool movedEnoughToDrag(const QPointF& from, const QPointF& to)
{
    const QPointF delta = to - from;
    // Straight-line distance, so movement across the axis counts towards the threshold too,
    // although only movement along the axis resizes anything.
    return std::hypot(delta.x(), delta.y()) >= StackMeasures::dragThreshold;
}

// The 1-point separator line at `offset` across a zone widget.
void paintLine(QWidget& zone, StackAxis axis, int offset)
{
    QPainter painter(&zone);
    const QRect line = axis == StackAxis::vertical ? QRect(0, offset, zone.width(), 1) : QRect(offset, 0, 1, zone.height());
    painter.fillRect(line, ThemePalette::line);
}

// How far a zone reaches past the band it is centred on.
int overhang(double zone, double band)
{
    // A 9-point zone on a 1-point line reaches (9 - 1) / 2 = 4 points past it on either side. The
    // cast drops any fraction.
    return static_cast<int>((zone - band) / 2);
}

} // namespace

PanelDivider::PanelDivider(StackAxis axis, DragAction onDrag, QWidget* parent)
    : QWidget(parent)
    , axis_(axis)
    , onDrag_(std::move(onDrag))
{
    setCursor(resizeCursor(axis));
}

void PanelDivider::setSizes(double sizeA, double sizeB)
{
    sizeA_ = sizeA;
    sizeB_ = sizeB;
}

void PanelDivider::paintEvent(QPaintEvent*)
{
    // The line is painted where the zone's overhang ends. relayout() starts the widget the same
    // distance before the divider's position, so the two offsets cancel and the line falls on that
    // position.
    paintLine(*this, axis_, overhang(StackMeasures::dividerZone, StackMeasures::dividerExtent));
}

void PanelDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Screen coordinates, because each layout during the drag can move this widget, and a position
    // relative to it would shift along.
    pressedAt_ = event->globalPosition();
    dragging_ = false;
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_)
        return;
    const QPointF position = event->globalPosition();
    if (!dragging_ && !movedEnoughToDrag(*pressedAt_, position))
        return;
    dragging_ = true;
    // Taken once per drag, at the first move past the threshold. Later layouts call setSizes()
    // while the drag goes on, so reading sizeA_ and sizeB_ each time would add the whole
    // translation to extents that already contain part of it.
    if (!startSizes_)
        startSizes_ = std::pair { sizeA_, sizeB_ };
    const auto [startA, startB] = *startSizes_;
    // The owner may lay the stack out again before this returns, and this
    // divider may be gone from the layout then: nothing of it is used after.
    onDrag_(along(axis_, position) - along(axis_, *pressedAt_), startA, startB);
}

void PanelDivider::mouseReleaseEvent(QMouseEvent*)
{
    pressedAt_.reset();
    dragging_ = false;
    startSizes_.reset();
}

RevealStrip::RevealStrip(StackAxis axis, QWidget* parent)
    : QWidget(parent)
    , axis_(axis)
{
    setCursor(resizeCursor(axis));
}

void RevealStrip::paintEvent(QPaintEvent*)
{
    // With a 7-point band in a 13-point zone this is 3 + 3 = 6, the middle of the offsets 0 to 12.
    const int middle = overhang(StackMeasures::stripZone, StackMeasures::stripExtent)
        + static_cast<int>(StackMeasures::stripExtent / 2);
    paintLine(*this, axis_, middle);
}

ResizableStack::ResizableStack(StackAxis axis, StackActions actions, QWidget* parent)
    : QWidget(parent)
    , axis_(axis)
    , actions_(std::move(actions))
{
}

void ResizableStack::setItems(std::vector<StackItem> items)
{
    items_ = std::move(items);
    relayout();
}

void ResizableStack::setContent(const QString& id, QWidget* content)
{
    const QPointer<QWidget> previous = contents_.value(id);
    // Also covers clearing an id that has no widget: both sides are null and no layout is needed.
    if (previous == content)
        return;
    if (previous) {
        // Hidden at once, since deleteLater() leaves the widget alive until control is back in the
        // event loop and it would stay drawn over its successor until then.
        previous->hide();
        previous->deleteLater();
    }
    if (content) {
        // A widget that changes parent is hidden by Qt; the relayout() below shows it again if its
        // item is visible.
        content->setParent(this);
        contents_.insert(id, content);
    } else {
        contents_.remove(id);
    }
    relayout();
}

QWidget* ResizableStack::content(const QString& id) const
{
    return contents_.value(id);
}

std::vector<PanelDivider*> ResizableStack::dividers() const
{
    std::vector<PanelDivider*> shown;
    // The layout names its neighbours by index into items_, so this holds only while layout_ was
    // computed from the present items_. setItems() keeps the two in step by laying out at once.
    for (const StackLayout::Divider& divider : layout_.dividers())
        shown.push_back(dividers_.value({ items_[divider.itemA].id, items_[divider.itemB].id }));
    return shown;
}

double ResizableStack::extentAlongAxis() const
{
    return axis_ == StackAxis::vertical ? height() : width();
}

double ResizableStack::along(const QPointF& point) const
{
    return ::along(axis_, point);
}

QRect ResizableStack::band(double start, double end) const
{
    // Both ends are rounded, not the length, so that bands which share an edge meet without a gap
    // or an overlap. From 10.4 to 20.6 gives 10 to 21, a length of 11, and a band that starts at
    // 20.6 starts at 21 too.
    const int from = static_cast<int>(std::lround(start));
    const int length = static_cast<int>(std::lround(end)) - from;
    return axis_ == StackAxis::vertical ? QRect(0, from, width(), length) : QRect(from, 0, length, height());
}

void ResizableStack::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ResizableStack::relayout()
{
    // Comes first, as everything below reads positions, dividers and zones from the new layout.
    layout_ = StackLayout(extentAlongAxis(), items_);

    for (auto content = contents_.cbegin(); content != contents_.cend(); ++content) {
        QWidget* widget = content.value();
        // The QPointer is null once the panel has been destroyed elsewhere; its entry stays in the
        // hash and is skipped.
        if (widget == nullptr)
            continue;
        const auto item = std::find_if(
            items_.begin(), items_.end(), [&content](const StackItem& each) { return each.id == content.key(); });
        // Content may be set for an id before its item arrives, or outlive the item. It is kept
        // hidden, with its state, until the id is visible again.
        if (item == items_.end() || !item->isVisible) {
            widget->hide();
            continue;
        }
        const auto index = static_cast<std::size_t>(item - items_.begin());
        const double start = layout_.positions()[index];
        widget->setGeometry(band(start, start + layout_.drawnExtent(index)));
        widget->show();
    }

    // Dividers that left the layout are hidden now and deleted later: one of
    // them may be the divider whose drag caused this layout.
    QHash<std::pair<QString, QString>, PanelDivider*> kept;
    const int dividerReach = overhang(StackMeasures::dividerZone, StackMeasures::dividerExtent);
    for (const StackLayout::Divider& divider : layout_.dividers()) {
        const std::pair key { items_[divider.itemA].id, items_[divider.itemB].id };
        // take() removes the divider from the old hash, so what is left there after the loop is
        // exactly what the new layout no longer shows. A reused widget keeps its press position
        // and start sizes, which lets a drag go on across layouts.
        PanelDivider* widget = dividers_.take(key);
        if (widget == nullptr) {
            widget = new PanelDivider(
                axis_,
                [this, key](double translation, double startA, double startB) {
                    dividerDragged(key.first, key.second, translation, startA, startB);
                },
                this);
        }
        kept.insert(key, widget);
        widget->setSizes(divider.sizeA, divider.sizeB);
        // For a line at 100 with a reach of 4 this spans 96 to 105, and the line is painted at
        // offset 4, which is 100 again.
        widget->setGeometry(band(divider.position - dividerReach,
            divider.position + StackMeasures::dividerExtent + dividerReach));
        widget->show();
        // The grab zone overlaps the panels on both sides and has to lie above them to get the
        // pointer.
        widget->raise();
    }
    for (PanelDivider* gone : std::as_const(dividers_)) {
        gone->hide();
        gone->deleteLater();
    }
    dividers_ = std::move(kept);

    const std::vector<StackLayout::Zone>& zones = layout_.revealZones();
    // Strips carry no state of their own, so they are matched to zones by position and reused. The
    // list only grows; surplus strips are hidden below.
    while (strips_.size() < zones.size())
        strips_.push_back(new RevealStrip(axis_, this));
    const int stripReach = overhang(StackMeasures::stripZone, StackMeasures::stripExtent);
    for (std::size_t i = 0; i < strips_.size(); ++i) {
        if (i >= zones.size()) {
            strips_[i]->hide();
            continue;
        }
        strips_[i]->setGeometry(band(zones[i].start - stripReach, zones[i].end + stripReach));
        strips_[i]->show();
        strips_[i]->raise();
    }
}

void ResizableStack::dividerDragged(
    const QString& idA, const QString& idB, double translation, double startA, double startB)
{
    // A divider hidden by an earlier change of its own drag may still hear
    // the pointer until it is deleted; it no longer divides anything.
    if (!dividers_.contains({ idA, idB }))
        return;
    // Looks the items up by id at the time of the drag, because their indices may have changed
    // since the divider was made. Both ids are found: the keys of dividers_ were taken from items_
    // in the last layout.
    const auto indexOf = [this](const QString& id) {
        return static_cast<std::size_t>(std::find_if(items_.begin(), items_.end(),
                                            [&id](const StackItem& item) { return item.id == id; })
            - items_.begin());
    };
    actions_.perform(dividerDrag(axis_, items_, indexOf(idA), indexOf(idB), translation, startA, startB));
}

void ResizableStack::mousePressEvent(QMouseEvent* event)
{
    // A press far from every strip is left to what lies around the stack: a
    // drag that starts there would do nothing here.
    if (event->button() != Qt::LeftButton || !stackDragIsActive(layout_, dragState_)
        || revealZoneAt(layout_, along(event->position())) == nullptr) {
        event->ignore();
        return;
    }
    pressedAt_ = event->position();
    dragging_ = false;
    // The strip under the pointer goes away once its panel is revealed, and
    // the pointer would go with it: the stack holds the pointer until the
    // drag ends.
    grabMouse(resizeCursor(axis_));
}

void ResizableStack::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_)
        return;
    if (!dragging_ && !movedEnoughToDrag(*pressedAt_, event->position()))
        return;
    dragging_ = true;
    // Passes the whole translation since the press, not the step since the last move, as the
    // dividers do.
    actions_.perform(revealDragChanged(dragState_, axis_, items_, layout_, along(*pressedAt_),
        along(event->position()) - along(*pressedAt_)));
}

void ResizableStack::mouseReleaseEvent(QMouseEvent*)
{
    // A release can also arrive when the stack did not take the pointer, so the grab is given up
    // only if it is the stack's own.
    if (mouseGrabber() == this)
        releaseMouse();
    pressedAt_.reset();
    dragging_ = false;
    revealDragEnded(dragState_);
}
