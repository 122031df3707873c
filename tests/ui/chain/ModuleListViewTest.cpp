/*
 * Drives a real chain list, bound to a real window state and shown in a window, with synthetic
 * mouse, wheel and key events. The harness fills the chain first, then builds the list and settles
 * its layout, so a test starts from finished geometry. Tests change slots, selection or focus
 * through the state and read back frames, styles, scroll position and loop brackets. Slot rows are
 * painted except the one under the pointer, where a live row widget stands, so the pointer has to
 * be moved onto a row before its buttons can be used. Slides are switched off around each test,
 * which lets a frame be read directly after a change.
 */
#include "ChainViewTestSupport.h"

#include "app/chain/ModuleListState.h"
#include "app/main/MainState.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "chain/ModuleStore.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SilentMainState.h"
#include "ui/chain/AddPluginRow.h"
#include "ui/chain/LoopLines.h"
#include "ui/chain/ModuleListView.h"
#include "ui/chain/PluginRow.h"

#include "app/chain/ModuleListModel.h"
#include "ui/theme/SlotCheckbox.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The largest difference of one colour channel between two pictures of one
// size; 255 when the sizes differ.
int largestChannelDifference(const QImage& first, const QImage& second)
{
    // Two null pictures have equal sizes and no pixels, so without the null check a pair of failed
    // grabs would count as identical.
    if (first.size() != second.size() || first.isNull())
        return 255;
    // Both pictures go to one format without premultiplied alpha, so the channels compare like for
    // like whatever format each grab came in.
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The measure is the worst single channel, not a sum: a pixel off by 2 in red and 1 in
            // blue counts as 2.
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return largest;
}

// A real list bound to a real window state, shown in a window of its own,
// with `count` slots holding built-in modules (or as many empty slots); slides
// are off.
class ListHarness {
public:
    // The chain is filled before the list is made, so the list starts on finished slots. The
    // right-click action captures this harness, which therefore has to stay where it was built.
    ListHarness(ThemeColors& colors, int count, QSize size = { 360, 420 }, PluginRow::Environment rows = {},
        bool emptySlots = false)
    {
        if (emptySlots) {
            // Empty slots reach the store in a single call, which keeps a chain of 20000 cheap to
            // set up; they need no load either.
            ModuleStore::Slots made;
            for (int index = 0; index < count; ++index)
                made.push_back(store().makeSlot());
            store().setPlugins(std::move(made));
        }
        // Each load is waited for before the next slot is added, so no row is still loading when
        // the list appears. Index 0 gives "Amp 1".
        for (int index = 0; index < count && !emptySlots; ++index) {
            const auto slot = store().addSlot();
            waitForTask(slot->load(moduleDescriptor(ModuleType::amplitude, "Amp " + std::to_string(index + 1)), false));
        }
        list = new ModuleListView(state().chainPanel(), state().sourcePanel(), state().keyboard(), colors,
            { .horizontalPadding = 10, .onRightClick = [this] { ++rightClicks; }, .rowEnvironment = std::move(rows) });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout already belongs to the window, so adding the list makes the window its parent
        // and owner; the plain pointer is never deleted here.
        layout->addWidget(list);
        window.resize(size);
        window.show();
        // Showing a window leaves layout work in the event queue. Running it here gives the first
        // frames a test reads their final size.
        QApplication::processEvents();
    }

    MainState& state() const { return *silent.state; }
    ModuleStore& store() const { return state().moduleStore(); }
    // The index is looked up in the chain as it stands at the call. After a removal or a move the
    // same index names another slot, so tests that follow one slot across a change keep their own
    // copy of the pointer.
    const std::shared_ptr<PluginModuleInstance>& slot(size_t index) const { return store().plugins()[index]; }
    QWidget& viewport() const { return *list->scrollArea().viewport(); }
    // The slot's row in the content's coordinates, and how it is drawn.
    QRect frame(size_t index) const { return list->rowFrame(slot(index)->id()).value(); }
    // A slot without a row makes value() throw here as in frame(), which fails the test; a test
    // that expects no row asks the list itself.
    ChainRowStyle style(size_t index) const { return list->rowStyle(slot(index)->id()).value(); }
    // The pointer moved onto the slot's row: the live row that stands there now.
    PluginRow& pointAt(size_t index) const
    {
        // Frames count from the top of the content, the event from the top of the viewport. A row
        // centred at 500 with the list scrolled by 300 gets its move at 200. The row has to be in
        // view, or the point falls outside the viewport.
        sendMouse(viewport(), QEvent::MouseMove, frame(index).center() - QPoint(0, scroll()), Qt::NoButton);
        PluginRow& live = list->rowUnderPointer();
        // These checks do not stop the test, and the reference comes back either way. Take it anew
        // once the pointer or the rows have moved, since the live row may then show another slot.
        EXPECT_EQ(live.slot(), slot(index));
        EXPECT_TRUE(live.isVisible());
        return live;
    }
    // A point of `widget` in the content's coordinates.
    QPoint inContent(const QWidget& widget, QPoint point) const
    {
        return widget.mapTo(&viewport(), point) + QPoint(0, scroll());
    }
    int scroll() const { return list->scrollArea().verticalScrollBar()->value(); }
    // The part of the content the viewport shows.
    std::pair<int, int> shownRange() const
    {
        return { scroll(), scroll() + list->scrollArea().viewport()->height() };
    }
    bool fullyShown(const QRect& shown) const
    {
        const auto [top, bottom] = shownRange();
        // QRect::bottom() is one less than top plus height, so the sum is used against the
        // exclusive end. A row at 210 with height 30 ends at 240 and still fits a range of 0 to
        // 240.
        return shown.top() >= top && shown.top() + shown.height() <= bottom;
    }

