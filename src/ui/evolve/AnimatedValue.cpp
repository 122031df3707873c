/*
 * Runs one Qt animation from the value of the moment to the latest target, storing each step
 * before the callback hears of it. A new target or a jump stops the glide under way first.
 */
#include "ui/evolve/AnimatedValue.h"

#include <QVariantAnimation>

namespace {

// Shared by all instances and read when a target is set, so a glide already under way runs on.
bool animated = true;

} // namespace

void AnimatedValue::setAnimated(bool on)
{
    animated = on;
}

AnimatedValue::AnimatedValue(double value, int durationMilliseconds, QEasingCurve::Type easing,
    std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , value_(value)
    , target_(value)
    , changed_(std::move(changed))
    , animation_(new QVariantAnimation(this))
{
    animation_->setDuration(durationMilliseconds);
    animation_->setEasingCurve(easing);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& step) {
        value_ = step.toDouble();
        if (changed_)
            changed_();
    });
}

void AnimatedValue::setTarget(double target)
{
    if (target == target_)
        return;
    if (!animated) {
        jumpTo(target);
        return;
    }
    target_ = target;
    animation_->stop();
    // A glide from 0 to 10 that is sent to 4 while at 6 goes on from 6, without a jump.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void AnimatedValue::jumpTo(double value)
{
    animation_->stop();
    target_ = value;
    // The target is set even when the value already matches; only the callback is skipped, as
    // nothing needs repainting.
    if (value == value_)
        return;
    value_ = value;
    if (changed_)
        changed_();
}
