#pragma once

#include "app/commands/CommandID.h"
#include "app/commands/KeyboardCommand.h"

#include <QObject>

#include <functional>
#include <map>

// Every command a menu item, a key or a button of the application offers, in
// one place: what it does, whether it may run now and, for an item with a
// check mark, whether it is checked, registered by the object that owns the
// state the rule reads. Menus, keys and buttons all ask here, so they cannot
// disagree. Owners call refresh when what a rule reads changes; refresh
// re-reads every rule and announces only the answers that changed, so the
// periodic refresh that catches what escaped the owners costs nothing
// visible. Made before the window and kept after it: the handlers and rules
// the window's objects register are guarded and do nothing (answer false)
// once those are gone. Main thread only.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;
    // A keyboard controller's command: carries out the key's press and
    // answers whether it took the key (false lets the key go on to the menus
    // and the focused widget).
    using KeyHandler = std::function<bool(const KeyboardCommand&)>;

    using QObject::QObject;

    // Registers `id`, replacing the handler and rules registered for it; an
    // empty rule means the command may always run, an empty `checked` that it
    // has no check mark. The rules are read at once.
    void add(CommandID id, Handler handler, Rule rule = {}, Rule checked = {});
    // Registers the key handler of one of the keyboard controller's commands,
    // replacing the one registered for it; its handler and rule stay (E's
    // command is also the Evolve button's). Each press is the key handler's
    // to take or leave, whatever the rule answers.
    void addKey(CommandID id, KeyHandler handler);
    bool has(CommandID id) const;

    // The rule read now; false for a command nobody registered.
    bool canRun(CommandID id) const;
    // Whether the command has a check mark, and whether it is checked now
    // (false for a command nobody registered).
    bool isCheckable(CommandID id) const;
    bool isChecked(CommandID id) const;
    // Calls the handler without asking the rule: a caller offers a command
    // only while it may run, and each handler keeps its own guards. Nothing
    // for a command nobody registered.
    void run(CommandID id) const;
    // Hands a key press to its command's key handler; false when none is
    // registered or it leaves the key.
    bool press(const KeyboardCommand& command) const;

    // Re-reads every rule; canRunChanged and checkedChanged for each answer
    // that differs from the one read before.
    void refresh();

signals:
    void canRunChanged(CommandID id);
    // Also when a registration gives or takes the check mark.
    void checkedChanged(CommandID id);

private:
    struct Entry {
        Handler handler;
        KeyHandler keyHandler;
        Rule rule;
        Rule checked;
        bool lastAnswer = false;
        bool lastChecked = false;
    };

    // Re-reads `entry`: whether its rule's answer and its check mark changed.
    std::pair<bool, bool> reread(CommandID id, Entry& entry);
    void announce(CommandID id, std::pair<bool, bool> changed);

    std::map<CommandID, Entry> entries_;
};
