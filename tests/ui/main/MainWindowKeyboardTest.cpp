#include "MainWindowTestSupport.h"

#include "ui/main/MainMenus.h"

#include <QListWidget>
#include <QTest>

namespace {

using MainWindowKeyboardTest = MainWindowFixture;

TEST_F(MainWindowKeyboardTest, TheShownWindowTakesItsKeysAheadOfTheMenus)
{
    int evolveCreatures = 0;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The Evolve menu's E item, enabled and counting, as a render would make it.
    commands.add(CommandID::evolveCreature, [&evolveCreatures] { ++evolveCreatures; }, [] { return true; });

    ASSERT_DOUBLE_EQ(state().evolveSession().deviation(), 0.07);
    QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(state().evolveSession().deviation(), 0.17);
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(state().evolveSession().deviation(), 0.16);

    QTest::keyClick(window.get(), Qt::Key_E);
    EXPECT_EQ(evolveCreatures, 0) << "a plain E is never the menu's";

    // Ctrl+F: a new slot with its picker, the chain taking the keyboard.
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_NE(state().chainPanel().pluginPickerTarget(), nullptr);
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::effectChain);
}

TEST_F(MainWindowKeyboardTest, AKeyAfterTheWindowIsGoneIsLeftAlone)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window.reset();

    // The keys go on to another window as if no controller were there.
    QListWidget other;
    other.addItems({ "apple", "egg" });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.setCurrentRow(0);
    QTest::keyClick(&other, Qt::Key_E);
    EXPECT_EQ(other.currentRow(), 1) << "E found the item";
    QTest::keyClick(&other, Qt::Key_Up);
    EXPECT_EQ(other.currentRow(), 0);
    for (Qt::Key key : { Qt::Key_Left, Qt::Key_Space, Qt::Key_1 })
        QTest::keyClick(&other, key);
    QTest::keyClick(&other, Qt::Key_Right, Qt::ControlModifier);
}

} // namespace
