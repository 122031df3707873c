// MainState: the window's side of project documents: making the document from
// the working state, applying a document to it, restoring the document's
// sample, the unexported-renders question and the shut-down.

#include "app/main/MainState.h"

#include "app/document/DocumentFingerprint.h"
#include "app/document/SlotCapture.h"
#include "app/services/FileDialogs.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/MemoryTrimmer.h"
#include "core/Tempo.h"
#include "engine/AudioFileExport.h"
#include "hosting/audiounit/AUPluginBackend.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

void appendRemarks(QStringList& remarks, const std::vector<std::string>& slotRemarks)
{
    for (const std::string& remark : slotRemarks)
        remarks.append(fromStd(remark));
}

// Runs the main loop until `limit` has passed, or earlier once `isDone`
// answers true after one of `state`'s run tasks has ended. The window's only
// nested loop: the shut-down is synchronous, and the work it waits for is
// queued on the main thread.
void runMainLoop(MainState& state, std::chrono::milliseconds limit, const std::function<bool()>& isDone = {})
{
    // Asked before the loop starts: if the condition already holds, no further runEnded need come,
    // and the loop would then last for the whole limit.
    if (isDone && isDone())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (isDone) {
        // The loop is the connection's context object, so the connection ends with it. That makes
        // the captured references sound: both the loop and isDone outlive every call of the
        // lambda.
        QObject::connect(&state.evolveSession(), &EvolveSession::runEnded, &loop, [&loop, &isDone] {
            if (isDone())
                loop.quit();
        });
    }
    // The timer bounds the wait even if isDone never answers true; without isDone it is what ends
    // the loop.
    timer.start(limit);
    loop.exec();
}

} // namespace

ProjectController::Hooks MainState::projectHooks()
{
    // Applying suspends many times and the state may be destroyed in between, so the apply hook
    // captures a QPointer and calls the static coroutine, which tests the pointer itself.
    const QPointer<MainState> state(this);
    return {
        .make = guarded(&MainState::makeProjectFile),
        .apply = [state](ProjectFile document, std::optional<QUrl> documentURL) {
            return applyDocument(state, std::move(document), std::move(documentURL));
        },
        .hasUnexportedRenders = guarded([](const MainState& live) { return live.renderColumns_->hasUnexportedRenders(); }),
        .shutDown = guarded(&MainState::shutDown),
        .fingerprint = guarded(&MainState::projectFingerprint),
        .makeForWriting = guarded(&MainState::makeProjectFileForWriting),
    };
}

// ---- Making the document

ProjectFile MainState::makeProjectFile(bool forWriting, const std::optional<QUrl>& documentURL)
{
    // The shell holds everything but the slots, the starting point and the LFO curves. Those are
    // added by each caller in its own way: directly here, through snapshots for writing, and
    // through callbacks for the fingerprint.
    ProjectFile document = makeDocumentShell(forWriting, documentURL);
    document.source.instrument = makeSlotData(*sourcePanel_->instrument(), forWriting);
    document.source.samplerPitch = makeSlotData(*sourcePanel_->samplerPitch(), forWriting);
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
        document.effectChain.plugins.push_back(makeSlotData(*slot, forWriting));
    document.startingPoint = evolveSession_->startingPoint();
    for (const LFOCurve& curve : lfoState_->curves())
        document.lfo.curves.emplace_back(curve);
    return document;
}

ProjectFile MainState::makeDocumentShell(bool forWriting, const std::optional<QUrl>& documentURL)
{
    ProjectFile document;
    // The browser tab is saved as the sample source.
    document.source.mode
        = sourcePanel_->sourceMode() == SourceMode::instrument ? SourceData::Mode::instrument : SourceData::Mode::sample;

    // Must come before the sample is recorded below: a successful write gives the source a
    // fileURL, which then becomes the path in the document. If the write fails, the document still
    // gets the sample's name and duration, but no path.
    if (forWriting && sourcePanel_->source() && !sourcePanel_->source()->fileURL)
        writeRenderBornSample();
    if (!sourcePanel_->source()) {
        // A sample that was not found keeps its place in the document.
        document.source.sample = sourcePanel_->missingSample();
    } else {
        SampleRef sample;
        if (sourcePanel_->source()->fileURL) {
            sample.path = sourcePanel_->source()->fileURL->toStdString();
            // A relative path needs a document location to be relative to, so a document without a
            // URL records the absolute path alone.
            if (documentURL)
                sample.relativePath = makeRelativePath(QUrl::fromLocalFile(*sourcePanel_->source()->fileURL), *documentURL);
        }
        sample.fileName = sourcePanel_->source()->fileName.toStdString();
        sample.duration = sourcePanel_->source()->duration;
        document.source.sample = std::move(sample);
        document.source.setSampleSettings(sourcePanel_->sampleSettings(), sourcePanel_->source()->duration);
    }

    document.evolve.deviation = evolveSession_->deviation();
    document.evolve.bpm = Tempo::shared().bpm();
    document.evolve.options = evolveSession_->evolveOptions();
    document.creatures.startCombination = creatureWorld_->startCombination();
    document.creatures.randomGenes = creatureWorld_->randomGenes();
    document.lfo.selectedIndex = lfoState_->selectedIndex();
    return document;
}

