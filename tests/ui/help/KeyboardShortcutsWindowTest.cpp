/*
 * Checks the Keyboard Shortcuts window through its controller: it is built on the first show, kept
 * through a close, fixed in size, and laid out in two columns. Labels are found by the text they
 * show, and key labels are told apart by the width of their column. The number of key labels is
 * held against the items in ShortcutList, so the window and the list must change together.
 */
#include "ui/help/KeyboardShortcutsWindow.h"
#include "ui/help/KeyboardShortcutsWindowController.h"

#include "app/help/ShortcutList.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Matches the whole text and returns the first hit, or null if no label shows it, so callers check
// before they use it.
QLabel* labelShowing(const QWidget& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

TEST(KeyboardShortcutsWindow, IsOneWindowKeptWhenClosed)
{
    KeyboardShortcutsWindowController controller;
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    KeyboardShortcutsWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller.show();
    EXPECT_EQ(controller.window(), window);

    // A scroll bar clamps to its range, so this needs a list that overflows the window by at least
    // 200 pixels.
    window->scrollArea()->verticalScrollBar()->setValue(200);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->scrollArea()->verticalScrollBar()->value(), 200) << "back as it was";
}

TEST(KeyboardShortcutsWindow, IsAFixedFloatingWindowWhoseLongListScrolls)
{
    KeyboardShortcutsWindowController controller;
    controller.show();
    KeyboardShortcutsWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Keyboard Shortcuts");
    EXPECT_EQ(window.size(), QSize(540, 500));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.windowType(), Qt::Window) << "a tool window would keep Ctrl+W from closing it";
    EXPECT_GT(window.scrollArea()->verticalScrollBar()->maximum(), 0);
    // A maximum of 0 leaves no way to scroll sideways, so the rows fit the width.
    EXPECT_EQ(window.scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST(KeyboardShortcutsWindow, LongKeysWrapInTheirColumnBesideTheFirstLineOfTheirText)
{
    KeyboardShortcutsWindowController controller;
    controller.show();
    KeyboardShortcutsWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QLabel* keys = labelShowing(window, "Middle mouse button drag");
    QLabel* what = labelShowing(window, "Move the roll (the hand)");
    ASSERT_TRUE(keys && what);
    EXPECT_EQ(keys->width(), KeyboardShortcutsWindow::keysWidth);
    EXPECT_GE(keys->height(), 2 * keys->fontMetrics().lineSpacing()) << "wrapped";
    // Both are mapped to the window, as their own positions count from whatever parent each has.
    EXPECT_EQ(keys->mapTo(&window, QPoint()).y(), what->mapTo(&window, QPoint()).y()) << "first lines side by side";
    EXPECT_EQ(what->mapTo(&window, QPoint()).x() - keys->mapTo(&window, QPoint()).x(), KeyboardShortcutsWindow::keysWidth + 12);

    // No key text is cut: each breaks into lines that fit its column.
    int keyLabels = 0;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Width is the only mark of a key label here, so any other label of that width would be
        // counted too and upset the total below.
        if (label->width() != KeyboardShortcutsWindow::keysWidth)
            continue;
        ++keyLabels;
        EXPECT_LE(label->minimumSizeHint().width(), KeyboardShortcutsWindow::keysWidth) << label->text().toStdString();
    }
    EXPECT_EQ(keyLabels, 72);

    int lines = 0;
    for (const ShortcutList::Section& section : ShortcutList::sections()) {
        EXPECT_NE(labelShowing(window, section.title), nullptr);
        lines += static_cast<int>(section.items.size());
    }
    // The same 72 as the key labels above: one for each item. A new shortcut changes both numbers.
    EXPECT_EQ(lines, 72);
}

} // namespace
