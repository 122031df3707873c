/*
 * Drives the help window through its controller as a user would, by tapping tabs, resizing,
 * closing and reopening, and reads the resulting widgets back. The fixture owns the preferences,
 * colours and controller, and its tests show the window before touching it. Selecting a page or
 * subpage fills the content with block views, which the helpers pick out by block type. Tests that
 * need no window build block or text views directly. The picture folder is state shared across
 * tests, so the test that changes it also puts it back.
 */
#include "ui/help/LearnBlockView.h"
#include "ui/help/LearnPicture.h"
#include "ui/help/LearnStyle.h"
#include "ui/help/LearnSubpageView.h"
#include "ui/help/LearnTab.h"
#include "ui/help/LearnTextView.h"
#include "ui/help/LearnView.h"
#include "ui/help/LearnWindowController.h"
#include "ui/commands/CommandAction.h"

#include "app/commands/CommandRegistry.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

class LearnWindow : public ::testing::Test {
protected:
    // The order matters: the colours are built from the store and the controller from the colours,
    // and destruction runs the other way round, so neither outlives what it was given.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    LearnWindowController controller { colors };

    // Waits until the window is on screen, because the tests go on to click it, grab it and read
    // its geometry. An ASSERT can't be used in a function that returns a value, so a window that
    // is not exposed in time is reported and the test carries on.
    LearnView& shown()
    {
        controller.show();
        LearnView* view = controller.window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        return *view;
    }
};

