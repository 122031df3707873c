/*
 * Sits as an event filter on the root and the widgets below it, runs the action at the first left
 * press it sees and passes the event on. isPressed_ holds back repeats until a left release
 * arrives.
 */
#include "ui/chain/PressAction.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

PressAction::PressAction(QWidget* root, std::function<void()> action)
    : QObject(root)
    , action_(std::move(action))
{
    watch(root);
}

void PressAction::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        watch(child);
}

bool PressAction::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(child);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press a child ignores reaches its parent too: one action per press.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !isPressed_) {
            // Set before the action runs, so that a press delivered meanwhile, as from a nested
            // event loop, does not run it again.
            isPressed_ = true;
            if (action_)
                action_();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            isPressed_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
