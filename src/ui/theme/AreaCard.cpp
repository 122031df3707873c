/*
 * Keeps a card placed over its parent by watching the parent's resize events, with the rectangle
 * itself left to the subclass's placement and the face drawn by whoever calls paintFace.
 */
#include "ui/theme/AreaCard.h"

#include "app/theme/ThemePalette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double cornerRadius = 6;
constexpr double cardOpacity = 0.92;
constexpr double areaShare = 0.4;

} // namespace

AreaCard::AreaCard(QWidget* area)
    : QWidget(area)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The area is used at once, so it must not be null. Nothing is placed yet, as placement is
    // pure virtual until the subclass is built.
    area->installEventFilter(this);
}

AreaCard::~AreaCard()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

double AreaCard::rowWidth(double areaWidth)
{
    // An area 800 wide allows 320; from 1050 up the cap of 420 holds.
    return std::min(areaShare * areaWidth, maxRowWidth);
}

void AreaCard::place()
{
    if (parentWidget())
        setGeometry(placement(parentWidget()->size()));
}

void AreaCard::paintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor face = ThemePalette::control;
    face.setAlphaF(static_cast<float>(cardOpacity));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(card, face);
}

bool AreaCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
