#pragma once

class QVariantAnimation;
class QWidget;

// Whether a drop box is the target of a drag, and the tint that follows it:
// 0 idle … 1 targeted, eased over 0.15 s, repainting the box as it changes.
class DropTargetTint {
public:
    explicit DropTargetTint(QWidget& box);

    bool isTargeted() const { return isTargeted_; }
    double value() const { return value_; }
    // Without `animated` (tests, pictures) the tint jumps to its end at once.
    void setTargeted(bool targeted, bool animated);

private:
    QWidget& box_;
    QVariantAnimation* fade_;
    bool isTargeted_ = false;
    double value_ = 0;
};
