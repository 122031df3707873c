/*
 * Draws a rotary value control and turns pointer input into steps of a KnobGesture. Painting
 * derives the geometry from the widget's size, normalizes the bound value, and draws the optional
 * modulation ring, the dial, the value arc and the text in that order. A press inside the circle
 * records a global start point, and step decides on each move and on the release whether it has
 * become a drag. The release then either ends the drag or runs the tap rule and emits tapped,
 * never both.
 */
#include "ui/parameters/KnobView.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double dragThreshold = 1; // points
constexpr double smallestTextScale = 0.5;
constexpr float ringTrackOpacity = 0.6f;

// Qt measures arcs in sixteenths of a degree: a span of 135 degrees becomes 2160. Spans that round
// to zero draw nothing, so a value at the lower bound shows only the track.
void drawArc(QPainter& painter, const QRectF& circle, KnobSpan span)
{
    const KnobArcAngles angles = KnobMath::arcAngles(span);
    const int sixteenths = static_cast<int>(std::lround(angles.spanDegrees * 16));
    if (sixteenths == 0)
        return; // a round cap would leave a dot for an empty span
    painter.drawArc(circle, static_cast<int>(std::lround(angles.startDegrees * 16)), sixteenths);
}

QPen arcPen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

} // namespace

KnobView::KnobView(const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    const auto repaint = [this] { update(); };
    connect(&colors, &ThemeColors::accentChanged, this, repaint);
    connect(&colors, &ThemeColors::modulationChanged, this, repaint);
    connect(&colors, &ThemeColors::evolveChanged, this, repaint);
}

void KnobView::setBindings(KnobBindings bindings)
{
    bindings_ = std::move(bindings);
    update();
}

void KnobView::setValueText(std::function<QString()> valueText)
{
    valueText_ = std::move(valueText);
    update();
}

void KnobView::setColorSlot(ColorSlot slot)
{
    if (slot == colorSlot_)
        return;
    colorSlot_ = slot;
    update();
}

// Computed afresh on each call, so hit testing and painting agree after a resize or after a
// modulation amount is bound or removed.
KnobGeometry KnobView::knobGeometry() const
{
    return KnobGeometry::of(size(), bindings_.modulationAmount.has_value());
}

QSize KnobView::sizeHint() const
{
    return { 58, 58 };
}

QString KnobView::valueText() const
{
    if (valueText_)
        return valueText_();
    const double value = bindings_.value.get();
    // A NaN value is shown as the lower bound instead of as text for a non-number.
    return KnobMath::defaultValueText(std::isnan(value) ? bindings_.lower : value);
}

// Returns a reference to the single cached layout, which the next call may overwrite. The text is
// fetched on every call, since it can change without notice; only the measuring and eliding are
// saved. The initial font size of -1 makes the first call miss.
const KnobView::TextLayout& KnobView::textLayout(const KnobGeometry& geometry) const
{
    const QString text = valueText();
    const double boxWidth = std::max(0.0, geometry.textBox.width());
    if (text == textLayout_.text && geometry.fontSize == textLayout_.fontSize && boxWidth == textLayout_.boxWidth)
        return textLayout_;
    const QFont font = themeFont(ThemeFontWeight::everyday, geometry.fontSize);
    TabularText whole(text, font);
    double scale = 1;
    // Text 60 wide in a box of 40 is drawn whole at 0.67. Text 100 wide would need 0.4, so the
    // scale stops at 0.5 and the text is elided to 40 / 0.5 = 80, which fills the box once scaled.
    if (whole.width() > boxWidth)
        scale = std::max(smallestTextScale, boxWidth / whole.width());
    // Centres the line between its ascent and descent.
    const QFontMetricsF metrics(font);
    // With an ascent of 9 and a descent of 3 the baseline lies 3 below the centre, so the line
    // reaches 6 up and 6 down.
    textLayout_ = { text, geometry.fontSize, boxWidth,
        whole.width() * smallestTextScale <= boxWidth ? whole : TabularText::elided(text, font, boxWidth / scale), scale,
        (metrics.ascent() - metrics.descent()) / 2 };
    return textLayout_;
}

QString KnobView::shownValueText() const
{
    return textLayout(knobGeometry()).shown.text();
}

double KnobView::valueTextScale() const
{
    return textLayout(knobGeometry()).scale;
}

void KnobView::paintEvent(QPaintEvent*)
{
    const KnobGeometry g = knobGeometry();
    if (g.square.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double n = KnobMath::normalizedValue(bindings_.value.get(), bindings_.lower, bindings_.upper);

    if (bindings_.modulationAmount) {
        // A missing bipolar binding counts as unipolar.
        const bool bipolar = bindings_.modulationBipolar && bindings_.modulationBipolar->get();
        const KnobSpan span = KnobMath::ringSpan(n, bindings_.modulationAmount->get(), bipolar);
        QColor track = ThemePalette::line;
        track.setAlphaF(ringTrackOpacity);
        painter.setPen(arcPen(track, g.ringStrokeWidth));
        drawArc(painter, g.ringCircle, { 0, 1 });
        painter.setPen(arcPen(colors_.modulation(), g.ringStrokeWidth));
        drawArc(painter, g.ringCircle, span);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemePalette::well);
    painter.drawEllipse(g.dial);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(arcPen(ThemePalette::line, g.strokeWidth));
    drawArc(painter, g.trackCircle, { 0, 1 });
    const QColor valueColor = colorSlot_ == ColorSlot::evolve ? colors_.evolve() : colors_.accent();
    painter.setPen(arcPen(valueColor, g.strokeWidth));
    drawArc(painter, g.trackCircle, { 0, n });

    const TextLayout& text = textLayout(g);
    painter.setPen(ThemePalette::text);
    // Moving the origin to the box's centre before scaling keeps that centre fixed, so shrunken
    // text stays in the middle. The translation and scale also apply to anything painted after
    // this.
    painter.translate(g.textBox.center());
    painter.scale(text.scale, text.scale);
    text.shown.draw(painter, QPointF(-text.shown.width() / 2, text.baseline));
}

// An ignored press goes on to the parent widget. Clearing the drag flag here makes each press
// start as a possible click.
void KnobView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !knobGeometry().hits(event->position())) {
        event->ignore();
        return;
    }
    pressPoint_ = event->globalPosition();
    isDragging_ = false;
    event->accept();
}

// Qt turns a quick second press into a double click; here it is a press like
// any other, so two quick clicks are two clicks.
void KnobView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

// Needs a recorded press point. Travel in any direction starts the drag, but only the vertical
// part is passed on, as the total since the press and not as the change since the last event. Once
// started, a drag stays one even if the pointer returns to its start.
void KnobView::step(const QMouseEvent& event)
{
    const QPointF translation = event.globalPosition() - *pressPoint_;
    if (!isDragging_ && std::hypot(translation.x(), translation.y()) >= dragThreshold)
        isDragging_ = true;
    if (!isDragging_)
        return;
    gesture_.dragChanged(bindings_, translation.y(), event.modifiers());
    update();
}

void KnobView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPoint_) {
        event->ignore();
        return;
    }
    step(*event);
}

void KnobView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressPoint_) {
        event->ignore();
        return;
    }
    // A release that jumped away without a move before it still counts as a drag. This must come
    // before the press point is cleared, because step reads it.
    step(*event);
    pressPoint_.reset();
    if (isDragging_) {
        isDragging_ = false;
        gesture_.dragEnded();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    gesture_.tap(bindings_, modifiers);
    update();
    // Emitted last, so receivers see the bindings as the tap left them and no member is touched
    // after they ran.
    emit tapped(modifiers);
}
