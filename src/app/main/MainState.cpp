// MainState: the owned objects, the published state, appearing and going away,
// and the change handlers.

#include "app/main/MainState.h"

#include "app/creatures/CreatureWorld.h"
#include "app/document/DocumentFingerprint.h"
#include "app/evolve/EvolveMenu.h"
#include "app/main/ExportMenu.h"
#include "app/settings/CreatureSettings.h"
#include "app/source/FileBrowserModel.h"
#include "audio/AudioPlaybackEngine.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/NotificationHub.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"
#include "engine/AudioFileExport.h"
#include "engine/AudioFileImport.h"
#include "engine/EvolveProgress.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <variant>

namespace {

// Tells the user, once, that the settings file was damaged and set aside.
void tellPreferenceLoadProblem(PreferenceStore& preferences)
{
    const std::optional<PreferenceStore::LoadProblem> problem = preferences.takeLoadProblem();
    if (!problem)
        return;
    const QString text = problem->keptAs
        ? QStringLiteral("The settings file %1 %2. It was kept as %3, and Tidewhelk started with its default settings.")
              .arg(preferences.filePath(), problem->reason, *problem->keptAs)
        : QStringLiteral("The settings file %1 %2 and could not be set aside. Tidewhelk started with its default "
                         "settings and will not save settings until it is moved or removed.")
              .arg(preferences.filePath(), problem->reason);
    presentAlert(Alert { Alert::Style::warning, QStringLiteral("Your settings could not be read"), text });
}

bool sameSample(const std::optional<SourceSample>& a, const std::optional<SourceSample>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->sound == b->sound && a->sound.buffer == b->sound.buffer && a->fileName == b->fileName
        && a->fileURL == b->fileURL && a->duration == b->duration && a->waveform == b->waveform;
}

std::vector<PluginDescriptor> catalogueEffectDescriptors()
{
    std::vector<PluginDescriptor> descriptors = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
    std::vector<PluginDescriptor> bundles = vst3Descriptors(PluginDescriptor::Kind::effect);
    descriptors.insert(descriptors.end(), std::make_move_iterator(bundles.begin()), std::make_move_iterator(bundles.end()));
    return descriptors;
}

bool isPitchModule(const PluginDescriptor& descriptor)
{
    const auto* type = std::get_if<ModuleType>(&descriptor.source);
    return type && *type == ModuleType::pitch;
}

// Every argument by value: the frame must not point into the window, which
// may go away while the module loads.
QCoro::Task<> loadUnlit(std::shared_ptr<PluginModuleInstance> slot, std::optional<PluginDescriptor> descriptor)
{
    if (!descriptor)
        co_return;
    QCoro::Task<> loading = slot->load(std::move(*descriptor), false);
    co_await std::move(loading);
    // Evolve leaves the sampler's pitch alone until the user lights a parameter.
    std::vector<uint64_t> parameterIDs;
    for (const TrackedParameter& parameter : slot->trackedParameters())
        parameterIDs.push_back(parameter.id);
    for (uint64_t parameterID : parameterIDs)
        slot->setIncluded(false, parameterID);
}

// The project hooks wait for the sampler's pitch slot: a document opened
// through them restores into a ready slot.
QCoro::Task<> prepareSamplerPitchAndHooks(QPointer<MainState> state)
{
    if (!state->samplerPitch()->descriptor()) {
        QCoro::Task<> loading = state->loadSamplerPitchModule();
        co_await std::move(loading);
    }
    if (state)
        state->installProjectHooks();
}

} // namespace