    // Declared before the window so that it is destroyed after it: the window takes the list down
    // while the state the list is bound to still exists.
    SilentMainState silent;
    QWidget window;
    ModuleListView* list = nullptr;
    int rightClicks = 0;
};

} // namespace

class ModuleListViewTest : public ::testing::Test {
protected:
    // Runs once for each suite, and a suite derived from this fixture inherits it, so the fonts
    // are registered again for that one.
    static void SetUpTestSuite() { registerThemeFonts(); }
    // The switch is static and so shared by all lists in the process. It has to be off before a
    // test builds its list, and TearDown puts it back for whatever runs next.
    void SetUp() override { ModuleListView::setAnimated(false); }
    void TearDown() override { ModuleListView::setAnimated(true); }

    // Has to stand before the colours, which are built from its store and destroyed ahead of it.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
};

TEST_F(ModuleListViewTest, RowsStandInChainOrderWithTheGutterOnlyWhileALoopIsDrawn)
{
    ListHarness empty(colors, 0, { 240, 300 });
    EXPECT_EQ(empty.list->title().text(), "Effect Chain");
    EXPECT_EQ(empty.list->gutterWidth(), 0);
    const QRect add = empty.list->addPluginFrame();
    EXPECT_EQ(add.topLeft(), QPoint(10, 0));
    // The 20 is the harness's horizontal padding of 10 on both sides.
    EXPECT_EQ(add.width(), empty.list->contentSize().width() - 20);
    EXPECT_EQ(empty.list->addPluginRow().geometry(), add) << "the live Add Plugin row stands on its frame";
    EXPECT_TRUE(empty.list->loopLines().brackets().empty());
    // No minimum width without loops: the content follows a narrow panel.
    empty.window.resize(150, 300);
    QApplication::processEvents();
    EXPECT_EQ(empty.list->contentSize().width(), empty.list->scrollArea().viewport()->width());

    ListHarness looped(colors, 3, { 150, 300 });
    std::vector<int> tops;
    for (size_t index = 0; index < 3; ++index)
        tops.push_back(looped.frame(index).y());
    EXPECT_EQ(tops[0], 0);
    EXPECT_EQ(tops[1], looped.frame(0).height());
    // Rows follow each other without a gap, each top being the previous top plus the previous
    // height.
    EXPECT_EQ(tops[2], tops[1] + looped.frame(1).height());
    EXPECT_EQ(looped.list->addPluginFrame().y(), tops[2] + looped.frame(2).height());
    // bottom() is the last line inside the frame, hence the 1 before the 10 left free below. An
    // Add Plugin row at 90 with height 30 has its bottom at 119, and the content is 130 high.
    EXPECT_EQ(looped.list->contentSize().height(), looped.list->addPluginFrame().bottom() + 1 + 10);

    // Slots are indexed from 0 but loop targets count from 1, so this sends the third slot back to
    // the first. No events are run before the checks, so the list has to lay itself out again
    // within the call.
    looped.slot(2)->setLoopBackTo(1);
    EXPECT_EQ(looped.list->gutterWidth(), 12);
    // The window is 150 wide, so this width can't come from the panel: a drawn loop gives the
    // content a minimum, and the list then scrolls sideways.
    EXPECT_EQ(looped.list->contentSize().width(), 220) << "200 for rows and gutter, 10 each side";
    EXPECT_EQ(looped.frame(0).width(), 220 - 20 - 12);
    ASSERT_EQ(looped.list->loopLines().brackets().size(), 1u);
    // The upright 6 pt right of the rows, the tip 2 pt above the first row's middle.
    const LoopBracket& bracket = looped.list->loopLines().brackets()[0];
    // Left edge plus width, since QRect::right() is one less. Rows at 10 with width 188 end at
    // 198, which puts the upright at 204 and the tip at 199.
    const double rowsRight = looped.frame(0).x() + looped.frame(0).width();
    EXPECT_EQ(bracket.line[1].x(), rowsRight + 6);
    // The middle is taken in floating point because QRect::center() rounds: a row from 0 with
    // height 30 has its middle at 15, not 14, and the tip belongs at 13.
    EXPECT_EQ(bracket.arrowhead[0], QPointF(rowsRight + 1, QRectF(looped.frame(0)).center().y() - 2));

    // A target of 0 means no loop, which takes both the bracket and its gutter away.
    looped.slot(2)->setLoopBackTo(0);
    EXPECT_EQ(looped.list->gutterWidth(), 0);
    EXPECT_TRUE(looped.list->loopLines().brackets().empty());
}

