#include "app/project/ProjectBinding.h"

#include "app/chain/ChainPanelState.h"
#include "app/columns/RenderColumns.h"
#include "app/creatures/CreatureWorld.h"
#include "app/document/DocumentFingerprint.h"
#include "app/evolve/EvolveSession.h"
#include "app/export/RenderExport.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/project/CrashedPlugins.h"
#include "app/services/FileDialogs.h"
#include "app/source/SourcePanelState.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/DetachedTask.h"
#include "core/MemoryTrimmer.h"
#include "core/RenderThreadPool.h"
#include "core/SetIfChanged.h"
#include "core/Tempo.h"
#include "engine/AudioFileExport.h"
#include "engine/EvolveProgress.h"
#include "hosting/audiounit/AUPluginBackend.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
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
// answers true after one of `session`'s run tasks has ended. A nested loop:
// the shut-down is synchronous, and the work it waits for is queued on the
// main thread.
void runMainLoop(EvolveSession& session, std::chrono::milliseconds limit, const std::function<bool()>& isDone = {})
{
    if (isDone && isDone())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (isDone) {
        QObject::connect(&session, &EvolveSession::runEnded, &loop, [&loop, &isDone] {
            if (isDone())
                loop.quit();
        });
    }
    timer.start(limit);
    loop.exec();
}

// The check of a document's plug-in once the one before it has ended.
QCoro::Task<std::optional<std::string>> checkInTurn(PluginLoadCheck check, PluginDescriptor descriptor,
    QFuture<void> previous, std::shared_ptr<QPromise<void>> turn)
{
    // Also when the load is dropped while it waits, so that the next goes on.
    struct TurnEnd {
        std::shared_ptr<QPromise<void>> turn;
        ~TurnEnd() { turn->finish(); }
    } end { turn };
    co_await previous;
    QCoro::Task<std::optional<std::string>> checking = check(std::move(descriptor));
    co_return co_await std::move(checking);
}

} // namespace

// A restore's main-thread work in steps: between two steps the event loop runs
// once the work since it last ran has taken `budget`, so the window goes on
// drawing and answering whatever the document's size. A step is one slot, or
// one part of the window; a plug-in's own code (making an instance) is awaited
// elsewhere and lets the loop run anyway.
class ProjectBinding::RestoreSteps {
public:
    static constexpr std::chrono::milliseconds budget { 8 };

    RestoreSteps() { sinceLoop_.start(); }

    // After the step just done; resumes at once when the budget is not spent.
    QCoro::Task<> next()
    {
        if (sinceLoop_.elapsed() >= budget.count()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            sinceLoop_.restart();
        }
    }

private:
    QElapsedTimer sinceLoop_;
};

ProjectBinding::ProjectBinding(Parts parts, PluginLoadCheck pluginLoadCheck, QObject* parent)
    : QObject(parent)
    , audioEngine_(parts.audioEngine)
    , moduleStore_(parts.moduleStore)
    , lfoState_(parts.lfoState)
    , evolveProgress_(parts.evolveProgress)
    , creatureWorld_(parts.creatureWorld)
    , renderColumns_(parts.renderColumns)
    , renderExport_(parts.renderExport)
    , sourcePanel_(parts.sourcePanel)
    , chainPanel_(parts.chainPanel)
    , evolveSession_(parts.evolveSession)
    , keyboard_(parts.keyboard)
    , runState_(parts.runState)
    , pluginLoadCheck_(std::move(pluginLoadCheck))
    , documentFingerprint_(std::make_unique<DocumentFingerprint>())
{
    // The fingerprint encodes the curves again only after they changed.
    connect(&lfoState_, &LFOState::curvesChanged, this, [this] { documentFingerprint_->curvesChanged(); });
    connectDocumentAnnouncements();
}

ProjectBinding::~ProjectBinding()
{
    // Whoever waits for the loads hears that they no longer count.
    dropDocumentLoads();
}

void ProjectBinding::setApplyingDocument(bool applying)
{
    runState_.setIsApplyingDocument(applying);
}

