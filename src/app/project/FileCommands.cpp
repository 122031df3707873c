/*
 * Connects the document commands to the project controller and builds the blank document that New
 * installs. New and Open are coroutines started detached, with a description and the failure
 * notices to report to, whereas Save and Save As are plain calls. New passes through the busy
 * check, then the question about leaving, and only then applies the blank document.
 */
#include "app/project/FileCommands.h"

#include "app/commands/CommandRegistry.h"
#include "app/project/ProjectController.h"
#include "app/services/FailureNotices.h"
#include "app/services/Guarded.h"

#include <QPointer>

namespace FileCommands {

void registerIn(CommandRegistry& commands, ProjectController& controller, FailureNotices* failureNotices)
{
    // Held weakly because the commands may outlive the notices; the pointer is read when a command
    // runs and is null once they are gone.
    const QPointer<FailureNotices> notices(failureNotices);
    commands.add(CommandID::newDocument, guardedBy(controller, [notices](ProjectController& live) {
        startDetached(startNewDocument(&live), QStringLiteral("making a new document"), notices.data());
    }));
    commands.add(CommandID::open, guardedBy(controller, [notices](ProjectController& live) {
        startDetached(live.openWithPanel(), QStringLiteral("opening a document"), notices.data());
    }));
    commands.add(CommandID::save, guardedBy(controller, [](ProjectController& live) { live.save(); }));
    commands.add(CommandID::saveAs, guardedBy(controller, [](ProjectController& live) { live.saveAs(); }));
}

ProjectFile newDocument()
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

QCoro::Task<> startNewDocument(ProjectController* controller)
{
    // When the controller holds the command, this task ends here and the callback starts a fresh
    // one later, which goes through both checks again. The callback keeps the bare controller
    // pointer.
    if (controller->holdWhileBusy(
            ProjectController::FileCommand::newDocument, [controller] { return startNewDocument(controller); }))
        co_return;
    // Asked after the busy check, so a held command does not ask before its turn.
    if (!controller->confirmLeave())
        co_return;
    co_await controller->apply(newDocument(), std::nullopt, {});
}

} // namespace FileCommands
