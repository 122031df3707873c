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

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include "ui/theme/SlotCheckbox.h"
#include <QCoro/QCoroSignal>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A real list bound to a real window state, shown in a window of its own,
// with `count` slots holding built-in modules; slides are off.
class ListHarness {
public:
    ListHarness(ThemeColors& colors, int count, QSize size = { 360, 420 }, PluginRow::Environment rows = {})
    {
        for (int index = 0; index < count; ++index) {
            const auto slot = store().addSlot();
            waitForTask(slot->load(moduleDescriptor(ModuleType::amplitude, "Amp " + std::to_string(index + 1)), false));
        }
        list = new ModuleListView(state(), colors,
            { .horizontalPadding = 10, .onRightClick = [this] { ++rightClicks; }, .rowEnvironment = std::move(rows) });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }

    MainState& state() const { return *silent.state; }
    ModuleStore& store() const { return state().moduleStore(); }
    const std::shared_ptr<PluginModuleInstance>& slot(size_t index) const { return store().plugins()[index]; }
    PluginRow& row(size_t index) const { return *list->row(slot(index)->id()); }
    int scroll() const { return list->scrollArea().verticalScrollBar()->value(); }
    // The part of the content the viewport shows.
    std::pair<int, int> shownRange() const
    {
        return { scroll(), scroll() + list->scrollArea().viewport()->height() };
    }
    bool fullyShown(const QWidget& shown) const
    {
        const auto [top, bottom] = shownRange();
        return shown.geometry().top() >= top && shown.geometry().top() + shown.height() <= bottom;
    }

    SilentMainState silent;
    QWidget window;
    ModuleListView* list = nullptr;
    int rightClicks = 0;
};

// Opens when the test renames it: the gate of a load the test holds open.
QCoro::Task<std::shared_ptr<PluginBackend>> gatedBackend(QObject* gate, std::shared_ptr<PluginBackend> backend)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return backend;
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

class ModuleListViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }
    void SetUp() override { ModuleListView::setAnimated(false); }
    void TearDown() override { ModuleListView::setAnimated(true); }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
};

TEST_F(ModuleListViewTest, RowsStandInChainOrderWithTheGutterOnlyWhileALoopIsDrawn)
{
    ListHarness empty(colors, 0, { 240, 300 });
    EXPECT_EQ(empty.list->title().text(), "Effect Chain");
    EXPECT_EQ(empty.list->gutterWidth(), 0);
    const AddPluginRow& add = empty.list->addPluginRow();
    EXPECT_EQ(add.geometry().topLeft(), QPoint(10, 0));
    EXPECT_EQ(add.width(), empty.list->content().width() - 20);
    EXPECT_TRUE(empty.list->loopLines().brackets().empty());
    // No minimum width without loops: the content follows a narrow panel.
    empty.window.resize(150, 300);
    QApplication::processEvents();
    EXPECT_EQ(empty.list->content().width(), empty.list->scrollArea().viewport()->width());

    ListHarness looped(colors, 3, { 150, 300 });
    std::vector<int> tops;
    for (size_t index = 0; index < 3; ++index)
        tops.push_back(looped.row(index).y());
    EXPECT_EQ(tops[0], 0);
    EXPECT_EQ(tops[1], looped.row(0).height());
    EXPECT_EQ(tops[2], tops[1] + looped.row(1).height());
    EXPECT_EQ(looped.list->addPluginRow().y(), tops[2] + looped.row(2).height());
    EXPECT_EQ(looped.list->content().height(), looped.list->addPluginRow().geometry().bottom() + 1 + 10);

    looped.slot(2)->setLoopBackTo(1);
    EXPECT_EQ(looped.list->gutterWidth(), 12);
    EXPECT_EQ(looped.list->content().width(), 220) << "200 for rows and gutter, 10 each side";
    EXPECT_EQ(looped.row(0).width(), 220 - 20 - 12);
    ASSERT_EQ(looped.list->loopLines().brackets().size(), 1u);
    // The upright 6 pt right of the rows, the tip 2 pt above the first row's middle.
    const LoopBracket& bracket = looped.list->loopLines().brackets()[0];
    const double rowsRight = looped.row(0).geometry().x() + looped.row(0).width();
    EXPECT_EQ(bracket.line[1].x(), rowsRight + 6);
    EXPECT_EQ(bracket.arrowhead[0], QPointF(rowsRight + 1, QRectF(looped.row(0).geometry()).center().y() - 2));

    looped.slot(2)->setLoopBackTo(0);
    EXPECT_EQ(looped.list->gutterWidth(), 0);
    EXPECT_TRUE(looped.list->loopLines().brackets().empty());
}

