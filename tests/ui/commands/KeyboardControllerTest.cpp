/*
 * Checks how key presses become commands, first as a table of calls to decideKey, then with key
 * events sent through QTest to widgets in a shown window. A press in the window tests can leave
 * its trace in three places: `calls` when a registered handler ran, the list's `keys` when it went
 * on to the widget, and `menuItemTriggers` when the menu's shortcut took it. The handlers return
 * `answer`, which decides whether the press stops there or travels on. The controller is shared
 * between tests, so SetUp either installs into it anew or deletes it before the first key is sent.
 */
#include "ui/commands/KeyboardController.h"

#include "app/commands/CommandRegistry.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Command = KeyboardController::Command;
using Action = CommandID;

// One row of the table: what a key event carries, and the command it must give. An `expected` of
// nullopt means that the controller leaves the key alone. `name` is only printed when the row
// fails.
struct KeyCase {
    const char* name;
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    std::optional<Command> expected;
};

// The values of a Command are positional: action, arrow, number, deviation step. A number or a
// step can only be given after an arrow, so the next two helpers pass ArrowKey::up as a filler.
Command arrow(Action action, ArrowKey key) { return { action, key }; }
Command number(Action action, int value) { return { action, ArrowKey::up, value }; }
Command deviation(double delta) { return { Action::adjustDeviation, ArrowKey::up, 0, delta }; }

// The key code alone does not decide. Key_E with the text "e" or "E" and no Shift is evolve, but
// the same code without text is nothing, and with Shift, Ctrl, Alt or Meta it is left to others.
// Digits count columns from zero with 0 as the tenth: "1" gives 0, "9" gives 8 and "0" gives 9.
TEST(KeyboardController, DecidesEachKeyFromItsKeyTextAndHeldModifiers)
{
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Qt sets this flag for keys on the number pad. The rows that carry it expect the same
    // commands as the main keys, so it must not count as a held modifier.
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const std::vector<KeyCase> cases {
        { "Return", Qt::Key_Return, "\r", none, Command { Action::enter } },
        { "keypad Enter", Qt::Key_Enter, "\r", keypad, Command { Action::enter } },
        { "Tab", Qt::Key_Tab, "\t", none, number(Action::switchSourceTab, 1) },
        { "Shift+Tab", Qt::Key_Backtab, "", shift, number(Action::switchSourceTab, -1) },
        { "Space", Qt::Key_Space, " ", none, Command { Action::space } },
        { "Backspace", Qt::Key_Backspace, "\b", none, Command { Action::deleteRenders } },
        { "Delete", Qt::Key_Delete, "", none, Command { Action::deleteRenders } },
        { "Left", Qt::Key_Left, "", none, arrow(Action::arrow, ArrowKey::left) },
        { "Right", Qt::Key_Right, "", none, arrow(Action::arrow, ArrowKey::right) },
        { "Up", Qt::Key_Up, "", none, arrow(Action::arrow, ArrowKey::up) },
        { "keypad Down", Qt::Key_Down, "", keypad, arrow(Action::arrow, ArrowKey::down) },
        { "X", Qt::Key_X, "x", none, Command { Action::toggleSlotEnabled } },
        { "E", Qt::Key_E, "e", none, Command { Action::evolve } },
        { "E with Caps Lock", Qt::Key_E, "E", none, Command { Action::evolve } },
        { "E on a second layout group", Qt::Key_E, "e", Qt::GroupSwitchModifier, Command { Action::evolve } },
        { "1", Qt::Key_1, "1", none, number(Action::selectColumn, 0) },
        { "keypad 5", Qt::Key_5, "5", keypad, number(Action::selectColumn, 4) },
        { "9", Qt::Key_9, "9", none, number(Action::selectColumn, 8) },
        { "0", Qt::Key_0, "0", none, number(Action::selectColumn, 9) },
        { "Ctrl+Left", Qt::Key_Left, "", ctrl, deviation(-0.1) },
        { "Ctrl+Right", Qt::Key_Right, "", ctrl, deviation(0.1) },
        { "Shift+Ctrl+Left", Qt::Key_Left, "", shift | ctrl, deviation(-0.01) },
        { "Shift+Ctrl+Right", Qt::Key_Right, "", shift | ctrl, deviation(0.01) },
        { "Ctrl+Up", Qt::Key_Up, "", ctrl, arrow(Action::commandArrow, ArrowKey::up) },
        { "Ctrl+Down", Qt::Key_Down, "", ctrl, arrow(Action::commandArrow, ArrowKey::down) },
        // Ctrl turns a letter's text into a control character.
        { "Ctrl+A", Qt::Key_A, "\x01", ctrl, Command { Action::selectAll } },
        { "Ctrl+F", Qt::Key_F, "\x06", ctrl, Command { Action::addPlugin } },
        { "Ctrl+W", Qt::Key_W, "\x17", ctrl, Command { Action::closePluginWindow } },
        { "Shift+Ctrl+O", Qt::Key_O, "\x0f", shift | ctrl, Command { Action::chooseOutputFolder } },
        { "Shift+Space", Qt::Key_Space, " ", shift, Command { Action::optionSpace } },
        // Not the controller's: they go on to the menus and widgets.
        { "Meta+E", Qt::Key_E, "e", Qt::MetaModifier, std::nullopt },
        { "Meta+1", Qt::Key_1, "1", Qt::MetaModifier, std::nullopt },
        { "Ctrl+E", Qt::Key_E, "\x05", ctrl, std::nullopt },
        { "Alt+E", Qt::Key_E, "e", alt, std::nullopt },
        { "Shift+E", Qt::Key_E, "E", shift, std::nullopt },
        { "Alt+Shift+Space", Qt::Key_Space, " ", alt | shift, std::nullopt },
        // The window managers' window menu.
        { "Alt+Space", Qt::Key_Space, " ", alt, std::nullopt },
        { "Ctrl+Alt+Left", Qt::Key_Left, "", ctrl | alt, std::nullopt },
        { "Shift+1", Qt::Key_Exclam, "!", shift, std::nullopt },
        { "Shift with a digit key", Qt::Key_1, "1", shift, std::nullopt },
        { "Shift+Ctrl+A", Qt::Key_A, "\x01", shift | ctrl, std::nullopt },
        { "Ctrl+Space", Qt::Key_Space, " ", ctrl, std::nullopt },
        { "E without text", Qt::Key_E, "", none, std::nullopt },
        { "a key without a code or text", 0, "", none, std::nullopt },
        { "Y", Qt::Key_Y, "y", none, std::nullopt },
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const KeyCase& key : cases)
        EXPECT_EQ(KeyboardController::decideKey(key.key, key.text, key.modifiers), key.expected) << key.name;
}

