#pragma once

#include "app/chain/ChainPanelState.h"
#include "app/columns/RenderColumns.h"
#include "app/creatures/CreatureWorld.h"
#include "app/evolve/EvolveSession.h"
#include "app/export/RenderExport.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/project/ProjectBinding.h"
#include "app/services/FailureNotices.h"
#include "app/services/Guarded.h"
#include "app/source/SourcePanelState.h"
#include "app/window/KeyboardFocus.h"
#include "app/window/RunState.h"
#include "audio/PreviewOutput.h"
#include "chain/PluginDescriptor.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AudioDevices;
class AudioPlaybackEngine;
class CommandRegistry;
class CreatureSettings;
class EvolveProgress;
class LFOState;
class ModuleStore;
class PanelLayout;
class PluginModuleInstance;

// The working state of the main window: the creature world, the menus' flags,
// the state every area shares (RunState, KeyboardFocus) and the collaborators
// it owns for the rest, each taking the ones before it by reference and none
// reaching one after it: the columns (RenderColumns), exports (RenderExport),
// the effect chain panel (ChainPanelState), the source panel
// (SourcePanelState), Evolve, Preview and listening (EvolveSession), the
// keyboard (KeyboardNavigation) and the project document (ProjectBinding).
// The widgets only show it and forward input; each closure handed to a menu,
// a panel or the keyboard reaches the live state through `guarded`.
//
// The type is implemented in one file per job, named in each section below.
//
// Main thread only, and the state takes no lock: the tasks it runs while the
// window is shown are main-thread timers, connections and coroutines. Each
// published value has a change signal, emitted only when the value really
// changes.
class MainState : public QObject {
    Q_OBJECT
public:
    // Renders the instrument slot's note or MIDI sequence (EvolveSession).
    using NoteRenderer = EvolveSession::NoteRenderer;

    // Reads a sound file for a load or a browser preview; see SourcePanelState.
    using AudioFileReader = SourcePanelState::AudioFileReader;

    // How long the tasks of a shown window wait; tests make them short.
    struct TaskIntervals {
        std::chrono::milliseconds firstScanDelay { 400 };
        std::chrono::milliseconds refreshInterval { 1000 };
    };

    // What the window calls in the application around it; each may be empty.
    struct ShellHooks {
        // Offers the first plug-in scan once the window has settled.
        std::function<void()> offerFirstPluginScan;
        // Stores the project hooks in the project controller once the sampler's
        // pitch slot is ready, which may open a document that arrived earlier.
        std::function<void()> installProjectHooks;
        // Brings the document's dirty flag and the window title up to date.
        std::function<void()> refreshDirtyState;
        // Opens a document file through the project controller, asking about
        // unsaved changes first; before the project hooks are installed the
        // controller keeps it and opens it once they are.
        std::function<void(const QString& path)> openDocument = {};
        // Asks the user before renders are discarded when some of them were
        // never exported; true when the renders may go. Without it they may.
        std::function<bool()> confirmDiscardUnexportedRenders = {};
        // Exports the slot's current settings as a preset file: the save panel,
        // the preset's bytes and their errors.
        std::function<void(std::shared_ptr<PluginModuleInstance> slot)> exportPluginPreset = {};
    };

    // What the window is made with. The shared objects must outlive the state.
    struct Setup {
        PanelLayout& layout;
        CommandRegistry& commands;
        CreatureSettings& creatureSettings;
        std::unique_ptr<CreatureWorld> creatureWorld; // required
        // The preview output and device list; Qt Multimedia's when none.
        std::unique_ptr<PreviewOutput> previewOutput = nullptr;
        AudioDevices* audioDevices = nullptr;
        // The user's Desktop folder; output folders go to the temporary folder
        // when there is none.
        std::optional<QString> desktopFolder = systemDesktopFolder();
        // Renders nothing when none.
        NoteRenderer noteRenderer = {};
        // readAudioFile when none.
        AudioFileReader audioFileReader = {};
        // The effect descriptors the sampler's Pitch module is looked up in; the
        // catalogue's built-in modules and VST3 effects when none.
        std::function<std::vector<PluginDescriptor>()> effectDescriptors = {};
        // The instrument descriptors a document's instrument is looked up in;
        // the catalogue's VST3 instruments when none.
        std::function<std::vector<PluginDescriptor>()> instrumentDescriptors = {};
        // What the plug-in picker offers for a kind of slot; the catalogue's
        // available descriptors (registry filter on) when none.
        std::function<std::vector<PluginDescriptor>(PluginDescriptor::Kind)> pickerDescriptors = {};
        // The step before a document's hosted plug-in loads (makePluginLoadCheck);
        // without one, only what the registry vouches for already loads.
        PluginLoadCheck pluginLoadCheck = {};
        ShellHooks hooks = {};
        TaskIntervals intervals = {};
    };

    // Creates the initial state and registers its commands; installs nothing
    // else, posts nothing, loads nothing.
    explicit MainState(Setup setup, QObject* parent = nullptr);
    ~MainState() override;

