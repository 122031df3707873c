/*
 * Checks the rectangle arithmetic that places windows on screens, and the saved form of the main
 * window's frame. The WindowPlacement functions take plain rectangles, so several screens and odd
 * sizes can be tried without a display. MainWindowFrame writes itself to a PreferenceStore as JSON
 * and reads itself back, answering with nothing when the value is unusable. The difference between
 * its seen frame and its window gives the decorations, the kind of margins that clientKeptInside()
 * works with.
 */
#include "app/layout/WindowPlacement.h"
#include "app/main/MainWindowFrame.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, FramesStayWhollyInsideTheirArea)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        QRect frame;
        QRect expected;
    };
    for (const Case& test : {
             // Frames are moved and keep their size: 1600 - 400 = 1200 and 1000 - 300 = 700. Where
             // the height does not fit, the top edge wins and the bottom hangs over.
             Case { QRect(100, 100, 400, 300), QRect(100, 100, 400, 300) }, // inside: untouched
             Case { QRect(1400, 900, 400, 300), QRect(1200, 700, 400, 300) }, // over the right and bottom edges
             Case { QRect(-50, -20, 400, 300), QRect(0, 0, 400, 300) }, // over the left and top edges
             Case { QRect(300, 200, 400, 1400), QRect(300, 0, 400, 1400) }, // taller than the screen: its top shows
         })
        EXPECT_EQ(WindowPlacement::keptInside(test.frame, screen), test.expected) << test.frame.x() << "," << test.frame.y();

    EXPECT_EQ(WindowPlacement::centredIn(QSize(400, 300), screen), QRect(600, 350, 400, 300));
    // The area's own origin counts: 1600 + (1280 - 400) / 2 = 2040.
    EXPECT_EQ(WindowPlacement::centredIn(QSize(400, 300), QRect(1600, 0, 1280, 800)), QRect(2040, 250, 400, 300));
    // Centring alone would put the top at -100, which would leave the upper edge off the screen.
    EXPECT_EQ(WindowPlacement::centredIn(QSize(500, 1200), screen).top(), 0);
}

// The window manager's title bar and borders count: the frame the user sees
// lands on the area, the window's own area inside it.
TEST(WindowPlacement, TheTitleBarStaysOnTheAreaAndALargerFrameShrinksToIt)
{
    const QRect screen(0, 0, 1280, 800);
    const QMargins decorations(1, 20, 1, 1);
    const QSize minimum(760, 520);
    struct Case {
        const char* name;
        QRect client;
        QMargins decorations;
        QRect expected;
    };
    for (const Case& test : {
             // Rectangles go in and come out without decorations, but the decorated frame is what
             // must fit. From the larger screen, 1698 × 1079 has a frame of 1700 × 1100, which is
             // cut to 1280 × 800; less the margins that leaves 1278 × 779 at (1, 20).
             Case { "inside", QRect(101, 120, 800, 600), decorations, QRect(101, 120, 800, 600) },
             Case { "at the top edge", QRect(100, 0, 800, 600), decorations, QRect(100, 20, 800, 600) },
             Case { "from a larger screen", QRect(301, 120, 1698, 1079), decorations, QRect(1, 20, 1278, 779) },
             Case { "larger, undecorated", QRect(301, 120, 1698, 1079), QMargins(), QRect(0, 0, 1280, 800) },
             Case { "never below the minimum", QRect(0, 0, 700, 400), decorations, QRect(1, 20, 760, 520) },
         }) {
        const QRect placed = WindowPlacement::clientKeptInside(test.client, test.decorations, screen, minimum);
        EXPECT_EQ(placed, test.expected) << test.name;
        EXPECT_GE(placed.top() - test.decorations.top(), screen.top()) << test.name;
    }
    // An area smaller than the minimum: the title bar still shows.
    const QRect tiny = WindowPlacement::clientKeptInside(QRect(50, 50, 800, 600), decorations, QRect(0, 0, 640, 480), minimum);
    // The minimum wins over the area, so the window hangs over at the right and bottom.
    EXPECT_EQ(tiny, QRect(1, 20, 760, 520));
}

TEST(WindowPlacement, AFrameBelongsToTheScreenItOverlapsMost)
{
    const std::vector<QRect> screens { QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 800) };
    EXPECT_EQ(WindowPlacement::areaOf(QRect(100, 100, 400, 300), screens), 0u);
    // 100 points lie on the first screen and 300 on the second. With a width of 150 in the next
    // line it is 100 against 50, so the first one wins.
    EXPECT_EQ(WindowPlacement::areaOf(QRect(1500, 100, 400, 300), screens), 1u);
    EXPECT_EQ(WindowPlacement::areaOf(QRect(1500, 100, 150, 300), screens), 0u);
    EXPECT_EQ(WindowPlacement::areaOf(QRect(1700, 900, 400, 300), screens), std::nullopt) << "below the second screen";
    EXPECT_EQ(WindowPlacement::areaOf(QRect(5000, 100, 400, 300), screens), std::nullopt);
}

