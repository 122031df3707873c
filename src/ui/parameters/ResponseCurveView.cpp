/*
 * Paints a response curve with its handles and turns mouse input into handle moves. Painting and
 * hit testing both take their geometry from model_ at the widget's current size, so a handle is
 * grabbed where it is drawn. Presses and moves meet in dragChanged(), which works from two pieces
 * of state: pressedAt_, set while the left button is held, and drag_, set once that press has
 * caught a handle. A drag writes to the model and calls update(); no curve points are kept between
 * paints.
 */
#include "ui/parameters/ResponseCurveView.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int viewHeight = 130;
// A short Parameters panel takes height from the curve before the row of
// cards under it is cut.
constexpr int shortestHeight = 80;
constexpr double curveCornerRadius = 6;
constexpr double handleRadius = 6.5;
constexpr double selectedRadius = 8;
const QColor handleText { 19, 20, 21 };

} // namespace

ResponseCurveView::ResponseCurveView(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot,
    ModuleType type, Binding<std::optional<int>> selection, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , model_(slot, type)
    , selection_(std::move(selection))
{
    // Maximum makes the height of sizeHint() the upper limit, while minimumSizeHint() still lets a
    // layout squeeze the view down to 80.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // Repaints for value changes made elsewhere as well as by a drag here. With this as the
    // context object, the connection ends when the view is destroyed.
    connect(&slot->tracking(), &ParameterTracking::parameterRevisionChanged, this, [this] { update(); });
    connect(&colors, &ThemeColors::accentChanged, this, [this] { update(); });
}

QSize ResponseCurveView::sizeHint() const { return { 400, viewHeight }; }

QSize ResponseCurveView::minimumSizeHint() const { return { 100, shortestHeight }; }

void ResponseCurveView::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), curveCornerRadius, curveCornerRadius);
    painter.fillPath(background, ThemePalette::well);
    // From here on everything is cut at the rounded corners, including a handle that reaches over
    // the edge.
    painter.setClipPath(background);

    QColor gridColor = ThemePalette::line;
    gridColor.setAlphaF(0.7f);
    for (const double frequency : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 }) {
        const bool decade = frequency == 100 || frequency == 1000 || frequency == 10000;
        painter.setPen(QPen(gridColor, decade ? 1 : 0.5));
        const double x = ResponseCurveModel::x(frequency, w);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    painter.setFont(themeFont(ThemeFontWeight::everyday, 9));
    painter.setPen(ThemePalette::secondaryText);
    const QFontMetricsF metrics(painter.font());
    // The baseline is chosen so that the text is centred 7 above the bottom edge. With an ascent
    // of 9 and a descent of 3 it lies at h - 4, and the text spans h - 13 to h - 1.
    for (const auto& [frequency, label] : { std::pair { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } })
        painter.drawText(QPointF(ResponseCurveModel::x(frequency, w) + 3,
                             h - 7 + (metrics.ascent() - metrics.descent()) / 2),
            QString::fromLatin1(label));
    QColor zeroColor = ThemePalette::secondaryText;
    zeroColor.setAlphaF(zeroColor.alphaF() * 0.6f);
    // Lines go down from 0 in steps of 12 and include the floor when it is a multiple of 12: a
    // floor of -36 gives 0, -12, -24 and -36. The lines above 0 are drawn separately below.
    for (double level = 0; level >= model_.floorLevel(); level -= 12) {
        painter.setPen(level == 0 ? QPen(zeroColor, 1) : QPen(gridColor, 0.5));
        painter.drawLine(QPointF(0, model_.y(level, h)), QPointF(w, model_.y(level, h)));
    }
    painter.setPen(QPen(gridColor, 0.5));
    for (const double level : { 12.0, 24.0 })
        painter.drawLine(QPointF(0, model_.y(level, h)), QPointF(w, model_.y(level, h)));

    // One reading of the values serves both the curve and the handles, so they agree within a
    // paint. If the curve is empty, only the grid and its labels are shown, without handles.
    const ParameterValues values = model_.currentValues();
    const QPolygonF curve = model_.curve(values, w, h);
    if (curve.isEmpty())
        return;
    const QColor accent = colors_.accent();
    // The two added points lead back along level 0, so the fill lies between the curve and that
    // line, above it for a boost and below it for a cut.
    QPolygonF area = curve;
    area << QPointF(w, model_.y(0, h)) << QPointF(0, model_.y(0, h));
    QColor fill = accent;
    fill.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(area);
    QPen stroke(accent, 2);
    stroke.setCapStyle(Qt::FlatCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(curve);

    painter.setFont(themeFont(ThemeFontWeight::medium, 9));
    const std::optional<int> selected = selection_.get();
    for (const ResponseCurveModel::Handle& handle : model_.handles(values, w, h)) {
        // An empty selection compares unequal to every id, so no handle is then drawn as selected.
        const bool isSelected = handle.id == selected;
        const double radius = isSelected ? selectedRadius : handleRadius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(handle.point, radius, radius);
        if (isSelected) {
            // The ring is centred on radius 10 with a pen of 1.5, so it starts at 9.25 and leaves
            // a gap of 1.25 around the disc of radius 8.
            painter.setPen(QPen(ThemePalette::text, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(handle.point, selectedRadius + 2, selectedRadius + 2);
        }
        if (model_.type() == ModuleType::eq) {
            painter.setPen(handleText);
            painter.drawText(QRectF(handle.point - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
                Qt::AlignCenter, QString::number(handle.id));
        }
    }
}

void ResponseCurveView::mousePressEvent(QMouseEvent* event)
{
    // Ignoring the event passes other buttons on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressedAt_ = event->position();
    // A new press must not inherit a handle from an earlier one, because dragChanged() only looks
    // for a handle while drag_ is empty.
    drag_.reset();
    // A press reports at once, without a minimum distance.
    dragChanged(*pressedAt_, event->position(), event->modifiers());
}

void ResponseCurveView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_)
        dragChanged(*pressedAt_, event->position(), event->modifiers());
}

void ResponseCurveView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedAt_) {
        event->ignore();
        return;
    }
    // A press that grabbed nothing clears the selection.
    const bool grabbed = drag_.has_value();
    if (!grabbed)
        selection_.set(std::nullopt);
    // Both states are cleared before the signal goes out, so a receiver finds the drag already
    // finished.
    drag_.reset();
    pressedAt_.reset();
    update();
    if (grabbed)
        emit handleReleased();
}