// A list that notes the keys that reach it, the modifier keys' own presses left out.
class RecordingList : public QListWidget {
public:
    // Key and modifiers of each press in order of arrival, kept as one value so that a test can
    // compare both at once.
    std::vector<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest::keyClick with a modifier also sends a press of the modifier key itself. Without
        // this filter Ctrl+Left would be noted as two keys, and the size checks in the tests would
        // fail.
        if (!QList<int> { Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta }.contains(event->key()))
            keys.push_back(event->keyCombination());
        QListWidget::keyPressEvent(event);
    }
};

// A main window with a menu item on the plain E, a list and a text field, and
// actions that note their calls and answer as set.
class KeyboardControllerWindow : public ::testing::Test {
protected:
    // Owned by pointer so that a test can destroy the window before the fixture ends. Once
    // showWindow has run, the window also owns `list` and `field` through their parents, so those
    // pointers are not deleted here.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    RecordingList* list = new RecordingList;
    QLineEdit* field = new QLineEdit;
    QAction* menuItem = nullptr;
    int menuItemTriggers = 0;
    std::vector<std::string> calls;
    // What each recording handler returns: true consumes the key, false declines it. It is read at
    // the press, so a test can change it between two keys without installing again.
    bool answer = true;

    void SetUp() override
    {
        // An ASSERT that fails inside showWindow only leaves showWindow. This wrapper makes SetUp
        // stop as well, before a controller is installed over a window that never became active.
        ASSERT_NO_FATAL_FAILURE(showWindow());
        KeyboardController::shared().install(recordingCommands(""), window.get());
    }