ProjectController::Hooks ProjectBinding::projectHooks()
{
    const QPointer<ProjectBinding> self(this);
    return {
        .make = guarded(&ProjectBinding::makeProjectFile),
        .apply = [self](ProjectFile document, std::optional<QUrl> documentURL) {
            return applyDocument(self, std::move(document), std::move(documentURL));
        },
        .hasUnexportedRenders = guarded(
            [](const ProjectBinding& live) { return live.renderColumns_.hasUnexportedRenders(); }),
        .shutDown = guarded(&ProjectBinding::shutDown),
        .fingerprint = guarded(&ProjectBinding::projectFingerprint),
        .digestLargeParts = guarded(&ProjectBinding::digestFingerprintParts),
        .makeForWriting = guarded(&ProjectBinding::makeProjectFileForWriting),
        .settle = [self](ProjectController::KeepClean keepClean) { return settle(self, std::move(keepClean)); },
    };
}

// ---- Announcing changes

void ProjectBinding::connectDocumentAnnouncements()
{
    for (auto signal : { &SourcePanelState::sourceModeChanged, &SourcePanelState::sourceChanged,
             &SourcePanelState::missingSampleChanged, &SourcePanelState::sampleSettingsChanged })
        connect(&sourcePanel_, signal, this, &ProjectBinding::noteDocumentChange);
    for (auto signal :
        { &EvolveSession::deviationChanged, &EvolveSession::evolveOptionsChanged, &EvolveSession::startingPointChanged })
        connect(&evolveSession_, signal, this, &ProjectBinding::noteDocumentChange);
    connect(&lfoState_, &LFOState::curvesChanged, this, &ProjectBinding::noteDocumentChange);
    connect(&lfoState_, &LFOState::selectedIndexChanged, this, &ProjectBinding::noteDocumentChange);
    connect(&Tempo::shared(), &Tempo::bpmChanged, this, &ProjectBinding::noteDocumentChange);
    connect(&renderColumns_, &RenderColumns::startCreatureChanged, this, &ProjectBinding::noteDocumentChange);
    followSlot(*sourcePanel_.instrument());
    followSlot(*sourcePanel_.samplerPitch());
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
        followSlot(*slot);
    connect(&moduleStore_, &ModuleStore::pluginsChanged, this, [this] {
        for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
            followSlot(*slot);
        noteDocumentChange();
    });
}

void ProjectBinding::followSlot(const PluginModuleInstance& slot)
{
    connect(&slot, &PluginModuleInstance::revised, this, &ProjectBinding::noteDocumentChange, Qt::UniqueConnection);
}

void ProjectBinding::noteDocumentChange()
{
    ++documentRevision_;
    emit documentChanged();
}

// ---- Making the document

ProjectFile ProjectBinding::makeProjectFile(bool forWriting, const std::optional<QUrl>& documentURL)
{
    ProjectFile document = makeDocumentShell(forWriting, documentURL);
    document.source.instrument = makeSlotData(*sourcePanel_.instrument(), forWriting);
    document.source.samplerPitch = makeSlotData(*sourcePanel_.samplerPitch(), forWriting);
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
        document.effectChain.plugins.push_back(makeSlotData(*slot, forWriting));
    document.startingPoint = evolveSession_.startingPoint();
    for (const LFOCurve& curve : lfoState_.curves())
        document.lfo.curves.emplace_back(curve);
    return document;
}

ProjectFile ProjectBinding::makeDocumentShell(bool forWriting, const std::optional<QUrl>& documentURL)
{
    ProjectFile document;
    // The browser tab is saved as the sample source.
    document.source.mode
        = sourcePanel_.sourceMode() == SourceMode::instrument ? SourceData::Mode::instrument : SourceData::Mode::sample;

    if (forWriting && sourcePanel_.source() && !sourcePanel_.source()->fileURL)
        writeRenderBornSample();
    if (!sourcePanel_.source()) {
        // A sample that was not found keeps its place in the document.
        document.source.sample = sourcePanel_.missingSample();
    } else {
        SampleRef sample;
        if (sourcePanel_.source()->fileURL) {
            sample.path = sourcePanel_.source()->fileURL->toStdString();
            if (documentURL)
                sample.relativePath = makeRelativePath(QUrl::fromLocalFile(*sourcePanel_.source()->fileURL), *documentURL);
        }
        sample.fileName = sourcePanel_.source()->fileName.toStdString();
        sample.duration = sourcePanel_.source()->duration;
        document.source.sample = std::move(sample);
        document.source.setSampleSettings(sourcePanel_.sampleSettings(), sourcePanel_.source()->duration);
    }

    document.evolve.deviation = evolveSession_.deviation();
    document.evolve.bpm = Tempo::shared().bpm();
    document.evolve.options = evolveSession_.evolveOptions();
    document.creatures.startCombination = creatureWorld_.startCombination();
    document.creatures.randomGenes = creatureWorld_.randomGenes();
    document.lfo.selectedIndex = lfoState_.selectedIndex();
    return document;
}

