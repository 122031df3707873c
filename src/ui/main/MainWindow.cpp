#include "ui/main/MainWindow.h"

#include "app/commands/CommandRegistry.h"
#include "app/commands/PreferenceCommands.h"
#include "app/layout/PanelStackItems.h"
#include "app/layout/StackLayout.h"
#include "app/layout/WindowPlacement.h"
#include "app/main/MainWindowFrame.h"
#include "app/project/FileCommands.h"
#include "app/project/PluginLoadCheck.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/services/FailureNotices.h"
#include "app/services/Guarded.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/DetachedTask.h"
#include "core/PreferenceStore.h"
#include "engine/InstrumentNoteRenderer.h"
#include "ui/chain/ModuleListView.h"
#include "ui/chain/PluginPickerPresenter.h"
#include "ui/chain/PluginPresetExport.h"
#include "ui/chain/PressAction.h"
#include "ui/columns/SoundColumnsView.h"
#include "ui/commands/KeyboardController.h"
#include "ui/commands/PanelCommands.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/evolve/EvolveProgressOverlay.h"
#include "ui/help/AboutWindowController.h"
#include "ui/help/AcknowledgementsWindowController.h"
#include "ui/help/KeyboardShortcutsWindowController.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/main/MainMenus.h"
#include "ui/main/OpeningDocumentCard.h"
#include "ui/main/SourceDropHover.h"
#include "ui/main/WindowCloseKey.h"
#include "ui/midi/EditorPreviewBridge.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/settings/ScanProgressWindow.h"
#include "ui/source/InstrumentSlotView.h"
#include "ui/source/SourcePanelView.h"
#include "ui/theme/ThemeButton.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

// Makes the state with a creature world of its own, which `world` is set to
// unless `adjust` puts another in its place.
std::unique_ptr<MainState> makeState(const MainWindow::Shared& shared, ProjectController& controller,
    const std::function<void(MainState::Setup&)>& adjust, SceneCreatureWorld::Setup worldSetup,
    SceneCreatureWorld*& world)
{
    auto ownWorld = std::make_unique<SceneCreatureWorld>(std::move(worldSetup));
    SceneCreatureWorld* const madeWorld = ownWorld.get();
    // The state the project hooks are taken from; set once it is made.
    auto made = std::make_shared<QPointer<MainState>>();
    MainState::Setup setup {
        .layout = shared.layout,
        .commands = shared.commands,
        .creatureSettings = shared.creatureSettings,
        .creatureWorld = std::move(ownWorld),
        // One renderer for the window's instrument renders: it lets one render
        // run at a time and warns once per loaded plug-in.
        .noteRenderer =
            [renderer = std::make_shared<InstrumentNoteRenderer>()](std::shared_ptr<PluginModuleInstance> instrument,
                std::vector<LFOCurve> curves, bool vary, double deviation, std::function<bool()> isStillWanted) {
                if (isStillWanted)
                    return renderer->renderVariant(
                        std::move(instrument), std::move(curves), vary, deviation, std::move(isStillWanted));
                return renderer->render(std::move(instrument), std::move(curves), vary, deviation);
            },
        // A document's plug-in that was never checked is checked before it loads.
        .pluginLoadCheck = makePluginLoadCheck(PluginRegistry::shared(), ScanProgressWindowController::shared()),
        .hooks = {
            .offerFirstPluginScan =
                [] {
                    std::optional<QCoro::Task<>> scanning = offerFirstPluginScan(PreferenceStore::shared(),
                        { PluginRegistry::shared(), ScanProgressWindowController::shared() });
                    if (scanning)
                        startDetached(std::move(*scanning), QStringLiteral("the first plugin scan"));
                },
            // A document handed over before this waits in the controller.
            .installProjectHooks =
                [&controller, made] {
                    if (!*made)
                        return;
                    ProjectController::Hooks hooks = (*made)->projectBinding().projectHooks();
                    hooks.tellFailure = actionFailureTeller(&(*made)->failureNotices());
                    controller.installHooks(std::move(hooks));
                },
            .refreshDirtyState = [&controller] { controller.refreshDirtyState(); },
            .openDocument =
                [&controller, made](const QString& path) {
                    FailureNotices* notices = *made ? &(*made)->failureNotices() : nullptr;
                    startDetached(controller.open(QUrl::fromLocalFile(path), true), QStringLiteral("opening the document"),
                        notices);
                },
            .confirmDiscardUnexportedRenders = [&controller] { return controller.confirmDiscardUnexportedRenders(); },
            .exportPluginPreset = [](std::shared_ptr<PluginModuleInstance> slot) { exportPluginPreset(slot); },
        },
    };
    if (adjust)
        adjust(setup);
    world = setup.creatureWorld.get() == madeWorld ? madeWorld : nullptr;
    auto state = std::make_unique<MainState>(std::move(setup));
    *made = state.get();
    return state;
}