    void showWindow()
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(list);
        layout->addWidget(field);
        window->setCentralWidget(content);
        menuItem = window->menuBar()->addMenu(QStringLiteral("Evolve"))->addAction(QStringLiteral("Evolve Creature"));
        // The same key as the evolve command, so that menu and controller compete for it.
        menuItem->setShortcut(QKeySequence(Qt::Key_E));
        QObject::connect(menuItem, &QAction::triggered, [this] { ++menuItemTriggers; });
        window->show();
        window->activateWindow();
        // Shortcuts and keyboard focus depend on the active window, so no key may be sent before
        // the window system has made this one active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list->setFocus();
    }

    // A registry, owned by the window, whose key commands note their presses
    // and answer as set.
    CommandRegistry& recordingCommands(const std::string& prefix)
    {
        // The window is the parent, so destroying it destroys the registry and its closures too.
        // AKeyAfterTheWindowIsGoneCallsNothing relies on that.
        auto* commands = new CommandRegistry(window.get());
        const std::map<CommandID, std::string> names { { CommandID::arrow, "arrow" }, { CommandID::enter, "enter" },
            { CommandID::evolve, "evolve" }, { CommandID::switchSourceTab, "tab" }, { CommandID::selectColumn, "column" },
            { CommandID::adjustDeviation, "deviation" }, { CommandID::commandArrow, "commandArrow" },
            { CommandID::space, "space" }, { CommandID::optionSpace, "optionSpace" }, { CommandID::selectAll, "selectAll" },
            { CommandID::chooseOutputFolder, "outputFolder" }, { CommandID::addPlugin, "addPlugin" },
            { CommandID::closePluginWindow, "closePluginWindow" }, { CommandID::toggleSlotEnabled, "toggle" },
            { CommandID::deleteRenders, "delete" } };
        for (const auto& [id, name] : names) {
            // The name is copied into the closure because `names` is gone by the time a key is
            // pressed. The prefix tells apart the registries of a test that installs two: "second
            // " and "space" are noted as "second space".
            commands->addKey(id, [this, name = prefix + name](const KeyboardCommand&) {
                calls.push_back(name);
                return answer;
            });
        }
        return *commands;
    }
};

// Sends the same key three times: accepted, declined, and with the focus in a text field. The menu
// item must not fire for any of them, so its counter is checked once at the end.
TEST_F(KeyboardControllerWindow, PlainEIsNeverTheMenusAndIsTypedInTextFields)
{
    QTest::keyClick(list, Qt::Key_E);
    EXPECT_EQ(calls, std::vector<std::string>({ "evolve" }));
    EXPECT_TRUE(list->keys.empty()) << "a handled key is consumed";

    answer = false;
    QTest::keyClick(list, Qt::Key_E);
    EXPECT_EQ(calls, std::vector<std::string>({ "evolve", "evolve" }));
    // ASSERT, because front() on an empty vector below would be undefined.
    ASSERT_EQ(list->keys.size(), 1u) << "a key the action declines goes to the focused widget";
    EXPECT_EQ(list->keys.front(), QKeyCombination(Qt::Key_E));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_E);
    EXPECT_EQ(field->text(), QStringLiteral("e"));
    EXPECT_EQ(calls.size(), 2u) << "no action while a text field has the focus";
    EXPECT_EQ(menuItemTriggers, 0);
}

// The same window before any controller is installed: its menu item takes
// the plain E, so "never the menu's" above means something.
class WindowWithoutKeyboardController : public KeyboardControllerWindow {
protected:
    // Replaces the fixture's SetUp without calling it, so the window is shown but nothing is
    // installed.
    void SetUp() override
    {
        // The shared controller lives as long as the application: one that an
        // earlier test installed would still keep the E from the menus.
        delete &KeyboardController::shared();
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }
};

// Shows that keyClick does go through Qt's shortcut matching: the menu item fires once, and the
// list never sees the key because the shortcut used it up.
TEST_F(WindowWithoutKeyboardController, TheMenuItemTakesThePlainE)
{
    QTest::keyClick(list, Qt::Key_E);
    EXPECT_EQ(menuItemTriggers, 1);
    EXPECT_TRUE(list->keys.empty());
}

// Ctrl+Left is decided as a deviation step, so its handler runs and is noted even though it
// declines. The list then gets the press with its modifier intact.
TEST_F(KeyboardControllerWindow, AKeyTheActionDeclinesReachesTheWidget)
{
    answer = false;
    QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(calls, std::vector<std::string>({ "deviation" }));
    ASSERT_EQ(list->keys.size(), 1u);
    EXPECT_EQ(list->keys.front(), QKeyCombination(Qt::ControlModifier, Qt::Key_Left));

    // Held keys repeat, and each repeat is decided again.
    answer = true;
    // The last argument marks an auto-repeat. The first press and the repeat each add a call,
    // which takes the count from one to three, while the release adds none. Both presses are
    // accepted, so the list still holds only the earlier Ctrl+Left.
    QTest::simulateEvent(list, true, Qt::Key_Right, Qt::ControlModifier, QString(), false);
    QTest::simulateEvent(list, true, Qt::Key_Right, Qt::ControlModifier, QString(), true);
    QTest::simulateEvent(list, false, Qt::Key_Right, Qt::ControlModifier, QString(), false);
    EXPECT_EQ(calls, std::vector<std::string>({ "deviation", "deviation", "deviation" }));
    EXPECT_EQ(list->keys.size(), 1u);

    // A key no row takes is not looked at.
    QTest::keyClick(list, Qt::Key_Y);
    // `answer` is still true here, so Y reaches the list because decideKey gives no command for
    // it, not because a handler declined.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(list->keys.size(), 2u);
}

