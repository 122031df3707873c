#include "ui/midi/PianoRollHost.h"

#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoKeysView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollGeometry.h"
#include "ui/midi/PianoRulerView.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// A scroll area that leaves its viewport's painting and mouse to the viewport
// itself (the base class would take those events for its own handlers).
class PianoRollScrollArea : public QAbstractScrollArea {
public:
    using QAbstractScrollArea::QAbstractScrollArea;

protected:
    bool viewportEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return false;
        default:
            return QAbstractScrollArea::viewportEvent(event);
        }
    }
};

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

PianoRollHost::PianoRollHost(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    scrollArea_ = new PianoRollScrollArea(this);
    content_ = new PianoRollContentView(model_, colors);
    keys_ = new PianoKeysView(model_, content_, this);
    ruler_ = new PianoRulerView(model_, content_, this);
    lastPointsPerBeat_ = model_.viewport().pointsPerBeat();
    lastRowHeight_ = model_.viewport().rowHeight();

    // Bars always shown, each in its own room: bars that came and went with
    // the document would resize the grid, whose size report rescales the zoom,
    // which brings the bar back, and so on.
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setViewport(content_);
    // The grid paints every pixel and takes the keys itself (the area would
    // make itself the viewport's focus proxy and fill its background).
    content_->setAutoFillBackground(false);
    content_->setFocusProxy(nullptr);
    scrollArea_->setFocusProxy(content_);

    for (const Qt::Orientation orientation : { Qt::Horizontal, Qt::Vertical }) {
        QScrollBar* bar = orientation == Qt::Horizontal ? scrollArea_->horizontalScrollBar()
                                                        : scrollArea_->verticalScrollBar();
        bar->setSingleStep(20);
        connect(bar, &QScrollBar::valueChanged, this,
            [this, orientation](int value) { scrollBarMoved(orientation, value); });
    }
    connect(content_, &PianoRollContentView::scrollGeometryChanged, this, &PianoRollHost::showScrollPosition);

    // Ahead of the area's own filter on its viewport.
    for (QWidget* view : std::initializer_list<QWidget*> { content_, keys_, ruler_ })
        view->installEventFilter(this);

    model_.setOnChange([host = QPointer<PianoRollHost>(this)] {
        if (host)
            host->modelDidChange();
    });
    content_->updateDocumentSize();
}

void PianoRollHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void PianoRollHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys reach the grid at once.
    if (!event->spontaneous())
        content_->setFocus(Qt::OtherFocusReason);
}

void PianoRollHost::layoutViews()
{
    scrollArea_->setGeometry(pianoRollScrollAreaFrame(QSizeF(size())).toRect());
    const QSizeF visible = content_->visibleSize();
    const double cw = visible.width();
    const double ch = visible.height();
    // The keys end where the horizontal bar begins, the ruler where the
    // vertical one does.
    keys_->setGeometry(0, rounded(PianoRollGeometry::rulerHeight), rounded(PianoRollGeometry::keysWidth), rounded(ch));
    ruler_->setGeometry(rounded(PianoRollGeometry::keysWidth), 0, rounded(cw), rounded(PianoRollGeometry::rulerHeight));
    // The document follows the viewport, as the platform keeps a scroll
    // view's document inside its clip view.
    content_->updateDocumentSize();

    const QSizeF known = model_.viewport().visibleSize();
    if (cw > 0 && ch > 0 && (std::fabs(cw - known.width()) > 0.5 || std::fabs(ch - known.height()) > 0.5)) {
        // Never inside the layout pass: the new zoom lays the views out again.
        QTimer::singleShot(0, this, [this, cw, ch] { model_.viewport().setVisibleSize(cw, ch); });
    }
    if (!didScrollToStart_ && height() > 0) {
        didScrollToStart_ = true;
        scrollToStart();
    }
}

void PianoRollHost::scrollToStart()
{
    const double y = pianoRollFirstScrollY(model_.notes(), model_.viewport().rowHeight(), content_->visibleSize().height());
    content_->scrollTo(QPointF(0, y));
}

void PianoRollHost::modelDidChange()
{
    if (model_.viewport().pointsPerBeat() == lastPointsPerBeat_ && model_.viewport().rowHeight() == lastRowHeight_) {
        content_->updateDocumentSize();
    } else {
        // The origin in doubles: whole-pixel positions would drift a pixel per step.
        const QPointF origin = pianoRollReanchoredOrigin(content_->origin(), lastPointsPerBeat_, lastRowHeight_,
            model_.viewport().pointsPerBeat(), model_.viewport().rowHeight());
        lastPointsPerBeat_ = model_.viewport().pointsPerBeat();
        lastRowHeight_ = model_.viewport().rowHeight();
        content_->updateDocumentSize();
        content_->scrollTo(origin);
    }
    content_->update();
    redrawEdges();
    content_->updateCursor();
}

