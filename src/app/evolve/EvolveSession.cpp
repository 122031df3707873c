// EvolveSession: the published state, Evolve from the window (the parent, the
// questions, the starting point, the run's task and what it hands back),
// Evolve Source, waiting for a run to end, Restore Starting Point, and the
// actions that end in a run or start from a render.

#include "app/evolve/EvolveSession.h"

#include "app/commands/CommandRegistry.h"
#include "app/source/SourcePanelState.h"

#include "app/columns/RenderColumns.h"
#include "app/creatures/CreatureWorld.h"
#include "app/evolve/EvolveQuestions.h"
#include "app/export/RenderExport.h"
#include "app/services/FailureNotices.h"
#include "app/source/SourcePanelState.h"
#include "app/window/KeyboardFocus.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"
#include "engine/ChainRender.h"
#include "engine/EvolveProgress.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace {

const std::string applyToChainWarningHiddenKey = "applyToChainWarningHidden";

} // namespace

// Empty slots give no line but still count as places: with slots 1 and 3 loading and slot 2 empty,
// the lines name slots 1 and 3.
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

// Members are built in the order the header declares them, not the order written here. instrument_
// and samplerPitch_ need sourcePanel_ before them, and inputs_ is declared last so that everything
// it is given already exists.
EvolveSession::EvolveSession(Parts parts, NoteRenderer noteRenderer, QObject* parent)
    : QObject(parent)
    , audioEngine_(parts.audioEngine)
    , moduleStore_(parts.moduleStore)
    , lfoState_(parts.lfoState)
    , evolveProgress_(parts.evolveProgress)
    , creatureWorld_(parts.creatureWorld)
    , renderColumns_(parts.renderColumns)
    , renderExport_(parts.renderExport)
    , sourcePanel_(parts.sourcePanel)
    , failureNotices_(parts.failureNotices)
    , runState_(parts.runState)
    , keyboardFocus_(parts.keyboardFocus)
    , instrument_(sourcePanel_.instrument())
    , samplerPitch_(sourcePanel_.samplerPitch())
    , inputs_({ deviation_, sourcePanel_, renderColumns_, moduleStore_, lfoState_ }, std::move(noteRenderer))
{
    // canStartRun is computed from these two flags and stored nowhere, so a change of either is
    // passed on; a listener must ask canStartRun again, as the answer may be the same.
    for (auto signal : { &RunState::isEvolvingChanged, &RunState::isApplyingDocumentChanged })
        connect(&runState_, signal, this, &EvolveSession::canStartRunMayHaveChanged);
    for (auto signal : { &SourcePanelState::sourceChanged, &SourcePanelState::sourceModeChanged })
        connect(&sourcePanel_, signal, this, &EvolveSession::canEvolveFromSourceMayHaveChanged);
    // Connected once, to the instrument slot object held since construction; instrument_ is not
    // reassigned in this class, so a plug-in change inside the slot arrives through this signal.
    connect(instrument_.get(), &PluginModuleInstance::descriptorChanged, this,
        &EvolveSession::canEvolveFromSourceMayHaveChanged);
    for (auto signal : { &FileBrowserModel::selectionChanged, &FileBrowserModel::entriesChanged })
        connect(&sourcePanel_.browser(), signal, this, &EvolveSession::canEvolveFromSourceMayHaveChanged);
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
    // The values are compared, not the pointers. A real change installs a new object, so whoever
    // holds the old pointer goes on reading the old value.
    if (*startingPoint_ != point) {
        startingPoint_ = std::make_shared<const std::optional<StartingPoint>>(std::move(point));
        emit startingPointChanged();
    }
}

bool EvolveSession::canStartRun() const
{
    return !runState_.isEvolving() && !runState_.isApplyingDocument();
}

bool EvolveSession::canEvolveFromSource() const
{
    return sourcePanel_.canEvolveFromSource();
}

// ---- Evolve

