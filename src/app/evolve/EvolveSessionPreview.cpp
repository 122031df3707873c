// EvolveSession: Preview (one render made as an Evolve would make it, without the
// Deviation, and played), the MIDI editor's preview key, Play Original, the
// instrument's note, stopping playback and the panels' playback closures.

#include "app/evolve/EvolveSession.h"

#include "app/columns/RenderColumns.h"
#include "app/services/FailureNotices.h"
#include "app/source/SourcePanelState.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "engine/ChainRender.h"
#include "engine/EvolveProgress.h"
#include "engine/WatchedVariation.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <algorithm>
#include <iostream>

// What a preview's task is given when it starts.
struct EvolveSession::PreviewPlan {
    std::optional<SoundItem> parent;
    // The browser's chosen file, read in the task to become the parent.
    std::optional<QString> filePath;
    EvolutionInputPtr input;
    ModuleStore::Slots plugins;
    bool withoutLoops = false;
    // The listening request the preview answers; a newer one (another
    // preview, Play Original, a stop) keeps it from playing.
    QUuid listenToken;
};

namespace {

// The preview's sound from the parent: the input's sound through the chain and
// post-processing, rendered and watched as a variation of an Evolve is (the
// input on the render thread too when it can render there; a call into a
// plug-in that stops answering after a cancel is given up); none when the
// input gave nothing, the run was cancelled or the render was given up. The
// chain's failure lines go to `failureLines`, which the caller keeps alive.
// Every other argument by value: the frame must not point into the window.
QCoro::Task<std::optional<SoundItem>> renderPreview(SoundItem parent, EvolutionInputPtr input,
    ModuleStore::Slots plugins, std::vector<LFOCurve> curves, bool withoutLoops, int64_t steps,
    QPointer<EvolveProgress> progress, CancelTokenPtr token, std::vector<std::string>* failureLines)
{
    const auto advanceInputSteps = [&] {
        if (progress && progress->isActive() && input->inputSteps() > 0)
            progress->advance(input->inputSteps());
    };
    EvolutionInput::VariationRender makeSound = input->variationRender(parent, curves, 0);
    std::optional<EvolutionInputResult> sound;
    if (!makeSound) {
        QCoro::Task<std::optional<EvolutionInputResult>> inputRendering = input->render(parent, curves, 0);
        sound = co_await std::move(inputRendering);
        advanceInputSteps();
        if (!sound || !sound->buffer)
            co_return std::nullopt;
    }

    const auto chain
        = std::make_shared<const ChainRenderPlan>(ChainRenderPlan::take(plugins, 0, curves, withoutLoops));
    const bool madeOnRenderThread = static_cast<bool>(makeSound);
    const WatchedVariation rendering
        = WatchedVariation::start({ std::move(sound), std::move(makeSound), chain, progress, token, std::nullopt });
    QCoro::Task<VariationOutcome> waiting
        = variationOutcome(rendering, progress, token, WatchedVariation::defaultStoppedAnsweringAfter);
    VariationOutcome made = co_await std::move(waiting);
    if (madeOnRenderThread)
        advanceInputSteps();
    *failureLines = made.failureLines;
    if (progress)
        co_await progressStepsDelivered();
    if (token->isCancelled() || !made.rendered || !made.buffer)
        co_return std::nullopt;
    if (steps == 0 && progress)
        progress->advance(1);

    SoundItem preview;
    preview.plainTitle = parent.rootTitle;
    preview.rootTitle = parent.rootTitle;
    preview.buffer = std::move(made.buffer);
    preview.generation = parent.generation + 1;
    preview.variation = 1;
    preview.parentID = parent.id;
    preview.dna = std::move(made.dna);
    co_return preview;
}

} // namespace

