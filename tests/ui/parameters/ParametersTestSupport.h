#pragma once

// Pointer events sent the way the window system sends them, through the
// widget's window: Qt picks the widget under the pointer, keeps sending to the
// one that took the press, turns a quick second press into a double click, and
// every event carries its own modifiers (QTest's widget moves carry none).

#include <QTest>
#include <QWidget>
#include <QWindow>

class Pointer {
public:
    // Positions are in `target`'s coordinates; its window must be shown.
    explicit Pointer(QWidget& target)
        : target_(target)
    {
    }

    void press(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        send(QTest::MousePress, Qt::LeftButton, at, modifiers);
    }
    void move(QPointF at, Qt::KeyboardModifiers modifiers = {}) { send(QTest::MouseMove, Qt::NoButton, at, modifiers); }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        send(QTest::MouseRelease, Qt::LeftButton, at, modifiers);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        send(QTest::MouseClick, Qt::LeftButton, at, modifiers);
    }
    // Two clicks in quick succession, at one place.
    void doubleClick(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        send(QTest::MouseDClick, Qt::LeftButton, at, modifiers);
    }

private:
    void send(QTest::MouseAction action, Qt::MouseButton button, QPointF at, Qt::KeyboardModifiers modifiers)
    {
        QWidget* top = target_.window();
        QTest::mouseEvent(action, top->windowHandle(), button, modifiers, target_.mapTo(top, at.toPoint()));
    }

    QWidget& target_;
};
