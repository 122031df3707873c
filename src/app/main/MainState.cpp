// MainState: the owned objects, the published state, appearing and going away,
// and the change handlers.

#include "app/main/MainState.h"

#include "app/commands/CommandRegistry.h"
#include "app/creatures/CreatureWorld.h"
#include "app/settings/CreatureSettings.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/NotificationHub.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"
#include "engine/AudioFileExport.h"
#include "engine/EvolveProgress.h"

#include <QDir>
#include <QStandardPaths>

#include <cassert>
#include <cmath>
#include <initializer_list>

#include <time.h>

namespace {

// A dirty-state refresh costing more processor time than this is spaced out.
constexpr double costlyRefreshMs = 2;

// Processor time of the calling thread: waiting for a core on a loaded
// machine is not the refresh's cost.
double threadMilliseconds()
{
    timespec now {};
    // The clock counts only the time this thread has run, so only differences between two readings
    // on the same thread mean anything.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Tells the user, once, that the settings file was damaged and set aside.
void tellPreferenceLoadProblem(PreferenceStore& preferences)
{
    const std::optional<PreferenceStore::LoadProblem> problem = preferences.takeLoadProblem();
    if (!problem)
        return;
    // The two texts differ in what the user has to do: with a kept copy nothing more is needed,
    // without one saving stays off until the file is moved or removed.
    const QString text = problem->keptAs
        ? QStringLiteral("The settings file %1 %2. It was kept as %3, and Tidewhelk started with its default settings.")
              .arg(preferences.filePath(), problem->reason, *problem->keptAs)
        : QStringLiteral("The settings file %1 %2 and could not be set aside. Tidewhelk started with its default "
                         "settings and will not save settings until it is moved or removed.")
              .arg(preferences.filePath(), problem->reason);
    presentAlert(Alert { Alert::Style::warning, QStringLiteral("Your settings could not be read"), text });
}

// Tells the user that the settings file could not be written: once, until a
// write works again.
void tellPreferenceSaveProblem(PreferenceStore& preferences, FailureNotices& notices)
{
    const std::optional<QString> reason = preferences.takeSaveProblem();
    if (!reason)
        return;
    notices.add(QStringLiteral("Your settings could not be saved"),
        { QStringLiteral("The settings file %1 could not be written: %2. Changed settings apply for now but may not be "
                         "kept after Tidewhelk quits.")
                .arg(preferences.filePath(), *reason)
                .toStdString() });
}

// The project hooks wait for the sampler's pitch slot: a document opened
// through them restores into a ready slot.
QCoro::Task<> prepareSamplerPitchAndHooks(QPointer<MainState> state)
{
    // A descriptor that is already there means nothing is awaited, and the hooks are installed
    // straight away.
    if (!state->sourcePanel().samplerPitch()->descriptor()) {
        QCoro::Task<> loading = state->sourcePanel().loadSamplerPitchModule();
        co_await std::move(loading);
    }
    // The window's state may have been destroyed while the module was loading; the QPointer is
    // then null and the hooks are left alone.
    if (state)
        state->installProjectHooks();
}

} // namespace

// The owned objects take references to one another, and C++ initialises members in the order of
// their declaration, whatever the order of this list. Each object must therefore be declared after
// the ones its initialiser dereferences, and hooks_ before renderColumns_ and sourcePanel_, which
// read callbacks from it. The same order, reversed, decides destruction: the objects that use
// others go first.
MainState::MainState(Setup setup, QObject* parent)
    : QObject(parent)
    , layout_(setup.layout)
    , commands_(setup.commands)
    , creatureSettings_(setup.creatureSettings)
    , hooks_(std::move(setup.hooks))
    , intervals_(setup.intervals)
    , audioEngine_(std::make_unique<AudioPlaybackEngine>(std::move(setup.previewOutput), setup.audioDevices))
    , moduleStore_(std::make_unique<ModuleStore>())
    , lfoState_(std::make_unique<LFOState>())
    , evolveProgress_(std::make_unique<EvolveProgress>())
    , creatureWorld_(std::move(setup.creatureWorld))
    , renderColumns_(std::make_unique<RenderColumns>(
          *audioEngine_, *creatureWorld_, runState_, keyboardFocus_, hooks_.confirmDiscardUnexportedRenders))
    , renderExport_(std::make_unique<RenderExport>(*renderColumns_, failureNotices_, std::move(setup.desktopFolder)))
    , chainPanel_(std::make_unique<ChainPanelState>(*moduleStore_, *lfoState_,
          ChainPanelState::Catalogue {
              .effectDescriptors = std::move(setup.effectDescriptors),
              .instrumentDescriptors = std::move(setup.instrumentDescriptors),
              .pickerDescriptors = std::move(setup.pickerDescriptors),
          },
          ChainPanelState::SourceSlots {
              .instrument = std::make_shared<PluginModuleInstance>(),
              .samplerPitch = std::make_shared<PluginModuleInstance>(),
          },
          failureNotices_))
    , sourcePanel_(std::make_unique<SourcePanelState>(
          SourcePanelState::Parts {
              .audioEngine = *audioEngine_,
              .renderColumns = *renderColumns_,
              .renderExport = *renderExport_,
              .chainPanel = *chainPanel_,
              .layout = layout_,
              .failureNotices = failureNotices_,
              .runState = runState_,
              .keyboardFocus = keyboardFocus_,
          },
          std::move(setup.audioFileReader),
          SourcePanelState::Hooks { .openDocument = hooks_.openDocument, .exportPluginPreset = hooks_.exportPluginPreset }))
    , evolveSession_(std::make_unique<EvolveSession>(
          EvolveSession::Parts {
              .audioEngine = *audioEngine_,
              .moduleStore = *moduleStore_,
              .lfoState = *lfoState_,
              .evolveProgress = *evolveProgress_,
              .creatureWorld = *creatureWorld_,
              .renderColumns = *renderColumns_,
              .renderExport = *renderExport_,
              .sourcePanel = *sourcePanel_,
              .failureNotices = failureNotices_,
              .runState = runState_,
              .keyboardFocus = keyboardFocus_,
          },
          std::move(setup.noteRenderer)))
    , keyboard_(std::make_unique<KeyboardNavigation>(KeyboardNavigation::Parts {
          .renderColumns = *renderColumns_,
          .renderExport = *renderExport_,
          .evolveSession = *evolveSession_,
          .sourcePanel = *sourcePanel_,
          .chainPanel = *chainPanel_,
          .moduleStore = *moduleStore_,
          .audioEngine = *audioEngine_,
          .runState = runState_,
          .focus = keyboardFocus_,
          .commands = commands_,
      }))
    , projectBinding_(std::make_unique<ProjectBinding>(
          ProjectBinding::Parts {
              .audioEngine = *audioEngine_,
              .moduleStore = *moduleStore_,
              .lfoState = *lfoState_,
              .evolveProgress = *evolveProgress_,
              .creatureWorld = *creatureWorld_,
              .renderColumns = *renderColumns_,
              .renderExport = *renderExport_,
              .sourcePanel = *sourcePanel_,
              .chainPanel = *chainPanel_,
              .evolveSession = *evolveSession_,
              .keyboard = *keyboard_,
              .runState = runState_,
          },
          std::move(setup.pluginLoadCheck)))
{
    assert(creatureWorld_);
    // The commands are registered before the change handlers are connected, so a refresh set off
    // by a change finds them in place.
    evolveSession_->registerCommands(commands_);
    renderExport_->registerCommands(commands_);
    sourcePanel_->registerCommands(commands_);
    keyboard_->registerCommands(commands_);

    // Fires once per start. disappear() can end the wait early, and then calls the same step
    // itself.
    firstScanTimer_.setSingleShot(true);
    connect(&firstScanTimer_, &QTimer::timeout, this, &MainState::offerFirstPluginScan);
    // This timer repeats for as long as the window is shown, which also catches changes that no
    // signal announces.
    connect(&refreshTimer_, &QTimer::timeout, this, &MainState::refreshMenus);
    // An interval of zero lets the refresh run when control is back in the event loop, so the
    // changes made in one turn share a single refresh.
    dirtyRefresh_.setSingleShot(true);
    dirtyRefresh_.setInterval(0);
    connect(&dirtyRefresh_, &QTimer::timeout, this, [this] {
        if (!hooks_.refreshDirtyState)
            return;
        const double started = threadMilliseconds();
        hooks_.refreshDirtyState();
        // A check that cost more than a few milliseconds (a knob of a slot
        // tracking thousands of parameters) rests nine times as long before
        // the next: a drag then keeps the main thread's share under a tenth.
        const double cost = threadMilliseconds() - started;
        // The new interval applies to the next start, since this timer has already fired. A
        // refresh costing 3.2 ms sets ceil(28.8) = 29 ms; one costing 1.5 ms sets the interval
        // back to 0, so a single costly check does not slow later ones for good.
        dirtyRefresh_.setInterval(cost > costlyRefreshMs ? static_cast<int>(std::ceil(9 * cost)) : 0);
    });
    connectChangeHandlers();
}

// Destroying the unique_ptr members needs the complete types of what they own, which the includes
// above provide.
MainState::~MainState() = default;

std::optional<QString> MainState::systemDesktopFolder()
{
    // Qt lists the locations by priority, so the first is the one to use. An empty list and an
    // empty first entry both count as having no desktop folder.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    if (folders.isEmpty() || folders.front().isEmpty())
        return std::nullopt;
    return folders.front();
}

// ---- Change handlers

void MainState::connectChangeHandlers()
{
    // Every change a command's rule reads.
    for (auto signal : { &SourcePanelState::sourceModeChanged, &SourcePanelState::sourceChanged })
        connect(sourcePanel_.get(), signal, this, &MainState::refreshCommands);
    // Signals can share a loop only when their pointers have the same type, that is the same class
    // and the same parameters; others are connected one by one.
    for (auto signal : { &RunState::isApplyingDocumentChanged, &RunState::isEvolvingChanged })
        connect(&runState_, signal, this, &MainState::refreshCommands);
    connect(evolveSession_.get(), &EvolveSession::startingPointChanged, this, &MainState::refreshCommands);
    for (auto signal : { &RenderColumns::selectedSoundIDChanged, &RenderColumns::selectedSoundIDsChanged,
             &RenderColumns::columnsChanged })
        connect(renderColumns_.get(), signal, this, &MainState::refreshCommands);
    const PluginModuleInstance* instrument = sourcePanel_->instrument().get();
    FileBrowserModel* browser = &sourcePanel_->browser();
    connect(browser, &FileBrowserModel::selectionChanged, this, &MainState::refreshCommands);
    connect(browser, &FileBrowserModel::entriesChanged, this, &MainState::refreshCommands);
    connect(chainPanel_.get(), &ChainPanelState::selectedModuleIDChanged, this, &MainState::refreshCommands);
    connect(renderExport_.get(), &RenderExport::isExportingChanged, this, &MainState::refreshCommands);
    // A slot offers its presets once its backend is loaded, which its loading
    // flag announces after the descriptor; an unload clears the descriptor.
    const auto followSlot = [this](const PluginModuleInstance* slot) {
        // pluginsChanged runs this again for slots that are already followed, and the unique
        // connection keeps each from calling refreshCommands several times per change. Qt supports
        // Qt::UniqueConnection only for member functions, so the receiver here must not become a
        // lambda.
        for (auto signal : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::loadingChanged })
            connect(slot, signal, this, &MainState::refreshCommands, Qt::UniqueConnection);
    };
    // Slots are only added here. One that leaves the store needs no disconnecting, because Qt
    // drops its connections when the slot is destroyed.
    connect(moduleStore_.get(), &ModuleStore::pluginsChanged, this, [this, followSlot] {
        for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
            followSlot(slot.get());
        refreshCommands();
    });
    // The instrument slot belongs to the source panel, and the handler above goes only through the
    // store's plugins, so it is followed on its own.
    followSlot(instrument);
}

