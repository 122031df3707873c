#include "ui/layout/ToolWindowPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

struct PlacementFixture {
    QMainWindow mainWindow;
    ToolWindowPlacement placement { &mainWindow };

    PlacementFixture()
    {
        mainWindow.setGeometry(available().adjusted(20, 20, -20, -20));
        mainWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    }

    // Places and shows `window` as a controller does.
    void show(QWidget& window)
    {
        placement.place(window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(ToolWindowPlacement, FirstCentredOnTheMainWindowsScreenThenWhereTheUserLeftIt)
{
    PlacementFixture fixture;
    QWidget settings;
    settings.resize(300, 200);
    fixture.show(settings);
    EXPECT_TRUE(available().contains(settings.frameGeometry()));
    EXPECT_LE((settings.frameGeometry().center() - available().center()).manhattanLength(), 2);

    // Moved by the user, closed and opened again: where it was left.
    const QPoint left = available().topLeft() + QPoint(30, 40);
    settings.move(left);
    settings.close();
    fixture.show(settings);
    EXPECT_EQ(settings.pos(), left);

    // A window made anew (About is) comes back there too.
    settings.close();
    QWidget again;
    again.resize(320, 220);
    fixture.show(again);
    EXPECT_EQ(again.pos(), left);
}

TEST(ToolWindowPlacement, WindowsStayWhollyOnTheScreen)
{
    PlacementFixture fixture;
    // Taller than the space: its top edge, and the title bar, stay on screen.
    QWidget tall;
    tall.resize(300, available().height() + 200);
    fixture.show(tall);
    EXPECT_EQ(tall.frameGeometry().top(), available().top());

    // Left near the bottom edge, then grown (a Settings tab taller than the
    // last): pushed up to stay on screen.
    QWidget settings;
    settings.resize(300, 200);
    fixture.show(settings);
    settings.move(available().left() + 10, available().bottom() - 210);
    settings.resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(available().contains(settings.frameGeometry()));

    // Left half off the screen: back on it when shown again.
    settings.move(available().right() - 100, available().top() + 50);
    settings.close();
    fixture.show(settings);
    EXPECT_TRUE(available().contains(settings.frameGeometry()));
}

} // namespace