std::function<ProjectFile()> ProjectBinding::makeProjectFileForWriting(const std::optional<QUrl>& documentURL)
{
    struct Taken {
        ProjectFile document;
        SlotSnapshot instrument;
        SlotSnapshot samplerPitch;
        std::vector<SlotSnapshot> chain;
    };
    auto taken = std::make_shared<Taken>();
    taken->document = makeDocumentShell(true, documentURL);
    taken->document.startingPoint = evolveSession_.startingPoint();
    for (const LFOCurve& curve : lfoState_.curves())
        taken->document.lfo.curves.emplace_back(curve);
    taken->instrument = SlotSnapshot::take(*sourcePanel_.instrument());
    taken->samplerPitch = SlotSnapshot::take(*sourcePanel_.samplerPitch());
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
        taken->chain.push_back(SlotSnapshot::take(*slot));
    return [taken] {
        ProjectFile document = std::move(taken->document);
        document.source.instrument = std::move(taken->instrument).record();
        document.source.samplerPitch = std::move(taken->samplerPitch).record();
        document.effectChain.plugins.reserve(taken->chain.size());
        for (SlotSnapshot& slot : taken->chain)
            document.effectChain.plugins.push_back(std::move(slot).record());
        taken->chain.clear();
        return document;
    };
}

DocumentFingerprint::Parts ProjectBinding::fingerprintParts()
{
    DocumentFingerprint::Parts parts;
    parts.slotList = { sourcePanel_.instrument().get(), sourcePanel_.samplerPitch().get() };
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
        parts.slotList.push_back(slot.get());
    for (const PluginModuleInstance*& slot : parts.slotList) {
        if (const auto standIn = fingerprintStandIns_.find(slot); standIn != fingerprintStandIns_.end())
            slot = standIn->second;
    }
    parts.curves = [this] {
        LFOData lfo;
        for (const LFOCurve& curve : lfoState_.curves())
            lfo.curves.emplace_back(curve);
        return lfo.toJson();
    };
    parts.startingPoint = evolveSession_.sharedStartingPoint();
    return parts;
}

std::optional<QByteArray> ProjectBinding::projectFingerprint(const std::optional<QUrl>& documentURL)
{
    try {
        return documentFingerprint_->make(makeDocumentShell(false, documentURL), documentURL.has_value(),
            fingerprintParts());
    } catch (const ProjectFileError&) {
        return std::nullopt;
    }
}

bool ProjectBinding::digestFingerprintParts(std::function<void()> done)
{
    DocumentFingerprint::Work work = documentFingerprint_->missingDigests(fingerprintParts());
    if (work.size() <= DocumentFingerprint::quickWork) {
        work.run();
        documentFingerprint_->remember(std::move(work));
        return false;
    }
    startDetached(digestOffMainThread(QPointer<ProjectBinding>(this), std::move(work), std::move(done)),
        QStringLiteral("digesting the document for the dirty check"));
    return true;
}

QCoro::Task<> ProjectBinding::digestOffMainThread(QPointer<ProjectBinding> self, DocumentFingerprint::Work work,
    std::function<void()> done)
{
    auto shared = std::make_shared<DocumentFingerprint::Work>(std::move(work));
    QFuture<void> digesting = RenderThreadPool::run([shared] { shared->run(); });
    co_await digesting;
    if (self)
        self->documentFingerprint_->remember(std::move(*shared));
    if (done)
        done();
}

void ProjectBinding::writeRenderBornSample()
{
    const QString folder = QDir(renderExport_.exportFolder()).filePath(QStringLiteral("Source"));
    try {
        const QString written
            = exportRender(sourcePanel_.source()->sound, folder, AppSettings::exportFormat(),
                AppSettings::exportBitDepth(), false);
        SourceSample sample = *sourcePanel_.source();
        sample.fileURL = written;
        sourcePanel_.setSourceSample(std::move(sample));
    } catch (const std::exception& error) {
        runAlert(Alert { Alert::Style::warning, QStringLiteral("The sample could not be saved with the project."),
            QStringLiteral("The sample in the sampler came from a render and could not be written to \"Source\" in "
                           "the output folder: ")
                + QString::fromUtf8(error.what()) });
    }
}

