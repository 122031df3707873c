/*
 * Lays out and paints the row, and turns mouse input into a mode step, a hover state or a tooltip.
 * The symbols' positions are worked out from the current width by the same helpers for painting,
 * hovering and tooltips, so what is drawn and what reacts stay aligned. The options and the fixed
 * state are not cached: painting asks the input callbacks each time, so a change made elsewhere
 * shows at the next repaint. The press point carries a press through to its release and dims the
 * lit symbols while it is set.
 */
#include "ui/evolve/EvolveModeRow.h"

#include "app/evolve/EvolveControls.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/evolve/AnimatedValue.h"
#include "ui/parameters/KnobView.h"
#include "ui/theme/SymbolIcon.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

// Fractions of the row's width, so the symbols move apart as the row grows while the knob stays
// put. The name sits midway between them: (0.56 + 0.79) / 2 = 0.675.
constexpr double dnaX = 0.56;
constexpr double waveformX = 0.79;
constexpr double nameX = 0.675;
constexpr double columnSpacing = 6;
constexpr double fixedOpacity = 0.195;
constexpr double freeOpacity = 0.65;
constexpr double pressedFactor = 0.4;
constexpr int nameFadeMilliseconds = 150;

const QString columnTip = QStringLiteral("The random mutation value of the parameters (with a highlighted frame)");
const QString dnaTip = QStringLiteral("Evolve the parameter values of the renders");
const QString waveformTip = QStringLiteral("Evolve the audio of the renders");
const QString deviationLabel = QStringLiteral("Deviation");

QFont labelFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

QFont nameFont()
{
    return themeFont(ThemeFontWeight::everyday, 10);
}

QRectF square(QPointF centre, double side)
{
    return { centre.x() - side / 2, centre.y() - side / 2, side, side };
}

} // namespace

EvolveModeRow::EvolveModeRow(const ThemeColors& colors, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , knob_(new KnobView(colors, this))
    , nameOpacity_(new AnimatedValue(0, nameFadeMilliseconds, QEasingCurve::InOutQuad, [this] { update(); }, this))
{
    // Without tracking, Qt delivers move events only while a button is down, and hovering would
    // never show the name.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    knob_->setBindings({
        .value = inputs_.deviation,
        .lower = 0,
        .upper = 1,
        .defaultValue = 0.07,
        .modulationAmount = std::nullopt,
        .modulationBipolar = std::nullopt,
    });
    knob_->setColorSlot(KnobView::ColorSlot::evolve);
    // Copied so that the text callback holds the binding itself and does not reach through the
    // row.
    const Binding<double> deviation = inputs_.deviation;
    knob_->setValueText([deviation] { return EvolveControls::deviationText(deviation.get()); });
    knob_->setToolTip(columnTip);
    // The knob's place does not depend on the width (x 35 to 93, y 0 to 58), so it is set once and
    // not on resize.
    knob_->setGeometry(QRectF(QPointF(knobLeading, 0), knobSize).toRect());
}

int EvolveModeRow::rowHeight() const
{
    // Rounded up, so a fractional font height does not cut off the label's last pixel row.
    return static_cast<int>(std::ceil(knobSize.height() + columnSpacing + QFontMetricsF(labelFont()).height()));
}

QSize EvolveModeRow::sizeHint() const
{
    return { 240, rowHeight() };
}

QSize EvolveModeRow::minimumSizeHint() const
{
    return { static_cast<int>(knobLeading + knobSize.width()), rowHeight() };
}

QPointF EvolveModeRow::symbolCentre(double fractionOfWidth) const
{
    return { fractionOfWidth * width(), symbolCentreY };
}

QRectF EvolveModeRow::dnaHitArea() const
{
    // The margin is added to the whole side, 6 pt at each edge: 26.1 + 12 = 38.1. In a row 240 pt
    // wide this area spans x 115.35 to 153.45 and the waveform's 163.3 to 215.9, so the two do not
    // meet.
    return square(symbolCentre(dnaX), dnaSize + hitAreaMargin);
}

QRectF EvolveModeRow::waveformHitArea() const
{
    return square(symbolCentre(waveformX), waveformSize + hitAreaMargin);
}

QRectF EvolveModeRow::labelRect() const
{
    const QFontMetricsF metrics(labelFont());
    const double labelWidth = metrics.horizontalAdvance(deviationLabel);
    const double centreX = knobLeading + knobSize.width() / 2;
    return { centreX - labelWidth / 2, knobSize.height() + columnSpacing, labelWidth, metrics.height() };
}

QRectF EvolveModeRow::columnRect() const
{
    // The union also takes in the 6 pt gap between knob and label, so the column's tooltip has no
    // hole there.
    return QRectF(QPointF(knobLeading, 0), knobSize).united(labelRect());
}

double EvolveModeRow::nameOpacity() const
{
    return nameOpacity_->value();
}

bool EvolveModeRow::isDNALit(const EvolveOptions& options)
{
    return options.inheritDNA;
}

