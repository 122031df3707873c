#include "ui/midi/PianoRollContentView.h"

#include "app/ThemeColors.h"
#include "ui/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollGeometry.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

PianoRollContentView::PianoRollContentView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , colors_(colors)
{
    // Every paint fills its whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(&colors_, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
}

QSizeF PianoRollContentView::visibleSize() const
{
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
    documentSize_ = size;
    clampOrigin();
    if (resized || origin_ != before)
        emit scrollGeometryChanged();
}

void PianoRollContentView::scrollTo(const QPointF& origin)
{
    const QPointF before = origin_;
    origin_ = origin;
    clampOrigin();
    if (origin_ != before) {
        update();
        emit scrollGeometryChanged();
    }
}

void PianoRollContentView::clampOrigin()
{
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
    painter.translate(-origin_);
    PianoRollPainter::paintGrid(
        painter, QRectF(event->rect()).translated(origin_), model_, colors_.accent(), overlay_);
}
