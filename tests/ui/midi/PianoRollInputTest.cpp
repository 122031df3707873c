// The piano roll's input in a real (offscreen) window: the press clock, the
// wheel and the pinch, middle-button panning, scrolling past the edge during a
// drag, the grid's keys and a release that never comes.

#include "ui/midi/PianoRollHost.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoKeysView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRulerView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the piano roll by sending hand-made Qt events straight to its widgets, then checks the
// model, the zoom and the grid's origin. A test calls show() first, since the other instance
// helpers dereference the model and the host it makes. The pointer helpers all go through mouse(),
// which stamps each event with the fixture's own clock, so time passes only when a test advances
// it. Events are delivered synchronously, so results can be checked as soon as a helper returns.
class PianoRollInputTest : public ::testing::Test {
protected:
    void SetUp() override { registerThemeFonts(); }

    // A 64-bar sequence with `notes`, shown at 700 × 500 and zoomed to 40
    // points per beat and rows of 14, with room to scroll both ways.
    void show(std::vector<MIDINote> notes, MIDIEditorTool tool = MIDIEditorTool::arrow)
    {
        // The length is in beats: 256 beats at 4 to the bar make the 64 bars.
        slot.setMIDISequence(MIDISequence { QStringLiteral("Riff"), std::move(notes), 256 });
        model = std::make_unique<MIDIEditorModel>(&slot);
        model->setTool(tool);
        host = std::make_unique<PianoRollHost>(*model, colors);
        host->resize(700, 500);
        host->show();
        // The host's deferred size report refits the zoom, so it has to run before the fixed zoom
        // is set; run later, it would replace the 40 points per beat.
        QApplication::processEvents();
        model->viewport().setZoom(40, 14);
        // This puts beat 10 (400 / 40) at the left edge and leaves room on every side, so
        // scrolling or zooming in a test does not stop at a limit.
        grid()->scrollTo(QPointF(400, 800));
    }

    PianoRollContentView* grid() const { return host->content(); }
    // The viewport point over `pitch`'s row at `beat`.
    QPointF pointOf(double beat, int64_t pitch) const
    {
        // Rows count down from pitch 127 at the top, and the half aims at the row's middle. Beat
        // 20.5 at pitch 60 is (820, 945) in the grid, so (420, 145) in the viewport after show().
        // The origin is read at the call, so a point worked out before a scroll is stale after it.
        return QPointF(beat * model->viewport().pointsPerBeat(), (127.0 - double(pitch) + 0.5) * model->viewport().rowHeight())
            - grid()->origin();
    }

    // A mouse event at a viewport point, with our own clock.
    void mouse(QEvent::Type type, const QPointF& point, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, point, grid()->mapToGlobal(point), button, buttons, modifiers,
            QPointingDevice::primaryPointingDevice());
        // Presses without an advance of the clock between them carry the same time.
        event.setTimestamp(clock);
        QApplication::sendEvent(grid(), &event);
    }
    void press(const QPointF& point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, point, button, button, modifiers);
    }
    void dragTo(const QPointF& point, Qt::MouseButton button = Qt::LeftButton)
    {
        // By Qt's convention a move has no causing button; the held one appears only in the button
        // state. On a release it is the other way round.
        mouse(QEvent::MouseMove, point, Qt::NoButton, button);
    }
    void release(const QPointF& point, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, point, button, Qt::NoButton);
    }

    // A wheel event over `widget` at its point `point`.
    static void wheel(QWidget* widget, const QPointF& point, QPoint pixelDelta, QPoint angleDelta,
        Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(point, widget->mapToGlobal(point), pixelDelta, angleDelta, Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }

    static void key(QWidget* widget, int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // Members are destroyed in reverse order, so the host goes before the model, the slot and the
    // colours it was built from.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PluginModuleInstance slot;
    std::unique_ptr<MIDIEditorModel> model;
    std::unique_ptr<PianoRollHost> host;
    // In milliseconds, like Qt's event timestamps.
    ulong clock = 1000;
};

} // namespace

TEST_F(PianoRollInputTest, TheSecondPressOfADoubleClickIsCountedByOurClock)
{
    show({ { 20, 1, 60, 100 } });
    const QPointF note = pointOf(20.5, 60);
    // Far apart in time: two single clicks, which select.
    press(note);
    release(note);
    // The presses fall at 1000, 2000 and 2080, so only the last pair is close enough to count as a
    // double click.
    clock += 1000;
    press(note);
    release(note);
    EXPECT_EQ(model->notes().size(), 1u);
    // Within the double-click time: the second press deletes.
    clock += 80;
    // Qt delivers the second press of a double click as this type in place of an ordinary press.
    mouse(QEvent::MouseButtonDblClick, note, Qt::LeftButton, Qt::LeftButton);
    release(note);
    EXPECT_TRUE(model->notes().empty());
}