TEST_F(ModuleListViewTest, AHandleDragPreviewsWithBracketsAndMovesTheSlotOnceOnRelease)
{
    ListHarness harness(colors, 4);
    // The fourth slot loops back to the third.
    harness.slot(3)->setLoopBackTo(3);
    std::vector<std::shared_ptr<PluginModuleInstance>> original = harness.store().plugins();
    QSignalSpy moves(&harness.store(), &ModuleStore::pluginsChanged);

    // The first slot's handle to the middle of the last row, with QTest's own mouse.
    QWidget& handle = harness.row(0).dragHandle();
    const QPoint start = handle.rect().center();
    const QPoint lastMiddle = handle.mapFrom(&harness.list->content(),
        QPoint(handle.mapTo(&harness.list->content(), start).x(), harness.row(3).geometry().center().y()));
    QTest::mousePress(&handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(&handle, start + QPoint(0, 4));
    QTest::mouseMove(&handle, lastMiddle);

    // Mid-drag: the preview order, the dragged look, the brackets of the preview.
    ASSERT_TRUE(harness.list->listState().drag());
    const std::vector<QUuid> preview { original[1]->id(), original[2]->id(), original[3]->id(), original[0]->id() };
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    EXPECT_EQ(harness.store().plugins(), original) << "the chain waits for the release";
    EXPECT_TRUE(harness.list->row(original[0]->id())->rowStyle().isDragged);
    EXPECT_FALSE(harness.list->row(original[1]->id())->rowStyle().isDragged);
    for (size_t index = 0; index < preview.size(); ++index)
        EXPECT_EQ(harness.list->row(preview[index])->y(), harness.list->row(preview[0])->height() * static_cast<int>(index));
    // In the preview the looping slot stands third: its loop goes back to the second row only.
    ASSERT_EQ(harness.list->loopLines().brackets().size(), 1u);
    const LoopBracket bracket = harness.list->loopLines().brackets()[0];
    EXPECT_EQ(bracket.line[0].y(), QRectF(harness.list->row(original[3]->id())->geometry()).center().y() + 2);
    EXPECT_EQ(bracket.arrowhead[0].y(), QRectF(harness.list->row(original[2]->id())->geometry()).center().y() - 2);
    EXPECT_EQ(moves.count(), 0);

    QTest::mouseRelease(&handle, Qt::LeftButton, {}, lastMiddle);
    EXPECT_EQ(moves.count(), 1) << "one move on release";
    EXPECT_EQ(harness.store().plugins(),
        (std::vector<std::shared_ptr<PluginModuleInstance>> { original[1], original[2], original[3], original[0] }));
    EXPECT_EQ(original[3]->loopBackTo(), 2) << "the loop target is pulled back before its slot";
    EXPECT_FALSE(harness.list->listState().drag());
    EXPECT_FALSE(harness.list->listState().isEscapeFilterInstalled());
    EXPECT_FALSE(harness.list->row(original[0]->id())->rowStyle().isDragged);
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    EXPECT_EQ(harness.list->loopLines().brackets()[0], bracket) << "the release moves no row";

    // Escape during a drag puts the rows back and the release changes nothing.
    QWidget& second = harness.row(1).dragHandle();
    sendMouse(second, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(second, QEvent::MouseMove, start + QPoint(0, 70), Qt::LeftButton);
    EXPECT_NE(harness.list->displayedOrder(), preview);
    QTest::keyClick(&harness.window, Qt::Key_Escape);
    EXPECT_EQ(harness.list->displayedOrder(), preview);
    sendMouse(second, QEvent::MouseButtonRelease, start + QPoint(0, 70), Qt::NoButton);
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(ModuleListViewTest, AddPluginAndAnEmptyTitleOpenThePickerForTheirSlot)
{
    ListHarness harness(colors, 1);
    const QUuid first = harness.slot(0)->id();
    harness.state().chainPanel().setSelectedModuleID(first);

    QTest::mouseClick(&harness.list->addPluginRow(), Qt::LeftButton);
    ASSERT_EQ(harness.store().plugins().size(), 2u);
    const std::shared_ptr<PluginModuleInstance> added = harness.slot(1);
    EXPECT_EQ(harness.state().chainPanel().pluginPickerTarget(), added);
    EXPECT_FALSE(added->descriptor());
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), first) << "the selection waits for a choice";
    EXPECT_FALSE(harness.state().chainPanel().isAddPluginSelected());

    // The sheet's cancel: the target goes, the empty slot stays.
    harness.state().chainPanel().setPluginPickerTarget(nullptr);
    PluginRow& row = *harness.list->row(added->id());
    EXPECT_EQ(row.titleButton().text(), "Choose Plugin…");
    QTest::mouseClick(&row.titleButton(), Qt::LeftButton, {}, QPoint(4, row.titleButton().height() / 2));
    EXPECT_EQ(harness.state().chainPanel().pluginPickerTarget(), added);
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), added->id()) << "the press selected it";
    EXPECT_EQ(harness.store().plugins().size(), 2u) << "no further slot";

    // The Add Plugin row is highlighted only by the keyboard's selection.
    EXPECT_FALSE(harness.list->addPluginRow().rowStyle().isSelected);
    harness.state().setKeyFocus(KeyboardFocus::effectChain);
    harness.state().chainPanel().setAddPluginSelected(true);
    EXPECT_TRUE(harness.list->addPluginRow().rowStyle().isSelected);
    EXPECT_TRUE(harness.list->addPluginRow().rowStyle().isFocused);
}