// ---- Applying a document

QCoro::Task<QStringList> ProjectBinding::applyProjectFile(ProjectFile document, std::optional<QUrl> documentURL)
{
    const QPointer<ProjectBinding> self(this);
    QCoro::Task<QStringList> applying = applyDocument(self, std::move(document), std::move(documentURL));
    co_await std::move(applying);
    QCoro::Task<std::optional<QStringList>> settling
        = settle(self, [](const std::function<void()>& change) { change(); });
    co_return (co_await std::move(settling)).value_or(QStringList {});
}

QCoro::Task<QStringList> ProjectBinding::applyDocument(QPointer<ProjectBinding> self, ProjectFile document,
    std::optional<QUrl> documentURL)
{
    if (!self)
        co_return QStringList {};
    self->dropDocumentLoads();
    const uint64_t apply = ++self->applies_;
    // Made from an empty one: clang takes the struct, with its member
    // defaults, for not yet constructible inside the class that holds it.
    self->documentLoads_.emplace(DocumentLoads {});
    self->documentLoads_->apply = apply;
    self->documentLoads_->ended = std::make_shared<QPromise<void>>();
    self->documentLoads_->ended->start();
    // The remarks of the slots and the sample, in document order, for the settle.
    std::vector<QStringList> remarks;
    std::vector<DocumentPluginLoad> loads;
    // A slot whose plug-in is hosted loads later; the built-in modules now.
    // No captures: the coroutine outlives no lambda object.
    const auto startRestore = [](std::vector<QStringList>& into, PluginModuleInstance& slot, PluginSlotData record,
                                  std::vector<PluginDescriptor> descriptors)
        -> QCoro::Task<std::optional<PendingPluginLoad>> {
        QCoro::Task<SlotRestoreStart> starting = startSlotRestore(slot, std::move(record), std::move(descriptors));
        SlotRestoreStart started = co_await std::move(starting);
        appendRemarks(into.emplace_back(), started.remarks);
        co_return std::move(started.load);
    };
    const auto isModule = [](const PendingPluginLoad& load) {
        return load.descriptor.format == PluginDescriptor::Format::module;
    };

    // Set here as well as by the controller, so that no run and no sample load
    // starts while the slots are rebuilt, whoever applies.
    const bool wasApplying = self->runState_.isApplyingDocument();
    self->setApplyingDocument(true);
    struct ApplyingReset {
        QPointer<ProjectBinding> self;
        bool wasApplying;
        uint64_t apply;
        ~ApplyingReset()
        {
            if (self)
                self->setApplyingDocument(wasApplying);
            // The plug-ins that crashed the last run are refused until the
            // document's loads have ended, loads or not.
            if (self && self->documentLoads_ && self->documentLoads_->apply == apply)
                self->documentLoadEnded(apply);
        }
    } reset { self, wasApplying, apply };
    // The apply counts as one of the loads until it ends.
    ++self->documentLoads_->running;

    // The run renders with the slots about to be unloaded: it ends first, and
    // its last generation is dropped by the cleared columns.
    co_await self->evolveSession_.cancelRunAndWait();
    if (!self)
        co_return QStringList {};
    RestoreSteps steps;
    // What the dirty check digests of the restored state, gathered slot by
    // slot and made off the main thread at the end: a document may hold a
    // million MIDI notes and a hundred thousand tracked parameters.
    DocumentFingerprint::Work digests;

    self->runState_.setNoteRenderToken(QUuid::createUuid());
    self->renderColumns_.clearColumns();
    self->chainPanel_.setSelectedModuleID(std::nullopt);
    co_await steps.next();
    if (!self)
        co_return QStringList {};

    const CreaturesData& creatures = document.creatures;
    std::optional<int> startCombination;
    if (creatures.startCombination && *creatures.startCombination >= std::numeric_limits<int>::min()
        && *creatures.startCombination <= std::numeric_limits<int>::max())
        startCombination = static_cast<int>(*creatures.startCombination);
    self->creatureWorld_.restore(startCombination, creatures.randomGenes);

    self->evolveSession_.setDeviation(std::clamp(document.evolve.deviation, 0.0, 1.0));
    Tempo::shared().setBpm(std::clamp(document.evolve.bpm, 20.0, 400.0));
    self->evolveSession_.setEvolveOptions(document.evolve.options.sanitized());
    self->evolveSession_.setStartingPoint(std::move(document.startingPoint));

    LFOState& lfo = self->lfoState_;
    const size_t curveCount = lfo.curves().size();
    lfo.setCurves(document.lfo.makeCurves(curveCount));
    const int64_t lastCurve = static_cast<int64_t>(curveCount) - 1;
    lfo.setSelectedIndex(static_cast<int>(std::min(lastCurve, std::max<int64_t>(0, document.lfo.selectedIndex))));

    const std::vector<PluginDescriptor> effects = self->chainPanel_.sortedDescriptors(PluginDescriptor::Kind::effect);
    if (!self->chainPanel_.isEffectChainLocked()) {
        // The records kept for plug-ins that could not be restored may hold
        // hundreds of megabytes: they go back to the system on a render thread.
        std::vector<std::shared_ptr<const PluginSlotData>> keptRecords;
        for (const std::shared_ptr<PluginModuleInstance>& slot : self->moduleStore_.plugins()) {
            if (slot->missingPluginData() && slot->missingPluginData()->slotData)
                keptRecords.push_back(slot->missingPluginData()->slotData);
        }
        self->moduleStore_.setPlugins({});
        RenderThreadPool::release(std::move(keptRecords));
        // One slot after the other, in document order. Each is restored before
        // it joins the chain, and the chain takes them all at once: its views
        // follow once, whatever the number of slots.
        ModuleStore::Slots restored;
        restored.reserve(document.effectChain.plugins.size());
        for (PluginSlotData& record : document.effectChain.plugins) {
            std::shared_ptr<PluginModuleInstance> slot = self->moduleStore_.makeSlot();
            QCoro::Task<std::optional<PendingPluginLoad>> starting = startRestore(remarks, *slot, std::move(record), effects);
            std::optional<PendingPluginLoad> load = co_await std::move(starting);
            if (!self)
                co_return QStringList {};
            if (load && isModule(*load)) {
                // Named before it is awaited: g++ 12 destroys a co_await expression's
                // temporaries (here the copied check) twice.
                QCoro::Task<std::optional<std::vector<std::string>>> restoring
                    = finishSlotRestore(*slot, std::move(*load), self->pluginLoadCheck_);
                appendRemarks(remarks.back(), (co_await std::move(restoring)).value_or(std::vector<std::string> {}));
                if (!self)
                    co_return QStringList {};
            } else if (load) {
                loads.push_back({ remarks.size() - 1, slot, std::move(*load), false });
            }
            // A slot still loading is digested as its kept record.
            digests.append(self->documentFingerprint_->missingDigests(*slot));
            restored.push_back(std::move(slot));
            co_await steps.next();
            if (!self)
                co_return QStringList {};
        }
        document.effectChain.plugins.clear();
        // A loop only goes back to an earlier slot.
        for (size_t position = 0; position < restored.size(); ++position)
            restored[position]->setLoopBackTo(std::clamp(restored[position]->loopBackTo(), 0, static_cast<int>(position)));
        // A slot added meanwhile (the chain's add row stays usable) follows the document's.
        const ModuleStore::Slots& added = self->moduleStore_.plugins();
        restored.insert(restored.end(), added.begin(), added.end());
        self->moduleStore_.setPlugins(std::move(restored));
        co_await steps.next();
        if (!self)
            co_return QStringList {};
    }

    if (self->sourcePanel_.isSourcePanelLocked()) {
        self->documentLoads_->remarks = std::move(remarks);
        QCoro::Task<> starting = startDocumentLoads(self, std::move(loads), steps);
        co_await std::move(starting);
        if (!self)
            co_return QStringList {};
        // Named before it is awaited, as g++ 12 destroys a co_await expression's temporaries twice.
        QCoro::Task<> digesting = digestRestored(self, std::move(digests));
        co_await std::move(digesting);
        if (self)
            self->keyboard_.focusEffectChainTop();
        co_return QStringList {};
    }

    const std::shared_ptr<PluginModuleInstance> instrument = self->sourcePanel_.instrument();
    QCoro::Task<std::optional<PendingPluginLoad>> startingInstrument = startRestore(remarks, *instrument,
        std::move(document.source.instrument).value_or(PluginSlotData {}),
        self->chainPanel_.sortedDescriptors(PluginDescriptor::Kind::instrument));
    if (std::optional<PendingPluginLoad> load = co_await std::move(startingInstrument))
        loads.push_back({ remarks.size() - 1, instrument, std::move(*load), false });
    if (!self)
        co_return QStringList {};
    digests.append(self->documentFingerprint_->missingDigests(*instrument));
    co_await steps.next();
    if (!self)
        co_return QStringList {};

    const std::shared_ptr<PluginModuleInstance> samplerPitch = self->sourcePanel_.samplerPitch();
    QCoro::Task<std::optional<PendingPluginLoad>> startingPitch = startRestore(
        remarks, *samplerPitch, std::move(document.source.samplerPitch).value_or(PluginSlotData {}), effects);
    std::optional<PendingPluginLoad> pitchLoad = co_await std::move(startingPitch);
    if (!self)
        co_return QStringList {};
    const bool pitchLoadsLater = pitchLoad && !isModule(*pitchLoad);
    if (pitchLoadsLater) {
        loads.push_back({ remarks.size() - 1, samplerPitch, std::move(*pitchLoad), true });
    } else if (pitchLoad) {
        QCoro::Task<std::optional<std::vector<std::string>>> restoringPitch
            = finishSlotRestore(*samplerPitch, std::move(*pitchLoad), self->pluginLoadCheck_);
        appendRemarks(remarks.back(), (co_await std::move(restoringPitch)).value_or(std::vector<std::string> {}));
        if (!self)
            co_return QStringList {};
    }
    // The sampler always has its pitch slot (once a hosted one failed, see loadDocumentPlugin).
    if (!pitchLoadsLater && !samplerPitch->descriptor()) {
        co_await self->sourcePanel_.loadSamplerPitchModule();
        if (!self)
            co_return QStringList {};
    }
    digests.append(self->documentFingerprint_->missingDigests(*samplerPitch));

    self->documentLoads_->remarks = std::move(remarks);
    QCoro::Task<> startingLoads = startDocumentLoads(self, std::move(loads), steps);
    co_await std::move(startingLoads);
    if (!self)
        co_return QStringList {};

    QStringList sampleRemarks = co_await restoreDocumentSample(self, document, documentURL);
    if (!self)
        co_return QStringList {};
    if (self->documentLoads_ && self->documentLoads_->apply == apply)
        self->documentLoads_->remarks.push_back(std::move(sampleRemarks));

    co_await steps.next();
    if (!self)
        co_return QStringList {};
    // A document never restores the browser tab.
    self->sourcePanel_.setSourceMode(
        document.source.mode == SourceData::Mode::instrument ? SourceMode::instrument : SourceMode::sample);
    self->keyboard_.focusEffectChainTop();
    QCoro::Task<> digesting = digestRestored(self, std::move(digests));
    co_await std::move(digesting);
    if (!self)
        co_return QStringList {};
    // The old document's slots and sample are gone by now.
    MemoryTrimmer::shared().request();
    co_return QStringList {};
}

