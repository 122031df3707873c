/*
 * Watches a box's drag events through an event filter and turns them into a targeted flag and a
 * tint. An accepted enter sets the flag, a leave or a drop clears it, and setTargeted then fades
 * the tint or sets it at once. The four drag events are consumed here, so the box's own handlers
 * do not see them; other events pass on.
 */
#include "ui/theme/DropTarget.h"

#include <QDropEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace {

bool animated = true;

} // namespace

void DropTarget::setAnimated(bool on)
{
    animated = on;
}

DropTarget::DropTarget(QWidget& box, Handlers handlers)
    : QObject(&box)
    , box_(box)
    , handlers_(std::move(handlers))
    , fade_(new QVariantAnimation(&box))
{
    box.setAcceptDrops(true);
    box.installEventFilter(this);
    fade_->setDuration(150);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(fade_, &QVariantAnimation::valueChanged, &box, [this](const QVariant& value) {
        tint_ = value.toDouble();
        box_.update();
    });
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &box_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!handlers_.accepts || !handlers_.accepts(*drag)) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragMove:
        // Qt sends moves only after an accepted enter, so accepts is not asked again.
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setTargeted(false);
        if (handlers_.drop)
            handlers_.drop(*drop);
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

void DropTarget::setTargeted(bool targeted)
{
    if (isTargeted_ == targeted)
        return;
    isTargeted_ = targeted;
    fade_->stop();
    if (!animated) {
        tint_ = targeted ? 1 : 0;
        box_.update();
        return;
    }
    // The fade starts from the present tint, so a drag that leaves at 0.4 fades from 0.4 to 0
    // without a jump.
    fade_->setStartValue(tint_);
    fade_->setEndValue(targeted ? 1.0 : 0.0);
    fade_->start();
}