void tap(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Page and subpage as one pair, so that a single comparison checks both and prints both on
// failure.
std::pair<int, int> place(const LearnView& view)
{
    return { view.pageIndex(), view.subpageIndex() };
}

// Collects the shown blocks whose variant holds the given type, in the order of the content. The
// pointers belong to the view, so fetch them again after selecting a page or subpage.
template <class Block>
std::vector<LearnBlockView*> blocksOf(const LearnView& view)
{
    std::vector<LearnBlockView*> found;
    for (LearnBlockView* block : view.content()->blockViews()) {
        if (std::holds_alternative<Block>(block->block()))
            found.push_back(block);
    }
    return found;
}

// The colour of a badge as drawn, below its number.
QColor middleColor(QWidget& widget)
{
    // The grabbed image is measured in device pixels, hence the ratio: at ratio 2, a badge 20 high
    // gives 40 rows and the sample is taken from row 40 - 8 = 32, clear of the number in the
    // middle.
    const QImage image = widget.grab().toImage();
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(image.width() / 2, image.height() - static_cast<int>(4 * ratio));
}

TEST_F(LearnWindow, IsOneWindowThatKeepsItsPlaceWhenClosed)
{
    // The controller makes no window until it is first shown.
    EXPECT_EQ(controller.window(), nullptr);
    LearnView& view = shown();
    EXPECT_EQ(view.windowTitle(), "Learn Tidewhelk");
    EXPECT_EQ(view.size(), QSize(860, 680));
    EXPECT_EQ(view.minimumSize(), QSize(620, 400));
    EXPECT_TRUE(view.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(view.windowFlags() & Qt::WindowMinimizeButtonHint);
    controller.show();
    EXPECT_EQ(controller.window(), &view);
    int learnWindows = 0;
    // Top-level widgets include hidden ones, so a second window would be counted even if it were
    // not visible. Each comparison adds 0 or 1.
    for (QWidget* window : QApplication::topLevelWidgets())
        learnWindows += qobject_cast<LearnView*>(window) != nullptr;
    EXPECT_EQ(learnWindows, 1);

    // The page has to be tapped first, since a page tap goes back to subpage 0.
    tap(view.pageTabs()[3]);
    tap(view.subpageTabs()[2]);
    ASSERT_EQ(place(view), std::make_pair(3, 2));
    // The view is still used after closing, so closing may only hide the window; deleting it would
    // leave this reference dangling.
    EXPECT_TRUE(view.close());
    EXPECT_FALSE(view.isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), &view);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(place(view), std::make_pair(3, 2));
    EXPECT_TRUE(view.pageTabs()[3]->isSelected());
    EXPECT_TRUE(view.subpageTabs()[2]->isSelected());
}

TEST_F(LearnWindow, TheHelpItemOpensIt)
{
    CommandRegistry commands;
    QAction item("Learn Tidewhelk");
    // Bound before the command exists, which shows that the item follows the registry: it starts
    // disabled and becomes enabled on registration, without being bound again.
    CommandAction::bind(item, CommandID::learn, commands);
    EXPECT_FALSE(item.isEnabled()) << "nothing registered yet";
    controller.registerCommand(commands);
    EXPECT_TRUE(item.isEnabled());
    item.trigger();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
}

TEST_F(LearnWindow, APageTapOpensItsFirstSubpageEveryTime)
{
    LearnView& view = shown();
    // Kept to compare with at the end, when a tap on the first tab must lead back to the same
    // subpage.
    const QUuid quickStart = view.content()->subpageID();
    tap(view.pageTabs()[1]);
    EXPECT_EQ(place(view), std::make_pair(1, 0));
    ASSERT_EQ(view.subpageTabs().size(), 3u);
    tap(view.subpageTabs()[1]);
    EXPECT_EQ(place(view), std::make_pair(1, 1));
    EXPECT_EQ(view.content()->subpageID(), LearnPage::all()[1].subpages[1].id);
    tap(view.pageTabs()[2]);
    EXPECT_EQ(place(view), std::make_pair(2, 0));
    tap(view.pageTabs()[1]);
    EXPECT_EQ(place(view), std::make_pair(1, 0)) << "the subpage last seen is not restored";
    EXPECT_EQ(view.content()->subpageID(), LearnPage::all()[1].subpages[0].id);
    tap(view.pageTabs()[0]);
    EXPECT_EQ(view.content()->subpageID(), quickStart);

    // A press that leaves the tab before its release is no tap.
    QTest::mousePress(view.pageTabs()[4], Qt::LeftButton);
    // The point lies outside the tab, above and to the left of it, so page 0 must stay selected.
    QTest::mouseRelease(view.pageTabs()[4], Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(place(view), std::make_pair(0, 0));
}

TEST_F(LearnWindow, QuickStartHasNoSubpageRowAndOpensOnItsName)
{
    LearnView& view = shown();
    EXPECT_EQ(place(view), std::make_pair(0, 0));
    EXPECT_FALSE(view.subpageRow()->isVisible());
    EXPECT_TRUE(view.subpageTabs().empty());
    const auto headings = blocksOf<LearnHeading>(view);
    ASSERT_FALSE(headings.empty());
    // The heading must be the very first block, not merely the first among headings.
    EXPECT_EQ(view.content()->blockViews().front(), headings.front());
    EXPECT_EQ(headings.front()->findChild<LearnTextView*>()->plainText(), "Tidewhelk");
    tap(view.pageTabs()[4]);
    EXPECT_TRUE(view.subpageRow()->isVisible());
}

TEST_F(LearnWindow, IndicesBeyondTheTableShowTheLastPageAndSubpage)
{
    LearnView& view = shown();
    // Out-of-range indices are clamped: with five pages 9 becomes 4, and as that page has two
    // subpages, 7 becomes 1.
    view.selectPage(9);
    EXPECT_EQ(view.shownPage(), 4);
    view.selectSubpage(7);
    EXPECT_EQ(view.shownSubpage(), 1);
    EXPECT_EQ(view.content()->subpageID(), LearnPage::all()[4].subpages[1].id);
}

TEST_F(LearnWindow, TheColumnFillsNarrowWindowsAndStaysCentredInWideOnes)
{
    LearnView& view = shown();
    // The full width of the column, with padding on both sides. Below it the column takes the
    // whole viewport; above it the column keeps this width and is centred.
    constexpr int padded = LearnStyle::columnWidth + 2 * LearnStyle::columnPadding;
    view.resize(620, 600);
    // Lets pending layout work run; otherwise the geometry read below could still be that of the
    // old size.
    QApplication::processEvents();
    const QWidget* viewport = view.scrollArea()->viewport();
    // Guards the case itself: in a wider viewport the checks below would not be about a narrow
    // window.
    ASSERT_LT(viewport->width(), padded);
    EXPECT_EQ(view.content()->column()->geometry(), QRect(0, 0, viewport->width(), view.content()->height()));
    EXPECT_EQ(view.content()->width(), viewport->width());

    // The overview picture shrinks to the column, its markers with it.
    view.scrollArea()->verticalScrollBar()->setValue(0);
    const auto pictures = view.content()->findChildren<LearnPictureView*>();
    ASSERT_FALSE(pictures.isEmpty());
    for (const LearnPictureView* picture : pictures) {
        // Half a point of slack allows for rounding, and the height-to-width ratio below shows
        // that the picture shrinks without being distorted.
        EXPECT_LE(picture->pictureRect().width(), viewport->width() - 2 * LearnStyle::columnPadding + 0.5);
        EXPECT_NEAR(picture->pictureRect().height() / picture->pictureRect().width(),
            picture->naturalSize().height() / picture->naturalSize().width(), 0.01);
    }

    view.resize(1100, 600);
    QApplication::processEvents();
    const int width = viewport->width();
    EXPECT_EQ(view.content()->column()->geometry().width(), padded);
    // Whole-number division, as in the layout: 7 spare pixels would put 3 on the left and 4 on the
    // right.
    EXPECT_EQ(view.content()->column()->geometry().left(), (width - padded) / 2);
}

TEST_F(LearnWindow, AMissingPictureShowsTheDashedPlaceholderWithItsCaption)
{
    const QTemporaryDir empty;
    // Set before the window is first shown, so that its content is built without pictures.
    LearnPicture::setResourceRoot(empty.path());
    LearnView& view = shown();
    view.selectPage(0);
    // Restored before any assertion can leave the test early, as later tests would otherwise look
    // in the empty folder. The blocks already built keep their placeholders.
    LearnPicture::setResourceRoot(LearnPicture::defaultResourceRoot());

    const auto images = blocksOf<LearnImage>(view);
    ASSERT_EQ(images.size(), 2u);
    for (LearnBlockView* block : images) {
        EXPECT_EQ(block->findChild<LearnPictureView*>(), nullptr);
        const auto* placeholder = block->findChild<LearnPlaceholder*>();
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->description(), std::get<LearnImage>(block->block()).caption);
        QStringList texts;
        for (const LearnTextView* text : placeholder->findChildren<LearnTextView*>())
            texts << text->plainText();
        EXPECT_EQ(texts, QStringList({ "ILLUSTRATION", placeholder->description() }));
    }
    // With the pictures back, the next subpage shown loads them.
    view.selectPage(0);
    // The views are fetched anew, because selecting page 0 rebuilds its blocks even though that
    // page is already shown.
    for (LearnBlockView* block : blocksOf<LearnImage>(view)) {
        EXPECT_NE(block->findChild<LearnPictureView*>(), nullptr) << std::get<LearnImage>(block->block()).fileName.toStdString();
        EXPECT_EQ(block->findChild<LearnPlaceholder*>(), nullptr);
    }
}

TEST_F(LearnWindow, SymbolsShowInsideTextsAndUnclosedMarkersShowAsWritten)
{
    LearnView& view = shown();
    view.selectPage(1);
    view.selectSubpage(2);
    const LearnTextView* title = nullptr;
    for (const LearnTextView* text : view.content()->findChildren<LearnTextView*>()) {
        // Compared with the text as written, mark-up included; the plain text has a single
        // replacement character where the symbol stands.
        if (text->text() == "Drop on the {sf:waveform.path} tab")
            title = text;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->symbols(), QStringList { "waveform.path" });
    EXPECT_EQ(title->plainText(), QString("Drop on the ") + QChar::ObjectReplacementCharacter + " tab");

    // Even in rich mode, a marker without its closing brace, HTML tags and double spaces must all
    // come through unchanged.
    const LearnTextView literal("a {sf:folder and <b>b</b>  c", LearnTextView::Markup::rich,
        { QFont(), Qt::white });
    EXPECT_TRUE(literal.symbols().isEmpty());
    EXPECT_EQ(literal.plainText(), "a {sf:folder and <b>b</b>  c");
}

TEST_F(LearnWindow, StepsCountFromOneInEveryList)
{
    LearnView& view = shown();
    int lists = 0;
    for (int page = 0; page < 5; ++page) {
        view.selectPage(page);
        // The bound moves along with the shown subpage, so it is the break that ends the loop.
        // With three subpages, 0 to 2 are shown as asked, then 3 is clamped to 2 and differs. A
        // page without subpages stops at 1.
        for (int subpage = 0; subpage <= view.shownSubpage() + 3; ++subpage) {
            view.selectSubpage(subpage);
            if (view.shownSubpage() != subpage)
                break;
            for (LearnBlockView* block : blocksOf<LearnSteps>(view)) {
                ++lists;
                // Starts afresh for each list, so numbering that ran on from an earlier list would
                // fail.
                int expected = 0;
                for (const LearnListMark* mark : block->findChildren<LearnListMark*>())
                    EXPECT_EQ(mark->number(), ++expected);
                EXPECT_EQ(expected, std::get<LearnSteps>(block->block()).items.size());
            }
        }
    }
    // Without this total the test would also pass if no list were found at all.
    EXPECT_EQ(lists, 5);
}

TEST_F(LearnWindow, TilesAndSwatchesTakeTheirTints)
{
    // One row for each tint, in a block view made without a window, so tiles can be matched to
    // tints by position.
    const LearnBlock symbols = LearnSymbols { {
        { QUuid::createUuid(), "folder", "N", "", LearnTint::neutral },
        { QUuid::createUuid(), "square", "A", "", LearnTint::accent },
        { QUuid::createUuid(), "waveform.path.ecg", "M", "", LearnTint::modulation },
        { QUuid::createUuid(), "lightbulb.fill", "E", "", LearnTint::evolve },
    } };
    const LearnBlock swatches = LearnColors { {
        { QUuid::createUuid(), LearnTint::neutral, "N", "plain <i>text</i>" },
        { QUuid::createUuid(), LearnTint::accent, "A", "" },
    } };
    const LearnBlockView symbolRows(symbols, colors);
    const LearnBlockView colorRows(swatches, colors);
    const auto tiles = symbolRows.findChildren<LearnSymbolTile*>();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->symbolColor(), LearnStyle::primaryText) << "a neutral symbol is the rows' light grey";
    EXPECT_EQ(tiles[1]->symbolColor(), colors.accent());
    EXPECT_EQ(tiles[2]->symbolColor(), colors.modulation());
    EXPECT_EQ(tiles[3]->symbolColor(), colors.evolve());
    const auto swatchViews = colorRows.findChildren<LearnSwatch*>();
    ASSERT_EQ(swatchViews.size(), 2);
    EXPECT_EQ(swatchViews[0]->swatchColor(), LearnStyle::secondaryText) << "a neutral swatch is the secondary grey";
    EXPECT_EQ(swatchViews[1]->swatchColor(), colors.accent());
    QStringList texts;
    for (const LearnTextView* text : colorRows.findChildren<LearnTextView*>())
        texts << text->plainText();
    EXPECT_TRUE(texts.contains("plain <i>text</i>")) << "a colour row's text has no mark-up";
}