QCoro::Task<std::optional<QStringList>> ProjectBinding::settle(QPointer<ProjectBinding> self,
    ProjectController::KeepClean keepClean)
{
    if (!self || !self->documentLoads_)
        co_return std::nullopt;
    const uint64_t apply = self->documentLoads_->apply;
    self->documentLoads_->keepClean = std::move(keepClean);
    const QFuture<void> ended = self->documentLoads_->ended->future();
    co_await ended;
    if (!self || !self->documentLoads_ || self->documentLoads_->apply != apply)
        co_return std::nullopt;
    QStringList remarks;
    for (const QStringList& part : self->documentLoads_->remarks)
        remarks.append(part);
    co_return remarks;
}

QCoro::Task<> ProjectBinding::digestRestored(QPointer<ProjectBinding> self, DocumentFingerprint::Work digests)
{
    if (!self)
        co_return;
    // A slot that changed after it was gathered is digested by the next check.
    digests.append(self->documentFingerprint_->missingDigests(self->evolveSession_.sharedStartingPoint()));
    QCoro::Task<> digesting = digestOffMainThread(self, std::move(digests), {});
    co_await std::move(digesting);
}

QCoro::Task<> ProjectBinding::startDocumentLoads(QPointer<ProjectBinding> self, std::vector<DocumentPluginLoad> loads,
    RestoreSteps& steps)
{
    if (!self || !self->documentLoads_)
        co_return;
    const uint64_t apply = self->documentLoads_->apply;
    // The checks may run helpers behind the scan's progress window: one at a
    // time, in document order, each after the one before has ended.
    QFuture<void> previous = QtFuture::makeReadyFuture();
    for (DocumentPluginLoad& load : loads) {
        PluginLoadCheck check;
        if (self->pluginLoadCheck_) {
            auto turn = std::make_shared<QPromise<void>>();
            turn->start();
            check = [check = self->pluginLoadCheck_, previous, turn](PluginDescriptor descriptor) {
                return checkInTurn(check, std::move(descriptor), previous, turn);
            };
            previous = turn->future();
        }
        ++self->documentLoads_->running;
        startDetached(loadDocumentPlugin(self, apply, std::move(load), std::move(check)),
            QStringLiteral("loading a plugin of the document"));
        // Each load runs until it first waits: a long chain takes several frames.
        co_await steps.next();
        if (!self || !self->documentLoads_ || self->documentLoads_->apply != apply)
            co_return;
    }
}