// The title with Qt's edited-mark placeholder right after the document's
// name ("Song* — Tidewhelk" while edited). A "[*]" in a file name is doubled
// so that it stays text.
QString titleWithEditedMark(const QString& title, const QString& documentName)
{
    const QString placeholder = QStringLiteral("[*]");
    const auto asText = [&placeholder](QString text) { return text.replace(placeholder, placeholder + placeholder); };
    const QString separator = QStringLiteral(" \u2014 ");
    if (!documentName.isEmpty() && title.startsWith(documentName + separator))
        return asText(documentName) + placeholder + asText(title.mid(documentName.size()));
    return asText(title) + placeholder;
}

} // namespace

MainWindow::MainWindow(Shared shared, QWidget* parent)
    : MainWindow(shared, Options {}, parent)
{
}

MainWindow::MainWindow(Shared shared, Options options, QWidget* parent)
    : QMainWindow(parent)
    , shared_(shared)
    , quitApplication_(std::move(options.quitApplication))
    , state_(makeState(shared, shared.projectController, options.adjustState, std::move(options.creatureWorld),
          creatureWorld_))
    , panelCommands_(new PanelCommands(shared.commands, this))
    , menus_(new MainMenus(
          *menuBar(), { shared.projectController, shared.commands, *panelCommands_, &state_->failureNotices() }))
    , panels_(new PanelColumns(shared.layout))
    , closeKey_(new WindowCloseKey(this, this))
{
    // exit, not quit: leaving is confirmed, and no other window may veto it.
    if (!quitApplication_)
        quitApplication_ = [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); };

    registerCommands();

    setMinimumSize(minimumWindowSize);
    setFont(themeFont(ThemeFontWeight::everyday, 13));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemePalette::window);
    setPalette(colours);
    setCentralWidget(panels_);
    buildPanels(std::move(options.sceneTime));

    ProjectController& controller = shared.projectController;
    const auto showTitle = [this, &controller] {
        setWindowTitle(titleWithEditedMark(
            controller.title().isEmpty() ? QStringLiteral("Tidewhelk") : controller.title(), controller.displayName()));
    };
    connect(&controller, &ProjectController::titleChanged, this, showTitle);
    showTitle();
    connect(&controller, &ProjectController::isDocumentEditedChanged, this, &QWidget::setWindowModified);
    setWindowModified(controller.isDocumentEdited());
    // While a document is opened: its card, and the busy cursor (not the
    // wait cursor: the window goes on answering).
    const auto showOpening = [this, &controller] {
        const std::optional<QUrl>& url = controller.openingURL();
        openingCard_->setOpening(
            url ? std::optional(QFileInfo(url->toLocalFile()).completeBaseName()) : std::nullopt, controller.isLeaveWaiting());
        if (url)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    };
    connect(&controller, &ProjectController::openingURLChanged, this, showOpening);
    connect(&controller, &ProjectController::isLeaveWaitingChanged, this, showOpening);
    showOpening();
    // No run starts on a chain a document is still being applied to.
    connect(&controller, &ProjectController::isApplyingChanged, &state_->projectBinding(),
        &ProjectBinding::setApplyingDocument);
    state_->projectBinding().setApplyingDocument(controller.isApplying());
    // Once the user has agreed to leave, nothing else is asked.
    connect(&controller, &ProjectController::leaveConfirmedChanged, &state_->failureNotices(),
        &FailureNotices::setLeaving);

    qApp->installEventFilter(closeKey_);
    // Before the event loop ends, while this window and its state still exist.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&controller] { controller.shutDown(); });
    restoreFrame();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(closeKey_);
    // The views refer to the state: they go first.
    delete takeCentralWidget();
}