bool PianoRollHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF point = content_->mapFromGlobal(wheel->globalPosition());
        if (zoomWithScrollWheel(point, wheel->modifiers(), wheelZoomDelta(wheel->pixelDelta(), wheel->angleDelta()))) {
            wheel->accept();
            return true;
        }
        // Over the keys or the ruler, the wheel scrolls the grid as over the grid.
        if (watched != content_) {
            QCoreApplication::sendEvent(content_, wheel);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::NativeGesture && watched == content_) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomWithPinch(gesture->value());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

double PianoRollHost::wheelZoomDelta(const QPoint& pixelDelta, const QPoint& angleDelta)
{
    const auto axis = [](const QPoint& delta) { return delta.y() != 0 ? delta.y() : delta.x(); };
    if (!pixelDelta.isNull())
        return axis(pixelDelta) * 0.01;
    return axis(angleDelta) / 120.0 * 0.06;
}

bool PianoRollHost::zoomWithScrollWheel(const QPointF& viewportPoint, Qt::KeyboardModifiers modifiers, double delta)
{
    const bool time = modifiers.testFlag(Qt::ControlModifier);
    const bool pitches = modifiers.testFlag(Qt::AltModifier);
    if (!time && !pitches)
        return false;
    if (delta == 0)
        return true;
    const QRectF visible = content_->visibleRect();
    const QPointF origin = content_->origin();
    // The anchor in grid coordinates, within the visible part of the grid.
    const QPointF anchor(std::clamp(origin.x() + viewportPoint.x(), visible.left(), visible.right()),
        std::clamp(origin.y() + viewportPoint.y(), visible.top(), visible.bottom()));
    const double anchorBeat = anchor.x() / model_.viewport().pointsPerBeat();
    const double anchorRow = anchor.y() / model_.viewport().rowHeight();
    const double factor = std::max(0.5, 1 + delta);

    // Both keys zoom time only.
    if (time)
        model_.viewport().setZoom(model_.viewport().pointsPerBeat() * factor, model_.viewport().rowHeight());
    else
        model_.viewport().setZoom(model_.viewport().pointsPerBeat(), model_.viewport().rowHeight() * factor);
    // The zoom re-anchored the view at its top left; now the anchor goes back
    // under the pointer.
    QPointF target = content_->origin();
    if (time)
        target.setX(anchorBeat * model_.viewport().pointsPerBeat() - (anchor.x() - origin.x()));
    if (pitches && !time)
        target.setY(anchorRow * model_.viewport().rowHeight() - (anchor.y() - origin.y()));
    content_->scrollTo(target);
    return true;
}

void PianoRollHost::zoomWithPinch(double amount)
{
    model_.viewport().setZoom(model_.viewport().pointsPerBeat() * (1 + amount), model_.viewport().rowHeight());
}

void PianoRollHost::showScrollPosition()
{
    const QSizeF visible = content_->visibleSize();
    const QSizeF document = content_->documentSize();
    const QPointF origin = content_->origin();
    showingScrollPosition_ = true;
    QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    horizontal->setRange(0, rounded(std::max(0.0, document.width() - visible.width())));
    horizontal->setPageStep(rounded(visible.width()));
    horizontal->setValue(rounded(origin.x()));
    QScrollBar* vertical = scrollArea_->verticalScrollBar();
    vertical->setRange(0, rounded(std::max(0.0, document.height() - visible.height())));
    vertical->setPageStep(rounded(visible.height()));
    vertical->setValue(rounded(origin.y()));
    showingScrollPosition_ = false;
    redrawEdges();
}

void PianoRollHost::scrollBarMoved(Qt::Orientation orientation, int value)
{
    // Keys and ruler follow every move of a bar.
    redrawEdges();
    if (showingScrollPosition_)
        return;
    // A user's scroll: the bar's whole value becomes the origin.
    QPointF origin = content_->origin();
    if (orientation == Qt::Horizontal)
        origin.setX(value);
    else
        origin.setY(value);
    content_->scrollTo(origin);
}

void PianoRollHost::redrawEdges()
{
    keys_->update();
    ruler_->update();
}