QCoro::Task<> ProjectBinding::loadDocumentPlugin(QPointer<ProjectBinding> self, uint64_t apply,
    DocumentPluginLoad load, PluginLoadCheck check)
{
    struct Ended {
        QPointer<ProjectBinding> self;
        uint64_t apply;
        ~Ended()
        {
            if (self)
                self->documentLoadEnded(apply);
        }
    } ended { self, apply };
    const QPointer<PluginModuleInstance> slot(load.slot.get());
    // Only the slot's own pointer from here: the document may drop it meanwhile.
    load.slot.reset();
    if (!slot)
        co_return;
    std::shared_ptr<const PluginSlotData> record = load.load.record;
    QCoro::Task<std::optional<std::vector<std::string>>> finishing
        = finishSlotRestore(*slot, std::move(load.load), std::move(check));
    const std::optional<std::vector<std::string>> remarks = co_await std::move(finishing);
    const auto isCurrent = [&self, apply] {
        return self && self->documentLoads_ && self->documentLoads_->apply == apply;
    };
    // Overtaken (another plug-in chosen for the slot, another document): that is not the document's doing.
    if (!remarks || !slot || !isCurrent())
        co_return;
    appendRemarks(self->documentLoads_->remarks[load.remarkIndex], *remarks);
    if (load.isSamplerPitch && !slot->descriptor()) {
        QCoro::Task<> standingIn = self->sourcePanel_.loadSamplerPitchModule();
        co_await std::move(standingIn);
        if (!slot || !isCurrent())
            co_return;
    }
    const bool stillKept = slot->missingPluginData() && slot->missingPluginData()->slotData == record;
    if (stillKept)
        co_return;
    {
        // The dirty check sees the slot as it was while loading, then as it is.
        PluginModuleInstance asWhileLoading;
        asWhileLoading.setMissingPluginData(MissingPluginData { record, record->identity->name });
        self->fingerprintStandIns_[slot.data()] = &asWhileLoading;
        const ProjectController::KeepClean keepClean = self->documentLoads_->keepClean;
        const auto change = [&self, &slot] {
            if (self)
                self->fingerprintStandIns_.erase(slot.data());
        };
        if (keepClean)
            keepClean(change);
        else
            change();
    }
    // The record may hold hundreds of megabytes of saved state: it goes back
    // to the system on a render thread.
    RenderThreadPool::release(std::move(record));
}