void MainWindow::registerCommands()
{
    // The state registered the commands of its own objects; these are the
    // shared objects' and the windows'. A window made again registers anew.
    CommandRegistry& commands = shared_.commands;
    FileCommands::registerIn(commands, shared_.projectController, &state_->failureNotices());
    shared_.layout.registerCommands(commands);
    PreferenceCommands::registerIn(commands);
    shared_.updater.registerCommands(commands);
    // The one road out: the close, which asks first.
    commands.add(CommandID::quit, guardedBy(*this, [](MainWindow& live) { live.close(); }));
    commands.add(CommandID::keyboardShortcuts,
        guardedBy(menus_->keyboardShortcutsWindow(), &KeyboardShortcutsWindowController::show));
    commands.add(CommandID::acknowledgements, [] { AcknowledgementsWindowController::shared().show(); });
    commands.add(CommandID::about, [] { AboutWindowController::shared().show(); });
}

void MainWindow::buildPanels(FrameClock::TimeSource sceneTime)
{
    MainState& state = *state_;
    KeyboardNavigation& keyboard = state.keyboard();
    auto* sourcePanel = new SourcePanelView(
        state.sourcePanel(), state.evolveSession(), keyboard, state.audioEngine(), shared_.colors);
    sourcePanel->setModeContent(SourceMode::instrument,
        new InstrumentSlotView(state.sourcePanel(), state.chainPanel(), keyboard,
            { .exportPreset = [](const auto& slot) { exportPluginPreset(slot); } }));
    mountSourcePanel(sourcePanel);

    // A click or a right click anywhere on the chain gives it the keyboard.
    const auto focusChain
        = keyboard.guarded([](KeyboardNavigation& live) { live.focus().setPanel(FocusedPanel::effectChain); });
    moduleList_ = new ModuleListView(state.chainPanel(), state.sourcePanel(), keyboard, shared_.colors,
        { .horizontalPadding = 10, .onRightClick = focusChain });
    new PressAction(moduleList_, focusChain);
    mountEffectChainPanel(moduleList_);

    SoundColumnsView::Actions columnActions {
        .onSelect = state.evolveSession().guarded(&EvolveSession::playSound),
        .onEvolve = state.evolveSession().guarded(&EvolveSession::evolve),
        .onColumnFrame = state.guarded([](MainState& live, const QRect& frame, int column) {
            live.renderColumns().noteColumnFrame(QRectF(frame), column);
        }),
        .onExportColumn = state.guarded([](MainState& live, const std::vector<SoundItem>& renders) {
            live.renderExport().exportSounds(renders);
        }),
        .onApplyToChain = state.guarded(
            [](MainState& live, const SoundItem& render) { live.evolveSession().applyToChain(render); }),
    };
    soundColumns_ = new SoundColumnsView(
        state.renderColumns(), state.renderExport(), keyboard, shared_.colors, std::move(columnActions));
    mountPanel(Panel::soundColumns, soundColumns_);
    if (creatureWorld_) {
        creaturesPanel_ = new CreaturesPanelView(
            *creatureWorld_, shared_.colors, state.evolveSession().guarded(&EvolveSession::playbackFraction), std::move(sceneTime));
        mountPanel(Panel::creatures, creaturesPanel_);
    }
    auto* parameters = new ParametersAreaView(state.sourcePanel(), state.chainPanel(), keyboard, shared_.colors);
    mountPanel(Panel::parameters, parameters);
    auto* lfo = new LFOPanelView(state.lfoState(), shared_.colors);
    mountPanel(Panel::lfo, lfo);
    // Where the middle column runs short, the LFO panel gives way down to its
    // controls so that the Parameters panel shows a whole row of cards.
    panels_->setLeastExtent(Panel::lfo, lfo->minimumSizeHint().height());
    const auto keepCardsWhole = [this, parameters] {
        panels_->setLeastExtent(Panel::parameters, parameters->leastHeight());
    };
    connect(parameters, &ParametersAreaView::leastHeightChanged, this, keepCardsWhole);
    keepCardsWhole();
    evolveControls_ = new EvolveControlsView(state.evolveSession(), state.renderColumns(), state.commands(), shared_.colors);
    mountPanel(Panel::evolve, evolveControls_);
    bindOutputBar();
    // Over the three columns, shown while a run is active.
    progressOverlay_ = new EvolveProgressOverlay(state.evolveProgress(), shared_.colors, panels_);
    // Over them too, while a document is being opened.
    openingCard_ = new OpeningDocumentCard(panels_);
    // The picker sheets, whichever panel asks for them.
    pluginPicker_ = new PluginPickerPresenter(state.sourcePanel(), state.chainPanel(), this);
}