void EvolveSession::evolve()
{
    if (!canStartRun())
        return;
    // The request is made before any alert is shown, and the same request is later moved into the
    // run; with nothing to evolve from it is empty and the call ends here.
    std::optional<EvolveRequest> request
        = makeEvolveRequest(inputs_.evolveWindowState(evolveOptions_, dnaReceivingSlots()));
    if (!request)
        return;
    // Marked before the questions, and kept when one is declined.
    if (request->startColumn >= 0)
        renderColumns_.markChosen(static_cast<size_t>(request->startColumn), { request->startingSound.id });
    // Declining here or at the next question returns before isEvolving, the held notices and the
    // task count are touched, so there is nothing to undo.
    if (!confirmPluginPasses(false))
        return;
    // Counted from the request's own options, which are what the run will use. Button 0 is
    // "Evolve".
    if (const std::optional<Alert> question = renderCountQuestion(request->options)) {
        if (runAlert(*question) != 0)
            return;
    }
    // A start column of -1 means the run does not grow from a render in a column. With columns
    // already present the earlier starting point is kept, so it still describes the slots before
    // the first run.
    if (request->startColumn == -1 && renderColumns_.columns().empty())
        setStartingPoint(StartingPoint::capture(moduleStore_.plugins(), *samplerPitch_, *instrument_));

    // From here canStartRun answers false, which keeps a second run out. Both this flag and the
    // hold on the notices are undone in runTaskDidEnd, so every path after this line has to reach
    // it.
    runState_.setIsEvolving(true);
    failureNotices_.hold();
    failureNotices_.add(FailureNotices::stillLoadingHeading(), stillLoadingLines(moduleStore_.plugins()));
    // The source's identity is taken now and stored in the hooks, so that later generations can be
    // compared with the source this run began from.
    GenerationRunner runner { &evolveProgress_, generationHooks(inputs_.sourceIdentity()) };
    // Counted before the task starts: a QCoro task runs at once up to its first suspension, so it
    // could reach the decrement in runTaskDidEnd before startDetached returns.
    ++runTasks_;
    startDetached(runEvolve(QPointer<EvolveSession>(this), std::move(runner), std::move(*request)),
        QStringLiteral("evolving"), &failureNotices_);
}

// Static, with its arguments by value, so the coroutine frame owns the runner and refers to the
// window only through the QPointer, which turns null if the session is destroyed during the wait.
QCoro::Task<> EvolveSession::runEvolve(QPointer<EvolveSession> session, GenerationRunner runner, EvolveRequest request)
{
    QCoro::Task<GenerationRunOutcome> running = runner.run(std::move(request));
    const GenerationRunOutcome outcome = co_await std::move(running);
    if (!session)
        co_return;
    // Added before runTaskDidEnd, which releases the notices; lines added later would miss the
    // batch gathered for this run.
    session->failureNotices_.add(FailureNotices::renderHeading(), outcome.failureLines);
    session->runTaskDidEnd();
}

// The order matters: isEvolving is cleared first, so whoever resumes on runEnded finds canStartRun
// no longer blocked by this run, and the notices are released last.
void EvolveSession::runTaskDidEnd(const std::optional<SoundItem>& toPlay)
{
    runState_.setIsEvolving(false);
    if (toPlay)
        audioEngine_.play(*toPlay);
    // Lowered before the signal, because waitForRunTasks tests the count again when runEnded wakes
    // it. With one task, a count still at 1 would send it back to wait for a signal that has
    // already gone by.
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
            // Optionals are compared, so two empty identities count as the same source, while an
            // empty and a set one differ.
            return live.inputs_.sourceIdentity() == runSourceIdentity;
        }),
        guarded(&EvolveSession::applyGeneration),
    };
}

void EvolveSession::applyGeneration(EvolvedGeneration generation)
{
    const std::vector<SoundItem>& sounds = generation.sounds;
    // A negative target column is raised to 0 before the cast, since -1 as a size_t would be a
    // huge index. The creature world below is given the unclamped number.
    const auto target = static_cast<size_t>(std::max(generation.targetColumn, 0));
    // The index returned is the one to use afterwards, as the generation may have landed in a new
    // column rather than at the target.
    const size_t column = renderColumns_.appendToColumn(sounds, target);

    creatureWorld_.setColumn(sounds, generation.targetColumn);
    // front() needs at least one sound; an empty generation leaves the selection and the keyboard
    // focus as they were.
    if (!sounds.empty()) {
        const QUuid first = sounds.front().id;
        renderColumns_.selectAlone(first);
        keyboardFocus_.setPanel(FocusedPanel::renders);
    }
    if (AppSettings::autoExport())
        renderExport_.autoExportGeneration(sounds);
    // Marked after the append, because the renders to mark belong to the column just filled.
    // Without a continuation nothing is marked.
    if (generation.continuedFrom)
        renderColumns_.markChosen(column, *generation.continuedFrom);
}

