/*
 * Exercises the module list as mounted in the main window, with real pointer and key routing
 * between the list, the chain's state and the keyboard controller. Tests fill the chain and show
 * the window with showWithSlots(), then act through the widgets or through the keyboard state and
 * read the other side. Rows are reached by slot id, and a live row is obtained by moving the
 * pointer onto its frame first.
 */
#include "MainWindowTestSupport.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/chain/ModuleListState.h"
#include "app/layout/PanelStackItems.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/AddPluginRow.h"
#include "ui/chain/ModuleListView.h"
#include "ui/chain/PluginRow.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/PanelColumns.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// Adds chain slots and pointer helpers to the main window fixture, and turns row animation off so
// that frames and styles can be read right after a change.
class ModuleListMountTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base makes the window. The animation switch is static, shared by every list in the
        // process, so TearDown puts it back for the tests that follow.
        MainWindowFixture::SetUp();
        ModuleListView::setAnimated(false);
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        ModuleListView::setAnimated(true);
    }

    // Shown, with `count` slots holding built-in modules.
    void showWithSlots(int count)
    {
        for (int index = 0; index < count; ++index) {
            const auto slot = state().moduleStore().addSlot();
            // Loading is asynchronous; waiting here means the rows show loaded modules by the time
            // the window appears. The names count from 1: "Delay 1", "Delay 2".
            waitForTask(slot->load(moduleDescriptor(ModuleType::delay, "Delay " + std::to_string(index + 1)), false));
        }
        window->show();
        // A fatal assertion leaves this helper but not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ModuleListView& list() const { return window->moduleList(); }
    QUuid slotID(size_t index) const { return state().moduleStore().plugins()[index]->id(); }
    // The slot must have a row in the list; value() throws for one that has no style.
    ChainRowStyle rowStyle(size_t index) const { return list().rowStyle(slotID(index)).value(); }
    // The pointer moved onto the slot's row: the live row that stands there now.
    PluginRow& pointAt(size_t index) const
    {
        QWidget& viewport = *list().scrollArea().viewport();
        // Row frames are in the coordinates of the scrolled content. A centre at y 220 with the
        // bar at 100 lies at y 120 in the viewport.
        const QPoint centre = list().rowFrame(slotID(index))->center()
            - QPoint(0, list().scrollArea().verticalScrollBar()->value());
        // Sent straight to the viewport, so the result doesn't depend on where the machine's real
        // cursor is.
        QMouseEvent move(QEvent::MouseMove, QPointF(centre), QPointF(viewport.mapToGlobal(centre)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &move);
        return list().rowUnderPointer();
    }

    // A right click at the middle of `part`; answers the titles of the menu it
    // opened, which is closed again at once.
    QStringList rightClick(QWidget& part)
    {
        // Shared with the timer's function, which may still run after this method has returned.
        auto opened = std::make_shared<QStringList>();
        // Queued before the click: a menu that runs its own event loop keeps the click from
        // returning, and the timer then fires inside that loop, reads the titles and closes the
        // menu. With no menu open the list stays empty.
        QTimer::singleShot(0, [opened] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions()) {
                    if (!action->isSeparator())
                        opened->append(action->text());
                }
                menu->close();
            }
        });
        // Goes through the window handle, because Qt makes the context menu event from a window's
        // mouse press and not from one sent directly to a widget.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, part.mapTo(window.get(), part.rect().center()));
        return *opened;
    }
};

TEST_F(ModuleListMountTest, TheChainPanelShowsTheListInItsLock)
{
    ASSERT_NO_FATAL_FAILURE(showWithSlots(0));
    EXPECT_EQ(window->effectChainPanel().content(), &list());
    EXPECT_EQ(window->panels().panel(Panel::effectChain), &window->effectChainPanel());
    EXPECT_TRUE(list().isVisible());
    EXPECT_TRUE(list().addPluginRow().isVisible());
    EXPECT_GT(list().addPluginRow().width(), 150);
}

TEST_F(ModuleListMountTest, ClicksAndRightClicksGiveTheChainTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(showWithSlots(2));
    // Cleared first, so that a selection made by the click on the background would be seen. The
    // focus is likewise put on another panel before each click.
    state().chainPanel().setSelectedModuleID(std::nullopt);
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    // Five points in from the bottom left corner of the viewport, below the two rows.
    QTest::mouseClick(list().scrollArea().viewport(), Qt::LeftButton, {},
        QPoint(5, list().scrollArea().viewport()->height() - 5));
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::effectChain);
    EXPECT_FALSE(state().chainPanel().selectedModuleID()) << "the background selects nothing";

    // A right click on a row selects its slot first, then its menu ends with the panel lock.
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    const QStringList menu = rightClick(pointAt(1).titleArea());
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::effectChain);
    EXPECT_EQ(state().chainPanel().selectedModuleID(), state().moduleStore().plugins()[1]->id());
    EXPECT_EQ(menu, QStringList { LockablePanel::lockTitle });

    state().keyboardFocus().setPanel(FocusedPanel::renders);
    rightClick(list().title());
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::effectChain);
}

TEST_F(ModuleListMountTest, TheKeyboardSelectionShowsOnTheRowsAndTheAddPluginRow)
{
    ASSERT_NO_FATAL_FAILURE(showWithSlots(2));
    state().keyboard().focusEffectChain();
    EXPECT_TRUE(rowStyle(0).isSelected);
    EXPECT_TRUE(rowStyle(0).isFocused);
    // From the first slot, one step down reaches the second and another the Add Plugin row, which
    // takes the selection from the slots.
    state().keyboard().moveInEffectChain(ArrowKey::down);
    state().keyboard().moveInEffectChain(ArrowKey::down);
    EXPECT_TRUE(state().chainPanel().isAddPluginSelected());
    EXPECT_TRUE(list().addPluginRow().rowStyle().isSelected);
    EXPECT_FALSE(rowStyle(1).isSelected);

    // Return on the Add Plugin row: a new slot, its picker target set.
    ASSERT_TRUE(state().keyboard().enterKey());
    ASSERT_EQ(state().moduleStore().plugins().size(), 3u);
    EXPECT_EQ(state().chainPanel().pluginPickerTarget(), state().moduleStore().plugins()[2]);
    EXPECT_TRUE(list().rowFrame(state().moduleStore().plugins()[2]->id()));
}

TEST_F(ModuleListMountTest, ClosingTheWindowDuringADragRemovesItsEscapeFilter)
{
    ASSERT_NO_FATAL_FAILURE(showWithSlots(3));
    // Copied before the drag begins, while the rows still stand in their resting places.
    const QRect last = *list().rowFrame(slotID(2));
    // Drags the first slot to the last row's centre without a mouse, which leaves the drag open:
    // nothing ends it before the window is destroyed.
    list().listState().handleDrag(state().moduleStore().plugins()[0]->id(), QPointF(last.center()));
    ASSERT_TRUE(list().listState().isEscapeFilterInstalled());
    window.reset();

    QWidget other;
    int presses = 0;
    // Counts key presses and returns false, so that events still reach the widget.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* counted) : count(counted) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter(&presses);
    other.installEventFilter(&counter);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Filters on the application see an event before those on the receiving object. One left
    // behind that swallowed Escape would keep the count at 0.
    QApplication::sendEvent(&other, &escape);
    EXPECT_EQ(presses, 1);
}

} // namespace