TEST_F(PianoRollInputTest, TheWheelZoomsAroundThePointerWithCtrlOrAlt)
{
    show({});
    const QPointF pointer(300, 200);
    // Reads the origin anew at each call, so the same lambda gives the point under the pointer
    // before and after the zoom.
    const auto gridPoint = [&] { return grid()->origin() + pointer; };
    struct Case {
        const char* what;
        QPoint pixelDelta;
        QPoint angleDelta;
        Qt::KeyboardModifiers modifiers;
        double timeFactor;
        double rowFactor;
    };
    // A notch of 120 changes the zoom by 6 %. A pixel delta wins over the angle delta: 25 pixels
    // give 1 + 25/100 = 1.25. At that rate -90 pixels would give 0.1, but the factor stops at 0.5.
    for (const Case& c : {
             Case { "wheel notch, Ctrl", {}, { 0, 120 }, Qt::ControlModifier, 1.06, 1 },
             Case { "precise, Ctrl", { 0, 25 }, { 0, 300 }, Qt::ControlModifier, 1.25, 1 },
             Case { "wheel notch, Alt", {}, { 0, -120 }, Qt::AltModifier, 1, 0.94 },
             Case { "X11's sideways Alt wheel", {}, { 120, 0 }, Qt::AltModifier, 1, 1.06 },
             Case { "both keys: time only", {}, { 0, 120 }, Qt::ControlModifier | Qt::AltModifier, 1.06, 1 },
             Case { "no delta", {}, { 0, 0 }, Qt::ControlModifier, 1, 1 },
             Case { "a factor below 0.5", { 0, -90 }, {}, Qt::ControlModifier, 0.5, 1 },
         }) {
        model->viewport().setZoom(40, 14);
        grid()->scrollTo(QPointF(400, 800));
        const QPointF before = gridPoint();
        // The pointer is over x 700 of the grid, which is beat 17.5. At a factor of 1.06 that beat
        // lies at 742, so the origin has to move from 400 to 442; at 0.5 it moves to 50, still
        // clear of the left limit.
        const double beat = before.x() / model->viewport().pointsPerBeat();
        const double row = before.y() / model->viewport().rowHeight();
        const QPointF origin = grid()->origin();
        wheel(grid(), pointer, c.pixelDelta, c.angleDelta, c.modifiers);
        EXPECT_DOUBLE_EQ(model->viewport().pointsPerBeat(), 40 * c.timeFactor) << c.what;
        EXPECT_DOUBLE_EQ(model->viewport().rowHeight(), 14 * c.rowFactor) << c.what;
        // The grid point under the pointer stays there.
        EXPECT_NEAR(gridPoint().x() / model->viewport().pointsPerBeat(), beat, 1e-9) << c.what;
        EXPECT_NEAR(gridPoint().y() / model->viewport().rowHeight(), row, 1e-9) << c.what;
        // A zoom of time alone must leave the vertical origin exactly equal, not merely near.
        if (c.rowFactor == 1) {
            EXPECT_EQ(grid()->origin().y(), origin.y()) << c.what;
        }
    }

    // Over the keys and the ruler it zooms the same way.
    model->viewport().setZoom(40, 14);
    wheel(host->keys(), QPointF(20, 100), {}, { 0, 120 }, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(model->viewport().rowHeight(), 14 * 1.06);
    // No reset is needed here: the Alt wheel changed only the row height, so time still stands at
    // 40.
    wheel(host->ruler(), QPointF(100, 10), {}, { 0, 120 }, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->viewport().pointsPerBeat(), 40 * 1.06);
}

TEST_F(PianoRollInputTest, APlainWheelScrollsTheGridAlsoOverTheKeys)
{
    show({});
    const QPointF origin = grid()->origin();
    wheel(grid(), QPointF(300, 200), {}, { 0, -120 }, {});
    // Only the direction is checked, not the distance: a negative delta moves the origin down, a
    // positive one back up.
    EXPECT_GT(grid()->origin().y(), origin.y());
    EXPECT_EQ(model->viewport().rowHeight(), 14);
    const QPointF scrolled = grid()->origin();
    wheel(host->keys(), QPointF(20, 100), {}, { 0, 120 }, {});
    EXPECT_LT(grid()->origin().y(), scrolled.y());
}

TEST_F(PianoRollInputTest, APinchZoomsTimeKeepingTheLeftEdge)
{
    show({});
    const double leftBeat = grid()->origin().x() / model->viewport().pointsPerBeat();
    // The value 0.25 is a relative change, so 40 becomes 40 × 1.25 = 50. Beat 10 stays at the left
    // edge with the origin at 500; anchoring at the pointer, as the wheel does, would give 575.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(300, 200),
        QPointF(300, 200), grid()->mapToGlobal(QPointF(300, 200)), 0.25, {}, 0);
    QApplication::sendEvent(grid(), &pinch);
    EXPECT_DOUBLE_EQ(model->viewport().pointsPerBeat(), 50);
    EXPECT_EQ(model->viewport().rowHeight(), 14);
    EXPECT_NEAR(grid()->origin().x() / model->viewport().pointsPerBeat(), leftBeat, 1e-9);
}

