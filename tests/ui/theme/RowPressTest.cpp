#include "ui/theme/RowPress.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <vector>

namespace {

QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    return QMouseEvent(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
}

// What the press does through one gesture: the drags it began and the click
// its release made, as row numbers.
struct Outcome {
    std::vector<int> drags;
    std::optional<int> click;
    bool operator==(const Outcome&) const = default;
};

struct Gesture {
    const char* name;
    Qt::MouseButton pressed;
    std::optional<int> row; // under the press
    std::vector<QPoint> moves; // from the press, with the pressed button held
    Qt::MouseButton released;
    Outcome outcome;
};

Outcome run(const Gesture& gesture)
{
    RowPress<int> press;
    const QPoint start(40, 20);
    press.press(mouse(QEvent::MouseButtonPress, start, gesture.pressed, gesture.pressed), gesture.row);
    Outcome outcome;
    QPoint at = start;
    for (const QPoint& move : gesture.moves) {
        at = start + move;
        if (const auto drag = press.dragOnMove(mouse(QEvent::MouseMove, at, Qt::NoButton, gesture.pressed))) {
            EXPECT_EQ(drag->point, start) << "a drag starts where the press was";
            outcome.drags.push_back(drag->row);
        }
    }
    if (const auto click = press.clickOnRelease(mouse(QEvent::MouseButtonRelease, at, gesture.released, Qt::NoButton)))
        outcome.click = click->row;
    // The press is over: a second release clicks nothing.
    EXPECT_FALSE(press.clickOnRelease(mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton)));
    return outcome;
}

} // namespace

// The rules both lists of the window share: within clickSlop points a press is
// a click, further it is a drag, begun once and never a click.
TEST(RowPress, TellsClicksFromDragsByHowFarThePressMoved)
{
    const Gesture gestures[] = {
        { "still", Qt::LeftButton, 3, {}, Qt::LeftButton, { {}, 3 } },
        { "four points across", Qt::LeftButton, 3, { { 4, 0 } }, Qt::LeftButton, { {}, 3 } },
        { "four points up", Qt::LeftButton, 3, { { 0, -4 } }, Qt::LeftButton, { {}, 3 } },
        { "a little over four on the slant", Qt::LeftButton, 3, { { 3, 3 } }, Qt::LeftButton, { { 3 }, std::nullopt } },
        { "out and back in", Qt::LeftButton, 3, { { 5, 0 }, { 0, 0 } }, Qt::LeftButton, { { 3 }, std::nullopt } },
        { "far: one drag", Qt::LeftButton, 3, { { 5, 0 }, { 30, 0 }, { 60, 9 } }, Qt::LeftButton, { { 3 }, std::nullopt } },
        { "off the rows", Qt::LeftButton, std::nullopt, { { 30, 0 } }, Qt::LeftButton, {} },
        { "a right press", Qt::RightButton, 3, { { 30, 0 } }, Qt::RightButton, {} },
        { "a left press ended by another button", Qt::LeftButton, 3, {}, Qt::RightButton, {} },
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        EXPECT_EQ(run(gesture), gesture.outcome);
    }
}

TEST(RowPress, AMoveWithoutTheLeftButtonBeginsNoDragAndAnotherPressForgetsTheFirst)
{
    RowPress<int> press;
    press.press(mouse(QEvent::MouseButtonPress, { 0, 0 }, Qt::LeftButton, Qt::LeftButton), 1);
    EXPECT_FALSE(press.dragOnMove(mouse(QEvent::MouseMove, { 30, 0 }, Qt::NoButton, Qt::NoButton)));
    press.press(mouse(QEvent::MouseButtonPress, { 0, 0 }, Qt::RightButton, Qt::RightButton), 2);
    EXPECT_FALSE(press.clickOnRelease(mouse(QEvent::MouseButtonRelease, { 0, 0 }, Qt::LeftButton, Qt::NoButton)));

    // Qt's double click arrives as a press like any other.
    press.press(mouse(QEvent::MouseButtonDblClick, { 0, 0 }, Qt::LeftButton, Qt::LeftButton), 4);
    const auto click = press.clickOnRelease(mouse(QEvent::MouseButtonRelease, { 2, 0 }, Qt::LeftButton, Qt::NoButton));
    ASSERT_TRUE(click);
    EXPECT_EQ(click->row, 4);
}
