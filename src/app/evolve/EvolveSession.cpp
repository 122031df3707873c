// EvolveSession: the published state, Evolve from the window (the parent, the
// questions, the starting point, the run's task and what it hands back),
// Evolve Source, waiting for a run to end and Restore Starting Point.

#include "app/evolve/EvolveSession.h"

#include "app/commands/CommandRegistry.h"
#include "app/source/SourcePanelState.h"

#include "app/columns/RenderColumns.h"
#include "app/creatures/CreatureWorld.h"
#include "app/evolve/EvolveQuestions.h"
#include "app/export/RenderExport.h"
#include "app/services/FailureNotices.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AppSettings.h"
#include "core/SetIfChanged.h"
#include "engine/ChainRender.h"
#include "engine/EvolveProgress.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

std::vector<std::string> stillLoadingLines(const std::vector<std::shared_ptr<PluginModuleInstance>>& chain)
{
    std::vector<std::string> lines;
    for (size_t position = 0; position < chain.size(); ++position) {
        if (chain[position] && chain[position]->isLoading())
            lines.push_back("The plugin in slot " + std::to_string(position + 1)
                + " was still loading, so this Evolve rendered without it.");
    }
    return lines;
}

EvolveSession::EvolveSession(Parts parts, NoteRenderer noteRenderer, Links links, QObject* parent)
    : QObject(parent)
    , audioEngine_(parts.audioEngine)
    , moduleStore_(parts.moduleStore)
    , lfoState_(parts.lfoState)
    , evolveProgress_(parts.evolveProgress)
    , creatureWorld_(parts.creatureWorld)
    , renderColumns_(parts.renderColumns)
    , renderExport_(parts.renderExport)
    , failureNotices_(parts.failureNotices)
    , instrument_(std::move(parts.instrument))
    , samplerPitch_(std::move(parts.samplerPitch))
    , noteRenderer_(std::move(noteRenderer))
    , links_(std::move(links))
{
}

EvolveSession::~EvolveSession() = default;

// ---- Published state

void EvolveSession::setDeviation(double deviation)
{
    if (setIfChanged(deviation_, deviation))
        emit deviationChanged();
}

void EvolveSession::setEvolveOptions(EvolveOptions options)
{
    if (setIfChanged(evolveOptions_, options))
        emit evolveOptionsChanged();
}

void EvolveSession::setStartingPoint(std::optional<StartingPoint> point)
{
    if (setIfChanged(startingPoint_, std::move(point)))
        emit startingPointChanged();
}

void EvolveSession::setIsEvolving(bool evolving)
{
    if (setIfChanged(isEvolving_, evolving)) {
        emit isEvolvingChanged();
        emit canStartRunMayHaveChanged();
    }
}

void EvolveSession::setNoteRenderToken(const QUuid& token)
{
    if (setIfChanged(noteRenderToken_, token))
        emit noteRenderTokenChanged();
}

// ---- Evolve

void EvolveSession::evolve()
{
    if (!canStartRun())
        return;
    std::optional<EvolveRequest> request = makeEvolveRequest(inputs_.evolveWindowState());
    if (!request)
        return;
    // Marked before the questions, and kept when one is declined.
    if (request->startColumn >= 0)
        renderColumns_.markChosen(static_cast<size_t>(request->startColumn), { request->startingSound.id });
    if (!confirmPluginPasses(false))
        return;
    if (const std::optional<Alert> question = renderCountQuestion(request->options)) {
        if (runAlert(*question) != 0)
            return;
    }
    if (request->startColumn == -1 && renderColumns_.columns().empty())
        setStartingPoint(StartingPoint::capture(moduleStore_.plugins(), *samplerPitch_, *instrument_));

    setIsEvolving(true);
    failureNotices_.hold();
    failureNotices_.add(FailureNotices::stillLoadingHeading(), stillLoadingLines(moduleStore_.plugins()));
    GenerationRunner runner { &evolveProgress_, generationHooks(inputs_.sourceIdentity()) };
    ++runTasks_;
    startDetached(runEvolve(QPointer<EvolveSession>(this), std::move(runner), std::move(*request)),
        QStringLiteral("evolving"), &failureNotices_);
}

QCoro::Task<> EvolveSession::runEvolve(QPointer<EvolveSession> session, GenerationRunner runner, EvolveRequest request)
{
    QCoro::Task<GenerationRunOutcome> running = runner.run(std::move(request));
    const GenerationRunOutcome outcome = co_await std::move(running);
    if (!session)
        co_return;
    session->failureNotices_.add(FailureNotices::renderHeading(), outcome.failureLines);
    session->runTaskDidEnd();
}

void EvolveSession::runTaskDidEnd(const std::optional<SoundItem>& toPlay)
{
    setIsEvolving(false);
    links_.syncEvolveMenu();
    if (toPlay)
        audioEngine_.play(*toPlay);
    --runTasks_;
    emit runEnded();
    failureNotices_.release();
}

GenerationRunner::Hooks EvolveSession::generationHooks(std::optional<QUuid> runSourceIdentity)
{
    // The window may change between two calls (renders deleted, another
    // sample loaded), so each call reads it afresh.
    return {
        guarded([](EvolveSession& live) { return live.renderColumns_.columns(); }),
        guarded([runSourceIdentity](EvolveSession& live) {
            return live.inputs_.sourceIdentity() == runSourceIdentity;
        }),
        guarded(&EvolveSession::applyGeneration),
    };
}

