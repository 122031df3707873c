// The main window framed by a real window manager (openbox on Xvfb, started
// here): a frame stored on a larger screen, and one stored with the window's
// own area only, come back with the title bar on the screen; closing stores
// the frame the user saw, and the window comes back exactly there.

#include "ui/main/MainWindowTestSupport.h"

#include "support/WindowManager.h"

#include "app/main/MainWindowFrame.h"

#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

class FramedMainWindowTest : public MainWindowFixture {
protected:
    WindowManager windowManager;
    QRect screen;

    void SetUp() override
    {
        ASSERT_TRUE(windowManager.frames());
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindowFixture::SetUp();
        window.reset(); // each test stores a frame first, then opens the window
    }

    // The window opened over what is stored, shown and framed.
    void openWindow()
    {
        makeWindow(quietOptions());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->frameMargins().top() > 0; }, 20'000));
    }

    // The whole frame, title bar first, on the screen (after the window's own
    // correction, which follows its first exposure).
    ::testing::AssertionResult frameIsOnTheScreen()
    {
        if (QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 10'000))
            return ::testing::AssertionSuccess();
        const QRect frame = window->frameGeometry();
        return ::testing::AssertionFailure() << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                             << "x" << frame.height() << " off the screen";
    }
};

TEST_F(FramedMainWindowTest, AFrameStoredOnALargerScreenComesBackWholeOnThisOne)
{
    ASSERT_LT(screen.width(), 1700);
    const QMargins decorations(1, 20, 1, 1);
    const QRect seen(300, 100, 1700, 1100);
    MainWindowFrame { seen.marginsRemoved(decorations), false, seen }.store(PreferenceStore::shared());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(frameIsOnTheScreen());
    EXPECT_EQ(window->frameGeometry().top(), screen.top());
}

TEST_F(FramedMainWindowTest, AFrameOfTheWindowsOwnAreaComesBackWithItsTitleBarOnTheScreen)
{
    // As versions that kept only the window's own area stored it, at the top
    // of the screen.
    PreferenceStore::shared().setValue(MainWindowFrame::key,
        nlohmann::json { { "x", 40 }, { "y", screen.top() }, { "width", 900 }, { "height", 600 }, { "maximized", false } });
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(frameIsOnTheScreen());
    EXPECT_EQ(window->size(), QSize(900, 600));
}

TEST_F(FramedMainWindowTest, TheFirstWindowAndAClosedOneAreWhollyOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(frameIsOnTheScreen());

    // Closed where the user left it, it stores what the user saw and comes back there.
    window->resize(900, 600);
    window->move(screen.left() + 30, screen.top() + 40);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return window->frameGeometry().topLeft() == QPoint(30, 40) + screen.topLeft() && window->width() == 900;
    }, 10'000));
    const QRect seen = window->frameGeometry();
    ASSERT_TRUE(window->close());
    const std::optional<MainWindowFrame> stored = MainWindowFrame::stored(PreferenceStore::shared());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->seen, seen);
    window.reset();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() == seen; }, 10'000));
}

} // namespace