TEST_F(ModuleListViewTest, AHandleDragPreviewsWithBracketsAndMovesTheSlotOnceOnRelease)
{
    ListHarness harness(colors, 4);
    // The fourth slot loops back to the third.
    harness.slot(3)->setLoopBackTo(3);
    // A copy of the starting order, so that original[n] keeps naming the same slot after the chain
    // has been reordered.
    std::vector<std::shared_ptr<PluginModuleInstance>> original = harness.store().plugins();
    QSignalSpy moves(&harness.store(), &ModuleStore::pluginsChanged);

    // The first slot's handle to the middle of the last row, with QTest's own mouse.
    QWidget& handle = harness.pointAt(0).dragHandle();
    const QPoint start = handle.rect().center();
    // QTest takes positions local to the widget that gets the event. The point is built in the
    // viewport, with the handle's own x and the last row's middle, then mapped into the handle
    // before the press starts anything.
    const QPoint lastMiddle = handle.mapFrom(&harness.viewport(),
        QPoint(handle.mapTo(&harness.viewport(), start).x(), harness.frame(3).center().y() - harness.scroll()));
    QTest::mousePress(&handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(&handle, start + QPoint(0, 4));
    QTest::mouseMove(&handle, lastMiddle);

    // Mid-drag: the preview order, the dragged look, the brackets of the preview.
    ASSERT_TRUE(harness.list->listState().drag());
    // The first slot goes to the end and the other three move up by one place.
    const std::vector<QUuid> preview { original[1]->id(), original[2]->id(), original[3]->id(), original[0]->id() };
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    EXPECT_EQ(harness.store().plugins(), original) << "the chain waits for the release";
    EXPECT_TRUE(harness.list->rowStyle(original[0]->id())->isDragged);
    EXPECT_FALSE(harness.list->rowStyle(original[1]->id())->isDragged);
    EXPECT_TRUE(harness.list->rowUnderPointer().rowStyle().isDragged) << "the live row keeps its slot";
    for (size_t index = 0; index < preview.size(); ++index)
        EXPECT_EQ(harness.list->rowFrame(preview[index])->y(), harness.list->rowFrame(preview[0])->height() * static_cast<int>(index));
    // In the preview the looping slot stands third: its loop goes back to the second row only.
    ASSERT_EQ(harness.list->loopLines().brackets().size(), 1u);
    // A copy, because it is compared with the bracket drawn after the release.
    const LoopBracket bracket = harness.list->loopLines().brackets()[0];
    // The looping slot is third in the preview, so its target of 3 would be its own row and is
    // drawn as 2, where original[2] stands. With rows 30 high the line leaves at 60 + 15 + 2 = 77
    // and the tip ends at 30 + 15 - 2 = 43.
    EXPECT_EQ(bracket.line[0].y(), QRectF(*harness.list->rowFrame(original[3]->id())).center().y() + 2);
    EXPECT_EQ(bracket.arrowhead[0].y(), QRectF(*harness.list->rowFrame(original[2]->id())).center().y() - 2);
    EXPECT_EQ(moves.count(), 0);

    QTest::mouseRelease(&handle, Qt::LeftButton, {}, lastMiddle);
    EXPECT_EQ(moves.count(), 1) << "one move on release";
    EXPECT_EQ(harness.store().plugins(),
        (std::vector<std::shared_ptr<PluginModuleInstance>> { original[1], original[2], original[3], original[0] }));
    EXPECT_EQ(original[3]->loopBackTo(), 2) << "the loop target is pulled back before its slot";
    EXPECT_FALSE(harness.list->listState().drag());
    // The filter that catches Escape belongs to a running drag and has to go with it, or it would
    // go on seeing keys meant for others.
    EXPECT_FALSE(harness.list->listState().isEscapeFilterInstalled());
    EXPECT_FALSE(harness.list->rowStyle(original[0]->id())->isDragged);
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    EXPECT_EQ(harness.list->loopLines().brackets()[0], bracket) << "the release moves no row";

    // Escape during a drag puts the rows back and the release changes nothing.
    QWidget& second = harness.pointAt(1).dragHandle();
    // The handles are alike in every row, so the local start point of the first drag serves here
    // too.
    sendMouse(second, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(second, QEvent::MouseMove, start + QPoint(0, 70), Qt::LeftButton);
    // Proves that the move did change the order; without it the Escape check below would pass with
    // nothing to undo.
    EXPECT_NE(harness.list->displayedOrder(), preview);
    QTest::keyClick(&harness.window, Qt::Key_Escape);
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    sendMouse(second, QEvent::MouseButtonRelease, start + QPoint(0, 70), Qt::NoButton);
    // Still the one move of the first drag: the release that follows Escape adds none.
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(ModuleListViewTest, AddPluginAndAnEmptyTitleOpenThePickerForTheirSlot)
{
    ListHarness harness(colors, 1);
    const QUuid first = harness.slot(0)->id();
    harness.state().chainPanel().setSelectedModuleID(first);

    QTest::mouseClick(&harness.list->addPluginRow(), Qt::LeftButton);
    ASSERT_EQ(harness.store().plugins().size(), 2u);
    // The new slot is appended, so with one slot in the chain it stands at index 1. The copy keeps
    // it in hand for the checks after the cancel.
    const std::shared_ptr<PluginModuleInstance> added = harness.slot(1);
    EXPECT_EQ(harness.state().chainPanel().pluginPickerTarget(), added);
    EXPECT_FALSE(added->descriptor());
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), first) << "the selection waits for a choice";
    EXPECT_FALSE(harness.state().chainPanel().isAddPluginSelected());

    // The sheet's cancel: the target goes, the empty slot stays.
    harness.state().chainPanel().setPluginPickerTarget(nullptr);
    PluginRow& row = harness.pointAt(1);
    EXPECT_EQ(row.titleButton().text(), "Choose Plugin…");
    // The text is checked in the model as well as in the live row, so that the two can't drift
    // apart.
    EXPECT_EQ(harness.list->model().data(harness.list->model().index(1)), "Choose Plugin…");
    QTest::mouseClick(&row.titleButton(), Qt::LeftButton, {}, QPoint(4, row.titleButton().height() / 2));
    EXPECT_EQ(harness.state().chainPanel().pluginPickerTarget(), added);
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), added->id()) << "the press selected it";
    EXPECT_EQ(harness.store().plugins().size(), 2u) << "no further slot";

    // The Add Plugin row is highlighted only by the keyboard's selection.
    EXPECT_FALSE(harness.list->addPluginRow().rowStyle().isSelected);
    harness.state().keyboardFocus().setPanel(FocusedPanel::effectChain);
    // Two separate conditions make up the look: the panel's keyboard focus gives isFocused, this
    // selection gives isSelected.
    harness.state().chainPanel().setAddPluginSelected(true);
    EXPECT_TRUE(harness.list->addPluginRow().rowStyle().isSelected);
    EXPECT_TRUE(harness.list->addPluginRow().rowStyle().isFocused);
}