TEST_F(ModuleListViewTest, AChangedSelectionScrollsByTheLeastAmount)
{
    ListHarness harness(colors, 20, { 360, 240 });
    // Selected before the list was shown: no scroll for the starting value.
    EXPECT_EQ(harness.scroll(), 0);
    const int viewport = harness.list->scrollArea().viewport()->height();
    const auto bottomOf = [&](const QWidget& shown) { return shown.y() + shown.height(); };

    harness.state().chainPanel().setSelectedModuleID(harness.slot(15)->id());
    EXPECT_EQ(harness.scroll(), bottomOf(harness.row(15)) - viewport) << "row at the bottom edge";
    const int afterFar = harness.scroll();
    harness.state().chainPanel().setSelectedModuleID(harness.slot(14)->id());
    EXPECT_EQ(harness.scroll(), afterFar) << "already in view";
    harness.state().chainPanel().setSelectedModuleID(std::nullopt);
    EXPECT_EQ(harness.scroll(), afterFar) << "none scrolls nothing";
    harness.state().chainPanel().setSelectedModuleID(harness.slot(2)->id());
    EXPECT_EQ(harness.scroll(), harness.row(2).y()) << "row at the top edge";
    harness.state().chainPanel().setAddPluginSelected(true);
    EXPECT_EQ(harness.scroll(), bottomOf(harness.list->addPluginRow()) - viewport);
    EXPECT_TRUE(harness.fullyShown(harness.list->addPluginRow()));
}

