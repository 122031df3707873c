/*
 * Tests one row of the plug-in chain by sending mouse events to its parts and checking what it
 * asks for. RowHarness puts a real row in a shown window and turns its callbacks into counters and
 * lists, so a test presses, then compares those with the slot's own state. Time is a plain value
 * that the test moves, which makes double presses exact. Separate tests cover the double-press
 * timer, the choice of editor button action and the row's fill colour without any row.
 */
#include "ChainViewTestSupport.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "ui/chain/ChainRowStyle.h"
#include "ui/chain/EditorButtonAction.h"
#include "ui/chain/PluginRow.h"
#include "ui/chain/TitleDoublePress.h"
#include "ui/theme/SlotCheckbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A real row in a shown window, with a clock the test moves and the editor
// window commands recorded instead of carried out.
class RowHarness {
public:
    // Holds no reference of its own to the slot.
    RowHarness(const std::shared_ptr<PluginModuleInstance>& slot, ThemeColors& colors)
    {
        // Every callback captures this harness by pointer, so a harness must stay where it was
        // built; a copied or moved one would leave the row writing into the old object.
        PluginRow::Actions actions;
        actions.onSelect = [this] { ++selections; };
        actions.onChoosePlugin = [this] { ++pickerRequests; };
        actions.onRemove = [this] { ++removals; };
        actions.onHandleDrag = [this](QPointF point) { drags.push_back(point); };
        actions.onHandleDragEnded = [this] { ++dragEnds; };
        row = new PluginRow(slot, std::move(actions), colors, &window,
            { [this] { return now; },
                [this](PluginModuleInstance&, EditorButtonAction action) { editorCommands.push_back(action); } },
            &window);
        // The row starts at (20, 40), not at the window's origin. Row and window coordinates
        // therefore differ, which the drag checks rely on, and the margin gives a place to click
        // beside the row.
        row->setGeometry(20, 40, 360, 30);
        window.resize(400, 120);
        window.show();
        QApplication::processEvents();
    }

    void pressTitle()
    {
        QTest::mouseClick(&row->titleArea(), Qt::LeftButton, {}, QPoint(row->titleArea().width() - 4, 8));
    }

    QWidget window;
    PluginRow* row = nullptr;
    // Read through the callback at the time of each press, so adding to it between two presses
    // sets their gap. It stands still otherwise.
    std::chrono::steady_clock::time_point now {};
    int selections = 0;
    int pickerRequests = 0;
    int removals = 0;
    int dragEnds = 0;
    std::vector<QPointF> drags;
    // Commands are only recorded: an open or close command leaves the slot's editor window flag as
    // it was, and a test that needs another state sets it on the slot.
    std::vector<EditorButtonAction> editorCommands;
};

} // namespace

class PluginRowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }

    ScopedPreferenceStore preferences;
    // Built from the store above, so it has to stay declared after it.
    ThemeColors colors { preferences.store() };
};