// True means the run or preview may go on. The count comes from the chain as it is now, and the
// alert is shown from here, so callers just stop on false.
bool EvolveSession::confirmPluginPasses(bool forPreview) const
{
    const std::optional<int> passes = pluginPassesPerSound(moduleStore_.plugins(), false);
    switch (passCountVerdict(passes)) {
    case PassCountVerdict::start:
        return true;
    case PassCountVerdict::ask:
        // The dereference relies on passCountVerdict, which answers ask only for a count that
        // exists; an endless loop walk has none and is refused.
        return runAlert(pluginPassesQuestion(*passes, forPreview)) == 0;
    case PassCountVerdict::refuse:
        runAlert(tooManyPassesAlert());
        return false;
    }
    return false;
}

QCoro::Task<> EvolveSession::cancelRunAndWait()
{
    // Not a coroutine itself: it hands over a QPointer, so the waiting frame does not hold a bare
    // pointer to the session.
    return waitForRunTasks(QPointer<EvolveSession>(this));
}

QCoro::Task<> EvolveSession::waitForRunTasks(QPointer<EvolveSession> session)
{
    if (session && session->runTasks_ > 0)
        session->evolveProgress_.cancel();
    // A loop, since runEnded announces one task at a time: with two tasks counted, the first
    // signal leaves 1 and the wait goes on. The session is tested again on each turn, as it may be
    // destroyed in between.
    while (session && session->runTasks_ > 0)
        co_await qCoro(session.data(), &EvolveSession::runEnded);
}

void EvolveSession::evolveSource()
{
    if (!canStartRun() || !sourcePanel_.canEvolveFromSource())
        return;
    if (const std::optional<QString> file = sourcePanel_.browserAudioSelection()) {
        // The file becomes the sample and is evolved; the columns stay.
        startDetached(loadSampleAndEvolve(*file), QStringLiteral("loading the sample to evolve"), &failureNotices_);
        return;
    }
    if (!sourcePanel_.hasSource())
        return;
    if (!renderColumns_.columns().empty()) {
        // Asked before clearing, so declining leaves the columns intact and starts no run.
        if (!renderColumns_.confirmDiscardUnexportedRenders())
            return;
        renderColumns_.clearColumns();
    }
    // Nothing is selected now, so this starts from the source into empty
    // columns and takes a new starting point.
    evolve();
}

// A selected render wins in every mode. Without one, the last branch calls evolve directly and so
// keeps the existing columns, whereas evolveSource outside browser mode clears them first.
void EvolveSession::evolveFromButton()
{
    if (renderColumns_.selectedSoundID())
        evolve();
    else if (sourcePanel_.sourceMode() == SourceMode::browser)
        evolveSource();
    else
        evolve();
}

// ---- Commands

void EvolveSession::registerCommands(CommandRegistry& commands)
{
    // These rules are closures that read the live state each time they are called, so an answer is
    // not frozen at registration.
    const auto fromSource = guarded([](EvolveSession& live) { return live.canEvolveFromSource() && live.canStartRun(); });
    const auto fromSelected = guarded(
        [](EvolveSession& live) { return live.renderColumns_.selectedSoundID().has_value() && live.canStartRun(); });
    // `this` is used only while the commands are being registered; the closure handed out captures
    // the two flags by value and reaches the session through guarded.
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
        guarded([](EvolveSession& live) { return !live.renderColumns_.columns().empty() && !live.runState_.isEvolving(); }));
    commands.add(CommandID::restoreStartingPoint, guarded(&EvolveSession::restoreStartingPoint),
        guarded([](EvolveSession& live) { return live.startingPoint().has_value() && !live.runState_.isEvolving(); }));
}

// ---- Restoring the starting point