MainState::MainState(Setup setup, QObject* parent)
    : QObject(parent)
    , layout_(setup.layout)
    , evolveMenu_(setup.evolveMenu)
    , exportMenu_(setup.exportMenu)
    , creatureSettings_(setup.creatureSettings)
    , audioEngine_(std::make_unique<AudioPlaybackEngine>(std::move(setup.previewOutput), setup.audioDevices))
    , moduleStore_(std::make_unique<ModuleStore>())
    , lfoState_(std::make_unique<LFOState>())
    , documentFingerprint_(std::make_unique<DocumentFingerprint>())
    , evolveProgress_(std::make_unique<EvolveProgress>())
    , instrument_(std::make_shared<PluginModuleInstance>())
    , samplerPitch_(std::make_shared<PluginModuleInstance>())
    , creatureWorld_(std::move(setup.creatureWorld))
    , browser_(std::make_unique<FileBrowserModel>(PreferenceStore::shared()))
    , renderColumns_(std::make_unique<RenderColumns>(*audioEngine_, *creatureWorld_,
          RenderColumns::Links {
              .isEvolving = [this] { return evolveSession_->isEvolving(); },
              .rendersHaveKeyboard = [this] { return keyFocus_ == KeyboardFocus::renders; },
              .giveRendersKeyboard = [this] { setKeyFocus(KeyboardFocus::renders); },
              .evolve = [this] { evolveSession_->evolve(); },
              .dnaReceivingSlots = [this] { return evolveSession_->dnaReceivingSlots(); },
              .confirmDiscardUnexportedRenders = [this] { return evolveSession_->confirmDiscardUnexportedRenders(); },
          }))
    , audioFileReader_(setup.audioFileReader ? std::move(setup.audioFileReader) : AudioFileReader(readAudioFile))
    , effectDescriptors_(std::move(setup.effectDescriptors))
    , instrumentDescriptors_(std::move(setup.instrumentDescriptors))
    , pickerDescriptors_(std::move(setup.pickerDescriptors))
    , pluginLoadCheck_(std::move(setup.pluginLoadCheck))
    , hooks_(std::move(setup.hooks))
    , intervals_(setup.intervals)
    , renderExport_(std::make_unique<RenderExport>(*renderColumns_, failureNotices_, std::move(setup.desktopFolder),
          RenderExport::Links { .sourceName = [this] { return sourceName(); } }))
    , evolveSession_(std::make_unique<EvolveSession>(
          EvolveSession::Parts {
              .audioEngine = *audioEngine_,
              .moduleStore = *moduleStore_,
              .lfoState = *lfoState_,
              .evolveProgress = *evolveProgress_,
              .creatureWorld = *creatureWorld_,
              .renderColumns = *renderColumns_,
              .renderExport = *renderExport_,
              .failureNotices = failureNotices_,
              .instrument = instrument_,
              .samplerPitch = samplerPitch_,
          },
          std::move(setup.noteRenderer),
          EvolveSession::Links {
              .isApplyingDocument = [this] { return isApplyingDocument_; },
              .sourceMode = [this] { return sourceMode_; },
              .source = [this]() -> const std::optional<SourceSample>& { return source_; },
              .sampleSettings = [this]() -> const SampleSettings& { return sampleSettings_; },
              .hasSource = [this] { return hasSource(); },
              .canEvolveFromSource = [this] { return canEvolveFromSource(); },
              .browserAudioSelection = [this] { return browserAudioSelection(); },
              .loadSampleAndEvolve = [this](QString path) { return loadSampleAndEvolve(std::move(path)); },
              .readSoundFile = [this](const QString& path) { return readOnRenderPool(path); },
              .giveRendersKeyboard = [this] { setKeyFocus(KeyboardFocus::renders); },
              .syncEvolveMenu = [this] { syncEvolveMenu(); },
              .confirmDiscardUnexportedRenders = hooks_.confirmDiscardUnexportedRenders,
          }))
{
    assert(creatureWorld_);
    lastEvolveMenuState_ = evolveMenuState();
    lastExportMenuState_ = exportMenuState();

    firstScanTimer_.setSingleShot(true);
    connect(&firstScanTimer_, &QTimer::timeout, this, &MainState::offerFirstPluginScan);
    connect(&refreshTimer_, &QTimer::timeout, this, &MainState::refreshMenus);
    connect(lfoState_.get(), &LFOState::curvesChanged, this,
        [this] { documentFingerprint_->partChanged(DocumentFingerprint::Part::lfoCurves); });
    connect(evolveSession_.get(), &EvolveSession::startingPointChanged, this,
        [this] { documentFingerprint_->partChanged(DocumentFingerprint::Part::startingPoint); });
    connectChangeHandlers();
}

MainState::~MainState() = default;

std::optional<QString> MainState::systemDesktopFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    if (folders.isEmpty() || folders.front().isEmpty())
        return std::nullopt;
    return folders.front();
}

// ---- Window state

void MainState::setSourceMode(SourceMode mode)
{
    if (setIfChanged(sourceMode_, mode))
        emit sourceModeChanged();
}

void MainState::setShowInstrumentPicker(bool show)
{
    if (setIfChanged(showInstrumentPicker_, show))
        emit showInstrumentPickerChanged();
}

void MainState::setSourceSample(std::optional<SourceSample> sample)
{
    if (sameSample(source_, sample))
        return;
    source_ = std::move(sample);
    emit sourceChanged();
}

void MainState::setMissingSample(std::optional<SampleRef> sample)
{
    if (setIfChanged(missingSample_, std::move(sample)))
        emit missingSampleChanged();
}

void MainState::setSelectedModuleID(std::optional<QUuid> id)
{
    if (setIfChanged(selectedModuleID_, id))
        emit selectedModuleIDChanged();
}

void MainState::setKeyFocus(KeyboardFocus focus)
{
    if (setIfChanged(keyFocus_, focus))
        emit keyFocusChanged();
}

