#pragma once

#include <QObject>

#include <functional>

class QDropEvent;
class QVariantAnimation;
class QWidget;

// A drop box's side of a drag, taken from the box's own drag events: a drag
// that `accepts` takes enters (its proposed action accepted, any other is
// refused), lights the box while it hovers and lets go of it when it leaves or
// drops; a drop goes to `drop`, which accepts or ignores it, with the box
// already unlit. The tint follows: 0 idle … 1 targeted, eased over 0.15 s,
// repainting the box as it changes. Main thread only.
class DropTarget : public QObject {
public:
    struct Handlers {
        std::function<bool(const QDropEvent& drag)> accepts;
        std::function<void(QDropEvent& drop)> drop;
    };

    // Makes the box take drops; lives as long as the box.
    DropTarget(QWidget& box, Handlers handlers);

    bool isTargeted() const { return isTargeted_; }
    double tint() const { return tint_; }

    // For every drop box: without animation (tests, pictures) the tint jumps
    // to its end at once.
    static void setAnimated(bool animated);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);

    QWidget& box_;
    Handlers handlers_;
    QVariantAnimation* fade_;
    bool isTargeted_ = false;
    double tint_ = 0;
};