void MainWindow::mountSourcePanel(QWidget* content)
{
    SourcePanelState& source = state_->sourcePanel();
    sourcePanel_ = new LockablePanel(content,
        { [&source] { return source.isSourcePanelLocked(); }, [&source](bool locked) { source.setSourcePanelLocked(locked); } });
    connect(&source, &SourcePanelState::isSourcePanelLockedChanged, sourcePanel_, &LockablePanel::lockChanged);
    connect(&source, &SourcePanelState::sourceChanged, sourcePanel_, [this] { updateSourceFile(); });
    connect(&source, &SourcePanelState::sourceModeChanged, sourcePanel_, [this] { updateSourceFile(); });
    // A file dragged in from outside brings the Sample tab, whose drop zone takes it.
    sourceDropHover_ = new SourceDropHover(sourcePanel_, source.guarded([](SourcePanelState& live) {
        if (live.sourceMode() != SourceMode::sample)
            live.setSourceMode(SourceMode::sample);
    }));
    panels_->setPanel(Panel::source, sourcePanel_);
    updateSourceFile();
}

void MainWindow::mountEffectChainPanel(QWidget* content)
{
    ChainPanelState& chain = state_->chainPanel();
    effectChainPanel_ = new LockablePanel(content,
        { [&chain] { return chain.isEffectChainLocked(); }, [&chain](bool locked) { chain.setEffectChainLocked(locked); } });
    connect(&chain, &ChainPanelState::isEffectChainLockedChanged, effectChainPanel_, &LockablePanel::lockChanged);
    panels_->setPanel(Panel::effectChain, effectChainPanel_);
}

void MainWindow::mountPanel(Panel panel, QWidget* content)
{
    panels_->setPanel(panel, content);
}

void MainWindow::updateSourceFile()
{
    const std::optional<SourceSample>& source = state_->sourcePanel().source();
    sourcePanel_->setFileToShow(
        state_->sourcePanel().sourceMode() == SourceMode::sample && source ? source->fileURL : std::nullopt);
}

void MainWindow::bindOutputBar()
{
    MainState& state = *state_;
    QAction* settings = menus_->settingsAction();
    outputBar_ = new OutputPanelView({
        .onExportSelected = [&commands = state.commands()] { commands.run(CommandID::exportSelected); },
        .onExportAll = [&commands = state.commands()] { commands.run(CommandID::exportAll); },
        .onChooseFolder = state.guarded([](MainState& live) { live.renderExport().chooseOutputFolder(); }),
        .onOpenSettings = [settings] { settings->trigger(); },
    });
    panels_->setBottomBar(outputBar_);

    // The Settings button works while the Settings item does.
    const auto followSettings = [this, settings] { outputBar_->settingsButton()->setEnabled(settings->isEnabled()); };
    connect(settings, &QAction::changed, outputBar_, followSettings);
    followSettings();

    // Exactly the folder the next export writes to.
    const auto showFolder = [this] { outputBar_->setOutputFolder(state_->renderExport().exportFolder()); };
    connect(&state.renderExport(), &RenderExport::exportFolderChanged, outputBar_, showFolder);
    showFolder();
    // Export Selected follows its command; Export All waits only for a running export.
    connect(&state.commands(), &CommandRegistry::canRunChanged, outputBar_, [this](CommandID changed) {
        if (changed == CommandID::exportSelected)
            outputBar_->setCanExportSelected(state_->commands().canRun(CommandID::exportSelected));
    });
    outputBar_->setCanExportSelected(state.commands().canRun(CommandID::exportSelected));
    connect(&state.renderExport(), &RenderExport::isExportingChanged, outputBar_,
        [this] { outputBar_->setExporting(state_->renderExport().isExporting()); });
    outputBar_->setExporting(state.renderExport().isExporting());
}