// Each key sent here has a command in the table above, so an empty `calls` means that the focused
// entry held the controller back.
TEST_F(KeyboardControllerWindow, NoKeyActsInATextEntry)
{
    auto* spin = new QSpinBox;
    auto* text = new QTextEdit;
    auto* plain = new QPlainTextEdit;
    auto* combo = new QComboBox;
    combo->setEditable(true);
    for (QWidget* entry : std::initializer_list<QWidget*> { field, spin, text, plain, combo }) {
        // Adding an entry to the layout gives it to the window, which deletes it later. `field` is
        // already there and is merely added again.
        window->centralWidget()->layout()->addWidget(entry);
        entry->setFocus();
        for (Qt::Key key : { Qt::Key_Left, Qt::Key_Up, Qt::Key_Space, Qt::Key_Return, Qt::Key_1 })
            QTest::keyClick(entry, key);
        QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(calls.empty()) << entry->metaObject()->className();
    }
    EXPECT_EQ(spin->value(), 1) << "Up reached the spin box";
}

// Covers two reasons to stay out: the key goes to a window other than the installed one, or the
// installed window is blocked by a modal sheet.
TEST_F(KeyboardControllerWindow, NoKeyActsInAnotherWindowOrUnderASheet)
{
    // Has no parent, so it is a top-level window of its own and not a part of the installed one.
    QWidget other;
    auto* otherList = new RecordingList;
    (new QVBoxLayout(&other))->addWidget(otherList);
    other.show();
    QTest::keyClick(otherList, Qt::Key_Left);
    QTest::keyClick(otherList, Qt::Key_E);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(otherList->keys.size(), 2u);
    EXPECT_EQ(menuItemTriggers, 0) << "the plain E is kept from the menus everywhere";

    // Being on the stack, the sheet is destroyed before the fixture deletes the window that is its
    // parent, so it is not deleted twice.
    QDialog sheet(window.get(), Qt::Sheet);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(calls.empty());
    sheet.hide();
    QTest::keyClick(list, Qt::Key_Left);
    // Exactly one entry: the key works again once the sheet is hidden, and the two pressed under
    // it were dropped rather than kept for later.
    EXPECT_EQ(calls, std::vector<std::string>({ "arrow" }));
}

// Both registries are alive, since the window owns them, so only the install decides which one is
// called. The exact list rules out a call to the first as well as a double call.
TEST_F(KeyboardControllerWindow, TheLatestInstallIsTheOneCalledOnce)
{
    KeyboardController::shared().install(recordingCommands("second "), window.get());
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_3);
    EXPECT_EQ(calls, std::vector<std::string>({ "second space", "second column" }));
}

TEST_F(KeyboardControllerWindow, AKeyAfterTheWindowIsGoneCallsNothing)
{
    // A witness for the closure's lifetime: the handler below holds a copy, so the count is two
    // while the registry lives and one after the closure is destroyed.
    auto windowObject = std::make_shared<int>(0);
    CommandRegistry& commands = recordingCommands("");
    commands.addKey(CommandID::arrow, [this, windowObject](const KeyboardCommand&) {
        calls.push_back("arrow");
        return true;
    });
    KeyboardController::shared().install(commands, window.get());
    ASSERT_EQ(windowObject.use_count(), 2);

    // `list`, `field` and `menuItem` are deleted along with the window and must not be used from
    // here on, hence the separate list below.
    window.reset();
    EXPECT_EQ(windowObject.use_count(), 1) << "the window's closures went with it";
    QWidget other;
    auto* otherList = new RecordingList;
    (new QVBoxLayout(&other))->addWidget(otherList);
    other.show();
    otherList->setFocus();
    QTest::keyClick(otherList, Qt::Key_Left);
    QTest::keyClick(otherList, Qt::Key_E);
    EXPECT_TRUE(calls.empty());
    // Both keys still arrive at the widget, so a controller whose window is gone lets presses
    // pass.
    EXPECT_EQ(otherList->keys.size(), 2u);
}

} // namespace
