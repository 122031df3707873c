/*
 * Keeps what the setters give it and draws it in layers: strokes, then shade, then the playback
 * line. The setters store a value and ask for a repaint, and paintEvent derives the geometry
 * afresh from the stored values and the present size. A moving playback line takes a cheaper path
 * that repaints two strips instead of the whole view.
 */
#include "ui/source/WaveformView.h"

#include "app/theme/ThemePalette.h"
#include "ui/source/WaveformGeometry.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent)
    , color_(ThemePalette::blue)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformView::setPeaks(std::vector<float> peaks)
{
    peaks_ = std::move(peaks);
    update();
}

void WaveformView::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void WaveformView::setReversed(bool reversed)
{
    if (reversed_ == reversed)
        return;
    reversed_ = reversed;
    update();
}

void WaveformView::setUsedPart(double start, double end)
{
    if (start_ == start && end_ == end)
        return;
    start_ = start;
    end_ = end;
    // The playback line is placed within the used part, so it moves too and the whole view is
    // repainted.
    update();
}

std::optional<double> WaveformView::playbackX() const
{
    if (!fraction_)
        return std::nullopt;
    return WaveformGeometry::playbackX(start_, end_, *fraction_, width());
}

void WaveformView::setPlaybackFraction(std::optional<double> fraction)
{
    if (fraction_ == fraction)
        return;
    // The old position has to be read before the fraction changes, or the old line's strip would
    // not be repainted.
    const std::optional<double> oldX = playbackX();
    fraction_ = fraction;
    const std::optional<double> newX = playbackX();
    if (oldX)
        update(WaveformGeometry::lineStrip(*oldX, height()).toAlignedRect());
    if (newX)
        update(WaveformGeometry::lineStrip(*newX, height()).toAlignedRect());
}

void WaveformView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    const double height = this->height();

    const WaveformGeometry::Strokes strokes = WaveformGeometry::strokes(peaks_, width, height);
    if (!strokes.lines.empty()) {
        painter.save();
        // Maps x to width − x; the restore below undoes it, so the shade and the line are not
        // mirrored.
        if (reversed_)
            painter.setTransform(QTransform(-1, 0, 0, 1, width, 0));
        QPen pen(color_, strokes.width);
        // A flat cap ends a segment at its computed height; a square or round one would add half
        // the pen width.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLines(strokes.lines.data(), static_cast<int>(strokes.lines.size()));
        painter.restore();
    }

    QColor shade = ThemePalette::well;
    shade.setAlphaF(0.7f);
    for (const QRectF& rect : WaveformGeometry::shading(start_, end_, width, height))
        painter.fillRect(rect, shade);

    if (const std::optional<double> x = playbackX()) {
        painter.setPen(QPen(ThemePalette::text, 1));
        painter.drawLine(QPointF(*x, 0), QPointF(*x, height));
    }
}
