#pragma once

#include "app/commands/CommandID.h"
#include "app/commands/KeyboardCommand.h"

#include <QKeySequence>
#include <QString>

#include <vector>

// The menu an item sits in. The application's own items (Settings…, Quit)
// have no menu of their own on this desktop: they end File.
enum class CommandMenu { none, file, application, evolve, view, help };

// A key the keyboard controller takes in the main window, and the command it
// runs with its argument.
struct KeyBinding {
    QKeyCombination key;
    KeyboardCommand command;
};

struct CommandEntry {
    CommandID id;
    CommandMenu menu = CommandMenu::none;
    QString title {}; // the menu item's, as shown
    // The letter of the title that picks the item from the keyboard in its
    // open menu (underlined); unique within the menu.
    QChar mnemonic {};
    QKeySequence shortcut {}; // the menu item's key, if it has one
    bool startsGroup = false; // a separator stands before it in its menu
    std::vector<KeyBinding> keys {}; // the keyboard controller's
};

// The one table the menus and the keyboard controller are built from: each
// command's menu, title and shortcut, and the keys the keyboard controller
// takes for it. The Keyboard Shortcuts window's rows name these commands, and
// a test holds each row's keys to what they trigger. Main thread only.
namespace CommandTable {

// Every command, the menu items in menu order; made at the first call.
const std::vector<CommandEntry>& entries();

const CommandEntry& entry(CommandID id);

// The items of `menu`, in menu order.
std::vector<const CommandEntry*> items(CommandMenu menu);

// Whether the keyboard controller takes `keys` (a single key) in the main
// window, whatever its command then answers.
bool isKeyboardControllerKey(const QKeySequence& keys);

} // namespace CommandTable
