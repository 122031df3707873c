/*
 * Watches the application's key events through an event filter and reports which modifiers are
 * held after each press or release of Control or Shift.
 */
#include "ui/evolve/ModifierKeyMonitor.h"

#include "app/evolve/EvolveControls.h"

#include <QCoreApplication>
#include <QKeyEvent>

ModifierKeyMonitor::ModifierKeyMonitor(std::function<void(Qt::KeyboardModifiers held)> changed, QObject* parent)
    : QObject(parent)
    , changed_(std::move(changed))
{
    QCoreApplication::instance()->installEventFilter(this);
}

ModifierKeyMonitor::~ModifierKeyMonitor()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

Qt::KeyboardModifiers ModifierKeyMonitor::heldAfter(bool isPress, int key, Qt::KeyboardModifiers modifiers)
{
    Qt::KeyboardModifier own = Qt::NoModifier;
    if (key == Qt::Key_Control)
        own = Qt::ControlModifier;
    else if (key == Qt::Key_Shift)
        own = Qt::ShiftModifier;
    // The event's modifiers may not yet reflect the key that caused it, so that key's flag is set
    // from the press or release itself: pressing Shift while Control is held gives both, and
    // releasing it leaves Control.
    if (own != Qt::NoModifier)
        modifiers.setFlag(own, isPress);
    return EvolveControls::heldKeys(modifiers);
}

bool ModifierKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift)
            changed_(heldAfter(type == QEvent::KeyPress, key->key(), key->modifiers()));
    }
    // The event is only observed and still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