void MainState::refreshCommands()
{
    // Randomizing is allowed only while there are no columns. Because this is set here, every
    // signal that refreshes the commands, columnsChanged among them, also keeps this flag current.
    creatureSettings_.setCanRandomize(renderColumns_->columns().empty());
    commands_.refresh();
}

// ---- Appearing and going away

void MainState::appear()
{
    // A second call while shown would add every connection below again, and each announcement
    // would then be handled twice.
    if (isShown_)
        return;
    isShown_ = true;

    creatureSettings_.randomize = guarded([](MainState& live) { live.renderColumns_->randomizeCreature(); });
    refreshCommands();
    evolveSession_->installWindowActions();
    sourcePanel_->installBrowserActions();
    keyboard_->focusEffectChainTop();

    firstScanTimer_.start(intervals_.firstScanDelay);
    // Runs on its own while appear() continues, so the project hooks may be installed well after
    // this function has returned. The QPointer lets it notice that this object has gone.
    startDetached(prepareSamplerPitchAndHooks(QPointer<MainState>(this)), QStringLiteral("loading the sampler's pitch module"));
    // Rebuilt once directly, because the connection below hears only what is announced from now
    // on.
    chainPanel_->rebuildLFOConnections();
    NotificationHub& hub = NotificationHub::shared();
    // Connections that should last only while the window is shown are collected in
    // shownConnections_, which disappear() cuts. Those made in the constructor stay for the
    // object's whole life.
    shownConnections_.push_back(
        connect(&hub, &NotificationHub::lfoConnectionsMayHaveChanged, chainPanel_.get(),
        &ChainPanelState::rebuildLFOConnections));
    refreshTimer_.start(intervals_.refreshInterval);
    // Started once per turn of the event loop: a knob drag announces many
    // changes a second.
    shownConnections_.push_back(connect(projectBinding_.get(), &ProjectBinding::documentChanged, this, [this] {
        // Starting an active timer would begin its wait again. During a long knob drag with an
        // interval of, say, 29 ms, steady changes could then put the refresh off until the drag
        // ends.
        if (!dirtyRefresh_.isActive())
            dirtyRefresh_.start();
    }));
    shownConnections_.push_back(connect(&hub, &NotificationHub::soundFileWritten, this, &MainState::soundFileWasWritten));
    // Once the window stands: a desktop application has no console to read
    // the line on standard error from.
    QTimer::singleShot(0, this, [this] {
        // The damaged file is reported before a failed write, so the user learns first why the
        // settings are back at their defaults.
        tellSettingsProblem();
        tellPreferenceSaveProblem(PreferenceStore::shared(), failureNotices_);
    });
    // Queued: the store announces it from inside a change, which an alert
    // should not interrupt.
    shownConnections_.push_back(connect(
        &PreferenceStore::shared(), &PreferenceStore::saveProblemArose, this,
        [this] { tellPreferenceSaveProblem(PreferenceStore::shared(), failureNotices_); }, Qt::QueuedConnection));
}

