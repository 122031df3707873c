#include "ui/midi/PianoRollHost.h"

#include "ui/midi/MIDIEditorModel.h"
#include "ui/midi/PianoKeysView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollGeometry.h"
#include "ui/midi/PianoRulerView.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace {

// A scroll area that leaves its viewport's painting to the viewport itself
// (the base class would take the paint events for its own paintEvent).
class PianoRollScrollArea : public QAbstractScrollArea {
public:
    using QAbstractScrollArea::QAbstractScrollArea;

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            return false;
        return QAbstractScrollArea::viewportEvent(event);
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
    lastPointsPerBeat_ = model_.pointsPerBeat();
    lastRowHeight_ = model_.rowHeight();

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

    const QSizeF known = model_.visibleSize();
    if (cw > 0 && ch > 0 && (std::fabs(cw - known.width()) > 0.5 || std::fabs(ch - known.height()) > 0.5)) {
        // Never inside the layout pass: the new zoom lays the views out again.
        QTimer::singleShot(0, this, [this, cw, ch] { model_.setVisibleSize(cw, ch); });
    }
    if (!didScrollToStart_ && height() > 0) {
        didScrollToStart_ = true;
        scrollToStart();
    }
}

void PianoRollHost::scrollToStart()
{
    const double y = pianoRollFirstScrollY(model_.notes(), model_.rowHeight(), content_->visibleSize().height());
    content_->scrollTo(QPointF(0, y));
}

void PianoRollHost::modelDidChange()
{
    if (model_.pointsPerBeat() == lastPointsPerBeat_ && model_.rowHeight() == lastRowHeight_) {
        content_->updateDocumentSize();
    } else {
        // The origin in doubles: whole-pixel positions would drift a pixel per step.
        const QPointF origin = pianoRollReanchoredOrigin(content_->origin(), lastPointsPerBeat_, lastRowHeight_,
            model_.pointsPerBeat(), model_.rowHeight());
        lastPointsPerBeat_ = model_.pointsPerBeat();
        lastRowHeight_ = model_.rowHeight();
        content_->updateDocumentSize();
        content_->scrollTo(origin);
    }
    content_->update();
    redrawEdges();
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