bool EvolveModeRow::isWaveformLit(const EvolveOptions& options)
{
    // Dark only when the DNA is inherited and the input is the original. Without inherited DNA it
    // is lit whatever the input, so at least one of the two symbols is always lit.
    return !(options.inheritDNA && options.input == EvolveOptions::Input::original);
}

double EvolveModeRow::litOpacity(bool isModeFixed, bool modeIsPressed)
{
    // The press factor multiplies either base: 0.65 becomes 0.26 while the mode is free, 0.195
    // becomes 0.078 while it is fixed.
    return (isModeFixed ? fixedOpacity : freeOpacity) * (modeIsPressed ? pressedFactor : 1);
}

double EvolveModeRow::litOpacity() const
{
    // A missing callback counts as a free mode.
    return litOpacity(inputs_.isModeFixed && inputs_.isModeFixed(), modeIsPressed());
}

void EvolveModeRow::setHover(bool dna, bool render)
{
    // Moves within one symbol stop here and do not restart the fade. Crossing straight from one
    // symbol to the other keeps the target at 1, as both show the same name.
    if (dna == dnaIsHovered_ && render == renderIsHovered_)
        return;
    dnaIsHovered_ = dna;
    renderIsHovered_ = render;
    nameOpacity_->setTarget(dna || render ? 1 : 0);
}

bool EvolveModeRow::event(QEvent* event)
{
    // The symbols are painted, not child widgets, so the tip has to be chosen by position. They
    // are tested before the knob column and win where the areas overlap in a narrow row.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = help->pos();
        QString tip;
        if (dnaHitArea().contains(at))
            tip = dnaTip;
        else if (waveformHitArea().contains(at))
            tip = waveformTip;
        else if (columnRect().contains(at))
            tip = columnTip;
        if (tip.isEmpty()) {
            // Closes a tip left from another area; the ignored event then goes on to the parent
            // widget.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void EvolveModeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setFont(labelFont());
    painter.setPen(ThemePalette::secondaryText);
    painter.drawText(labelRect(), Qt::AlignCenter, deviationLabel);

    const EvolveOptions options = inputs_.options ? inputs_.options() : EvolveOptions {};
    const bool dnaLit = isDNALit(options);
    const bool waveformLit = isWaveformLit(options);
    const double lit = litOpacity();
    // Only lit symbols take the reduced opacity; an unlit one is drawn in black at full opacity.
    // Save and restore keep one mark's opacity from reaching the next.
    const auto paintMark = [&painter, lit](const QString& name, const QRectF& rect, bool isLit) {
        painter.save();
        painter.setOpacity(isLit ? lit : 1);
        paintSymbol(painter, name, rect, isLit ? ThemePalette::text : ThemePalette::black);
        painter.restore();
    };
    paintMark(QStringLiteral("dna"), square(symbolCentre(dnaX), dnaSize), dnaLit);
    paintMark(QStringLiteral("waveform"), square(symbolCentre(waveformX), waveformSize), waveformLit);

    if (nameOpacity() > 0) {
        // On one line at its natural size, centred on its point.
        const QString name = label(options.mode());
        const QFontMetricsF metrics(nameFont());
        const double nameWidth = metrics.horizontalAdvance(name);
        const QRectF box(nameX * width() - nameWidth / 2, nameCentreY - metrics.height() / 2, nameWidth, metrics.height());
        painter.setOpacity(nameOpacity());
        painter.setFont(nameFont());
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, name);
    }
}

void EvolveModeRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void EvolveModeRow::mousePressEvent(QMouseEvent* event)
{
    // The label takes its clicks; a press in the knob's corners comes here
    // from the knob and steps the mode like any other place of the row.
    if (event->button() != Qt::LeftButton || labelRect().contains(event->position())) {
        // Leaves the press point unset, so the release that follows steps nothing.
        event->ignore();
        return;
    }
    pressPoint_ = event->position();
    update();
}

void EvolveModeRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // Runs during a drag too, so the name follows the pointer while the button is down.
    setHover(dnaHitArea().contains(at), waveformHitArea().contains(at));
    if (pressPoint_)
        update();
}

void EvolveModeRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressPoint_)
        return;
    // Only the straight distance from press to release counts: 4 right and 4 down is about 5.7 and
    // steps the mode, 5 and 5 is about 7.1 and does not. A drag that returns to its start still
    // steps.
    const QPointF travel = event->position() - *pressPoint_;
    // Cleared before the callback runs, so the row no longer counts as pressed if the callback
    // leads to a repaint.
    pressPoint_.reset();
    update();
    if (std::hypot(travel.x(), travel.y()) <= maxClickTravel && inputs_.onStep)
        inputs_.onStep();
}

void EvolveModeRow::leaveEvent(QEvent* event)
{
    // No move event arrives once the pointer is outside, so the hover state has to be cleared here
    // for the name to fade out.
    setHover(false, false);
    QWidget::leaveEvent(event);
}