std::function<ProjectFile()> MainState::makeProjectFileForWriting(const std::optional<QUrl>& documentURL)
{
    // What is read from the live objects now, kept until the returned function turns it into a
    // document.
    struct Taken {
        ProjectFile document;
        SlotSnapshot instrument;
        SlotSnapshot samplerPitch;
        std::vector<SlotSnapshot> chain;
    };
    // Shared, because std::function requires a copyable callable: copies of the returned function
    // refer to this one object instead of duplicating the snapshots.
    auto taken = std::make_shared<Taken>();
    // Passing true means that a sample born from a render is written to disk here, during the
    // call, and not when the returned function runs.
    taken->document = makeDocumentShell(true, documentURL);
    taken->document.startingPoint = evolveSession_->startingPoint();
    for (const LFOCurve& curve : lfoState_->curves())
        taken->document.lfo.curves.emplace_back(curve);
    taken->instrument = SlotSnapshot::take(*sourcePanel_->instrument());
    taken->samplerPitch = SlotSnapshot::take(*sourcePanel_->samplerPitch());
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
        taken->chain.push_back(SlotSnapshot::take(*slot));
    // Good for one call only, since it moves the document and the snapshots out of taken. It
    // captures taken and not this, so it reads nothing from MainState.
    return [taken] {
        ProjectFile document = std::move(taken->document);
        document.source.instrument = std::move(taken->instrument).record();
        document.source.samplerPitch = std::move(taken->samplerPitch).record();
        document.effectChain.plugins.reserve(taken->chain.size());
        for (SlotSnapshot& slot : taken->chain)
            document.effectChain.plugins.push_back(std::move(slot).record());
        // Frees the used snapshots now, even if a copy of the function keeps taken alive for
        // longer.
        taken->chain.clear();
        return document;
    };
}

std::optional<QByteArray> MainState::projectFingerprint(const std::optional<QUrl>& documentURL)
{
    // Plain pointers suffice, as the panel and the store own the slots and the list is used only
    // within this call. The order is fixed: instrument, sampler pitch, then the chain from top to
    // bottom.
    std::vector<const PluginModuleInstance*> slotList { sourcePanel_->instrument().get(), sourcePanel_->samplerPitch().get() };
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
        slotList.push_back(slot.get());
    try {
        // The shell is made with forWriting false, so taking a fingerprint never writes a sample
        // file. Curves and starting point are passed as functions, which leaves it to make()
        // whether and when to build their JSON.
        return documentFingerprint_->make(makeDocumentShell(false, documentURL), documentURL.has_value(), slotList,
            [this] {
                LFOData lfo;
                for (const LFOCurve& curve : lfoState_->curves())
                    lfo.curves.emplace_back(curve);
                return lfo.toJson();
            },
            [this] {
                const std::optional<StartingPoint>& point = evolveSession_->startingPoint();
                // No starting point gives a null JSON value, which differs from that of a point
                // that is set.
                return point ? point->toJson() : nlohmann::json();
            });
    } catch (const ProjectFileError&) {
        // A project file error means that there is no fingerprint; other exceptions pass on to the
        // caller.
        return std::nullopt;
    }
}

void MainState::writeRenderBornSample()
{
    // Precondition: there is a source sample without a fileURL. makeDocumentShell checks this
    // before the call, and the source is dereferenced here without a test.
    const QString folder = QDir(renderExport_->exportFolder()).filePath(QStringLiteral("Source"));
    try {
        const QString written
            = exportRender(sourcePanel_->source()->sound, folder, AppSettings::exportFormat(),
                AppSettings::exportBitDepth(), false);
        // A copy with only its fileURL changed replaces the source sample, so sound, name and
        // duration stay as they were. This happens after exportRender has returned, so a failed
        // write leaves the source untouched.
        SourceSample sample = *sourcePanel_->source();
        sample.fileURL = written;
        sourcePanel_->setSourceSample(std::move(sample));
    } catch (const std::exception& error) {
        // The failure is reported but not passed on, so the making of the document continues.
        runAlert(Alert { Alert::Style::warning, QStringLiteral("The sample could not be saved with the project."),
            QStringLiteral("The sample in the sampler came from a render and could not be written to \"Source\" in "
                           "the output folder: ")
                + QString::fromUtf8(error.what()) });
    }
}