void ProjectBinding::documentLoadEnded(uint64_t apply)
{
    if (!documentLoads_ || documentLoads_->apply != apply || --documentLoads_->running > 0)
        return;
    CrashedPlugins::shared().documentOpenEnded();
    documentLoads_->ended->finish();
}

void ProjectBinding::dropDocumentLoads()
{
    if (!documentLoads_)
        return;
    const std::shared_ptr<QPromise<void>> ended = documentLoads_->ended;
    documentLoads_.reset();
    if (!ended->future().isFinished())
        ended->finish();
}

// ---- The document's sample

QCoro::Task<QStringList> ProjectBinding::restoreSample(ProjectFile document, std::optional<QUrl> documentURL)
{
    return restoreDocumentSample(QPointer<ProjectBinding>(this), std::move(document), std::move(documentURL));
}

QCoro::Task<QStringList> ProjectBinding::restoreDocumentSample(QPointer<ProjectBinding> self, ProjectFile document,
    std::optional<QUrl> documentURL)
{
    if (!self)
        co_return QStringList {};
    // The old sample goes in every case, and a load started earlier no longer sets one.
    self->sourcePanel_.dropPendingSampleLoads();
    self->audioEngine_.stop();
    self->sourcePanel_.setSourceSample(std::nullopt);
    self->sourcePanel_.setMissingSample(std::nullopt);
    if (!document.source.sample)
        co_return QStringList {};
    const SampleRef reference = *document.source.sample;

    std::optional<QString> path;
    if (const std::optional<QUrl> resolved = reference.resolvedURL(documentURL))
        path = resolved->toLocalFile();
    else
        path = self->locateMissingSample(reference);
    if (!self)
        co_return QStringList {};
    if (!path) {
        self->sourcePanel_.setMissingSample(reference);
        co_return QStringList { QStringLiteral("The sample ") + fromStd(reference.fileName)
            + QStringLiteral(" was not found. The project still remembers where it was: ") + fromStd(reference.path) };
    }

    QFuture<SourcePanelState::FileRead> reading = self->sourcePanel_.readOnRenderPool(*path);
    const SourcePanelState::FileRead outcome = co_await reading;
    if (!self)
        co_return QStringList {};
    if (!outcome.buffer) {
        self->sourcePanel_.setMissingSample(reference);
        co_return QStringList { QStringLiteral("Could not read the sample ") + fromStd(reference.fileName)
            + QStringLiteral(": ") + outcome.error };
    }
    const QString fileName = QFileInfo(*path).fileName();
    SourceSample sample = SourceSample::make(outcome.buffer, fileName, *path);
    const double duration = sample.duration;
    self->sourcePanel_.setSourceSample(std::move(sample));
    self->renderExport_.followSource(fileName);
    self->sourcePanel_.setSampleSettings(document.source.sampleSettings(duration));
    co_return QStringList {};
}

