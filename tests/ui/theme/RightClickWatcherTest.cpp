/*
 * Clicks at chosen points of a shown window and checks which RightClickWatcher closures run, in
 * what order, and that the press still reaches the widget below. MarkedWindow nests one marked
 * widget in another; their closures and the window's context-menu handler append to one shared
 * list, so a single comparison covers both the calls and their order. Each test waits for
 * exposed() before it clicks, and click() empties the list first, so it returns only what that
 * click set off.
 */
#include "ui/theme/RightClickWatcher.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// A shown window with two nested marked widgets, counting what a right click
// sets off in order: the markers' closures, then the context menu.
struct MarkedWindow {
    QWidget window;
    QWidget* outer = new QWidget(&window);
    QWidget* inner = new QWidget(outer);
    // Kept so that a test can replace the outer closure through setAction.
    RightClickWatcher* outerWatcher;
    QStringList calls;

    MarkedWindow()
    {
        window.setGeometry(100, 100, 300, 200);
        outer->setGeometry(20, 20, 200, 150);
        inner->setGeometry(10, 10, 50, 40);
        // The context-menu event goes to the widget under the mouse and,
        // ignored there, up to the window.
        window.setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(&window, &QWidget::customContextMenuRequested, &window, [this] { calls << "menu"; });
        outerWatcher = new RightClickWatcher(*outer, [this] { calls << "outer"; });
        new RightClickWatcher(*inner, [this] { calls << "inner"; });
        window.show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&window); }

    QStringList click(Qt::MouseButton button, QPoint inWindow, Qt::KeyboardModifiers modifiers = {})
    {
        calls.clear();
        // Clicks the QWindow rather than a widget, so Qt itself finds the widget under the point.
        // The handle exists because the constructor has already shown the window.
        QTest::mouseClick(window.windowHandle(), button, modifiers, inWindow);
        return calls;
    }
};

TEST(RightClickWatcher, ARightClickCallsEveryMarkerUnderItThenTheMenuOpens)
{
    MarkedWindow marked;
    ASSERT_TRUE(marked.exposed());
    // inner spans window points (30,30) to (79,69); outer (20,20) to (219,169).
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint point;
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
    };
    // The point (80,70) is one past inner's last point (79,69) on both axes but still within
    // outer, so only outer's closure runs before the menu.
    const Case cases[] = {
        { "plain left click", Qt::LeftButton, { 40, 40 }, {}, {} },
        { "Control-click is no right click", Qt::LeftButton, { 40, 40 }, Qt::ControlModifier, {} },
        { "both nested markers", Qt::RightButton, { 40, 40 }, {}, { "outer", "inner", "menu" } },
        { "inner's origin corner counts", Qt::RightButton, { 30, 30 }, {}, { "outer", "inner", "menu" } },
        { "inner's far edges are outside", Qt::RightButton, { 80, 70 }, {}, { "outer", "menu" } },
        { "outer alone", Qt::RightButton, { 200, 150 }, {}, { "outer", "menu" } },
        { "outside every marker", Qt::RightButton, { 250, 180 }, {}, { "menu" } },
        { "with Control held", Qt::RightButton, { 40, 40 }, Qt::ControlModifier, { "outer", "inner", "menu" } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(marked.click(test.button, test.point, test.modifiers), test.calls) << test.what;
}

TEST(RightClickWatcher, HiddenMarkersAndThoseOfAnotherWindowAtTheSamePlaceAreNotCalled)
{
    MarkedWindow marked;
    // Another window exactly over the first, marked all over.
    MarkedWindow other;
    // Both windows have the same geometry, so a match by screen position alone would call this
    // marker too.
    other.outer->setGeometry(0, 0, 300, 200);
    ASSERT_TRUE(marked.exposed() && other.exposed());

    EXPECT_EQ(marked.click(Qt::RightButton, { 40, 40 }), (QStringList { "outer", "inner", "menu" }));
    EXPECT_TRUE(other.calls.isEmpty());

    marked.inner->hide();
    EXPECT_EQ(marked.click(Qt::RightButton, { 40, 40 }), (QStringList { "outer", "menu" }));
    // Shown again so that, in the next click, only its parent keeps it from being visible.
    marked.inner->show();
    // Hidden through its parent.
    marked.outer->hide();
    EXPECT_EQ(marked.click(Qt::RightButton, { 40, 40 }), (QStringList { "menu" }));
}

TEST(RightClickWatcher, DestroyedMarkersDropOutAndTheLatestClosureIsCalled)
{
    MarkedWindow marked;
    ASSERT_TRUE(marked.exposed());
    // Deleting a child widget also removes it from its parent, so the window will not delete it a
    // second time.
    delete marked.inner;
    EXPECT_EQ(marked.click(Qt::RightButton, { 40, 40 }), (QStringList { "outer", "menu" }));

    // A selection may rebuild the views under the mouse: the outer marker's
    // closure destroys a marker that was matched too.
    auto* row = new QWidget(marked.outer);
    row->setGeometry(10, 10, 50, 40);
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    new RightClickWatcher(*row, [&marked] { marked.calls << "row"; });
    marked.outerWatcher->setAction([&marked, row] {
        marked.calls << "rebuilt";
        delete row;
    });
    // The outer closure runs first, so row is gone before its turn and "row" never appears in the
    // list.
    EXPECT_EQ(marked.click(Qt::RightButton, { 40, 40 }), (QStringList { "rebuilt", "menu" }));
}

TEST(RightClickWatcher, ThePressReachesTheWidgetUnderTheMouse)
{
    struct PressCounter : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent* event) override
        {
            ++presses;
            QWidget::mousePressEvent(event);
        }
    };
    MarkedWindow marked;
    auto* target = new PressCounter(marked.inner);
    // Covers inner completely, so the click at window point (40,40) lands on it at (10,10).
    target->setGeometry(0, 0, 50, 40);
    target->show();
    ASSERT_TRUE(marked.exposed());
    marked.click(Qt::RightButton, { 40, 40 });
    EXPECT_EQ(target->presses, 1);
}

} // namespace