void EvolveSession::applyGeneration(EvolvedGeneration generation)
{
    const std::vector<SoundItem>& sounds = generation.sounds;
    const auto target = static_cast<size_t>(std::max(generation.targetColumn, 0));
    const size_t column = renderColumns_.appendToColumn(sounds, target);

    creatureWorld_.setColumn(sounds, generation.targetColumn);
    if (!sounds.empty()) {
        const QUuid first = sounds.front().id;
        renderColumns_.selectAlone(first);
        links_.giveRendersKeyboard();
    }
    if (AppSettings::autoExport())
        renderExport_.autoExportGeneration(sounds);
    if (generation.continuedFrom)
        renderColumns_.markChosen(column, *generation.continuedFrom);
}

bool EvolveSession::confirmPluginPasses(bool forPreview) const
{
    const std::optional<int> passes = pluginPassesPerSound(moduleStore_.plugins(), false);
    switch (passCountVerdict(passes)) {
    case PassCountVerdict::start:
        return true;
    case PassCountVerdict::ask:
        return runAlert(pluginPassesQuestion(*passes, forPreview)) == 0;
    case PassCountVerdict::refuse:
        runAlert(tooManyPassesAlert());
        return false;
    }
    return false;
}

QCoro::Task<> EvolveSession::cancelRunAndWait()
{
    return waitForRunTasks(QPointer<EvolveSession>(this));
}

QCoro::Task<> EvolveSession::waitForRunTasks(QPointer<EvolveSession> session)
{
    if (session && session->runTasks_ > 0)
        session->evolveProgress_.cancel();
    while (session && session->runTasks_ > 0)
        co_await qCoro(session.data(), &EvolveSession::runEnded);
}

void EvolveSession::evolveSource()
{
    if (!canStartRun() || !links_.canEvolveFromSource())
        return;
    if (const std::optional<QString> file = links_.browserAudioSelection()) {
        // The file becomes the sample and is evolved; the columns stay.
        startDetached(links_.loadSampleAndEvolve(*file), QStringLiteral("loading the sample to evolve"), &failureNotices_);
        return;
    }
    if (!links_.hasSource())
        return;
    if (!renderColumns_.columns().empty()) {
        if (!confirmDiscardUnexportedRenders())
            return;
        renderColumns_.clearColumns();
    }
    // Nothing is selected now, so this starts from the source into empty
    // columns and takes a new starting point.
    evolve();
}

void EvolveSession::evolveFromButton()
{
    if (renderColumns_.selectedSoundID())
        evolve();
    else if (links_.sourceMode() == SourceMode::browser)
        evolveSource();
    else
        evolve();
}

// ---- Commands

void EvolveSession::registerCommands(CommandRegistry& commands, const SourcePanelState& source)
{
    const QPointer<const SourcePanelState> panel(&source);
    const auto fromSource = guarded(
        [panel](EvolveSession& live) { return panel && panel->canEvolveFromSource() && live.canStartRun(); });
    const auto fromSelected = guarded(
        [](EvolveSession& live) { return live.renderColumns_.selectedSoundID().has_value() && live.canStartRun(); });
    const auto previewing = [this](bool fromSelectedRender, bool withoutLoops) {
        return guarded([fromSelectedRender, withoutLoops](EvolveSession& live) {
            live.preview(fromSelectedRender, withoutLoops, false);
        });
    };
    commands.add(CommandID::evolveSource, guarded(&EvolveSession::evolveSource), fromSource);
    commands.add(CommandID::evolveCreature, guarded([](EvolveSession& live) { live.evolve(); }), fromSelected);
    commands.add(CommandID::evolve, guarded(&EvolveSession::evolveFromButton),
        [fromSource, fromSelected] { return fromSelected() || fromSource(); });
    commands.add(CommandID::evolvePreview, previewing(false, false), fromSource);
    commands.add(CommandID::evolvePreviewWithoutLoops, previewing(false, true), fromSource);
    commands.add(CommandID::evolveCreaturePreview, previewing(true, false), fromSelected);
    commands.add(CommandID::evolveCreaturePreviewWithoutLoops, previewing(true, true), fromSelected);
    commands.add(CommandID::clearColumns, guarded([](EvolveSession& live) { live.renderColumns_.resetColumns(); }),
        guarded([](EvolveSession& live) { return !live.renderColumns_.columns().empty() && !live.isEvolving(); }));
    commands.add(CommandID::restoreStartingPoint, guarded(&EvolveSession::restoreStartingPoint),
        guarded([](EvolveSession& live) { return live.startingPoint().has_value() && !live.isEvolving(); }));
}

// ---- Restoring the starting point

void EvolveSession::restoreStartingPoint()
{
    if (!startingPoint_ || isEvolving_)
        return;
    startingPoint_->apply(moduleStore_.plugins(), *samplerPitch_, *instrument_);
}

bool EvolveSession::confirmDiscardUnexportedRenders()
{
    return !links_.confirmDiscardUnexportedRenders || links_.confirmDiscardUnexportedRenders();
}

std::vector<std::shared_ptr<PluginModuleInstance>> EvolveSession::dnaReceivingSlots() const
{
    std::vector<std::shared_ptr<PluginModuleInstance>> receiving = moduleStore_.plugins();
    receiving.push_back(samplerPitch_);
    receiving.push_back(instrument_);
    return receiving;
}
