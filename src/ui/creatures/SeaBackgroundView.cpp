/*
 * Paints either a plain fill or a gradient kept in an image. The change signal drops the image and
 * asks for a paint; a later paint builds it again for the current size and pixel ratio, then
 * copies out just the exposed part.
 */
#include "ui/creatures/SeaBackgroundView.h"

#include "app/theme/ThemeColors.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

SeaBackgroundView::SeaBackgroundView(ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    // Qt no longer erases behind the widget, so both branches of paintEvent must cover the whole
    // exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&colors_, &ThemeColors::seaBackgroundChanged, this, [this] {
        picture_ = QImage();
        update();
    });
}

void SeaBackgroundView::paintEvent(QPaintEvent* event)
{
    const SeaBackground& sea = colors_.seaBackground();
    QPainter painter(this);
    if (!sea.useGradient) {
        painter.fillRect(event->rect(), sea.color1());
        return;
    }
    const double ratio = devicePixelRatioF();
    // In device pixels: a 300 by 200 view at ratio 1.5 needs a 450 by 300 picture.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        QPainter gradientPainter(&picture_);
        const auto [start, end] = seaGradientPoints(sea.angle);
        const auto inView = [this](QPointF unit) { return QPointF(unit.x() * width(), unit.y() * height()); };
        QLinearGradient gradient(inView(start), inView(end));
        gradient.setColorAt(0, sea.color1());
        gradient.setColorAt(1, sea.color2());
        gradientPainter.fillRect(rect(), gradient);
    }
    const QRect exposed = event->rect();
    // The source rectangle counts the picture's own pixels: at ratio 2, an exposed corner at (10,
    // 20) is read from (20, 40).
    painter.drawImage(exposed, picture_, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}
