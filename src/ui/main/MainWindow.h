#pragma once

#include "app/layout/PanelLayout.h"
#include "app/main/MainState.h"
#include "creatures/FrameClock.h"
#include "creatures/SceneCreatureWorld.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class AppUpdater;
class CommandRegistry;
class CreaturesPanelView;
class CreatureSettings;
class EvolveControlsView;
class EvolveProgressOverlay;
class LockablePanel;
class MainMenus;
class ModuleListView;
class OpeningDocumentCard;
class OutputPanelView;
class PanelColumns;
class PanelCommands;
class PluginPickerPresenter;
class ProjectController;
class SoundColumnsView;
class SourceDropHover;
class ThemeColors;
class WindowCloseKey;

// The application's one main window: the menu bar, and the seven panels in
// three resizable columns over the shared panel layout (source, effect chain
// and Evolve on the left; parameters and LFO in the middle; creatures and the
// columns of renders, with the output bar under them, on the right), all
// bound to the window's state. A panel whose view is not built shows its name
// until a mount call puts the view in.
//
// Closing the window is the application's one way out: the close button,
// Quit and the system's quit all ask the project controller first, close the
// other windows and end the application; the controller's shut-down runs
// once, while the window still exists. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize { 760, 520 };

    // The application's shared objects; each must outlive the window.
    struct Shared {
        PanelLayout& layout;
        ProjectController& projectController;
        CommandRegistry& commands;
        CreatureSettings& creatureSettings;
        ThemeColors& colors;
        AppUpdater& updater;
    };

    struct Options {
        // Adjusts the state's setup before the state is made (tests: preview
        // output, Desktop, intervals). A creature world put in here replaces
        // the window's own, and the Creatures panel stays unmounted.
        std::function<void(MainState::Setup&)> adjustState = {};
        // The creature world's clock and timers, and the scene view's time
        // source (tests: scripted ones); the real ones when empty.
        SceneCreatureWorld::Setup creatureWorld = {};
        FrameClock::TimeSource sceneTime = {};
        // Ends the application once the window has closed; a queued
        // QCoreApplication::exit when empty.
        std::function<void()> quitApplication = {};
    };

    explicit MainWindow(Shared shared, QWidget* parent = nullptr);
    MainWindow(Shared shared, Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainState& state() const { return *state_; }
    PanelColumns& panels() const { return *panels_; }
    MainMenus& menus() const { return *menus_; }
    SoundColumnsView& soundColumns() const { return *soundColumns_; }
    OutputPanelView& outputBar() const { return *outputBar_; }
    LockablePanel& sourcePanel() const { return *sourcePanel_; }
    LockablePanel& effectChainPanel() const { return *effectChainPanel_; }
    ModuleListView& moduleList() const { return *moduleList_; }
    EvolveControlsView& evolveControls() const { return *evolveControls_; }
    EvolveProgressOverlay& progressOverlay() const { return *progressOverlay_; }
    OpeningDocumentCard& openingCard() const { return *openingCard_; }
    PluginPickerPresenter& pluginPicker() const { return *pluginPicker_; }
    // The window's creature world and its panel; none when the state was
    // given another world.
    SceneCreatureWorld* creatureWorld() const { return creatureWorld_; }
    CreaturesPanelView* creaturesPanel() const { return creaturesPanel_; }

    // Mount points of the panels' views. The source panel's content sits in
    // the source lock and the drop hover, the effect chain's in the chain
    // lock; every other panel takes its view as it is.
    void mountSourcePanel(QWidget* content);
    void mountEffectChainPanel(QWidget* content);
    void mountPanel(Panel panel, QWidget* content);

    // Brings the window to the front (a second launch asked for it).
    void bringToFront();

    // The frame (the window's own area) a first window takes on a screen
    // with `available` room.
    QRect firstFrame(const QRect& available) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens where the user left the window (size, place, maximised), else
    // over most of the screen; the frame is stored, as the user saw it with
    // the window manager's decorations, when the window closes.
    void restoreFrame();
    void storeFrame() const;
    // Once the window manager has framed the window: its decorations, which
    // the placement could only guess, counted in keeping it on its screen.
    void keepFrameOnScreen();
    void registerCommands();
    void buildPanels(FrameClock::TimeSource sceneTime);
    void bindOutputBar();
    void updateSourceFile();

    Shared shared_;
    std::function<void()> quitApplication_;
    SceneCreatureWorld* creatureWorld_ = nullptr; // owned by the state
    std::unique_ptr<MainState> state_;
    PanelCommands* panelCommands_;
    MainMenus* menus_;
    PanelColumns* panels_;
    SoundColumnsView* soundColumns_ = nullptr;
    OutputPanelView* outputBar_ = nullptr;
    LockablePanel* sourcePanel_ = nullptr;
    LockablePanel* effectChainPanel_ = nullptr;
    ModuleListView* moduleList_ = nullptr;
    SourceDropHover* sourceDropHover_ = nullptr;
    EvolveControlsView* evolveControls_ = nullptr;
    EvolveProgressOverlay* progressOverlay_ = nullptr;
    OpeningDocumentCard* openingCard_ = nullptr;
    PluginPickerPresenter* pluginPicker_ = nullptr;
    CreaturesPanelView* creaturesPanel_ = nullptr;
    WindowCloseKey* closeKey_;
    // The frame the placement gave the window, until its first exposure.
    std::optional<QRect> placedFrame_;
};
