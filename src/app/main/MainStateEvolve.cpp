// MainState: Evolve from the window (the parent, the questions, the starting
// point, the run's task and what it hands back), Evolve Source, and waiting
// for a run to end.

#include "app/main/MainState.h"

#include "app/evolve/EvolveQuestions.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AppSettings.h"
#include "engine/ChainRender.h"
#include "engine/EvolveProgress.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

// Every return before setIsEvolving leaves no run behind. From there on the flag, the held notices
// and the task count belong to the run, and runTaskDidEnd undoes all three.
void MainState::evolve()
{
    if (isEvolving_ || isApplyingDocument_)
        return;
    std::optional<EvolveRequest> request = makeEvolveRequest(evolveWindowState());
    if (!request)
        return;
    // Marked before the questions, and kept when one is declined.
    if (request->startColumn >= 0)
        renderColumns_->markChosen(static_cast<size_t>(request->startColumn), { request->startingSound.id });
    if (!confirmPluginPasses(false))
        return;
    if (const std::optional<Alert> question = renderCountQuestion(request->options)) {
        if (runAlert(*question) != 0)
            return;
    }
    // Only a run from the source into empty columns records a new starting point; one that
    // continues a render or adds to existing columns keeps the old one.
    if (request->startColumn == -1 && renderColumns_->columns().empty())
        setStartingPoint(
            StartingPoint::capture(moduleStore_->plugins(), *sourcePanel_->samplerPitch(), *sourcePanel_->instrument()));

    setIsEvolving(true);
    failureNotices_.hold();
    GenerationRunner runner { evolveProgress_.get(), generationHooks(sourceIdentity()) };
    // Counted before the coroutine starts, because runTaskDidEnd counts down even if the run ends
    // without ever suspending.
    ++runTasks_;
    startDetached(runEvolve(QPointer<MainState>(this), std::move(runner), std::move(*request)), QStringLiteral("evolving"),
        &failureNotices_);
}

// The runner and the request are taken by value so that they live in the coroutine frame for the
// whole run. The window is held only weakly and may be gone when the run resumes, hence the check
// after the wait.
QCoro::Task<> MainState::runEvolve(QPointer<MainState> state, GenerationRunner runner, EvolveRequest request)
{
    QCoro::Task<GenerationRunOutcome> running = runner.run(std::move(request));
    const GenerationRunOutcome outcome = co_await std::move(running);
    if (!state)
        co_return;
    // Added while the notices are still held; runTaskDidEnd releases them as its last step.
    state->failureNotices_.add(FailureNotices::renderHeading(), outcome.failureLines);
    state->runTaskDidEnd();
}

void MainState::runTaskDidEnd(const std::optional<SoundItem>& toPlay)
{
    setIsEvolving(false);
    syncEvolveMenu();
    if (toPlay)
        audioEngine_->play(*toPlay);
    // Lowered before the signal, since waitForRunTasks looks at the count again when it wakes and
    // would otherwise wait for a signal that has already passed.
    --runTasks_;
    emit runEnded();
    failureNotices_.release();
}

// The source identity is captured by value when the run starts and compared with the live one, so
// a changed source can be noticed. Two absent identities compare equal.
GenerationRunner::Hooks MainState::generationHooks(std::optional<QUuid> runSourceIdentity)
{
    // The window may change between two calls (renders deleted, another
    // sample loaded), so each call reads it afresh.
    return {
        guarded([](MainState& live) { return live.renderColumns_->columns(); }),
        guarded([runSourceIdentity](MainState& state) { return state.sourceIdentity() == runSourceIdentity; }),
        guarded(&MainState::applyGeneration),
    };
}

void MainState::applyGeneration(EvolvedGeneration generation)
{
    const std::vector<SoundItem>& sounds = generation.sounds;
    // A negative target is clamped to the first column, so -1 becomes 0 and the cast cannot wrap
    // to a huge index.
    const auto target = static_cast<size_t>(std::max(generation.targetColumn, 0));
    const size_t column = renderColumns_->appendToColumn(sounds, target);

    creatureWorld_->setColumn(sounds, generation.targetColumn);
    // An empty generation leaves the selection and the keyboard focus where they were.
    if (!sounds.empty()) {
        const QUuid first = sounds.front().id;
        renderColumns_->selectAlone(first);
        setKeyFocus(KeyboardFocus::renders);
    }
    if (AppSettings::autoExport())
        renderExport_->autoExportGeneration(sounds);
    // Uses the column the append reported rather than the requested target.
    if (generation.continuedFrom)
        renderColumns_->markChosen(column, *generation.continuedFrom);
}

bool MainState::confirmPluginPasses(bool forPreview) const
{
    // The count is optional, and only the ask verdict reads its value, so passCountVerdict must
    // not answer ask without one.
    const std::optional<int> passes = pluginPassesPerSound(moduleStore_->plugins(), false);
    switch (passCountVerdict(passes)) {
    case PassCountVerdict::start:
        return true;
    case PassCountVerdict::ask:
        return runAlert(pluginPassesQuestion(*passes, forPreview)) == 0;
    case PassCountVerdict::refuse:
        runAlert(tooManyPassesAlert());
        return false;
    }
    // Reached only by a value outside the three verdicts, which counts as a refusal.
    return false;
}

QCoro::Task<> MainState::cancelRunAndWait()
{
    // The coroutine gets a weak pointer instead of this, so its frame can outlive the window.
    return waitForRunTasks(QPointer<MainState>(this));
}

QCoro::Task<> MainState::waitForRunTasks(QPointer<MainState> state)
{
    if (state && state->runTasks_ > 0)
        state->evolveProgress_->cancel();
    // Cancelling only asks the run to stop. The loop checks the window and the count again after
    // each signal, because one ended run need not be the last.
    while (state && state->runTasks_ > 0)
        co_await qCoro(state.data(), &MainState::runEnded);
}

void MainState::evolveSource()
{
    if (isEvolving_ || isApplyingDocument_ || !sourcePanel_->canEvolveFromSource())
        return;
    // A file selected in the browser takes precedence over a source that is already loaded.
    if (const std::optional<QString> file = sourcePanel_->browserAudioSelection()) {
        // The file becomes the sample and is evolved; the columns stay.
        startDetached(sourcePanel_->loadSampleAndEvolve(*file), QStringLiteral("loading the sample to evolve"),
            &failureNotices_);
        return;
    }
    if (!sourcePanel_->hasSource())
        return;
    if (!renderColumns_->columns().empty()) {
        // Asked before anything is cleared, so declining keeps every column and starts no run.
        if (!confirmDiscardUnexportedRenders())
            return;
        renderColumns_->clearColumns();
    }
    // Nothing is selected now, so this starts from the source into empty
    // columns and takes a new starting point.
    evolve();
}

void MainState::evolveFromButton()
{
    // A selected render wins even in browser mode, so the button then continues from that render
    // instead of the browser's file.
    if (renderColumns_->selectedSoundID())
        evolve();
    else if (sourcePanel_->sourceMode() == SourceMode::browser)
        evolveSource();
    else
        evolve();
}