TEST(WindowPlacement, TheFirstMainWindowUsesMostOfTheScreen)
{
    const QSize minimum(760, 520);
    // Nine tenths of each side, rounded down and centred: 1052 gives 946, and the top is 28 +
    // (1052 - 946) / 2 = 81.
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 28, 1920, 1052), minimum), QRect(96, 81, 1728, 946));
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 1280, 800), minimum), QRect(64, 40, 1152, 720));
    // A screen hardly larger than the minimum: the minimum, on the screen.
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 800, 560), minimum), QRect(20, 20, 760, 520));
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 640, 480), minimum).size(), minimum);

    // Where nine tenths would not read whole, as much of the room as reading takes.
    const QSize readable(1277, 800);
    // Nine tenths would be 1152 wide, less than the 1277 needed, so the frame grows to the
    // readable size as far as the screen allows. On 1366 × 768 that means 1277 × 768. The larger
    // screen below already offers enough and keeps its nine tenths.
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 1280, 800), minimum, readable), QRect(1, 0, 1277, 800));
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 1366, 768), minimum, readable), QRect(44, 0, 1277, 768));
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 28, 1920, 1052), minimum, readable), QRect(96, 81, 1728, 946));
    EXPECT_EQ(WindowPlacement::firstMainFrame(QRect(0, 0, 800, 560), minimum, readable), QRect(0, 0, 800, 560));
}

TEST(MainWindowFrame, RoundTripsThroughTheStoreAndIgnoresWhatIsNoFrame)
{
    PreferenceStore store;
    EXPECT_EQ(MainWindowFrame::stored(store), std::nullopt);
    // The negative x must survive, as it occurs with a screen to the left of the main one.
    const MainWindowFrame frame { QRect(-1200, 40, 1100, 700), true };
    frame.store(store);
    EXPECT_EQ(MainWindowFrame::stored(store), frame);

    // In turn: no object, a missing height, a fractional width, an empty width, text for a number,
    // and a height too large for an int. One bad field rejects the whole frame.
    for (const nlohmann::json& broken : {
             nlohmann::json("1100x700"),
             nlohmann::json { { "x", 0 }, { "y", 0 }, { "width", 1100 } },
             nlohmann::json { { "x", 0 }, { "y", 0 }, { "width", 1100.5 }, { "height", 700 } },
             nlohmann::json { { "x", 0 }, { "y", 0 }, { "width", 0 }, { "height", 700 } },
             nlohmann::json { { "x", "0" }, { "y", 0 }, { "width", 1100 }, { "height", 700 } },
             nlohmann::json { { "x", 0 }, { "y", 0 }, { "width", 1100 }, { "height", 1000000000000LL } },
         }) {
        store.setValue(MainWindowFrame::key, broken);
        EXPECT_EQ(MainWindowFrame::stored(store), std::nullopt) << broken.dump();
    }
    // The flag may be missing and then reads as false.
    store.setValue(MainWindowFrame::key, nlohmann::json { { "x", 5 }, { "y", 6 }, { "width", 800 }, { "height", 600 } });
    EXPECT_EQ(MainWindowFrame::stored(store), (MainWindowFrame { QRect(5, 6, 800, 600), false }));
}

TEST(MainWindowFrame, TheSeenFrameGivesTheDecorations)
{
    PreferenceStore store;
    const MainWindowFrame framed { QRect(101, 120, 800, 600), false, QRect(100, 100, 802, 621) };
    framed.store(store);
    ASSERT_EQ(MainWindowFrame::stored(store), framed);
    // Left 101 - 100 = 1 and top 120 - 100 = 20; on the right 802 - 1 - 800 = 1 and at the bottom
    // 621 - 20 - 600 = 1.
    EXPECT_EQ(framed.decorations(), QMargins(1, 20, 1, 1));

    // Without a seen frame, or with one that does not hold the window: none.
    EXPECT_EQ((MainWindowFrame { QRect(101, 120, 800, 600), false }).decorations(), QMargins());
    // This seen frame begins at 200, to the right of the window's left edge at 101, so margins
    // taken from it would be negative.
    EXPECT_EQ((MainWindowFrame { QRect(101, 120, 800, 600), false, QRect(200, 100, 802, 621) }).decorations(), QMargins());
    // A broken seen frame is left out; the window's own frame still counts.
    store.setValue(MainWindowFrame::key,
        nlohmann::json { { "x", 5 }, { "y", 6 }, { "width", 800 }, { "height", 600 }, { "seen", "802x621" } });
    EXPECT_EQ(MainWindowFrame::stored(store), (MainWindowFrame { QRect(5, 6, 800, 600), false }));
}

} // namespace
