#pragma once

#include "app/commands/CommandID.h"

#include <QObject>

#include <functional>
#include <map>

// Every command a menu item, a key or a button of the main window offers, in
// one place: what it does and whether it may run now, registered by the object
// that owns the state the rule reads. Menus, keys and buttons all ask canRun,
// so they cannot disagree. refresh re-reads every rule and announces only the
// answers that changed, so a periodic refresh costs nothing visible. Made
// before the window and kept after it: the handlers and rules the window's
// objects register are guarded and do nothing (answer false) once those are
// gone. Main thread only.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    using QObject::QObject;

    // Registers `id`, replacing what was registered for it; an empty rule
    // means the command may always run. The rule is read at once.
    void add(CommandID id, Handler handler, Rule rule = {});
    bool has(CommandID id) const;

    // The rule read now; false for a command nobody registered.
    bool canRun(CommandID id) const;
    // Calls the handler without asking the rule: a caller offers a command
    // only while it may run, and each handler keeps its own guards. Nothing
    // for a command nobody registered.
    void run(CommandID id) const;

    // Re-reads every rule; canRunChanged for each answer that differs from
    // the one read before.
    void refresh();

signals:
    void canRunChanged(CommandID id);

private:
    struct Entry {
        Handler handler;
        Rule rule;
        bool lastAnswer = false;
    };

    bool reread(CommandID id, Entry& entry);

    std::map<CommandID, Entry> entries_;
};