void MainWindow::restoreFrame()
{
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    const std::optional<MainWindowFrame> stored = MainWindowFrame::stored(PreferenceStore::shared());
    // A frame stored without what the user saw counts no decorations until
    // the window manager shows them.
    const QMargins decorations = stored ? stored->decorations() : QMargins();
    const std::optional<size_t> screen
        = stored ? WindowPlacement::areaOf(stored->normal.marginsAdded(decorations), screens) : std::nullopt;
    if (stored && screen) {
        // Where the user left it, moved back onto its screen should that have shrunk.
        setGeometry(WindowPlacement::clientKeptInside(stored->normal, decorations, screens[*screen], minimumSize()));
        placedFrame_ = geometry();
        if (stored->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        setGeometry(firstFrame(primary->availableGeometry()));
        placedFrame_ = geometry();
    }
}

QRect MainWindow::firstFrame(const QRect& available) const
{
    // Reading whole: the left and middle columns at their sizes, the right one
    // wide enough for every title of the output bar and any folder's name; and high enough for a
    // filter's or an EQ's controls and a whole row of cards under them in the
    // Parameters panel, above the LFO panel at its size.
    constexpr int readableHeight = 800;
    double columns = StackMeasures::dividerExtent * 2 + outputBar_->wholeTitlesWidthForAnyFolder();
    for (const QString& column : { PanelStackItems::leftColumn, PanelStackItems::middleColumn })
        columns += shared_.layout.isColumnVisible(column) ? shared_.layout.size(column) : StackMeasures::stripExtent;
    const QSize readable(static_cast<int>(std::ceil(columns)), readableHeight);
    return WindowPlacement::firstMainFrame(available, minimumSize(), readable);
}

void MainWindow::keepFrameOnScreen()
{
    // Only the placement's own guess: not a frame the window manager or
    // anyone else chose since.
    const std::optional<QRect> placed = std::exchange(placedFrame_, std::nullopt);
    if (placed != geometry() || isMaximized() || isFullScreen() || !windowHandle())
        return;
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    const std::optional<size_t> screen = WindowPlacement::areaOf(frameGeometry(), screens);
    if (!screen)
        return;
    const QRect kept = WindowPlacement::clientKeptInside(
        geometry(), windowHandle()->frameMargins(), screens[*screen], minimumSize());
    if (kept != geometry())
        setGeometry(kept);
}

void MainWindow::storeFrame() const
{
    const QRect normal = normalGeometry();
    const QMargins decorations = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    MainWindowFrame { normal, isMaximized(), normal.marginsAdded(decorations) }.store(PreferenceStore::shared());
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Shown again after its close went through: that quit did not end the
    // process, so the next one asks again and shuts the slots down again.
    if (shared_.projectController.leaveConfirmed())
        shared_.projectController.leaveAbandoned();
    // The window manager has framed the window by its first exposure.
    if (placedFrame_ && windowHandle())
        windowHandle()->installEventFilter(this);
    state_->appear();
    // The keys reach this window's registered commands.
    KeyboardController::shared().install(state_->commands(), this);
    // The MIDI editor's Preview runs through this window's state.
    EditorPreviewBridge::shared().install(state_->evolveSession().guarded(&EvolveSession::toggleEditorPreview));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        watched->removeEventFilter(this);
        // Moved once the exposure has been drawn, not inside it.
        QMetaObject::invokeMethod(this, &MainWindow::keepFrameOnScreen, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Asks about unexported renders and unsaved changes unless the user
    // already agreed to leave, then closes every other window.
    if (!shared_.projectController.closeButtonClicked(this)) {
        event->ignore();
        return;
    }
    event->accept();
    storeFrame();
    state_->disappear();
    // Closing the main window ends the application: the slots are unloaded
    // now, while the window still exists (once; the quit that follows finds
    // it done).
    shared_.projectController.shutDown();
    quitApplication_();
}