// ---- Applying a document

QCoro::Task<QStringList> MainState::applyProjectFile(ProjectFile document, std::optional<QUrl> documentURL)
{
    return applyDocument(QPointer<MainState>(this), std::move(document), std::move(documentURL));
}

// Works in a fixed order: end the run, clear renders and selection, set the plain values, then
// restore chain, instrument, pitch slot and sample. The state can vanish during any co_await, so
// it is held by QPointer and tested after each one; if it is gone, the remarks gathered so far are
// returned. Arguments are taken by value so that they live in the coroutine's frame.
QCoro::Task<QStringList> MainState::applyDocument(QPointer<MainState> state, ProjectFile document,
    std::optional<QUrl> documentURL)
{
    QStringList remarks;
    if (!state)
        co_return remarks;
    // Set here as well as by the controller, so that no run and no sample load
    // starts while the slots are rebuilt, whoever applies.
    const bool wasApplying = state->isApplyingDocument_;
    state->setApplyingDocument(true);
    // Puts the flag back on every way out, including the early returns and exceptions. It restores
    // the former value instead of false: if the controller had already set the flag, it stays set
    // until the controller clears it.
    struct ApplyingReset {
        QPointer<MainState> state;
        bool wasApplying;
        ~ApplyingReset()
        {
            if (state)
                state->setApplyingDocument(wasApplying);
        }
    } reset { state, wasApplying };

    // The run renders with the slots about to be unloaded: it ends first, and
    // its last generation is dropped by the cleared columns.
    co_await state->evolveSession_->cancelRunAndWait();
    if (!state)
        co_return remarks;

    // A new token makes a pending instrument note render stale, so it does not play into the new
    // document.
    state->evolveSession_->setNoteRenderToken(QUuid::createUuid());
    state->renderColumns_->clearColumns();
    state->chainPanel().setSelectedModuleID(std::nullopt);

    const CreaturesData& creatures = document.creatures;
    std::optional<int> startCombination;
    // Checked before the narrowing cast: a value outside the range of int, such as 3000000000
    // where int has 32 bits, becomes no start combination instead of a different number.
    if (creatures.startCombination && *creatures.startCombination >= std::numeric_limits<int>::min()
        && *creatures.startCombination <= std::numeric_limits<int>::max())
        startCombination = static_cast<int>(*creatures.startCombination);
    state->creatureWorld_->restore(startCombination, creatures.randomGenes);

    // Numbers from the document are brought into range before they are used: a deviation of 1.7
    // becomes 1.0, and a tempo of 500 becomes 400.
    state->evolveSession_->setDeviation(std::clamp(document.evolve.deviation, 0.0, 1.0));
    Tempo::shared().setBpm(std::clamp(document.evolve.bpm, 20.0, 400.0));
    state->evolveSession_->setEvolveOptions(document.evolve.options.sanitized());
    state->evolveSession_->setStartingPoint(document.startingPoint);

    LFOState& lfo = *state->lfoState_;
    const size_t curveCount = lfo.curves().size();
    // The number of curves is set by the running LFO state and not by the document, which has to
    // fit its curves to that count.
    lfo.setCurves(document.lfo.makeCurves(curveCount));
    const int64_t lastCurve = static_cast<int64_t>(curveCount) - 1;
    // Limits the index to the existing curves: with four curves, 9 becomes 3 and -2 becomes 0. The
    // comparison is done in 64 bits, so the cast to int comes only after the value is small.
    lfo.setSelectedIndex(static_cast<int>(std::min(lastCurve, std::max<int64_t>(0, document.lfo.selectedIndex))));

    // Fetched outside the lock test because the sampler's pitch slot, further down, is restored
    // from the same list even when the chain is locked.
    const std::vector<PluginDescriptor> effects = state->chainPanel().sortedDescriptors(PluginDescriptor::Kind::effect);
    if (!state->chainPanel().isEffectChainLocked()) {
        // The old chain goes first, so it is empty while the document's slots load. A locked chain
        // skips this whole block and keeps its slots.
        state->moduleStore_->setPlugins({});
        // One slot after the other, in document order. Each is restored before
        // it joins the chain, and the chain takes them all at once: its views
        // follow once, whatever the number of slots.
        ModuleStore::Slots restored;
        restored.reserve(document.effectChain.plugins.size());
        for (PluginSlotData& record : document.effectChain.plugins) {
            std::shared_ptr<PluginModuleInstance> slot = state->moduleStore_->makeSlot();
            // Named before it is awaited: g++ 12 destroys a co_await expression's
            // temporaries (here the copied check) twice.
            QCoro::Task<std::vector<std::string>> restoring
                = restoreSlotData(*slot, std::move(record), effects, state->pluginLoadCheck_);
            appendRemarks(remarks, co_await std::move(restoring));
            if (!state)
                co_return remarks;
            restored.push_back(std::move(slot));
        }
        // The records were moved from above. Dropping them here also keeps them out of the copy of
        // the document that is made for restoring the sample.
        document.effectChain.plugins.clear();
        // A loop only goes back to an earlier slot.
        for (size_t position = 0; position < restored.size(); ++position)
            restored[position]->setLoopBackTo(std::clamp(restored[position]->loopBackTo(), 0, static_cast<int>(position)));
        // A slot added meanwhile (the chain's add row stays usable) follows the document's.
        const ModuleStore::Slots& added = state->moduleStore_->plugins();
        // added refers to the store's own list, so its slots must be copied over before setPlugins
        // replaces that list.
        restored.insert(restored.end(), added.begin(), added.end());
        state->moduleStore_->setPlugins(std::move(restored));
    }

    // A locked source panel keeps its instrument, pitch slot, sample and mode; the values and the
    // chain above have been applied by then.
    if (state->sourcePanel().isSourcePanelLocked()) {
        state->focusEffectChainTop();
        co_return remarks;
    }

    // The local shared pointer keeps the slot alive across the co_await, because restoreSlotData
    // gets only a reference. A document without an instrument is restored from an empty record.
    // The pitch slot below is handled in the same way.
    const std::shared_ptr<PluginModuleInstance> instrument = state->sourcePanel().instrument();
    QCoro::Task<std::vector<std::string>> restoringInstrument
        = restoreSlotData(*instrument, document.source.instrument.value_or(PluginSlotData {}),
            state->chainPanel().sortedDescriptors(PluginDescriptor::Kind::instrument), state->pluginLoadCheck_);
    appendRemarks(remarks, co_await std::move(restoringInstrument));
    if (!state)
        co_return remarks;

    const std::shared_ptr<PluginModuleInstance> samplerPitch = state->sourcePanel().samplerPitch();
    QCoro::Task<std::vector<std::string>> restoringPitch = restoreSlotData(
        *samplerPitch, document.source.samplerPitch.value_or(PluginSlotData {}), effects, state->pluginLoadCheck_);
    appendRemarks(remarks, co_await std::move(restoringPitch));
    if (!state)
        co_return remarks;
    // The sampler always has its pitch slot.
    if (!samplerPitch->descriptor()) {
        // Reached when the document named no pitch module or its restoring left the slot without
        // one.
        co_await state->sourcePanel().loadSamplerPitchModule();
        if (!state)
            co_return remarks;
    }

    remarks.append(co_await restoreDocumentSample(state, document, documentURL));
    if (!state)
        co_return remarks;

    // A document never restores the browser tab.
    state->sourcePanel().setSourceMode(
        document.source.mode == SourceData::Mode::instrument ? SourceMode::instrument : SourceMode::sample);
    state->focusEffectChainTop();
    // The old document's slots and sample are gone by now.
    MemoryTrimmer::shared().request();
    co_return remarks;
}

