/*
 * Shows a scrolled window onto the note grid and turns mouse and key input into edits. The widget
 * is meant to be a scroll area's viewport: it never moves, and origin_ says which document point
 * lies at its top left, so origin_ plus a widget position gives the document position that
 * gestures and painting use. Left-button input goes to gesture_, whose marquee and velocity label
 * are copied into the overlay after each step; the middle button pans. Changes of origin or
 * document size pass through clampOrigin and are announced by scrollGeometryChanged.
 */
#include "ui/midi/PianoRollContentView.h"

#include "app/theme/ThemeColors.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollGeometry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How often a drag past the edge scrolls again, in milliseconds.
constexpr int autoscrollInterval = 30;
// The most one autoscroll step moves, in points.
constexpr double autoscrollLimit = 40;

// How far `point` lies past `size` on one axis: negative before 0, positive
// past the end, 0 within.
double overshoot(double point, double size)
{
    // For a size of 800, a point at 830 gives 30, one at 900 gives 40 because of the limit, and
    // one at -5 gives -5. The further out the pointer, the faster the scroll, up to that limit.
    if (point < 0)
        return std::max(point, -autoscrollLimit);
    if (point > size)
        return std::min(point - size, autoscrollLimit);
    return 0;
}

// Has to name the same keys that keyPressEvent handles: event() claims these from shortcuts, and a
// key claimed but not handled there would do nothing.
bool deletesOrDeselects(int key)
{
    return key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Escape;
}

} // namespace

PianoRollContentView::PianoRollContentView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , colors_(colors)
    , gesture_(model)
{
    // Every paint fills its whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button set the cursor.
    setMouseTracking(true);
    connect(&colors_, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
    autoscroll_.setInterval(autoscrollInterval);
    connect(&autoscroll_, &QTimer::timeout, this, &PianoRollContentView::autoscrollTick);
}

QSizeF PianoRollContentView::visibleSize() const
{
    // Until this widget is the viewport of its parent area there is no visible size, and callers
    // get zero.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parentWidget());
    if (!area || area->viewport() != this)
        return QSizeF(0, 0);
    // The area's own size less both bars, valid as soon as the area has its
    // geometry, before the viewport itself is resized.
    const QSize size = area->maximumViewportSize();
    return QSizeF(std::max(0, size.width()), std::max(0, size.height()));
}

void PianoRollContentView::updateDocumentSize()
{
    const QSizeF size = PianoRollGeometry::of(model_).documentSize(visibleSize());
    const QPointF before = origin_;
    const bool resized = size != documentSize_;
    // Stored before clamping, since clampOrigin reads it. The origin can move even when the size
    // does not, for example when a larger window leaves less to scroll, so both are compared.
    documentSize_ = size;
    clampOrigin();
    if (resized || origin_ != before)
        emit scrollGeometryChanged();
}

void PianoRollContentView::scrollTo(const QPointF& origin)
{
    const QPointF before = origin_;
    // Compared only after clamping, so pushing against an edge neither repaints nor signals. With
    // a document 1000 wide and 300 visible the furthest origin is 700; asking for 900 from there
    // changes nothing.
    origin_ = origin;
    clampOrigin();
    if (origin_ != before) {
        update();
        emit scrollGeometryChanged();
    }
}

void PianoRollContentView::clampOrigin()
{
    // The inner max pins the origin to 0 when the document is smaller than the view; without it
    // the upper bound would fall below the lower, which std::clamp does not allow.
    const QSizeF visible = visibleSize();
    origin_ = QPointF(std::clamp(origin_.x(), 0.0, std::max(0.0, documentSize_.width() - visible.width())),
        std::clamp(origin_.y(), 0.0, std::max(0.0, documentSize_.height() - visible.height())));
}

int PianoRollContentView::pitchAt(double y) const
{
    return PianoRollGeometry::of(model_).pitchAt(y);
}

QRectF PianoRollContentView::noteRect(const EditorNote& note) const
{
    return PianoRollGeometry::of(model_).noteRect(note);
}

void PianoRollContentView::setMarquee(const std::optional<QRectF>& marquee)
{
    // showGestureOverlay calls this on every drag step, so an unchanged marquee must not cause a
    // repaint.
    if (overlay_.marquee == marquee)
        return;
    overlay_.marquee = marquee;
    update();
}

void PianoRollContentView::setVelocityLabel(const std::optional<PianoRollVelocityLabel>& label)
{
    if (overlay_.velocityLabel == label)
        return;
    overlay_.velocityLabel = label;
    update();
}

void PianoRollContentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The painter and the exposed rectangle are shifted in opposite directions so that the grid is
    // drawn in document coordinates. At an origin of 500, exposed pixels 0 to 100 ask for the
    // document from 500 to 600.
    painter.translate(-origin_);
    PianoRollPainter::paintGrid(
        painter, QRectF(event->rect()).translated(origin_), model_, colors_.accent(), overlay_);
}

// ---- Cursor