void EvolveSession::preview(bool fromSelectedRender, bool withoutLoops, bool instrumentOnly)
{
    if (!canStartRun())
        return;
    PreviewPlan plan;
    std::optional<DNA> inheritedDNA;
    if (fromSelectedRender) {
        if (!renderColumns_.selectedSoundID())
            return;
        std::optional<std::pair<SoundItem, int>> found = renderColumns_.renderWithColumn(*renderColumns_.selectedSoundID());
        if (!found)
            return;
        const SoundItem& parent = found->first;
        const EvolveOptions options = evolveOptions_.sanitized();
        const bool original = options.input == EvolveOptions::Input::original;
        if (options.inheritDNA)
            inheritedDNA = parent.dna;
        if (inputs_.parentCameFromInstrument(parent)) {
            plan.input = original
                ? EvolutionInputPtr(std::make_shared<InstrumentInput>(inputs_.renderInstrumentNote(false)))
                : std::make_shared<ParentRenderInput>();
        } else if (original && sourcePanel_.source()) {
            plan.input = std::make_shared<SampleInput>(samplerPitch_, inputs_.sourceSound(*sourcePanel_.source()));
        } else {
            plan.input = std::make_shared<ParentRenderInput>();
        }
        plan.parent = std::move(found->first);
    } else if (sourcePanel_.sourceMode() != SourceMode::browser || instrumentOnly) {
        const bool instrumentWanted = instrumentOnly || sourcePanel_.sourceMode() == SourceMode::instrument;
        if (!instrumentWanted && sourcePanel_.source()) {
            // The pitch slot plays the parent, the sample as set.
            plan.parent = inputs_.sourceSound(*sourcePanel_.source());
            plan.input = std::make_shared<SampleInput>(samplerPitch_);
        } else if (instrumentWanted && instrument_->descriptor()) {
            plan.parent = instrumentStandIn();
            plan.input = std::make_shared<InstrumentInput>(inputs_.renderInstrumentNote(false));
        } else {
            return;
        }
    } else {
        const std::optional<QString> file = sourcePanel_.browserAudioSelection();
        if (!file)
            return;
        plan.filePath = *file;
        plan.input = std::make_shared<ParentRenderInput>();
    }

    if (!withoutLoops && !confirmPluginPasses(true))
        return;
    // The slots keep the previewed render's values afterwards.
    if (inheritedDNA)
        inheritedDNA->apply(dnaReceivingSlots());

    runState_.setIsEvolving(true);
    failureNotices_.hold();
    evolveProgress_.setIsPreview(true);
    plan.plugins = moduleStore_.plugins();
    plan.withoutLoops = withoutLoops;
    plan.listenToken = QUuid::createUuid();
    runState_.setNoteRenderToken(plan.listenToken);
    ++runTasks_;
    startDetached(runPreview(QPointer<EvolveSession>(this), std::move(plan)), QStringLiteral("previewing"), &failureNotices_);
}

QCoro::Task<> EvolveSession::runPreview(QPointer<EvolveSession> session, PreviewPlan plan)
{
    const QPointer<EvolveProgress> progress = &session->evolveProgress_;
    const int64_t steps
        = plan.input->inputSteps() + pluginPassesPerSound(plan.plugins, plan.withoutLoops).value_or(0);
    // Started before a browser file is read, so that a cancel during the read
    // (Escape, or a document being opened) already counts.
    progress->start(std::max<int64_t>(steps, 1));
    const CancelTokenPtr token = progress->token();

    bool readFailed = false;
    std::vector<std::string> failureLines;
    if (plan.filePath) {
        QFuture<SoundFileRead> reading = session->sourcePanel_.readOnRenderPool(*plan.filePath);
        const SoundFileRead read = co_await reading;
        const QString fileName = QFileInfo(*plan.filePath).fileName();
        if (read.buffer) {
            plan.parent = SourceSample::make(read.buffer, fileName, plan.filePath).sound;
        } else {
            readFailed = true;
            failureLines.push_back(audioFileFailureLine(fileName, read.error));
            std::cout << failureLines.back() << std::endl;
        }
    }

    std::optional<SoundItem> made;
    if (plan.parent && session && !token->isCancelled()) {
        QCoro::Task<std::optional<SoundItem>> rendering = renderPreview(std::move(*plan.parent), plan.input,
            plan.plugins, session->lfoState_.curves(), plan.withoutLoops, steps, progress, token, &failureLines);
        made = co_await std::move(rendering);
    }

    // A file that could not be read ends the preview as if it never showed.
    if (progress)
        progress->finish(readFailed || token->isCancelled());
    if (!session)
        co_return;
    session->failureNotices_.add(
        readFailed ? FailureNotices::audioFileHeading() : FailureNotices::renderHeading(), failureLines);
    const bool stillWanted = session->runState_.noteRenderToken() == plan.listenToken;
    session->runTaskDidEnd(stillWanted ? made : std::nullopt);
}

