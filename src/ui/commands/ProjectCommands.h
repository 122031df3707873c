#pragma once

#include "app/commands/CommandTable.h"

#include <QObject>

#include <map>

class CommandRegistry;
class FailureNotices;
class ProjectController;
class QAction;
class QMenu;

// The File menu's own items, each offering its command of the command
// registry (see CommandAction::bind), and Open Recent, rebuilt whenever the
// controller's recent documents change. Main thread only.
class ProjectCommands : public QObject {
    Q_OBJECT
public:
    using Command = CommandID;

    // Appends the command table's File items to `menu`, which owns them and
    // this object: "New Dodiviriv Udiror", "Open System…", "Open Recent", a
    // separator, "Save System", "Save As System…", a separator, the two MIDI
    // items, a separator, the three render exports, a separator, "Export Plugin
    // Preset…". The controller and the registry must outlive the menu; an
    // Open Recent entry that throws is reported in `failureNotices` while it
    // lives.
    ProjectCommands(QMenu& menu, ProjectController& controller, CommandRegistry& commands,
        FailureNotices* failureNotices = nullptr);

    QAction* action(Command command) const { return actions_.at(command); }
    QMenu* openRecentMenu() const { return openRecent_; }

private:
    void rebuildOpenRecent();

    ProjectController& controller_;
    FailureNotices* failureNotices_;
    std::map<Command, QAction*> actions_;
    QMenu* openRecent_ = nullptr;
};
