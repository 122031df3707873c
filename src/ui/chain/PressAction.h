#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs an action once per left-button press anywhere on a widget, its
// children included (those added later too), as the button goes down and
// before any child acts on the press or its release. It watches the events
// without taking them, so every control keeps working. A quick second press,
// which Qt delivers as a double click, counts as a press. Owned by the
// widget. Main thread only.
class PressAction : public QObject {
    Q_OBJECT
public:
    PressAction(QWidget* root, std::function<void()> action);

    // Between the press and its release.
    bool isPressed() const { return isPressed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);

    std::function<void()> action_;
    bool isPressed_ = false;
};