// ---- The document's sample

QCoro::Task<QStringList> MainState::restoreSample(ProjectFile document, std::optional<QUrl> documentURL)
{
    return restoreDocumentSample(QPointer<MainState>(this), std::move(document), std::move(documentURL));
}

// Replaces the sampler's content with the document's sample. The result holds at most one remark:
// an empty list means that the sample was loaded, that the document has none, or that the state is
// gone.
QCoro::Task<QStringList> MainState::restoreDocumentSample(QPointer<MainState> state, ProjectFile document,
    std::optional<QUrl> documentURL)
{
    if (!state)
        co_return QStringList {};
    // The old sample goes in every case, and a load started earlier no longer sets one.
    state->sourcePanel().dropPendingSampleLoads();
    state->audioEngine_->stop();
    state->sourcePanel().setSourceSample(std::nullopt);
    state->sourcePanel().setMissingSample(std::nullopt);
    if (!document.source.sample)
        co_return QStringList {};
    const SampleRef reference = *document.source.sample;

    std::optional<QString> path;
    // The user is asked only if the reference leads to no file by itself.
    if (const std::optional<QUrl> resolved = reference.resolvedURL(documentURL))
        path = resolved->toLocalFile();
    else
        path = state->locateMissingSample(reference);
    // The question to the user can stay open for any length of time, so the state is tested again
    // although nothing was awaited.
    if (!state)
        co_return QStringList {};
    if (!path) {
        // Remembering the reference lets makeDocumentShell write it back at the next save, so
        // saving without the sample does not lose its place. An unreadable file is treated
        // likewise below.
        state->sourcePanel().setMissingSample(reference);
        co_return QStringList { QStringLiteral("The sample ") + fromStd(reference.fileName)
            + QStringLiteral(" was not found. The project still remembers where it was: ") + fromStd(reference.path) };
    }

    QFuture<SourcePanelState::FileRead> reading = state->sourcePanel().readOnRenderPool(*path);
    const SourcePanelState::FileRead outcome = co_await reading;
    if (!state)
        co_return QStringList {};
    if (!outcome.buffer) {
        state->sourcePanel().setMissingSample(reference);
        co_return QStringList { QStringLiteral("Could not read the sample ") + fromStd(reference.fileName)
            + QStringLiteral(": ") + outcome.error };
    }
    // Taken from the path that was read, not from the document: a file located by the user may
    // have another name.
    const QString fileName = QFileInfo(*path).fileName();
    SourceSample sample = SourceSample::make(outcome.buffer, fileName, *path);
    // Read before the sample is moved away. The settings below are made for the duration of the
    // file as it is now, which may differ from the one stored in the document.
    const double duration = sample.duration;
    state->sourcePanel().setSourceSample(std::move(sample));
    state->renderExport_->followSource(fileName);
    state->sourcePanel().setSampleSettings(document.source.sampleSettings(duration));
    co_return QStringList {};
}

