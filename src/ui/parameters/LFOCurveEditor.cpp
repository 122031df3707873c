/*
 * Shows an LFO curve on a grid and passes pointer input to an LFOCurveEditorGesture. The press
 * position is kept until the release, and each step hands the gesture the curve, the widget's size
 * and the pointer position. Painting takes its inset and radii from the settings the gesture
 * holds, so both sides work from the same measures. The layers go from the grid through the filled
 * area and the line to the segment handles and the points.
 */
#include "ui/parameters/LFOCurveEditor.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace {

constexpr int gridDivisions = 8;
constexpr double fillOpacity = 0.12;
constexpr double handleFillOpacity = 0.55;
constexpr double handleOutlineOpacity = 0.8;

// A steady clock never jumps when the system time is set, which matters for measuring the time
// between clicks. Its starting point is arbitrary, so only differences mean anything.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

// An empty clock is replaced by the steady one; passing another lets a caller control the time the
// gesture sees. The change callback is moved into the gesture, and the editor keeps no copy.
LFOCurveEditor::LFOCurveEditor(const ThemeColors& colors, LFOCurve curve,
    std::function<void(const LFOCurve&)> onChange, LFOCurveEditorGesture::Settings settings,
    std::function<double()> clock, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , curve_(std::move(curve))
    , gesture_(settings, clock ? std::move(clock) : std::function<double()>(steadySeconds), std::move(onChange))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&colors, &ThemeColors::modulationChanged, this, [this] { update(); });
}

// Replaces the shown curve without calling the change callback. An equal curve costs no repaint.
void LFOCurveEditor::setCurve(const LFOCurve& curve)
{
    if (curve == curve_)
        return;
    curve_ = curve;
    update();
}

// Hides QWidget::geometry(): inside this class the name means the plot's mapping, not the widget's
// place in its parent.
LFOCurveGeometry LFOCurveEditor::geometry() const
{
    return { QSizeF(size()), gesture_.settings().inset };
}

QSize LFOCurveEditor::sizeHint() const { return { 240, 160 }; }

QSize LFOCurveEditor::minimumSizeHint() const { return { 60, 40 }; }

void LFOCurveEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::well);
    const LFOCurveGeometry g = geometry();
    // A widget too small for a plot shows just the background.
    if (!g.hasArea())
        return;
    painter.setRenderHint(QPainter::Antialiasing);

    const double left = g.inset;
    const double top = g.inset;
    const double right = g.inset + g.plotWidth();
    const double bottom = g.inset + g.plotHeight();
    QPainterPath grid;
    // Both ends are included, so eight divisions give nine lines each way. A plot 160 wide has a
    // line every 20.
    for (int k = 0; k <= gridDivisions; ++k) {
        const double x = left + k * g.plotWidth() / gridDivisions;
        const double y = top + k * g.plotHeight() / gridDivisions;
        grid.moveTo(x, top);
        grid.lineTo(x, bottom);
        grid.moveTo(left, y);
        grid.lineTo(right, y);
    }
    painter.strokePath(grid, QPen(ThemePalette::line, 1));

    const QColor modulation = colors_.modulation();
    const QPolygonF line = g.polyline(curve_);
    if (!line.isEmpty()) {
        QPolygonF area = line;
        // Going on to the bottom right and then the bottom left corner closes the polygon along
        // the plot's lower edge, so the fill lies under the curve.
        area << QPointF(right, bottom) << QPointF(left, bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(modulation, fillOpacity));
        painter.drawPolygon(area);
        QPen stroke(modulation, 2);
        stroke.setCapStyle(Qt::FlatCap);
        stroke.setJoinStyle(Qt::RoundJoin);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    }

    const LFOCurveEditorGesture::Settings& settings = gesture_.settings();
    // One handle per pair of neighbouring points: three points give two. The bound is written as
    // segment + 1 because size() - 1 would wrap around for a curve without points.
    for (size_t segment = 0; segment + 1 < curve_.points.size(); ++segment) {
        const QPointF centre = g.handleCentre(curve_, segment);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(modulation, handleFillOpacity));
        painter.drawEllipse(centre, settings.handleRadius, settings.handleRadius);
        painter.setPen(QPen(withOpacity(Qt::white, handleOutlineOpacity), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, settings.handleRadius, settings.handleRadius);
    }
    // Painted last, so a point stays visible where a handle or the line crosses it.
    for (size_t point = 0; point < curve_.points.size(); ++point) {
        const QPointF centre = g.pointCentre(curve_, point);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(modulation);
        painter.drawEllipse(centre, settings.pointRadius, settings.pointRadius);
    }
}

void LFOCurveEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Kept in widget coordinates, the same as the positions of later moves, and set only while a
    // left press is under way.
    pressedAt_ = event->position();
    // The press is the gesture's first step: a click is a drag that never moved.
    gesture_.dragChanged(curve_, QSizeF(size()), *pressedAt_, *pressedAt_);
}

// A quick second press is a press: the gesture keeps its own double-click clock.
void LFOCurveEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

// The gesture gets the original press point with each move, so it can measure from there and not
// from the previous event.
void LFOCurveEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_)
        gesture_.dragChanged(curve_, QSizeF(size()), *pressedAt_, event->position());
}

void LFOCurveEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedAt_) {
        event->ignore();
        return;
    }
    // Cleared before the gesture ends, so moves that arrive while its callback runs do not
    // continue the finished drag.
    pressedAt_.reset();
    gesture_.dragEnded(curve_, QSizeF(size()), event->position());
}
