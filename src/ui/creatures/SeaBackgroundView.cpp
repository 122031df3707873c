#include "ui/creatures/SeaBackgroundView.h"

#include "app/ThemeColors.h"

#include <QLinearGradient>
#include <QPainter>

SeaBackgroundView::SeaBackgroundView(ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&colors_, &ThemeColors::seaBackgroundChanged, this, qOverload<>(&QWidget::update));
}

void SeaBackgroundView::paintEvent(QPaintEvent*)
{
    const SeaBackground& sea = colors_.seaBackground();
    QPainter painter(this);
    if (!sea.useGradient) {
        painter.fillRect(rect(), sea.color1());
        return;
    }
    const auto [start, end] = seaGradientPoints(sea.angle);
    const auto inView = [this](QPointF unit) { return QPointF(unit.x() * width(), unit.y() * height()); };
    QLinearGradient gradient(inView(start), inView(end));
    gradient.setColorAt(0, sea.color1());
    gradient.setColorAt(1, sea.color2());
    painter.fillRect(rect(), gradient);
}