TEST(TitleDoublePressTest, OnlyPressesStrictlyInsideTheWindowMakeADoublePress)
{
    const std::chrono::steady_clock::time_point start {};
    struct Case {
        std::string name;
        std::vector<std::chrono::milliseconds> presses; // since the start
        std::vector<bool> doubles;
    };
    // The window is open at 0.4 s: 399 ms pairs, 400 ms does not. A press that comes too late
    // becomes the first of a new pair, so in 0, 900, 1100 the last gap of 200 ms counts. A
    // completed pair is used up: in 0, 100, 200, 300 the third press starts afresh and the fourth
    // completes it.
    const std::vector<Case> cases {
        { "0.3 s apart", { 0ms, 300ms }, { false, true } },
        { "just under 0.4 s", { 0ms, 399ms }, { false, true } },
        { "exactly 0.4 s", { 0ms, 400ms }, { false, false } },
        { "slow then quick", { 0ms, 900ms, 1100ms }, { false, false, true } },
        { "a third quick press starts again", { 0ms, 100ms, 200ms, 300ms }, { false, true, false, true } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TitleDoublePress presses;
        for (size_t index = 0; index < each.presses.size(); ++index)
            EXPECT_EQ(presses.press(start + each.presses[index]), each.doubles[index]) << index;
    }
}

TEST_F(PluginRowTest, EditorButtonDecidesOnTheWindowStateAndTheSlotKind)
{
    EXPECT_EQ(editorButtonAction(false, false), EditorButtonAction::open);
    EXPECT_EQ(editorButtonAction(false, true), EditorButtonAction::open);
    EXPECT_EQ(editorButtonAction(true, true), EditorButtonAction::hideAudioUnitWindow);
    EXPECT_EQ(editorButtonAction(true, false), EditorButtonAction::closeForReuse);

    HostedSlot vst3;
    HostedSlot audioUnit(PluginDescriptor::Format::au);
    // Takes each kind of slot through a full turn: the action is chosen from the slot's own state,
    // carried out for real here, and must leave the window flag cleared whichever of the two
    // closing actions was picked.
    for (HostedSlot* hosted : { &vst3, &audioUnit }) {
        PluginModuleInstance& slot = *hosted->slot;
        EXPECT_TRUE(editorButtonEnabled(slot));
        slot.setEditorWindowOpen(true);
        performEditorButtonAction(slot, editorButtonAction(slot));
        EXPECT_FALSE(slot.isEditorWindowOpen());
    }
    EXPECT_EQ(editorButtonAction(*audioUnit.slot), EditorButtonAction::open);
    EXPECT_FALSE(editorButtonEnabled(PluginModuleInstance()));
    EXPECT_FALSE(editorButtonEnabled(*moduleSlot()));
}

TEST_F(PluginRowTest, TwoQuickTitlePressesOpenAClosedEditorWindowOnly)
{
    struct Case {
        std::string name;
        std::chrono::milliseconds gap;
        bool windowOpen;
        size_t opens;
    };
    const std::vector<Case> cases {
        { "0.3 s apart", 300ms, false, 1 },
        { "0.4 s apart", 400ms, false, 0 },
        { "window already open", 300ms, true, 0 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        HostedSlot hosted;
        hosted.slot->setEditorWindowOpen(each.windowOpen);
        RowHarness harness(hosted.slot, colors);
        harness.pressTitle();
        // Moved between the presses, since the row reads the clock when pressed. With the window
        // already open, even a 300 ms gap must give no command.
        harness.now += each.gap;
        harness.pressTitle();
        EXPECT_EQ(harness.editorCommands.size(), each.opens);
        for (EditorButtonAction action : harness.editorCommands)
            EXPECT_EQ(action, EditorButtonAction::open);
        EXPECT_GE(harness.selections, 2);
    }

    // A double click as Qt delivers it, its second press a double-click event,
    // counts as two presses.
    HostedSlot hosted;
    RowHarness harness(hosted.slot, colors);
    QWidget& title = harness.row->titleArea();
    const QPoint inside(title.width() - 4, 8);
    QTest::mouseClick(&title, Qt::LeftButton, {}, inside);
    // The clock does not move between the two presses, so their gap is 0 and lies inside the
    // window. What is tested is that the double-click event is counted as a press of its own; if
    // it were ignored, no command would follow.
    QTest::mouseDClick(&title, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&title, Qt::LeftButton, {}, inside);
    EXPECT_EQ(harness.editorCommands, std::vector { EditorButtonAction::open });
}

TEST_F(PluginRowTest, EveryControlSelectsTheSlotBeforeItActs)
{
    HostedSlot hosted;
    RowHarness harness(hosted.slot, colors);
    PluginRow& row = *harness.row;

    // Aimed at the drawn box, whose centre need not be the centre of the checkbox widget. The
    // selection counter runs on through the whole test, so each step below expects one more than
    // the last.
    QTest::mouseClick(&row.checkbox(), Qt::LeftButton, {}, row.checkbox().boxRect().center().toPoint());
    EXPECT_EQ(harness.selections, 1);
    EXPECT_FALSE(hosted.slot->isEnabled());

    QTest::mouseClick(&row.editorButton(), Qt::LeftButton);
    EXPECT_EQ(harness.selections, 2);
    EXPECT_EQ(harness.editorCommands, std::vector { EditorButtonAction::open });

    QTest::mouseClick(&row.removeButton(), Qt::LeftButton);
    EXPECT_EQ(harness.selections, 3);
    EXPECT_EQ(harness.removals, 1);

    // The empty part of the row, between its items.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(harness.selections, 4);

    // The handle: a travel under 2 pt only selects; a longer one drags in the
    // coordinate space's points and ends once.
    QWidget& handle = row.dragHandle();
    const QPoint centre = handle.rect().center();
    // The first gesture moves by (1, 1), about 1.41, and stays under the threshold of 2. The
    // second gesture moves 3 and then 40 down, so both of its moves are reported.
    sendMouse(handle, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, centre + QPoint(1, 1), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, centre + QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(harness.selections, 5);
    EXPECT_TRUE(harness.drags.empty());
    EXPECT_EQ(harness.dragEnds, 0);

    sendMouse(handle, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, centre + QPoint(0, 3), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, centre + QPoint(0, 40), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, centre + QPoint(0, 40), Qt::NoButton);
    EXPECT_EQ(harness.selections, 6);
    // Reported points are positions in the window, not offsets from the press. The move that
    // crosses the threshold is reported in full too: 3 below the press point, with no part of the
    // travel taken off.
    const QPointF inWindow = handle.mapTo(&harness.window, centre);
    EXPECT_EQ(harness.drags, (std::vector { inWindow + QPointF(0, 3), inWindow + QPointF(0, 40) }));
    EXPECT_EQ(harness.dragEnds, 1);
    EXPECT_EQ(harness.pickerRequests, 0);
}

TEST_F(PluginRowTest, ARightClickAnywhereOnTheRowSelectsItsSlot)
{
    // An empty slot outside a lockable panel has an empty menu: none opens.
    const auto slot = std::make_shared<PluginModuleInstance>();
    RowHarness harness(slot, colors);
    // The clicks below go to the native window, so Qt itself finds the widget under the point, as
    // it does for a user. That needs the window to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window));
    PluginRow& row = *harness.row;
    for (QWidget* part : { static_cast<QWidget*>(&row.checkbox()), &row.titleArea(), &row.dragHandle(),
             static_cast<QWidget*>(&row) }) {
        const int before = harness.selections;
        const QPoint point = part->mapTo(&harness.window, QPoint(2, part->height() / 2));
        QTest::mouseClick(harness.window.windowHandle(), Qt::RightButton, {}, point);
        EXPECT_EQ(harness.selections, before + 1) << part->metaObject()->className();
    }
    // Outside the row, which begins at x 20 and y 40, so the count stays at one for each of the
    // four parts clicked above.
    QTest::mouseClick(harness.window.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(harness.selections, 4);
    EXPECT_EQ(harness.pickerRequests, 0);
}

TEST_F(PluginRowTest, EmptyAndMissingSlotsOfferThePickerAndNothingElse)
{
    const auto missing = missingSlot("Old Reverb");
    struct Case {
        std::string name;
        std::shared_ptr<PluginModuleInstance> slot;
        QString title;
    };
    for (const Case& each : { Case { "empty", std::make_shared<PluginModuleInstance>(), "Choose Plugin…" },
             Case { "missing", missing, "Missing: Old Reverb" } }) {
        SCOPED_TRACE(each.name);
        RowHarness harness(each.slot, colors);
        PluginRow& row = *harness.row;
        EXPECT_EQ(row.titleButton().text(), each.title);
        EXPECT_FALSE(row.checkbox().isEnabled());
        EXPECT_FALSE(row.editorButton().isEnabled());
        QTest::mouseClick(&row.titleButton(), Qt::LeftButton, {}, QPoint(4, row.titleButton().height() / 2));
        EXPECT_EQ(harness.pickerRequests, 1);
        EXPECT_GE(harness.selections, 1);
    }

    // A loaded plug-in's name is no button.
    HostedSlot hosted;
    RowHarness harness(hosted.slot, colors);
    // Neither a press on the title area nor one on the name itself may ask for the picker once a
    // plug-in is loaded.
    harness.pressTitle();
    QTest::mouseClick(&harness.row->titleButton(), Qt::LeftButton, {}, QPoint(2, 4));
    EXPECT_EQ(harness.pickerRequests, 0);
    EXPECT_EQ(harness.row->titleButton().text(), "Scripted");

    // The built-in module's editor button stays off.
    RowHarness module(moduleSlot(), colors);
    EXPECT_TRUE(module.row->checkbox().isEnabled());
    EXPECT_FALSE(module.row->editorButton().isEnabled());
}

TEST_F(PluginRowTest, SpinnerShowsExactlyWhileTheSlotLoads)
{
    // Holds the load half way. Renaming this object further down emits its objectNameChanged
    // signal, and the load is expected to finish only after that, which leaves room to look at the
    // row while it is loading.
    QObject gate;
    auto backend = std::make_shared<ScriptedBackend>();
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
        [&gate, backend](PluginDescriptor) { return gatedBackend(&gate, backend); });
    auto slot = std::make_shared<PluginModuleInstance>();
    RowHarness harness(slot, colors);
    QWidget& spinner = harness.row->spinner();
    EXPECT_TRUE(spinner.isHidden());

    // A QCoro task runs at once up to its first suspension, so the slot is already loading when
    // this returns. The task is kept and moved into waitForTask() later, because it cannot be
    // copied.
    QCoro::Task<> loading = slot->load(vst3Descriptor("Slow"), false);
    EXPECT_TRUE(slot->isLoading());
    EXPECT_FALSE(spinner.isHidden());
    EXPECT_EQ(harness.row->titleButton().text(), "Choose Plugin…");

    gate.setObjectName(QStringLiteral("open"));
    waitForTask(std::move(loading));
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(harness.row->titleButton().text(), "Slow");
    EXPECT_TRUE(harness.row->checkbox().isChecked());
}

TEST_F(PluginRowTest, EditorButtonFollowsTheWindowAndARowOutlivingItsSlotDoesNothing)
{
    // Held by pointer so that the slot can be destroyed in mid-test while the row lives on; the
    // harness keeps no reference that would hold it alive.
    auto hosted = std::make_unique<HostedSlot>();
    RowHarness harness(hosted->slot, colors);
    QAbstractButton& button = harness.row->editorButton();
    EXPECT_EQ(button.toolTip(), "Open plugin window");
    hosted->slot->setEditorWindowOpen(true);
    EXPECT_EQ(button.toolTip(), "Close plugin window");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(harness.editorCommands, std::vector { EditorButtonAction::closeForReuse });

    const int selections = harness.selections;
    hosted.reset();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&harness.row->removeButton(), Qt::LeftButton);
    // Two presses with no time between them would open the editor on a living slot with its window
    // closed. Here they must not even select.
    harness.pressTitle();
    harness.pressTitle();
    EXPECT_EQ(harness.editorCommands.size(), 1U);
    EXPECT_EQ(harness.removals, 0);
    EXPECT_EQ(harness.selections, selections);
}

TEST(ChainRowStyleTest, FillFollowsSelectionFocusAndDrag)
{
    struct Case {
        ChainRowStyle style;
        std::optional<QColor> fill;
    };
    QColor blue = ThemePalette::blue;
    blue.setAlphaF(0.28F);
    QColor grey = ThemePalette::white75;
    grey.setAlphaF(0.22F);
    // All eight combinations. Selection wins over dragging, and focus matters only for a selected
    // row, where it picks blue over grey. Dragging shows only on a row that is not selected, and
    // nullopt means that no fill is drawn at all.
    const std::vector<Case> cases {
        { { true, true, false }, blue },
        { { true, true, true }, blue },
        { { true, false, false }, grey },
        { { true, false, true }, grey },
        { { false, true, true }, ThemePalette::controlRaised },
        { { false, false, true }, ThemePalette::controlRaised },
        { { false, true, false }, std::nullopt },
        { { false, false, false }, std::nullopt },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.style.isSelected << each.style.isFocused << each.style.isDragged);
        EXPECT_EQ(each.style.fill(), each.fill);
    }
}
