#include "ui/theme/DropTargetTint.h"

#include <QVariantAnimation>
#include <QWidget>

DropTargetTint::DropTargetTint(QWidget& box)
    : box_(box)
    , fade_(new QVariantAnimation(&box))
{
    fade_->setDuration(150);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(fade_, &QVariantAnimation::valueChanged, &box, [this](const QVariant& value) {
        value_ = value.toDouble();
        box_.update();
    });
}

void DropTargetTint::setTargeted(bool targeted, bool animated)
{
    if (isTargeted_ == targeted)
        return;
    isTargeted_ = targeted;
    fade_->stop();
    if (!animated) {
        value_ = targeted ? 1 : 0;
        box_.update();
        return;
    }
    fade_->setStartValue(value_);
    fade_->setEndValue(targeted ? 1.0 : 0.0);
    fade_->start();
}