void MainState::setPluginPickerTarget(std::shared_ptr<PluginModuleInstance> slot)
{
    if (setIfChanged(pluginPickerTarget_, std::move(slot)))
        emit pluginPickerTargetChanged();
}

void MainState::setAddPluginSelected(bool selected)
{
    if (setIfChanged(isAddPluginSelected_, selected))
        emit isAddPluginSelectedChanged();
}

void MainState::setSourcePanelLocked(bool locked)
{
    if (setIfChanged(isSourcePanelLocked_, locked))
        emit isSourcePanelLockedChanged();
}

void MainState::setSampleSettings(SampleSettings settings)
{
    if (setIfChanged(sampleSettings_, settings))
        emit sampleSettingsChanged();
}

void MainState::setEffectChainLocked(bool locked)
{
    if (setIfChanged(isEffectChainLocked_, locked))
        emit isEffectChainLockedChanged();
}

void MainState::setApplyingDocument(bool applying)
{
    if (setIfChanged(isApplyingDocument_, applying))
        emit isApplyingDocumentChanged();
}

// ---- Change handlers

void MainState::connectChangeHandlers()
{
    for (auto signal : { &MainState::sourceModeChanged, &MainState::sourceChanged, &MainState::isApplyingDocumentChanged })
        connect(this, signal, this, &MainState::evolveMenuStateMayHaveChanged);
    for (auto signal : { &EvolveSession::isEvolvingChanged, &EvolveSession::startingPointChanged })
        connect(evolveSession_.get(), signal, this, &MainState::evolveMenuStateMayHaveChanged);
    for (auto signal : { &RenderColumns::selectedSoundIDChanged, &RenderColumns::columnsChanged })
        connect(renderColumns_.get(), signal, this, &MainState::evolveMenuStateMayHaveChanged);
    connect(instrument_.get(), &PluginModuleInstance::descriptorChanged, this,
        &MainState::evolveMenuStateMayHaveChanged);
    connect(browser_.get(), &FileBrowserModel::selectionChanged, this, &MainState::evolveMenuStateMayHaveChanged);
    connect(browser_.get(), &FileBrowserModel::entriesChanged, this, &MainState::evolveMenuStateMayHaveChanged);

    connect(this, &MainState::selectedModuleIDChanged, this, &MainState::exportMenuStateMayHaveChanged);
    connect(renderExport_.get(), &RenderExport::isExportingChanged, this, &MainState::exportMenuStateMayHaveChanged);
    for (auto signal : { &RenderColumns::selectedSoundIDChanged, &RenderColumns::selectedSoundIDsChanged,
             &RenderColumns::columnsChanged })
        connect(renderColumns_.get(), signal, this, &MainState::exportMenuStateMayHaveChanged);
    // A slot offers its presets once its backend is loaded, which its loading
    // flag announces after the descriptor; an unload clears the descriptor.
    const auto followSlot = [this](const PluginModuleInstance* slot) {
        for (auto signal : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::loadingChanged })
            connect(slot, signal, this, &MainState::exportMenuStateMayHaveChanged, Qt::UniqueConnection);
    };
    connect(moduleStore_.get(), &ModuleStore::pluginsChanged, this, [this, followSlot] {
        for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
            followSlot(slot.get());
        exportMenuStateMayHaveChanged();
    });
    followSlot(instrument_.get());

    connect(this, &MainState::selectedModuleIDChanged, this, [this] {
        if (selectedModuleID_)
            setAddPluginSelected(false);
    });
    connect(this, &MainState::sourceModeChanged, this, &MainState::followSourceMode);
    // The Evolve controls follow what may be evolved from through the session.
    const auto sourceMayHaveChanged = [this] { emit evolveSession_->canEvolveFromSourceMayHaveChanged(); };
    for (auto signal : { &MainState::sourceChanged, &MainState::sourceModeChanged })
        connect(this, signal, evolveSession_.get(), sourceMayHaveChanged);
    connect(instrument_.get(), &PluginModuleInstance::descriptorChanged, evolveSession_.get(), sourceMayHaveChanged);
    for (auto signal : { &FileBrowserModel::selectionChanged, &FileBrowserModel::entriesChanged })
        connect(browser_.get(), signal, evolveSession_.get(), sourceMayHaveChanged);
    connect(this, &MainState::pluginPickerTargetChanged, this, &MainState::pluginPickerTargetDidChange);
}

void MainState::evolveMenuStateMayHaveChanged()
{
    const EvolveMenuState state = evolveMenuState();
    if (setIfChanged(lastEvolveMenuState_, state))
        syncEvolveMenu();
}

void MainState::exportMenuStateMayHaveChanged()
{
    const ExportMenuState state = exportMenuState();
    if (setIfChanged(lastExportMenuState_, state))
        syncExportMenu();
}

