/*
 * Draws the tree as a pure function of the time since startedAt_. The timer calls tick(), which
 * asks for a repaint, and paintEvent() reads the clock again and passes the elapsed seconds to
 * draw(). No progress is stored between frames, so late or dropped frames do not slow the growth.
 * finished_ ends this cycle and pins the painted time to finishTime().
 */
#include "ui/help/TreeFractalView.h"

#include "app/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Eases in and out, with no slope at either end: 0.25 gives about 0.16, 0.5 gives 0.5. The
// fraction must lie in 0…1, so draw() caps it first.
double smoothStep(double fraction)
{
    return fraction * fraction * (3 - 2 * fraction);
}

const QColor budColour = QColor::fromRgbF(0.97F, 0.97F, 0.97F);

} // namespace

double steadySeconds()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// An empty `now` becomes steadySeconds, and startedAt must be read from the same clock as `now`.
// The timer is only set up here; showEvent() starts it.
TreeFractalView::TreeFractalView(TreeFractal tree, double startedAt, Clock now, QWidget* parent)
    : QWidget(parent)
    , tree_(std::move(tree))
    , startedAt_(startedAt)
    , now_(now ? std::move(now) : Clock(steadySeconds))
{
    frameTimer_.setInterval(frameMilliseconds);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &TreeFractalView::tick);
}

double TreeFractalView::finishTime() const
{
    const auto deepest = static_cast<double>(tree_.maxDepth());
    // At depth 10 the last branches are born at 6.0 s and have their colour at 7.6 s; the result
    // is 8.7 s, so nothing still changes when the timer stops.
    return (deepest + 1) * TreeFractal::secondsPerLevel + colourSeconds + settleSeconds;
}

double TreeFractalView::lineWidth(int64_t depth)
{
    // 3.2 for the trunk, about 1.05 at depth 5, and 1 from depth 6 on.
    return std::max(1.0, 3.2 * std::pow(0.8, static_cast<double>(depth)));
}

QColor TreeFractalView::blend(const QColor& from, const QColor& to, double fraction)
{
    // An invalid colour is replaced by white or mid grey, and others are converted to RGB so that
    // their channels can be mixed.
    const QColor a = from.isValid() ? from.toRgb() : QColor(Qt::white);
    const QColor b = to.isValid() ? to.toRgb() : QColor::fromRgbF(0.5F, 0.5F, 0.5F);
    const auto mix = [fraction](float x, float y) {
        return static_cast<float>(static_cast<double>(x) + static_cast<double>(y - x) * fraction);
    };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}

void TreeFractalView::draw(QPainter& painter, QSizeF size, double seconds) const
{
    const std::vector<TreeFractal::Segment>& segments = tree_.segments();
    if (segments.empty())
        return;
    const TreeFractal::Rect bounds = tree_.bounds();
    // The tighter direction decides: bounds of 3 by 2 in a 300 by 200 canvas allow 90.7 and 86, so
    // 86 is used and the whole tree fits.
    const double scale
        = std::min((size.width() - 2 * margin) / bounds.width, (size.height() - 2 * margin) / bounds.height);
    const double left = size.width() / 2 - bounds.midX() * scale;
    const double ground = size.height() - margin;
    // Turns y over, since tree units grow upwards and the painter's downwards.
    const auto map = [&](TreeFractal::Point point) { return QPointF(point.x * scale + left, ground - point.y * scale); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    for (const TreeFractal::Segment& segment : segments) {
        // A child is born just as its parent reaches full length, so it always sprouts from a
        // finished tip.
        const double age = seconds - segment.birth;
        if (age <= 0)
            continue;
        const double growth = smoothStep(std::min(1.0, age / TreeFractal::secondsPerLevel));
        const TreeFractal::Point tip { segment.start.x + (segment.end.x - segment.start.x) * growth,
            segment.start.y + (segment.end.y - segment.start.y) * growth };

        const double settled = smoothStep(std::min(1.0, age / colourSeconds));
        QColor colour;
        if (segment.isGreen) {
            colour = blend(budColour, ThemePalette::green, settled);
        } else {
            // Deep branches stay paler.
            const auto grey = static_cast<float>(segment.grey);
            // The share of the way to its grey that a branch ever goes: 1 for the trunk, 0.32 at
            // depth 8, 0.3 from depth 9 on.
            const double reach = std::max(0.3, 1 - 0.085 * static_cast<double>(segment.depth));
            colour = blend(budColour, QColor::fromRgbF(grey, grey, grey), settled * reach);
        }
        pen.setColor(colour);
        pen.setWidthF(lineWidth(segment.depth));
        painter.setPen(pen);
        painter.drawLine(map(segment.start), map(tip));
    }
    painter.restore();
}

void TreeFractalView::tick()
{
    if (finished_)
        return;
    // finished_ is set before the update() below, so one last frame is painted at finishTime().
    if (elapsed() >= finishTime()) {
        finished_ = true;
        frameTimer_.stop();
    }
    update();
}

void TreeFractalView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Once finished, every later time gives the same picture.
    draw(painter, size(), finished_ ? finishTime() : elapsed());
}

void TreeFractalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!finished_)
        frameTimer_.start();
}

void TreeFractalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    frameTimer_.stop();
}

void TreeFractalView::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button meanwhile clears the flag and so cancels the tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TreeFractalView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = std::exchange(pressed_, false);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    event->accept();
}