void PianoRollContentView::updateCursor()
{
    if (isPanning_ || !window()->isVisible())
        return;
    // The pointer is read from the system, not from an event, so this also works after a gesture
    // ends. The position may then lie outside the widget, where the cursor is left alone.
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    if (!rect().contains(pointer.toPoint()))
        return;
    switch (gesture_.cursorFor(origin_ + pointer)) {
    case PianoRollGesture::Cursor::resize:
        setCursor(Qt::SizeHorCursor);
        break;
    case PianoRollGesture::Cursor::pencil:
        setCursor(PianoRollPainter::pencilCursor());
        break;
    case PianoRollGesture::Cursor::arrow:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

// ---- Mouse

int PianoRollContentView::clickCount(const QMouseEvent& event)
{
    // A press continues the run if it has the same button as the previous press and is close to it
    // in time and place. Each is measured against the last press, not the first, so a run can go
    // on to three and beyond.
    const QPointF travel = event.globalPosition() - lastPressPosition_;
    const bool again = lastClickCount_ > 0 && event.button() == lastPressButton_
        && event.timestamp() - lastPressTime_ <= static_cast<ulong>(QApplication::doubleClickInterval())
        && std::hypot(travel.x(), travel.y()) <= QApplication::startDragDistance();
    lastClickCount_ = again ? lastClickCount_ + 1 : 1;
    lastPressTime_ = event.timestamp();
    lastPressPosition_ = event.globalPosition();
    lastPressButton_ = event.button();
    return lastClickCount_;
}

void PianoRollContentView::mousePressEvent(QMouseEvent* event)
{
    // Counted before the buttons are told apart, so that a press of another button breaks a run of
    // left clicks.
    const int clicks = clickCount(*event);
    if (event->button() == Qt::MiddleButton) {
        isPanning_ = true;
        panStartPointer_ = event->globalPosition();
        panStartOrigin_ = origin_;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    gesture_.press(origin_ + event->position(), event->button(), event->modifiers(), clicks);
    // Kept in widget coordinates, so that autoscrollTick can repeat the step for a pointer that is
    // held still while the origin moves.
    lastDragPoint_ = event->position();
    showGestureOverlay();
}

void PianoRollContentView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: counted by our own clock like any press.
    mousePressEvent(event);
}

void PianoRollContentView::mouseMoveEvent(QMouseEvent* event)
{
    // Measured from the start of the pan in global coordinates, so clamping and rounding do not
    // add up over many moves. From an origin of 200, a pointer 50 to the right gives 150.
    if (isPanning_) {
        // The grid follows the hand.
        scrollTo(panStartOrigin_ - (event->globalPosition() - panStartPointer_));
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (gesture_.isActive()) {
        // A move without the button is a drag whose release went elsewhere.
        if (!event->buttons().testFlag(Qt::LeftButton)) {
            endGesture();
            updateCursor();
            return;
        }
        dragStep(event->position());
        return;
    }
    // With some other button held the cursor stays as it is.
    if (event->buttons() == Qt::NoButton)
        updateCursor();
}

void PianoRollContentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && isPanning_) {
        isPanning_ = false;
        updateCursor();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        endGesture();
        updateCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PianoRollContentView::dragStep(const QPointF& viewportPoint)
{
    lastDragPoint_ = viewportPoint;
    const QSizeF visible = visibleSize();
    // The scroll comes before dragTo so that the gesture sees the new origin. With 800 visible, an
    // origin of 100 and the pointer at 830, the origin becomes 130 and the gesture is dragged to
    // 960. At the document's end the origin stops, but the timer runs on until the pointer returns
    // inside or the gesture ends.
    const QPointF past(overshoot(viewportPoint.x(), visible.width()), overshoot(viewportPoint.y(), visible.height()));
    if (!past.isNull()) {
        scrollTo(origin_ + past);
        if (!autoscroll_.isActive())
            autoscroll_.start();
    } else {
        autoscroll_.stop();
    }
    gesture_.dragTo(origin_ + viewportPoint);
    showGestureOverlay();
}

void PianoRollContentView::autoscrollTick()
{
    if (!gesture_.isActive()) {
        autoscroll_.stop();
        return;
    }
    // Mouse moves stop arriving when the pointer rests past the edge; repeating the last point
    // adds its overshoot to the origin again on each tick.
    dragStep(lastDragPoint_);
}

void PianoRollContentView::endGesture()
{
    // Also reached with no gesture running, from hideEvent for one. The overlay is refreshed after
    // the release so that it shows what the gesture reports once it has ended.
    autoscroll_.stop();
    gesture_.release();
    showGestureOverlay();
}

void PianoRollContentView::showGestureOverlay()
{
    setMarquee(gesture_.marquee());
    setVelocityLabel(gesture_.velocityLabel());
}

// ---- A release that never comes

void PianoRollContentView::focusOutEvent(QFocusEvent* event)
{
    // Another window or a popup took the pointer with the focus.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        endGesture();
    QWidget::focusOutEvent(event);
}

void PianoRollContentView::hideEvent(QHideEvent* event)
{
    // A hidden widget may never get the button's release. A pan flag left set would make every
    // later move scroll the grid.
    endGesture();
    isPanning_ = false;
    QWidget::hideEvent(event);
}

void PianoRollContentView::changeEvent(QEvent* event)
{
    // This event arrives on activation as well as deactivation; only the loss ends what is under
    // way.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        endGesture();
        isPanning_ = false;
    }
    QWidget::changeEvent(event);
}

// ---- Keys

bool PianoRollContentView::event(QEvent* event)
{
    // These keys are the grid's own while it has the focus: no shortcut elsewhere takes them.
    if (event->type() == QEvent::ShortcutOverride && deletesOrDeselects(static_cast<QKeyEvent*>(event)->key())) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PianoRollContentView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        model_.deleteSelection();
        return;
    case Qt::Key_Escape:
        model_.setSelection({});
        return;
    default:
        // The base class ignores keys it does not use, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}