TEST_F(PianoRollInputTest, TheMiddleButtonPansWithTheHand)
{
    show({ { 20, 1, 60, 100 } });
    const QPointF origin = grid()->origin();
    press(QPointF(300, 200), Qt::MiddleButton);
    EXPECT_TRUE(grid()->isPanning());
    dragTo(QPointF(200, 150), Qt::MiddleButton);
    // The origin moves against the pointer: 100 left and 50 up adds (100, 50), so the grid follows
    // the hand.
    EXPECT_EQ(grid()->origin(), origin + QPointF(100, 50));
    EXPECT_EQ(grid()->cursor().shape(), Qt::ClosedHandCursor);
    release(QPointF(200, 150), Qt::MiddleButton);
    EXPECT_FALSE(grid()->isPanning());
    EXPECT_EQ(model->notes().size(), 1u);
    // Panning leaves no undo step.
    EXPECT_EQ(model->undoManager().index(), 0);
}

TEST_F(PianoRollInputTest, ADragPastTheEdgeScrollsTowardIt)
{
    show({});
    const QPointF origin = grid()->origin();
    const QSizeF visible = grid()->visibleSize();
    press(QPointF(300, 200));
    dragTo(QPointF(visible.width() + 25, 200));
    // The pointer is 25 past the right edge and the grid scrolls by those 25 within the move
    // itself, as no other events are processed here. The y of 200 lies inside, so the vertical
    // origin stays.
    EXPECT_EQ(grid()->origin(), origin + QPointF(25, 0));
    ASSERT_TRUE(grid()->marquee());
    // The marquee is in grid coordinates, so its right edge lies 50 past the old visible edge: 25
    // from the scroll and 25 from the pointer.
    EXPECT_EQ(grid()->marquee()->right(), grid()->origin().x() + visible.width() + 25)
        << "the marquee follows the pointer into the scrolled grid";
    release(QPointF(visible.width() + 25, 200));
    EXPECT_FALSE(grid()->marquee());
}

TEST_F(PianoRollInputTest, BackspaceDeleteAndEscape)
{
    show({ { 20, 1, 60, 100 }, { 21, 1, 62, 100 }, { 22, 1, 64, 100 } });
    model->setSelection({ model->notes()[0].id });
    key(grid(), Qt::Key_Backspace);
    EXPECT_EQ(model->notes().size(), 2u);
    // The first note is gone, so the id is read again from the notes that remain.
    model->setSelection({ model->notes()[0].id });
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(model->notes().size(), 1u);
    model->selectAll();
    key(grid(), Qt::Key_Escape);
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(model->notes().size(), 1u);
}

// A release that never comes (the grab went to another window) ends the
// gesture as a release would: its step is recorded, and later edits are steps
// of their own.
TEST_F(PianoRollInputTest, ALostReleaseEndsTheGesture)
{
    show({ { 20, 1, 60, 100 }, { 24, 1, 60, 100 } });
    press(pointOf(20.5, 60));
    // Both points lie well inside the viewport, so no edge scroll shifts the origin that pointOf()
    // subtracts.
    dragTo(pointOf(21.5, 62));
    // The next move comes without the button.
    mouse(QEvent::MouseMove, pointOf(22, 62), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(grid()->gesture().isActive());
    EXPECT_FALSE(model->gestureStart());
    EXPECT_EQ(model->undoManager().index(), 1);
    // The dragged note is still selected, so Delete removes it and adds a second step.
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(model->undoManager().index(), 2);

    // The window lost the focus in mid-drag.
    press(pointOf(24.5, 60));
    dragTo(pointOf(25.5, 60));
    // Here no further move arrives; the loss of focus alone has to end the drag and record the
    // third step.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(grid(), &focusOut);
    EXPECT_FALSE(model->gestureStart());
    EXPECT_EQ(model->undoManager().index(), 3);
}