void MainState::followSourceMode()
{
    if (keyFocus_ == KeyboardFocus::source && sourceMode_ == SourceMode::browser)
        setKeyFocus(KeyboardFocus::browser);
    else if (keyFocus_ == KeyboardFocus::browser && sourceMode_ != SourceMode::browser)
        setKeyFocus(KeyboardFocus::source);
}

void MainState::pluginPickerTargetDidChange()
{
    const std::optional<QUuid> targetID
        = pluginPickerTarget_ ? std::optional<QUuid>(pluginPickerTarget_->id()) : std::nullopt;
    if (setIfChanged(lastPluginPickerTargetID_, targetID))
        setAddPluginSelected(false);
}

// ---- Appearing and going away

void MainState::appear()
{
    if (isShown_)
        return;
    isShown_ = true;

    installEvolveMenuActions();
    installExportMenuActions();
    renderColumns_->installCreatureWorldActions();
    installBrowserActions();
    focusEffectChainTop();

    firstScanTimer_.start(intervals_.firstScanDelay);
    QCoro::Task<> samplerPitchAndHooks = prepareSamplerPitchAndHooks(QPointer<MainState>(this));
    rebuildLFOConnections();
    NotificationHub& hub = NotificationHub::shared();
    shownConnections_.push_back(
        connect(&hub, &NotificationHub::lfoConnectionsMayHaveChanged, this, &MainState::rebuildLFOConnections));
    refreshTimer_.start(intervals_.refreshInterval);
    shownConnections_.push_back(connect(&hub, &NotificationHub::soundFileWritten, this, &MainState::soundFileWasWritten));
    // Once the window stands: a desktop application has no console to read
    // the line on standard error from.
    QTimer::singleShot(0, this, [] { tellPreferenceLoadProblem(PreferenceStore::shared()); });
}

void MainState::disappear()
{
    if (!isShown_)
        return;
    isShown_ = false;
    for (const QMetaObject::Connection& connection : shownConnections_)
        disconnect(connection);
    shownConnections_.clear();
    // A wait cut short still ends in its step.
    if (firstScanTimer_.isActive()) {
        firstScanTimer_.stop();
        offerFirstPluginScan();
    }
    refreshTimer_.stop();
    refreshMenus();
}

std::vector<PluginDescriptor> MainState::sortedDescriptors(PluginDescriptor::Kind kind) const
{
    std::vector<PluginDescriptor> descriptors;
    if (kind == PluginDescriptor::Kind::instrument)
        descriptors = instrumentDescriptors_ ? instrumentDescriptors_() : vst3Descriptors(kind);
    else
        descriptors = effectDescriptors_ ? effectDescriptors_() : catalogueEffectDescriptors();
    sortPluginDescriptorsByName(descriptors);
    return descriptors;
}

QCoro::Task<> MainState::loadSamplerPitchModule()
{
    const std::vector<PluginDescriptor> descriptors = sortedDescriptors(PluginDescriptor::Kind::effect);
    std::optional<PluginDescriptor> pitch;
    if (const auto found = std::find_if(descriptors.begin(), descriptors.end(), isPitchModule); found != descriptors.end())
        pitch = *found;
    return loadUnlit(samplerPitch_, std::move(pitch));
}

void MainState::installProjectHooks()
{
    if (hooks_.installProjectHooks)
        hooks_.installProjectHooks();
}

void MainState::focusEffectChainTop()
{
    setKeyFocus(KeyboardFocus::effectChain);
    const ModuleStore::Slots& plugins = moduleStore_->plugins();
    setSelectedModuleID(plugins.empty() ? std::nullopt : std::optional<QUuid>(plugins.front()->id()));
    setAddPluginSelected(plugins.empty());
}

void MainState::offerFirstPluginScan()
{
    if (hooks_.offerFirstPluginScan)
        hooks_.offerFirstPluginScan();
}

void MainState::refreshMenus()
{
    if (hooks_.refreshDirtyState)
        hooks_.refreshDirtyState();
    syncEvolveMenu();
    syncExportMenu();
}

void MainState::soundFileWasWritten(const QVariantMap& userInfo)
{
    const auto id = userInfo.constFind(QStringLiteral("id"));
    if (id == userInfo.constEnd() || id->metaType() != QMetaType::fromType<QUuid>())
        return;
    renderColumns_->markExported({ id->value<QUuid>() }, {});
}

// ---- The source's name

std::optional<QString> MainState::sourceName() const
{
    if (sourceMode_ == SourceMode::instrument) {
        if (instrument_->descriptor())
            return QString::fromStdString(instrument_->descriptor()->name);
        return std::nullopt;
    }
    if (source_)
        return RenderExport::withoutPathExtension(source_->fileName);
    return std::nullopt;
}
