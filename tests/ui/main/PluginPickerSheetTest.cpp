/*
 * Drives the plug-in picker through the main window with simulated keys and clicks. Whether a
 * sheet is open mirrors a piece of state: the chain panel's picker target for effects, the source
 * panel's flag for instruments. The tests follow this both ways, from a key, a close or the cancel
 * button to the cleared state, and from a change of the state to the sheet that comes or goes.
 * Every test shows and activates the window first, as the focus checks depend on it.
 */
#include "MainWindowTestSupport.h"

#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/PluginPickerList.h"
#include "ui/chain/PluginPickerPresenter.h"
#include "ui/chain/PluginPickerView.h"
#include "ui/theme/ThemeButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

using Kind = PluginDescriptor::Kind;

class PluginPickerSheetTest : public MainWindowFixture {
protected:
    // The ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop the test when the window never becomes active.
    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Null while no sheet of that kind is open, which is how the tests tell that one has gone.
    PluginPickerView* sheet(Kind kind) const { return window->pluginPicker().sheet(kind); }

    // Ctrl+F, as a user adds a slot from the keyboard; the sheet takes the keys.
    PluginPickerView& addPlugin()
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        PluginPickerView* view = sheet(Kind::effect);
        EXPECT_NE(view, nullptr);
        // Activation comes from the window system through the event loop, so it is waited for
        // before the caller looks at the focus.
        EXPECT_TRUE(QTest::qWaitFor([view] { return QApplication::activeWindow() == view; }));
        return *view;
    }
};

TEST_F(PluginPickerSheetTest, AddPluginShowsTheEffectSheetAndEscapeLeavesTheEmptySlot)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    PluginPickerView& view = addPlugin();
    EXPECT_EQ(view.parentWidget(), window.get());
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.windowModality(), Qt::WindowModal);
    EXPECT_EQ(view.windowTitle(), "Choose a Plugin");
    // The catalogue's offer: the built-in modules, as no plug-in is registered here.
    EXPECT_EQ(view.model().rowCount(), 12);
    EXPECT_TRUE(view.searchField()->hasFocus());

    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    EXPECT_EQ(state().chainPanel().pluginPickerTarget(), nullptr);
    EXPECT_EQ(sheet(Kind::effect), nullptr);
    // Cancelling drops the picker, not the slot: one module remains, still without a descriptor.
    ASSERT_EQ(state().moduleStore().plugins().size(), 1U);
    EXPECT_FALSE(state().moduleStore().plugins().front()->descriptor());

    // Again for the same slot, as its row would ask: the sheet comes back.
    state().chainPanel().setPluginPickerTarget(state().moduleStore().plugins().front());
    ASSERT_NE(sheet(Kind::effect), nullptr);
    sheet(Kind::effect)->close();
    EXPECT_EQ(state().chainPanel().pluginPickerTarget(), nullptr) << "closing the window is a cancel too";
    EXPECT_EQ(sheet(Kind::effect), nullptr);
}

TEST_F(PluginPickerSheetTest, AChoiceLoadsIntoTheNewSlotAndClosesTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    PluginPickerView& view = addPlugin();
    // Taken before the choice, which clears the target; the shared pointer then keeps the slot at
    // hand for the checks on its loading.
    const std::shared_ptr<PluginModuleInstance> slot = state().chainPanel().pluginPickerTarget();
    QTest::keyClicks(view.searchField(), "del");
    // The filter cuts the twelve built-in rows to one, so Return can only mean Delay.
    ASSERT_EQ(view.model().rowCount(), 1);
    QTest::keyClick(view.searchField(), Qt::Key_Return);

    EXPECT_EQ(state().chainPanel().pluginPickerTarget(), nullptr);
    EXPECT_EQ(sheet(Kind::effect), nullptr);
    EXPECT_EQ(state().chainPanel().selectedModuleID(), slot->id());
    // The sheet closes at once but the module may still be loading, so the descriptor is read only
    // after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot->isLoading() && slot->descriptor(); }));
    EXPECT_EQ(slot->descriptor()->name, "Delay");
}

TEST_F(PluginPickerSheetTest, TheInstrumentSheetFollowsItsFlagAndShowsWhyItIsEmpty)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    state().sourcePanel().setShowInstrumentPicker(true);
    PluginPickerView* view = sheet(Kind::instrument);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Choose an Instrument");
    EXPECT_EQ(view->model().rowCount(), 0) << "no instrument is registered here";
    EXPECT_EQ(sheet(Kind::effect), nullptr);

    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(state().sourcePanel().showInstrumentPicker());
    EXPECT_EQ(sheet(Kind::instrument), nullptr);

    // Lowered by the state, the sheet goes without a word.
    state().sourcePanel().setShowInstrumentPicker(true);
    ASSERT_NE(sheet(Kind::instrument), nullptr);
    state().sourcePanel().setShowInstrumentPicker(false);
    EXPECT_EQ(sheet(Kind::instrument), nullptr);
}

TEST_F(PluginPickerSheetTest, TheWindowsKeysRestWhileTheSheetIsUp)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    PluginPickerView& view = addPlugin();
    const double deviation = state().evolveSession().deviation();
    // Ctrl+Right goes to the field and to the window behind it; neither press may move the
    // deviation noted before.
    QTest::keyClick(view.searchField(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(state().evolveSession().deviation(), deviation);

    // Letters and digits the window would take are typing here.
    QTest::keyClicks(view.searchField(), "e1 x");
    EXPECT_EQ(view.searchField()->text(), "e1 x");
    EXPECT_EQ(state().moduleStore().plugins().size(), 1U);
    EXPECT_EQ(sheet(Kind::effect), &view);
}

} // namespace
