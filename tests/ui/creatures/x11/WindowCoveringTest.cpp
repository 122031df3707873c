// A window covered by another on a real X server (Xvfb, no compositor): the
// watcher reports it hidden once another window covers it whole, visible again
// once it is uncovered, and not for a partial covering.

#include "ui/creatures/WindowVisibilityWatcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A plain top-level window at `geometry`, shown and exposed.
std::unique_ptr<QWidget> shownWindow(const QRect& geometry)
{
    auto window = std::make_unique<QWidget>();
    window->setGeometry(geometry);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

} // namespace

TEST(WindowCoveringTest, AWindowCoveredWholeCountsAsHiddenUntilUncovered)
{
    const auto window = shownWindow(QRect(100, 100, 300, 200));
    auto* panel = new QWidget(window.get());
    panel->setGeometry(10, 10, 100, 100);
    panel->show();
    WindowVisibilityWatcher watcher(*panel);
    QSignalSpy changes(&watcher, &WindowVisibilityWatcher::visibleChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.windowIsVisible(); }, 10'000));

    // Partly covered: still seen.
    auto partial = shownWindow(QRect(300, 250, 300, 200));
    EXPECT_TRUE(watcher.windowIsVisible());

    auto cover = shownWindow(QRect(50, 50, 500, 400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isVisible(); }, 10'000));
    EXPECT_FALSE(watcher.windowIsVisible());
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().at(0).toBool(), false);

    cover->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isVisible(); }, 10'000));
    EXPECT_EQ(changes.last().at(0).toBool(), true);

    // Covered again after being shown again, and uncovered by closing the cover.
    cover->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isVisible(); }, 10'000));
    cover.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isVisible(); }, 10'000));
}