TEST_F(ModuleListViewTest, AChangedSelectionScrollsByTheLeastAmount)
{
    ListHarness harness(colors, 20, { 360, 240 });
    // Selected before the list was shown: no scroll for the starting value.
    EXPECT_EQ(harness.scroll(), 0);
    // Measured rather than taken as 240, since the scroll area need not get the whole height of
    // the window.
    const int viewport = harness.list->scrollArea().viewport()->height();
    const auto bottomOf = [&](const QRect& shown) { return shown.y() + shown.height(); };

    // With rows 30 high and 200 in view, row 15 ends at 480 and the scroll becomes 280. Row 14
    // spans 420 to 450, inside 280 to 480, so nothing moves. Row 2 starts at 60, above the view,
    // and the scroll goes to exactly 60.
    harness.state().chainPanel().setSelectedModuleID(harness.slot(15)->id());
    EXPECT_EQ(harness.scroll(), bottomOf(harness.frame(15)) - viewport) << "row at the bottom edge";
    const int afterFar = harness.scroll();
    harness.state().chainPanel().setSelectedModuleID(harness.slot(14)->id());
    EXPECT_EQ(harness.scroll(), afterFar) << "already in view";
    harness.state().chainPanel().setSelectedModuleID(std::nullopt);
    EXPECT_EQ(harness.scroll(), afterFar) << "none scrolls nothing";
    harness.state().chainPanel().setSelectedModuleID(harness.slot(2)->id());
    EXPECT_EQ(harness.scroll(), harness.frame(2).y()) << "row at the top edge";
    // The Add Plugin row is no slot and has no id, so its selection reaches the list by a path of
    // its own and needs its own scroll check.
    harness.state().chainPanel().setAddPluginSelected(true);
    EXPECT_EQ(harness.scroll(), bottomOf(harness.list->addPluginFrame()) - viewport);
    EXPECT_TRUE(harness.fullyShown(harness.list->addPluginFrame()));
}

