#pragma once

#include "app/commands/CommandTable.h"

#include <QChar>
#include <QString>

#include <optional>

class CommandRegistry;
class QAction;
class QMenu;
class QObject;

// Menu items made from the command table: the entry's title and shortcut,
// and the command they stand for, which the item carries; bound, they offer
// their command of the command registry. Main thread only.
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
// The same, bound to `commands`.
QAction* addTo(QMenu& menu, const CommandEntry& entry, CommandRegistry& commands);

// Makes `action` offer `id` as `commands` has it registered at each moment:
// enabled while the command may run (disabled while nobody registered it),
// with a check mark where the command has one, and, when chosen, running the
// handler registered then. The mark always follows the registry, never the
// item's own toggling. `commands` must outlive the action.
void bind(QAction& action, CommandID id, CommandRegistry& commands);

// Appends a submenu titled after `entry` to `menu`, which owns it.
QMenu* addSubmenuTo(QMenu& menu, const CommandEntry& entry);

// The command an item made here stands for; none for any other item.
std::optional<CommandID> commandOf(const QAction& action);

// `title` as the text of a menu or menu item: a literal "&" doubled, and the
// marker that underlines `mnemonic` (and lets Alt+letter on a menu bar, the
// letter alone in an open menu, choose it) put before the first word starting
// with that letter, else before its first occurrence. Letters are matched as
// written; no marker without a mnemonic or when the title lacks it.
QString menuText(const QString& title, QChar mnemonic = {});
// A menu text as the menu shows it: without the marker.
QString shownText(const QString& text);

} // namespace CommandAction