std::optional<QString> ProjectBinding::locateMissingSample(const SampleRef& sample)
{
    const QString fileName = fromStd(sample.fileName);
    const Alert alert { Alert::Style::warning, QStringLiteral("Can't find the sample \"") + fileName + QLatin1Char('"'),
        QStringLiteral("It was last at ") + fromStd(sample.path) + QLatin1Char('.'),
        { QStringLiteral("Locate…"), QStringLiteral("Continue Without") } };
    if (runAlert(alert) != 0)
        return std::nullopt;
    const std::optional<QString> chosen = chooseFileToOpen(QStringLiteral("Find ") + fileName, QString(), {});
    // A pipe or device named like a sound file would block the read for ever.
    if (!chosen || !isUsableSampleFile(*chosen))
        return std::nullopt;
    return chosen;
}

// ---- The shut-down

void ProjectBinding::shutDown()
{
    // A run's render jobs use the slots' plug-ins: the run ends first. Its
    // renders stop within a block of the cancel; one whose plug-in does not
    // answer is left to the quit's deadline, which this wait must leave time for.
    if (evolveSession_.hasRunTasks()) {
        evolveProgress_.cancel();
        runMainLoop(evolveSession_, std::chrono::seconds(1), [this] { return !evolveSession_.hasRunTasks(); });
    }

    std::vector<std::shared_ptr<PluginModuleInstance>> shutting = moduleStore_.plugins();
    shutting.push_back(sourcePanel_.instrument());
    for (const std::shared_ptr<PluginModuleInstance>& slot : shutting) {
        slot->configureMode().setActive(false);
        if (slot->backend())
            slot->backend()->removeParameterEditHandler();
        slot->setEditorWindowOpen(false);
        if (slot->backend())
            slot->backend()->setEditorAudioRunning(false);
        if (slot->descriptor() && slot->descriptor()->format == PluginDescriptor::Format::vst3)
            slot->unload();
    }
    // Window teardown and releases handed back to the main thread complete.
    runMainLoop(evolveSession_, std::chrono::milliseconds(300));
    AUPluginBackend::setTerminating(true);
    for (const std::shared_ptr<PluginModuleInstance>& slot : shutting) {
        if (slot->isAudioUnit())
            slot->unload();
    }
}