TEST_F(ModuleListViewTest, AChoiceSelectsAndScrollsBeforeTheLoadEnds)
{
    ListHarness harness(colors, 20, { 360, 240 });
    // Gate, backend and maker are declared before the load that uses them, so they outlive it even
    // if an assertion ends the test early.
    QObject gate;
    HostedSlot hosted; // a backend for the choice
    // Set after the maker that HostedSlot brings for the same format; the load below goes through
    // this one and stops at the gate.
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
        [&](PluginDescriptor) { return gatedBackend(&gate, hosted.backend); });

    QTest::mouseClick(&harness.list->addPluginRow(), Qt::LeftButton);
    const std::shared_ptr<PluginModuleInstance> target = harness.state().chainPanel().pluginPickerTarget();
    ASSERT_TRUE(target);
    // What the sheet does with a choice: start the load, select, clear the target.
    QCoro::Task<> loading = target->load(vst3Descriptor("Echo"), false);
    // A QCoro task starts running when it is called, so the load has already gone as far as the
    // gate and is suspended there while the selection changes.
    harness.state().chainPanel().setSelectedModuleID(target->id());
    harness.state().chainPanel().setPluginPickerTarget(nullptr);

    EXPECT_TRUE(target->isLoading());
    // Slots 0 to 19 came from the harness and the click appended one more, so the choice stands at
    // index 20, below the part shown at first.
    EXPECT_TRUE(harness.fullyShown(harness.frame(20)));
    EXPECT_GT(harness.scroll(), 0);
    EXPECT_TRUE(harness.style(20).isSelected);
    const ModuleListModel& model = harness.list->model();
    EXPECT_TRUE(model.data(model.index(20), ModuleListModel::isLoadingRole).toBool());
    PluginRow& row = harness.pointAt(20);
    EXPECT_TRUE(row.spinner().isVisible());

    // The signal is sent when the name differs from the old one, here empty, and that resumes the
    // suspended load.
    gate.setObjectName("open");
    // Runs the event loop until the load has ended, and would rethrow its exception. The pointer
    // has not moved meanwhile, so the row reference taken above still shows this slot.
    waitForTask(std::move(loading));
    EXPECT_FALSE(target->isLoading());
    EXPECT_FALSE(model.data(model.index(20), ModuleListModel::isLoadingRole).toBool());
    EXPECT_FALSE(row.spinner().isVisible());
    EXPECT_EQ(row.titleButton().text(), "Echo");
}

TEST_F(ModuleListViewTest, RemovalAsksFirstAndADeclineChangesNothing)
{
    ListHarness harness(colors, 2);
    const auto original = harness.store().plugins();
    {
        // The number is the button the presenter answers with. The block ends this presenter
        // before the next one is made, so each answers for a single click.
        RecordingAlertPresenter alerts({ 1 }); // Cancel
        QTest::mouseClick(&harness.pointAt(0).removeButton(), Qt::LeftButton);
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(harness.store().plugins(), original);
        EXPECT_TRUE(original[0]->descriptor());
    }
    RecordingAlertPresenter alerts({ 0 }); // Remove
    QTest::mouseClick(&harness.pointAt(0).removeButton(), Qt::LeftButton);
    EXPECT_EQ(harness.store().plugins(), std::vector { original[1] });
    // Asked of the list directly, because the harness's frame() throws for a slot that has no row.
    EXPECT_FALSE(harness.list->rowFrame(original[0]->id()));
    // No pointer event was sent after the click: the list itself has to put the live row on the
    // slot that moved up.
    EXPECT_EQ(harness.list->rowUnderPointer().slot(), original[1]) << "the row that moved under the pointer is live";
    EXPECT_EQ(harness.frame(0).y(), 0) << "the rest moves up";
}

TEST_F(ModuleListViewTest, RowsShowTheSelectionTheFocusAndOpenTheEditorOnADoublePress)
{
    // The test's own clock, moved by hand, so presses lie an exact time apart without waiting. It
    // and the commands stand before the harness because the rows keep references to both.
    std::chrono::steady_clock::time_point now {};
    std::vector<EditorButtonAction> commands;
    ListHarness harness(colors, 2, { 360, 420 },
        { [&] { return now; }, [&](PluginModuleInstance&, EditorButtonAction action) { commands.push_back(action); } });
    PluginRow& first = harness.pointAt(0);

    const auto pressTitle = [&] {
        QTest::mouseClick(&first.titleArea(), Qt::LeftButton, {}, QPoint(first.titleArea().width() - 4, 8));
    };
    pressTitle();
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(0)->id());
    EXPECT_TRUE(harness.style(0).isSelected);
    EXPECT_TRUE(first.rowStyle().isSelected);
    EXPECT_FALSE(harness.style(0).isFocused);
    EXPECT_FALSE(harness.style(1).isSelected);
    // Near enough to the first press to make a double press. The list of exactly one command below
    // also shows that the first press alone sent none.
    now += 300ms;
    pressTitle();
    EXPECT_EQ(commands, std::vector { EditorButtonAction::open });

    harness.state().keyboardFocus().setPanel(FocusedPanel::effectChain);
    EXPECT_TRUE(harness.style(0).isFocused);
    EXPECT_TRUE(first.rowStyle().isFocused);
    // The second row is not selected and is focused all the same: isFocused tells about the panel,
    // isSelected about the row.
    EXPECT_TRUE(harness.style(1).isFocused);

    QTest::mouseClick(&harness.pointAt(1).checkbox(), Qt::LeftButton, {},
        harness.list->rowUnderPointer().checkbox().rect().center());
    // One click on the switch does two things, selecting the row and turning its slot off.
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(1)->id());
    EXPECT_FALSE(harness.slot(1)->isEnabled());
}

