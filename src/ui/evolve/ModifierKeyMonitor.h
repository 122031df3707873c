#pragma once

#include <QObject>
#include <Qt>

#include <functional>

// Watches the application's key presses and releases of Ctrl and Shift (the
// Evolve button's keys, EvolveControls::heldKeys) and reports the two keys
// held after each one, so that a label can follow them
// at once, without the mouse moving (Qt sends no event for a change of the
// modifier keys alone). It filters the application's events while it lives
// and never consumes one. Main thread only.
class ModifierKeyMonitor : public QObject {
    Q_OBJECT
public:
    explicit ModifierKeyMonitor(std::function<void(Qt::KeyboardModifiers held)> changed, QObject* parent = nullptr);
    ~ModifierKeyMonitor() override;

    // The Ctrl and Shift held after a key event: the event's modifiers with the
    // event's own key counted as held on a press and as let go on a release
    // (platforms disagree on whether a modifier key's event includes itself).
    static Qt::KeyboardModifiers heldAfter(bool isPress, int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(Qt::KeyboardModifiers)> changed_;
};
