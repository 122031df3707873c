#pragma once

#include "app/commands/CommandTable.h"
#include "app/document/ProjectFile.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <map>

class CommandRegistry;
class FailureNotices;
class ProjectController;
class QAction;
class QMenu;

// The File menu's own items: the document commands through the project
// controller, the MIDI and export commands through the command registry. The
// export items are enabled while their commands may run, the MIDI items
// always; Open Recent is rebuilt whenever the controller's recent documents
// change. Every export and MIDI item runs what is registered at the moment it
// is chosen, and nothing before the main window has registered it. Main thread
// only.
class ProjectCommands : public QObject {
    Q_OBJECT
public:
    using Command = CommandID;

    // Appends the command table's File items to `menu`, which owns them and
    // this object: "New Dodiviriv Udiror", "Open System…", "Open Recent", a
    // separator, "Save System", "Save As System…", a separator, the two MIDI
    // items, a separator, the three render exports, a separator, "Export Plugin
    // Preset…". The controller and the registry must outlive the menu; a
    // command that throws is reported in `failureNotices` while it lives.
    ProjectCommands(QMenu& menu, ProjectController& controller, CommandRegistry& commands,
        FailureNotices* failureNotices = nullptr);

    // What New installs: a sample source without a sample, an empty chain, the
    // default evolve settings, no curves, no creature seed, no starting point.
    static ProjectFile newDocument();

    // Asks whether the open document may be left, then installs newDocument()
    // with no file. During a save or an open it waits for its end. The
    // controller must outlive the task.
    static QCoro::Task<> startNewDocument(ProjectController* controller);

    QAction* action(Command command) const { return actions_.at(command); }
    QMenu* openRecentMenu() const { return openRecent_; }

private:
    void run(Command command);
    void rebuildOpenRecent();

    ProjectController& controller_;
    CommandRegistry& commands_;
    FailureNotices* failureNotices_;
    std::map<Command, QAction*> actions_;
    QMenu* openRecent_ = nullptr;
};