    // The first Desktop folder of the user; none when the system reports none.
    static std::optional<QString> systemDesktopFolder();

    // A closure that runs `action` (a member function or a callable taking the
    // state first) on this state while it exists and does nothing, answering a
    // default value, once it is gone. Every closure installed in a shared object
    // is made through it.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    // ---- Owned and shared objects (MainState.cpp)

    PanelLayout& layout() const { return layout_; }
    AudioPlaybackEngine& audioEngine() const { return *audioEngine_; }
    ModuleStore& moduleStore() const { return *moduleStore_; }
    LFOState& lfoState() const { return *lfoState_; }
    EvolveProgress& evolveProgress() const { return *evolveProgress_; }
    CreatureWorld& creatureWorld() const { return *creatureWorld_; }
    // Every command of the menus, the keys and the buttons; registered by
    // the collaborators when the state is made.
    CommandRegistry& commands() const { return commands_; }
    CreatureSettings& creatureSettings() const { return creatureSettings_; }
    // The columns of renders and their selection.
    RenderColumns& renderColumns() const { return *renderColumns_; }
    // Exports, the output folder and drags out.
    RenderExport& renderExport() const { return *renderExport_; }
    // The source panel: the sample, the instrument slot, the browser, MIDI files.
    SourcePanelState& sourcePanel() const { return *sourcePanel_; }
    // The effect chain panel: the selected slot, the plug-in picker, LFO connections.
    ChainPanelState& chainPanel() const { return *chainPanel_; }
    // Where the window reports what failed, for actions started elsewhere.
    FailureNotices& failureNotices() { return failureNotices_; }
    // Evolve, Preview and listening.
    EvolveSession& evolveSession() const { return *evolveSession_; }
    // The project document: made from the window, applied to it, its dirty check.
    ProjectBinding& projectBinding() const { return *projectBinding_; }
    // The keys' actions and the moves of the keyboard focus.
    KeyboardNavigation& keyboard() const { return *keyboard_; }
    // Which panel has the keyboard.
    KeyboardFocus& keyboardFocus() { return keyboardFocus_; }
    // Whether a run goes or a document is being applied, and the latest
    // request for something to listen to.
    RunState& runState() { return runState_; }

    // ---- Appearing and going away (MainState.cpp)

    // Installs the window's closures in the shared objects, refreshes the
    // commands, puts the keyboard on the top of the chain and starts the tasks of a
    // shown window. Nothing happens while the window is already shown.
    //
    // While shown, the dirty flag and the title follow the changes the project
    // binding announces on the next turn of the event loop (a costly check rests
    // a while), once however many came in one turn; the refresh task checks once
    // a second all the same, for a change that escapes the announcements.
    void appear();
    // Ends the tasks. The installed closures stay (the next appear replaces
    // them); a first-scan offer still waiting is made now, and the dirty flag
    // and the menus are refreshed once more.
    void disappear();

    void installProjectHooks();

    // ---- Commands

    // Re-reads every command's rule (the registry announces what changed)
    // and whether the creatures may be randomized. The change handlers call
    // it, and so does the refresh task once a second.
    void refreshCommands();

private:
    // MainState.cpp: the change handlers and the tasks.
    void connectChangeHandlers();
    void offerFirstPluginScan();
    // The notice about a damaged settings file, once; the first-scan offer
    // waits for its answer.
    void tellSettingsProblem();
    void refreshMenus();
    void soundFileWasWritten(const QVariantMap& userInfo);

    PanelLayout& layout_;
    CommandRegistry& commands_;
    CreatureSettings& creatureSettings_;
    ShellHooks hooks_;
    TaskIntervals intervals_;

    // Failures shown in the window; held while a run or a preview goes.
    FailureNotices failureNotices_;
    RunState runState_;
    KeyboardFocus keyboardFocus_;
    std::unique_ptr<AudioPlaybackEngine> audioEngine_;
    std::unique_ptr<ModuleStore> moduleStore_;
    std::unique_ptr<LFOState> lfoState_;
    std::unique_ptr<EvolveProgress> evolveProgress_;
    std::unique_ptr<CreatureWorld> creatureWorld_;
    // Each collaborator is made after the ones it takes by reference, so it
    // goes before them.
    std::unique_ptr<RenderColumns> renderColumns_;
    std::unique_ptr<RenderExport> renderExport_;
    std::unique_ptr<ChainPanelState> chainPanel_;
    std::unique_ptr<SourcePanelState> sourcePanel_;
    std::unique_ptr<EvolveSession> evolveSession_;
    std::unique_ptr<KeyboardNavigation> keyboard_;
    std::unique_ptr<ProjectBinding> projectBinding_;

    // The tasks of a shown window.
    bool isShown_ = false;
    QTimer firstScanTimer_;
    bool isTellingSettingsProblem_ = false;
    bool offerWaitsForSettingsProblem_ = false;
    QTimer refreshTimer_;
    QTimer dirtyRefresh_;
    std::vector<QMetaObject::Connection> shownConnections_;
};