TEST_F(ModuleListViewTest, ARightClickAnywhereInTheListCallsItsAction)
{
    ListHarness harness(colors, 2);
    // The clicks below go to the native window, which has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window));
    QWidget& window = harness.window;
    int expected = 0;
    // Functions rather than widgets, because a part of a live row can be had only once the pointer
    // is on that row. Each is called right before its click.
    const std::vector<std::function<QWidget*()>> parts {
        [&] { return &harness.list->title(); },
        [&] { return &harness.pointAt(0).titleArea(); },
        [&] { return &harness.pointAt(1).dragHandle(); },
        [&] { return &harness.list->addPluginRow(); },
        [&] { return harness.list->scrollArea().viewport(); },
    };
    for (const std::function<QWidget*()>& reach : parts) {
        // Has to come before the point is computed, as it may move the live row to another place.
        QWidget* part = reach();
        // The menus that open close again at once.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // A point near the lower left corner of the part, in window coordinates, so that the
        // window finds the widget to deliver to by itself.
        const QPoint point = part->mapTo(&window, QPoint(3, part->height() - 3));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, point);
        // The count rises by exactly one for each click, so a click handled both by a part and by
        // the list around it would fail here.
        EXPECT_EQ(harness.rightClicks, ++expected) << part->metaObject()->className();
    }
}

TEST_F(ModuleListViewTest, AChainOfThousandsMakesNoMoreWidgetsThanOneOfTwo)
{
    ListHarness few(colors, 2, { 360, 240 }, {}, true);
    // Empty slots spare the test 20000 loads; the rows need only exist to be counted.
    ListHarness many(colors, 20000, { 360, 240 }, {}, true);
    // Counts descendants at any depth, so a widget made for a row would show up wherever it was
    // put.
    const auto widgets = [](const ListHarness& harness) { return harness.list->findChildren<QWidget*>().size(); };
    EXPECT_EQ(widgets(many), widgets(few));
    const int rowHeight = many.frame(0).height();
    ASSERT_GT(rowHeight, 0);
    // The height is the sum of all rows, not just those in view, plus the Add Plugin row and the
    // 10 below it.
    EXPECT_EQ(many.list->contentSize().height(), 20000 * rowHeight + many.list->addPluginFrame().height() + 10);

    // Only the rows in view are followed: a change far below paints nothing.
    const auto [first, last] = many.list->rowsInView();
    EXPECT_EQ(first, 0);
    // An upper bound for the last index, with room for a row cut off at the edge. Rows 30 high
    // give 240 / 30 + 1 = 9.
    EXPECT_LE(last, 240 / rowHeight + 1);
    // Both ends of the range are row indices and the last one is included, as the checks for row
    // 19999 below rely on.
    EXPECT_EQ(many.list->model().watchedRows(), (std::pair { first, last }));

    // The keyboard's last slot scrolls into view, and the live row there acts on it.
    many.state().chainPanel().setSelectedModuleID(many.slot(19999)->id());
    EXPECT_TRUE(many.fullyShown(many.frame(19999)));
    const auto [shownFirst, shownLast] = many.list->rowsInView();
    EXPECT_LE(shownFirst, 19999);
    EXPECT_GE(shownLast, 19999);
    EXPECT_EQ(many.list->model().watchedRows(), (std::pair { shownFirst, shownLast }));
    // The row before the last is in view as well. Clicking it shows that the live row acts on the
    // slot at its place and not on the selected one.
    QAbstractButton& title = many.pointAt(19998).titleButton();
    QTest::mouseClick(&title, Qt::LeftButton, {}, QPoint(4, title.height() / 2));
    EXPECT_EQ(many.state().chainPanel().pluginPickerTarget(), many.slot(19998));
    EXPECT_EQ(many.state().chainPanel().selectedModuleID(), many.slot(19998)->id());
    // Counted again after a long scroll and a click, since widgets could also be made as rows come
    // into view.
    EXPECT_EQ(widgets(many), widgets(few));
}