SoundItem EvolveSession::instrumentStandIn() const
{
    SoundItem standIn;
    standIn.plainTitle = QString::fromStdString(instrument_->displayName());
    standIn.rootTitle = standIn.plainTitle;
    return standIn;
}

void EvolveSession::toggleEditorPreview()
{
    if (audioEngine_.currentlyPlayingID())
        stopPlayback();
    else if (runState_.isEvolving())
        evolveProgress_.cancel();
    else
        preview(false, false, true);
}

void EvolveSession::playOriginal()
{
    if (sourcePanel_.sourceMode() == SourceMode::instrument) {
        playInstrumentNote();
        return;
    }
    if (!sourcePanel_.source())
        return;
    if (audioEngine_.currentlyPlayingID() == sourcePanel_.source()->sound.id) {
        audioEngine_.togglePause();
        return;
    }
    renderColumns_.setSelectedSoundID(std::nullopt);
    renderColumns_.setSelectedSoundIDs({});
    // The pitch slot renders on the pool: a later request or a stop meanwhile
    // keeps this one from playing.
    const QUuid token = QUuid::createUuid();
    runState_.setNoteRenderToken(token);
    startDetached(playWhenReady(QPointer<EvolveSession>(this), inputs_.sourceSound(*sourcePanel_.source(), true), token),
        QStringLiteral("playing the sample"), &failureNotices_);
}

QCoro::Task<> EvolveSession::playWhenReady(QPointer<EvolveSession> session, QCoro::Task<SoundItem> sound, QUuid token)
{
    const SoundItem ready = co_await std::move(sound);
    if (session && session->runState_.noteRenderToken() == token)
        session->audioEngine_.play(ready);
}

void EvolveSession::playInstrumentNote()
{
    const QUuid token = QUuid::createUuid();
    runState_.setNoteRenderToken(token);
    startDetached(playNote(QPointer<EvolveSession>(this), token), QStringLiteral("playing the instrument's note"), &failureNotices_);
}

QCoro::Task<> EvolveSession::playNote(QPointer<EvolveSession> session, QUuid token)
{
    QCoro::Task<> fading = session->audioEngine_.stopWithFade();
    co_await std::move(fading);
    if (!session)
        co_return;
    const std::function<bool()> isStillWanted = [session, token] {
        return session && session->runState_.noteRenderToken() == token;
    };
    QCoro::Task<std::optional<SoundItem>> rendering = session->inputs_.renderNoteToHear(isStillWanted);
    const std::optional<SoundItem> note = co_await std::move(rendering);
    if (note && isStillWanted())
        session->audioEngine_.play(*note);
}

void EvolveSession::stopPlayback()
{
    runState_.setNoteRenderToken(QUuid::createUuid());
    startDetached(audioEngine_.fadeOutAndStop(), QStringLiteral("stopping playback"));
}

std::optional<double> EvolveSession::playbackFraction(const QUuid& id) const
{
    return audioEngine_.playbackFraction(id);
}

void EvolveSession::playSound(const SoundItem& render)
{
    audioEngine_.play(render);
}
