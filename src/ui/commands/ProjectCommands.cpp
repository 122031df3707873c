#include "ui/commands/ProjectCommands.h"

#include "app/commands/CommandRegistry.h"
#include "app/project/ProjectController.h"
#include "app/services/FailureNotices.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// The File menu's items that run a registered command, and whether each
// follows its command's rule (the MIDI items are always on).
const std::map<CommandID, bool>& commandItems()
{
    static const std::map<CommandID, bool> items {
        { CommandID::importMIDI, false },
        { CommandID::exportMIDI, false },
        { CommandID::exportSelected, true },
        { CommandID::exportColumn, true },
        { CommandID::exportAll, true },
        { CommandID::exportPreset, true },
    };
    return items;
}

} // namespace

ProjectCommands::ProjectCommands(
    QMenu& menu, ProjectController& controller, CommandRegistry& commands, FailureNotices* failureNotices)
    : QObject(&menu)
    , controller_(controller)
    , commands_(commands)
    , failureNotices_(failureNotices)
{
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::file)) {
        if (entry->id == Command::openRecent) {
            openRecent_ = CommandAction::addSubmenuTo(menu, *entry);
            continue;
        }
        QAction* action = CommandAction::addTo(menu, *entry);
        actions_.emplace(entry->id, action);
        connect(action, &QAction::triggered, this, [this, command = entry->id] { run(command); });
        const auto item = commandItems().find(entry->id);
        if (item != commandItems().end() && item->second) {
            action->setEnabled(commands_.canRun(entry->id));
            connect(&commands_, &CommandRegistry::canRunChanged, action, [this, action, id = entry->id](CommandID changed) {
                if (changed == id)
                    action->setEnabled(commands_.canRun(id));
            });
        }
    }
    connect(&controller_, &ProjectController::recentURLsChanged, this, &ProjectCommands::rebuildOpenRecent);
    rebuildOpenRecent();
}

void ProjectCommands::run(Command command)
{
    switch (command) {
    case Command::newDocument:
        startDetached(startNewDocument(&controller_), QStringLiteral("making a new document"), failureNotices_);
        return;
    case Command::open:
        startDetached(controller_.openWithPanel(), QStringLiteral("opening a document"), failureNotices_);
        return;
    case Command::save:
        controller_.save();
        return;
    case Command::saveAs:
        controller_.saveAs();
        return;
    default:
        break;
    }
    // Whatever the window registered last; nothing before it registered one.
    if (commandItems().contains(command))
        commands_.run(command);
}

ProjectFile ProjectCommands::newDocument()
{
    ProjectFile document;
    document.formatVersion = 1;
    document.appVersion.clear();
    document.savedAt.clear();
    document.source = SourceData {
        .mode = SourceData::Mode::sample,
        .sample = std::nullopt,
        .instrument = std::nullopt,
        .sampleStart = 0,
        .sampleEnd = -1,
        .sampleFadeIn = 0,
        .sampleFadeOut = 0,
        .sampleReversed = false,
        .samplerPitch = std::nullopt,
    };
    document.effectChain = EffectChainData { .modules = {}, .plugins = {} };
    document.evolve.deviation = 0.07;
    document.evolve.bpm = 120;
    document.evolve.options.generations = 1;
    document.evolve.options.pick = EvolveOptions::Pick::first;
    document.evolve.options.samples = 4;
    document.evolve.options.input = EvolveOptions::Input::original;
    document.evolve.options.inheritDNA = true;
    document.lfo = LFOData { .selectedIndex = 0, .curves = {} };
    document.creatures = CreaturesData { .startCombination = std::nullopt, .randomGenes = {} };
    document.startingPoint = std::nullopt;
    return document;
}

QCoro::Task<> ProjectCommands::startNewDocument(ProjectController* controller)
{
    if (controller->holdWhileBusy(
            ProjectController::FileCommand::newDocument, [controller] { return startNewDocument(controller); }))
        co_return;
    if (!controller->confirmLeave())
        co_return;
    co_await controller->apply(newDocument(), std::nullopt, {});
}

void ProjectCommands::rebuildOpenRecent()
{
    // The old items go later: this may run inside one of them (Clear Menu,
    // an entry whose opening notes the document as recent).
    for (QAction* old : openRecent_->actions()) {
        openRecent_->removeAction(old);
        old->deleteLater();
    }
    const QList<QUrl>& urls = controller_.recentURLs();
    for (const QUrl& url : urls) {
        // Two documents of the same name in different folders share a title.
        QAction* entry = openRecent_->addAction(CommandAction::menuText(QFileInfo(url.toLocalFile()).fileName()));
        connect(entry, &QAction::triggered, this, [this, url] {
            startDetached(controller_.open(url, true), QStringLiteral("opening a recent document"), failureNotices_);
        });
    }
    if (!urls.isEmpty())
        openRecent_->addSeparator();
    QAction* clear = openRecent_->addAction(CommandAction::menuText(QStringLiteral("Clear Menu"), u'C'));
    clear->setEnabled(!urls.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { controller_.clearRecentDocuments(); });
}