TEST_F(ModuleListViewTest, APaintedRowLooksExactlyLikeTheLiveRowInItsPlace)
{
    ListHarness harness(colors, 3);
    // All states are set once for all the cases. The loop narrows every row by the gutter, and the
    // panel focus changes how a selected row is drawn.
    harness.store().plugins()[1]->setEnabled(false);
    harness.store().plugins()[2]->setLoopBackTo(1);
    harness.state().keyboardFocus().setPanel(FocusedPanel::effectChain);
    struct Case {
        std::string name;
        size_t row;
        std::optional<size_t> selected;
    };
    for (const Case& each : { Case { "plain", 0, std::nullopt }, Case { "selected and focused", 0, 0 },
             Case { "switched off", 1, std::nullopt }, Case { "looping", 2, 2 } }) {
        SCOPED_TRACE(each.name);
        // Passing nothing clears what the previous case had selected; otherwise "switched off"
        // would still be drawn with the selection in the chain.
        harness.state().chainPanel().setSelectedModuleID(each.selected ? std::optional(harness.slot(*each.selected)->id()) : std::nullopt);
        // The pointer over the Add Plugin row: every slot row is painted.
        sendMouse(harness.viewport(), QEvent::MouseMove, harness.list->addPluginFrame().center(), Qt::NoButton);
        // If the live row were still up, the first picture could show it too and the comparison
        // would be of the live row with itself.
        ASSERT_FALSE(harness.list->rowUnderPointer().isVisible());
        // Frames are in content coordinates, while the grab below wants the viewport's, hence the
        // shift by the scroll.
        const QRect frame = harness.frame(each.row).translated(0, -harness.scroll());
        const QImage painted = harness.viewport().grab(frame).toImage();
        harness.pointAt(each.row);
        // A grab includes child widgets, so the same rectangle now shows the live row standing
        // over the painted one.
        const QImage live = harness.viewport().grab(frame).toImage();
        // The painted row goes through a picture with an alpha channel, which
        // may round a blended level by one or two.
        EXPECT_LE(largestChannelDifference(painted, live), 2);
    }
}

TEST_F(ModuleListViewTest, TheLiveRowFollowsThePointerAndEachRowKeepsItsOwnDoublePress)
{
    std::chrono::steady_clock::time_point now {};
    // The slot's id is kept with each command, because here it matters which row sent it.
    std::vector<std::pair<QUuid, EditorButtonAction>> commands;
    ListHarness harness(colors, 3, { 360, 420 },
        { [&] { return now; },
            [&](PluginModuleInstance& slot, EditorButtonAction action) { commands.emplace_back(slot.id(), action); } });
    // Moves the pointer first each time, so that the press lands on the live row of the slot
    // meant.
    const auto pressTitle = [&](size_t index) {
        QWidget& title = harness.pointAt(index).titleArea();
        QTest::mouseClick(&title, Qt::LeftButton, {}, QPoint(title.width() - 4, 8));
    };

    // Quick presses on two rows are no double press of either.
    pressTitle(0);
    // Shorter than the 300 ms that make a double press on one row in the test above, so the time
    // can't be what keeps the command from being sent.
    now += 100ms;
    pressTitle(2);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(2)->id());
    now += 100ms;
    pressTitle(2);
    EXPECT_EQ(commands, (std::vector { std::pair { harness.slot(2)->id(), EditorButtonAction::open } }));

    // The switch and the remove button act on the row under the pointer.
    QTest::mouseClick(&harness.pointAt(1).checkbox(), Qt::LeftButton, {},
        harness.list->rowUnderPointer().checkbox().rect().center());
    // The other two slots are checked as well, to show that the live row has let go of the slots
    // it stood for before.
    EXPECT_FALSE(harness.slot(1)->isEnabled());
    EXPECT_TRUE(harness.slot(0)->isEnabled());
    EXPECT_TRUE(harness.slot(2)->isEnabled());
    const ModuleListModel& model = harness.list->model();
    EXPECT_FALSE(model.data(model.index(1), ModuleListModel::isEnabledRole).toBool());

    // Off the rows (the gutter side) the live row goes and the painted row shows.
    sendMouse(harness.viewport(), QEvent::MouseMove, QPoint(harness.viewport().width() - 2, 5), Qt::NoButton);
    // The point is 2 from the right edge, inside the padding of 10 where no row reaches.
    EXPECT_FALSE(harness.list->rowUnderPointer().isVisible());
    // A press that came without a move selects the row under it.
    sendMouse(harness.viewport(), QEvent::MouseButtonPress, harness.frame(0).center(), Qt::LeftButton);
    // The live row is hidden now, so the viewport takes the press itself. Three rows fit without
    // scrolling, which is why the frame's centre serves unshifted.
    sendMouse(harness.viewport(), QEvent::MouseButtonRelease, harness.frame(0).center(), Qt::NoButton);
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(0)->id());
}

