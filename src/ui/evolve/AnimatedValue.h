#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>

class QVariantAnimation;

// A number that glides to each new target over a fixed time on an easing
// curve, calling `changed` at every step so its owner repaints. With
// animations off (tests, pictures) it jumps at once. Main thread only.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    AnimatedValue(double value, int durationMilliseconds, QEasingCurve::Type easing, std::function<void()> changed,
        QObject* parent);

    // Off: every later target is taken at once. On by default.
    static void setAnimated(bool animated);

    double value() const { return value_; }
    double target() const { return target_; }
    // Glides from the value of the moment; nothing when already heading there.
    void setTarget(double target);
    // Takes `value` at once, ending a glide.
    void jumpTo(double value);

private:
    double value_;
    double target_;
    std::function<void()> changed_;
    QVariantAnimation* animation_;
};