std::optional<QString> MainState::locateMissingSample(const SampleRef& sample)
{
    const QString fileName = fromStd(sample.fileName);
    const Alert alert { Alert::Style::warning, QStringLiteral("Can't find the sample \"") + fileName + QLatin1Char('"'),
        QStringLiteral("It was last at ") + fromStd(sample.path) + QLatin1Char('.'),
        { QStringLiteral("Locate…"), QStringLiteral("Continue Without") } };
    // The answer is the index of the button: 0 is Locate…, and any other answer means continuing
    // without the sample.
    if (runAlert(alert) != 0)
        return std::nullopt;
    const std::optional<QString> chosen = chooseFileToOpen(QStringLiteral("Find ") + fileName, QString(), {});
    // A pipe or device named like a sound file would block the read for ever.
    if (!chosen || !isUsableSampleFile(*chosen))
        return std::nullopt;
    return chosen;
}

// ---- The shut-down

void MainState::shutDown()
{
    // A run's render jobs use the slots' plug-ins: the run ends first, as far
    // as a render in flight lets it within a few seconds.
    if (evolveSession_->hasRunTasks()) {
        // Cancelling only asks the run to stop; the loop below gives its tasks up to five seconds
        // to end, and the shut-down then goes on either way.
        evolveProgress_->cancel();
        runMainLoop(*this, std::chrono::seconds(5), [this] { return !evolveSession_->hasRunTasks(); });
    }

    // Holding the slots in a list of shared pointers keeps them alive through the event loop
    // below, whatever happens to the chain meanwhile.
    std::vector<std::shared_ptr<PluginModuleInstance>> shutting = moduleStore_->plugins();
    shutting.push_back(sourcePanel_->instrument());
    for (const std::shared_ptr<PluginModuleInstance>& slot : shutting) {
        slot->configureMode().setActive(false);
        // A slot may have no backend, so it is tested before each use. The edit handler, the
        // editor window and its audio are dealt with before any unload.
        if (slot->backend())
            slot->backend()->removeParameterEditHandler();
        slot->setEditorWindowOpen(false);
        if (slot->backend())
            slot->backend()->setEditorAudioRunning(false);
        // VST3 slots are unloaded before the short event loop, which then carries out what their
        // release has queued on the main thread. Audio Units wait until after it.
        if (slot->descriptor() && slot->descriptor()->format == PluginDescriptor::Format::vst3)
            slot->unload();
    }
    // Window teardown and releases handed back to the main thread complete.
    runMainLoop(*this, std::chrono::milliseconds(300));
    // Set before the Audio Units are unloaded, so that their backends are released with the flag
    // already in place.
    AUPluginBackend::setTerminating(true);
    for (const std::shared_ptr<PluginModuleInstance>& slot : shutting) {
        if (slot->isAudioUnit())
            slot->unload();
    }
}