void MainState::disappear()
{
    // Also covers a call without a matching appear(), which has nothing to undo.
    if (!isShown_)
        return;
    isShown_ = false;
    for (const QMetaObject::Connection& connection : shownConnections_)
        disconnect(connection);
    // Emptied so that the next appear() starts a new list instead of adding to handles that are
    // already cut.
    shownConnections_.clear();
    // A wait cut short still ends in its step.
    if (firstScanTimer_.isActive()) {
        // Stopped before the step is run by hand, so the timeout cannot offer the scan a second
        // time.
        firstScanTimer_.stop();
        offerFirstPluginScan();
    }
    refreshTimer_.stop();
    dirtyRefresh_.stop();
    // Stopping dirtyRefresh_ may have dropped a refresh that was due, so one is done here at once,
    // without waiting for a timer.
    refreshMenus();
}

void MainState::installProjectHooks()
{
    if (hooks_.installProjectHooks)
        hooks_.installProjectHooks();
}

void MainState::offerFirstPluginScan()
{
    // The settings notice comes first; an offer due while it is up waits for its answer.
    if (isTellingSettingsProblem_) {
        // Only noted here; tellSettingsProblem makes the offer once its alert has been answered.
        offerWaitsForSettingsProblem_ = true;
        return;
    }
    // The notice may keep the user waiting, and this object can be destroyed in the meantime, so
    // no member is touched afterwards before self is checked.
    const QPointer<MainState> self(this);
    // Called here as well as from appear(), so the notice precedes the offer even if the scan's
    // delay runs out first or the window goes away early.
    tellSettingsProblem();
    if (self && hooks_.offerFirstPluginScan)
        hooks_.offerFirstPluginScan();
}

