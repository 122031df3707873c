#pragma once

#include "app/commands/CommandTable.h"

#include <optional>

class QAction;
class QMenu;
class QObject;

// Menu items made from the command table: the entry's title and shortcut,
// and the command they stand for, which the item carries. Main thread only.
namespace CommandAction {

// A new item for `entry`, owned by `parent`. A key the keyboard controller
// also takes (the plain E of "Evolve Creature") is shown on the item but acts
// only while its menu has the keyboard: in the main window the key is the
// controller's, so one press never runs two actions, and a text field always
// gets its letter.
QAction* make(const CommandEntry& entry, QObject* parent);

// Appends `action` to `menu`, after a separator when `entry` starts a group.
void append(QMenu& menu, const CommandEntry& entry, QAction* action);

// Appends a new item for `entry` to `menu`, which owns it.
QAction* addTo(QMenu& menu, const CommandEntry& entry);

// Appends a submenu titled after `entry` to `menu`, which owns it.
QMenu* addSubmenuTo(QMenu& menu, const CommandEntry& entry);

// The command an item made here stands for; none for any other item.
std::optional<CommandID> commandOf(const QAction& action);

} // namespace CommandAction
