/*
 * Shows a run's progress on a card that fades in when the run starts and out when it ends. Signals
 * of the progress object drive it: a new fraction moves the bar's animated fill, and each change
 * of state goes through showState, which sets the Cancel button, the place and the target opacity.
 * Hiding is left to the fade, once it has reached zero. The title reads the progress directly
 * while the bar eases after it, so the number can run ahead of the bar.
 */
#include "ui/evolve/EvolveProgressOverlay.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "engine/EvolveProgress.h"
#include "ui/evolve/AnimatedValue.h"
#include "ui/theme/ThemeButton.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace {

constexpr int fillMilliseconds = 200;
constexpr int fadeMilliseconds = 200;

QFont titleFont()
{
    return themeFont(ThemeFontWeight::medium, 12);
}

} // namespace

EvolveProgressOverlay::EvolveProgressOverlay(EvolveProgress& progress, const ThemeColors& colors, QWidget* area)
    : AreaCard(area)
    , progress_(progress)
    , colors_(colors)
    , cancel_(new ThemeButton(QStringLiteral("Cancel"), {}, this))
    , fill_(new AnimatedValue(progress.fraction(), fillMilliseconds, QEasingCurve::OutQuad, [this] { update(); }, this))
    , opacity_(new AnimatedValue(0, fadeMilliseconds, QEasingCurve::Linear, [this] {
          // The effect is installed in the constructor's body, so it must be in place before the
          // first step of a fade calls this.
          auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
          effect->setOpacity(opacity_->value());
          // At full opacity the effect is switched off, and the card is painted directly instead
          // of through an offscreen image.
          effect->setEnabled(opacity_->value() < 1);
          // The target is tested as well, because at the start of a fade-in the value can still be
          // 0, and hiding then would undo the show.
          if (opacity_->value() == 0 && opacity_->target() == 0)
              hide();
      }, this))
{
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    // A click on Cancel leaves the keyboard focus where the user had it.
    cancel_->setFocusPolicy(Qt::NoFocus);
    // This only asks for the cancel; the card stays up until the progress is no longer active.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { progress_.cancel(); });
    // Only while the button is shown and enabled: not once a cancel was asked for.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel_);
    // The window context lets Escape work wherever the focus is in the window, not just on the
    // button.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, cancel_, &QAbstractButton::click);

    connect(&progress, &EvolveProgress::fractionChanged, this, [this] { fill_->setTarget(progress_.fraction()); });
    connect(&progress, &EvolveProgress::isActiveChanged, this, &EvolveProgressOverlay::showState);
    connect(&progress, &EvolveProgress::isPreviewChanged, this, &EvolveProgressOverlay::showState);
    connect(&progress, &EvolveProgress::isCancellingChanged, this, &EvolveProgressOverlay::showState);
    connect(&colors, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
    connect(&colors, &ThemeColors::evolveChanged, this, qOverload<>(&QWidget::update));
    // Starts hidden; the call after it brings the card up at once if a run is already active.
    hide();
    showState();
}

EvolveProgressOverlay::~EvolveProgressOverlay() = default;

QString EvolveProgressOverlay::title(double fraction, bool isPreview, bool isCancelling)
{
    if (isCancelling)
        return QStringLiteral("Cancelling…");
    return (isPreview ? QStringLiteral("Previewing") : QStringLiteral("Evolving")) + QStringLiteral("… ")
        + QString::asprintf("%lld", percent(fraction)) + QStringLiteral("%");
}

long long EvolveProgressOverlay::percent(double fraction)
{
    return std::llround(fraction * 100);
}

QRectF EvolveProgressOverlay::cardRect(const QSizeF& area, const QSizeF& cardSize)
{
    // In an area of 800 by 600 the centre is (400, 450), so a card of 300 by 60 has its top left
    // corner at (250, 420).
    const QPointF centre(0.5 * area.width(), 0.75 * area.height());
    return { centre.x() - cardSize.width() / 2, centre.y() - cardSize.height() / 2, cardSize.width(), cardSize.height() };
}

QString EvolveProgressOverlay::shownTitle() const
{
    return title(progress_.fraction(), progress_.isPreview(), progress_.isCancelling());
}

double EvolveProgressOverlay::shownFraction() const
{
    // Keeps the fill inside its track even if the value leaves the range.
    return std::clamp(fill_->value(), 0.0, 1.0);
}

QSize EvolveProgressOverlay::sizeHint() const
{
    const double areaWidth = parentWidget() ? parentWidget()->width() : 0;
    // The head row is as high as the taller of title and button. The resize handler repeats this
    // sum to centre the button, so the two must stay in step.
    const double head = std::max(QFontMetricsF(titleFont()).height(), static_cast<double>(cancel_->sizeHint().height()));
    return { static_cast<int>(std::ceil(rowWidth(areaWidth) + 2 * padding)),
        static_cast<int>(std::ceil(head + rowSpacing + barHeight + 2 * padding)) };
}

QRectF EvolveProgressOverlay::barRect() const
{
    return { padding, height() - padding - barHeight, width() - 2 * padding, barHeight };
}

QRect EvolveProgressOverlay::placement(QSize area) const
{
    return cardRect(QSizeF(area), QSizeF(sizeHint())).toRect();
}

void EvolveProgressOverlay::showState()
{
    cancel_->setEnabled(!progress_.isCancelling());
    cancel_->setToolTip(progress_.isPreview() ? QStringLiteral("Stop the preview (esc)") : QStringLiteral("Stop evolving (esc)"));
    if (progress_.isActive()) {
        // A target of 0 means the card is hidden or fading out, so this is a new run, and easing
        // would slide the bar back from the last run's value. During a run the target is 1, and a
        // change such as a cancel leaves the bar alone.
        if (opacity_->target() == 0)
            fill_->jumpTo(progress_.fraction()); // a new run starts from its own value
        // Placed before it is shown, so the card does not flash up where an earlier run left it.
        place();
        show();
        raise();
        opacity_->setTarget(1);
    } else if (isVisible()) {
        // The card stays visible while it fades; the opacity callback hides it at the end.
        opacity_->setTarget(0);
    }
    update();
}

void EvolveProgressOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize button = cancel_->sizeHint();
    const double head = std::max(QFontMetricsF(titleFont()).height(), static_cast<double>(button.height()));
    cancel_->setGeometry(QRectF(width() - padding - button.width(), padding + (head - button.height()) / 2,
        button.width(), button.height())
                             .toRect());
}

void EvolveProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFace(painter);

    const QRectF bar = barRect();
    // Gets the head row's height back from the bar's top, the reverse of the sum in sizeHint.
    const double head = bar.top() - rowSpacing - padding;
    painter.setFont(titleFont());
    painter.setPen(ThemePalette::text);
    // The width makes the title end one padding short of the button.
    painter.drawText(QRectF(padding, padding, cancel_->x() - 2 * padding, head),
        Qt::AlignLeft | Qt::AlignVCenter, shownTitle());

    const double radius = bar.height() / 2;
    QPainterPath track;
    track.addRoundedRect(bar, radius, radius);
    painter.fillPath(track, ThemePalette::well);
    const double fillWidth = bar.width() * shownFraction();
    if (fillWidth > 0) {
        QPainterPath fill;
        // The horizontal radius is at most half the fill's width, so a short fill keeps its round
        // shape: the 8 pt bar has a radius of 4, and a fill 4 pt wide gets 2 across and 4 down.
        fill.addRoundedRect(QRectF(bar.left(), bar.top(), fillWidth, bar.height()), std::min(radius, fillWidth / 2), radius);
        painter.fillPath(fill, progress_.isPreview() ? colors_.accent() : colors_.evolve());
    }
}