// Handles the press and every later move. The first call that finds a handle under the press point
// fixes it for the whole drag; later calls only move it, even when the pointer passes over other
// handles.
void ResponseCurveView::dragChanged(QPointF start, QPointF at, Qt::KeyboardModifiers modifiers)
{
    const double w = width();
    const double h = height();
    if (!drag_) {
        // The search uses the press point, not the current one, so a press on empty ground does
        // not pick up a handle by being dragged onto it.
        const std::vector<ResponseCurveModel::Handle> handles = model_.handles(model_.currentValues(), w, h);
        const std::optional<int> grabbed = ResponseCurveModel::handleAt(handles, start);
        if (!grabbed)
            return;
        const auto handle = std::find_if(
            handles.begin(), handles.end(), [&grabbed](const auto& candidate) { return candidate.id == *grabbed; });
        selection_.set(*grabbed);
        // Keeping the distance from pointer to centre stops the handle from jumping on the press.
        // A handle at (100, 50) pressed at (104, 47) has the offset (-4, 3); moving the pointer to
        // (114, 47) asks for (110, 50).
        drag_ = Drag { *grabbed, handle->point - start };
    }
    // Alt is read from every move, as the knobs read their modifiers.
    model_.moveHandle(drag_->handle, at + drag_->offset, w, h, modifiers.testFlag(Qt::AltModifier));
    update();
}