TEST_F(ModuleListViewTest, AChoiceSelectsAndScrollsBeforeTheLoadEnds)
{
    ListHarness harness(colors, 20, { 360, 240 });
    QObject gate;
    HostedSlot hosted; // a backend for the choice
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
        [&](PluginDescriptor) { return gatedBackend(&gate, hosted.backend); });

    QTest::mouseClick(&harness.list->addPluginRow(), Qt::LeftButton);
    const std::shared_ptr<PluginModuleInstance> target = harness.state().chainPanel().pluginPickerTarget();
    ASSERT_TRUE(target);
    // What the sheet does with a choice: start the load, select, clear the target.
    QCoro::Task<> loading = target->load(vst3Descriptor("Echo"), false);
    harness.state().chainPanel().setSelectedModuleID(target->id());
    harness.state().chainPanel().setPluginPickerTarget(nullptr);

    PluginRow& row = *harness.list->row(target->id());
    EXPECT_TRUE(target->isLoading());
    EXPECT_TRUE(harness.fullyShown(row));
    EXPECT_GT(harness.scroll(), 0);
    EXPECT_TRUE(row.rowStyle().isSelected);
    EXPECT_TRUE(row.spinner().isVisible());

    gate.setObjectName("open");
    waitForTask(std::move(loading));
    EXPECT_FALSE(target->isLoading());
    EXPECT_FALSE(row.spinner().isVisible());
    EXPECT_EQ(row.titleButton().text(), "Echo");
}

TEST_F(ModuleListViewTest, RemovalAsksFirstAndADeclineChangesNothing)
{
    ListHarness harness(colors, 2);
    const auto original = harness.store().plugins();
    {
        RecordingAlertPresenter alerts({ 1 }); // Cancel
        QTest::mouseClick(&harness.row(0).removeButton(), Qt::LeftButton);
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(harness.store().plugins(), original);
        EXPECT_TRUE(original[0]->descriptor());
    }
    RecordingAlertPresenter alerts({ 0 }); // Remove
    QTest::mouseClick(&harness.row(0).removeButton(), Qt::LeftButton);
    EXPECT_EQ(harness.store().plugins(), std::vector { original[1] });
    EXPECT_FALSE(harness.list->row(original[0]->id()));
    EXPECT_EQ(harness.row(0).y(), 0) << "the rest moves up";
}

TEST_F(ModuleListViewTest, RowsShowTheSelectionTheFocusAndOpenTheEditorOnADoublePress)
{
    std::chrono::steady_clock::time_point now {};
    std::vector<EditorButtonAction> commands;
    ListHarness harness(colors, 2, { 360, 420 },
        { [&] { return now; }, [&](PluginModuleInstance&, EditorButtonAction action) { commands.push_back(action); } });
    PluginRow& first = harness.row(0);

    const auto pressTitle = [&] {
        QTest::mouseClick(&first.titleArea(), Qt::LeftButton, {}, QPoint(first.titleArea().width() - 4, 8));
    };
    pressTitle();
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(0)->id());
    EXPECT_TRUE(first.rowStyle().isSelected);
    EXPECT_FALSE(first.rowStyle().isFocused);
    EXPECT_FALSE(harness.row(1).rowStyle().isSelected);
    now += 300ms;
    pressTitle();
    EXPECT_EQ(commands, std::vector { EditorButtonAction::open });

    harness.state().setKeyFocus(KeyboardFocus::effectChain);
    EXPECT_TRUE(first.rowStyle().isFocused);
    EXPECT_TRUE(harness.row(1).rowStyle().isFocused);

    QTest::mouseClick(&harness.row(1).checkbox(), Qt::LeftButton, {},
        harness.row(1).checkbox().rect().center());
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot(1)->id());
    EXPECT_FALSE(harness.slot(1)->isEnabled());
}

TEST_F(ModuleListViewTest, ARightClickAnywhereInTheListCallsItsAction)
{
    ListHarness harness(colors, 2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window));
    QWidget& window = harness.window;
    int expected = 0;
    for (QWidget* part : { static_cast<QWidget*>(&harness.list->title()), &harness.row(0).titleArea(),
             &harness.row(1).dragHandle(), static_cast<QWidget*>(&harness.list->addPluginRow()),
             harness.list->scrollArea().viewport() }) {
        // The menus that open close again at once.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        const QPoint point = part->mapTo(&window, QPoint(3, part->height() - 3));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, point);
        EXPECT_EQ(harness.rightClicks, ++expected) << part->metaObject()->className();
    }
}
