/*
 * Paints the title, the symbol buttons and the spinner of a slot row by hand. The setters store a
 * look and ask for a repaint only when it differs, and the paint methods work from what is stored.
 * The spinner stores no step: its timer just asks for repaints, and each paint works out the step
 * from the clock.
 */
#include "ui/chain/SlotRowParts.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QPainter>

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr double disabledOpacity = 0.35;
constexpr double pressedOpacity = 0.7;

} // namespace

SlotTitle::SlotTitle(QWidget* parent)
    : QAbstractButton(parent)
    , color_(ThemePalette::text)
{
    setFont(themeFont(ThemeFontWeight::medium, fontSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void SlotTitle::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

QString SlotTitle::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width());
}

QSize SlotTitle::sizeHint() const
{
    const QFontMetrics metrics(font());
    // One unit of slack, so that a title given exactly this width is not elided over rounding.
    return { metrics.horizontalAdvance(text()) + 1, metrics.height() };
}

QSize SlotTitle::minimumSizeHint() const
{
    // A minimum width of 0 lets the layout squeeze the title as far as it must; a long name would
    // otherwise hold the row wide. shownText then elides it.
    return { 0, QFontMetrics(font()).height() };
}

void SlotTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

SlotSymbolButton::SlotSymbolButton(QString symbol, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , color_(ThemePalette::secondaryText)
{
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setFocusPolicy(Qt::NoFocus);
}

void SlotSymbolButton::setLook(const QColor& color, double opacity)
{
    if (color_ == color && opacity_ == opacity)
        return;
    color_ = color;
    opacity_ = opacity;
    update();
}

void SlotSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The factors multiply: a closed editor button at 0.45 is drawn at about 0.16 when disabled
    // and at about 0.32 while held down.
    painter.setOpacity(opacity_ * (isEnabled() ? 1.0 : disabledOpacity) * (isDown() ? pressedOpacity : 1.0));
    const QPointF centre = QRectF(rect()).center();
    paintSymbol(painter, symbol_,
        QRectF(centre - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize)), color_);
}

LoadingSpinner::LoadingSpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LoadingSpinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void LoadingSpinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void LoadingSpinner::paintEvent(QPaintEvent*)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // At 80 ms a step and 8 spokes a turn takes 640 ms. A clock at 1000 ms gives 1000 / 80 = 12,
    // and 12 % 8 is step 4.
    const int step = static_cast<int>((sinceEpoch.count() / timer_.interval()) % spokes);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the current step is brightest; the others fade behind it.
        const int age = (step - spoke + spokes) % spokes;
        // Adding spokes above keeps the age from going negative: at step 1, spoke 7 has age 2 and
        // opacity 0.8. The oldest, at age 7, still has 0.3, so no spoke vanishes.
        painter.setOpacity(1.0 - 0.8 * age / spokes);
        const double angle = 2 * std::numbers::pi * spoke / spokes;
        // Angle 0 points up. As y grows downwards, the minus sign makes the spokes run clockwise:
        // spoke 2 of 8 points right.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.setPen(QPen(ThemePalette::secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(direction * 3.5, direction * 6.5);
    }
}