void EvolveSession::restoreStartingPoint()
{
    // Held: the slots' change signals may replace the starting point meanwhile.
    const std::shared_ptr<const std::optional<StartingPoint>> point = startingPoint_;
    // The pointer is never null, so the test is on the optional inside it.
    if (!*point || runState_.isEvolving())
        return;
    (*point)->apply(moduleStore_.plugins(), *samplerPitch_, *instrument_);
}

std::vector<std::shared_ptr<PluginModuleInstance>> EvolveSession::dnaReceivingSlots() const
{
    // A copy of the store's list, so adding the two extra slots does not change the chain.
    std::vector<std::shared_ptr<PluginModuleInstance>> receiving = moduleStore_.plugins();
    receiving.push_back(samplerPitch_);
    receiving.push_back(instrument_);
    return receiving;
}

// ---- Actions that end in a run or start from a render

QCoro::Task<> EvolveSession::loadSampleAndEvolve(QString path)
{
    return loadThenEvolve(QPointer<EvolveSession>(this), std::move(path));
}

QCoro::Task<> EvolveSession::loadThenEvolve(QPointer<EvolveSession> self, QString path)
{
    QCoro::Task<bool> loading = self->sourcePanel_.loadSample(std::move(path));
    // A failed load or a destroyed session ends here without a run. Otherwise evolve checks
    // canStartRun again, which matters because a run may have begun while the file was loading.
    const bool loaded = co_await std::move(loading);
    // The load cleared the selection, so the Evolve starts from the new source.
    if (loaded && self)
        self->evolve();
}

void EvolveSession::activateBrowserEntry(const FileBrowserModel::Entry& entry)
{
    switch (entry.kind) {
    case FileBrowserModel::Kind::folder:
        return;
    case FileBrowserModel::Kind::audio:
        // Checked before loading, because evolve's own check comes after it, when the file would
        // already have replaced the source under the current run.
        if (!runState_.isEvolving()) {
            startDetached(loadSampleAndEvolve(entry.url), QStringLiteral("loading the sample to evolve"),
                &failureNotices_);
        }
        return;
    case FileBrowserModel::Kind::project:
        sourcePanel_.openDocument(entry.url);
        return;
    }
}

void EvolveSession::evolveCreatureRender(const QUuid& id)
{
    // The selection is how the render reaches evolve, which takes no argument and grows from
    // whatever is selected. If selecting fails, nothing is evolved, so no other parent is used by
    // mistake.
    if (renderColumns_.selectWithKeyboard(id))
        evolve();
}

void EvolveSession::applyToChain(const SoundItem& render)
{
    if (runState_.isEvolving() || render.dna.slotEntries.empty())
        return;
    // A preference that was never written counts as false, so the question appears until the user
    // turns it off.
    if (!AppSettings::readBool(applyToChainWarningHiddenKey).value_or(false)) {
        const Alert question { Alert::Style::warning, QStringLiteral("Apply this render's settings to the chain?"),
            QStringLiteral("Only what this render remembers is put back on the instrument and the effects: the "
                           "parameters whose frame was lit when it was made, and the instrument's note. All other "
                           "parameters stay as they are now, and so do the frames."),
            { QStringLiteral("Apply"), QStringLiteral("Cancel") },
            Alert::CheckBox { QStringLiteral("Do not show this again") } };
        const AlertAnswer answer = presentAlert(question);
        // Leaves before the check box is read: ticking it and then pressing Cancel does not hide
        // the question next time.
        if (answer.button != 0)
            return;
        if (answer.isChecked)
            PreferenceStore::shared().setValue(applyToChainWarningHiddenKey, true);
    }
    // The same slot list goes into an Evolve's request, so the chain, the pitch slot and the
    // instrument are all offered to the render's DNA here too.
    render.dna.apply(dnaReceivingSlots());
}

void EvolveSession::installWindowActions()
{
    // The closures are kept by the creature world, which outlives the session, so they hold a
    // QPointer and do nothing once it is null.
    const QPointer<EvolveSession> self(this);
    creatureWorld_.setOnCreatureClicked([self](const QUuid& id) {
        if (self)
            self->renderColumns_.selectCreatureRender(id);
    });
    creatureWorld_.setOnCreatureDoubleClicked([self](const QUuid& id) {
        if (self)
            self->evolveCreatureRender(id);
    });
    sourcePanel_.browser().setOnActivate(guarded(&EvolveSession::activateBrowserEntry));
}