void MainState::tellSettingsProblem()
{
    // Guards against re-entry: events handled while the alert is up can lead back here.
    if (isTellingSettingsProblem_)
        return;
    const QPointer<MainState> self(this);
    isTellingSettingsProblem_ = true;
    tellPreferenceLoadProblem(PreferenceStore::shared());
    if (!self)
        return;
    // Reset only after the check of self, because writing the flag of a destroyed object would be
    // undefined behaviour.
    isTellingSettingsProblem_ = false;
    // The flag is cleared before the offer is made. offerFirstPluginScan calls this function
    // again, and a flag still set would send the two calling each other without end.
    if (std::exchange(offerWaitsForSettingsProblem_, false))
        offerFirstPluginScan();
}

void MainState::refreshMenus()
{
    // The dirty state is brought up to date first, so the command rules are evaluated after it.
    if (hooks_.refreshDirtyState)
        hooks_.refreshDirtyState();
    refreshCommands();
}

void MainState::soundFileWasWritten(const QVariantMap& userInfo)
{
    const auto id = userInfo.constFind(QStringLiteral("id"));
    // The id must be stored as a QUuid. A missing entry or one of another type, such as the same
    // id written as a string, is ignored instead of being converted, which could yield a null id.
    if (id == userInfo.constEnd() || id->metaType() != QMetaType::fromType<QUuid>())
        return;
    renderColumns_->markExported({ id->value<QUuid>() }, {});
}