TEST_F(LearnWindow, AThemeChangeRepaintsDotsBadgesAndCallouts)
{
    LearnView& view = shown();
    // The first value colours the badges and the third is the evolve colour, which the tip takes.
    // Swapping red and blue between the two calls therefore changes both.
    colors.applyHexes({ 0xFF0000, 0x00FF00, 0x0000FF }, "custom", false);
    view.selectPage(0);
    QApplication::processEvents();
    LearnListMark* badge = blocksOf<LearnSteps>(view).front()->findChild<LearnListMark*>();
    ASSERT_NE(badge, nullptr);
    const QColor before = middleColor(*badge);
    // The limits leave room for a pixel that is blended or shaded away from pure red.
    EXPECT_GT(before.red(), 200);
    EXPECT_LT(before.blue(), 60);

    colors.applyHexes({ 0x0000FF, 0x00FF00, 0xFF0000 }, "custom", false);
    // The same badge is grabbed without selecting the page again, so a view that is already built
    // has to follow the theme.
    const QColor after = middleColor(*badge);
    EXPECT_GT(after.blue(), 200);
    EXPECT_LT(after.red(), 60);
    const LearnCallout* tip = blocksOf<LearnTip>(view).front()->findChild<LearnCallout*>();
    EXPECT_EQ(tip->calloutColor(), QColor(0xFF0000)) << "a tip takes the evolve colour";
}

} // namespace