// Rows that move under a pointer that does not move: the next press reaches
// the row now under the pointer, as it would after a move. Every event goes
// through the window, which finds the widget under the pointer as a real
// window does.
class RestingPointerTest : public ModuleListViewTest {
protected:
    // Rests the pointer on `part` (of the live row over the slot's row) and
    // returns where it rests, in the window.
    static QPoint restOn(ListHarness& harness, size_t index, const std::function<QWidget&(PluginRow&)>& part)
    {
        // The part is picked by a function because the live row it belongs to is known only after
        // the pointer has reached the slot.
        QWidget& target = part(harness.pointAt(index));
        const QPoint at = target.mapTo(&harness.window, target.rect().center());
        // The move is repeated through the window, which puts the resting place exactly on the
        // part and not on the row's centre.
        QTest::mouseMove(harness.window.windowHandle(), at);
        return at;
    }
    // The slot whose row stands under `at` (in the window) now.
    static std::shared_ptr<PluginModuleInstance> slotUnder(const ListHarness& harness, QPoint at)
    {
        // The way back from pointAt(): window to viewport, then down by the scroll to the content.
        const QPoint inContent = harness.viewport().mapFrom(&harness.window, at) + QPoint(0, harness.scroll());
        // Found from the frames and not by asking the list for its live row, which is the very
        // thing these tests check.
        for (size_t index = 0; index < harness.store().plugins().size(); ++index) {
            if (harness.frame(index).contains(inContent))
                return harness.slot(index);
        }
        // Padding, gutter and the Add Plugin row belong to no slot.
        return nullptr;
    }
};

TEST_F(RestingPointerTest, ClicksOnTheSameRemoveButtonRemoveOneSlotEach)
{
    ListHarness harness(colors, 5, { 360, 420 }, {}, true);
    const ModuleStore::Slots before = harness.store().plugins();
    RecordingAlertPresenter alerts;
    // The pointer is placed once and no move is sent between the clicks, so each click depends on
    // the list renewing the live row after a removal.
    const QPoint at = restOn(harness, 0, [](PluginRow& row) -> QWidget& { return row.removeButton(); });
    for (int click = 0; click < 3; ++click)
        QTest::mouseClick(harness.window.windowHandle(), Qt::LeftButton, {}, at);
    // Each click takes the slot then at the top: 0, then 1, then 2. The last two of the five are
    // left.
    EXPECT_EQ(harness.store().plugins(), (ModuleStore::Slots { before[3], before[4] }));
    EXPECT_TRUE(alerts.alerts.empty()) << "empty slots go without a question";
    EXPECT_EQ(harness.list->rowUnderPointer().slot(), before[3]);
}

TEST_F(RestingPointerTest, AfterAWheelTurnAClickTogglesTheSwitchNowUnderThePointer)
{
    ListHarness harness(colors, 12, { 360, 300 });
    const QPoint at = restOn(harness, 1, [](PluginRow& row) -> QWidget& { return row.checkbox(); });
    const QPoint inViewport = harness.viewport().mapFrom(&harness.window, at);
    // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which scrolls
    // down.
    QWheelEvent wheel(inViewport, harness.viewport().mapToGlobal(inViewport), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&harness.viewport(), &wheel);
    ASSERT_GT(harness.scroll(), 0);
    const auto under = slotUnder(harness, at);
    ASSERT_NE(under, nullptr);
    // Without this the click below could toggle the slot it started on and prove nothing about the
    // scroll.
    ASSERT_NE(under, harness.slot(1)) << "the wheel turn moved another row under the pointer";

    QTest::mouseClick(harness.window.windowHandle(), Qt::LeftButton, {}, at);
    // The slots all start switched on, so after one click exactly the slot under the pointer has
    // to be off.
    for (const std::shared_ptr<PluginModuleInstance>& slot : harness.store().plugins())
        EXPECT_EQ(slot->isEnabled(), slot != under) << slot->displayName();
}

TEST_F(RestingPointerTest, ARightClickAfterARemovalOpensTheMenuOfTheSlotNowUnderThePointer)
{
    HostedSlot hosted;
    ListHarness harness(colors, 1, { 360, 420 }, {}, true);
    // The plug-in stands between two empty slots. Removing the first brings it under the pointer,
    // and its menu can be told from an empty slot's by the export item.
    harness.store().setPlugins({ harness.slot(0), hosted.slot, harness.store().makeSlot() });
    RecordingAlertPresenter alerts;
    const QPoint at = restOn(harness, 0, [](PluginRow& row) -> QWidget& { return row.removeButton(); });
    QTest::mouseClick(harness.window.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(harness.store().plugins().front(), hosted.slot);

    QStringList items;
    // Queued before the right click, because an open menu can hold that call until it closes. The
    // texts are read first, then the menu is closed.
    QTimer::singleShot(0, [&items] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                items << action->text();
            menu->close();
        }
    });
    QTest::mouseClick(harness.window.windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(items.contains("Export effect as .vstpreset…")) << items.join(" | ").toStdString();
    // The right click selects as well, and it has to be the slot that moved up, not the one the
    // pointer first rested on.
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), hosted.slot->id());
}
