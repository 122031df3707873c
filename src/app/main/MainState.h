#pragma once

#include "app/columns/RenderColumns.h"
#include "app/commands/KeyboardActions.h"
#include "app/commands/KeyboardFocus.h"
#include "app/evolve/EvolveSession.h"
#include "app/creatures/CreatureWorld.h"
#include "app/document/SampleRef.h"
#include "app/document/SlotCapture.h"
#include "app/main/RenderExport.h"
#include "app/services/FailureNotices.h"
#include "app/services/ProjectController.h"
#include "app/source/FileBrowserModel.h"
#include "app/source/SourceMode.h"
#include "audio/PreviewOutput.h"
#include "chain/LFOCurve.h"
#include "chain/PluginDescriptor.h"
#include "core/AudioBuffer.h"
#include "engine/EvolveOptions.h"
#include "engine/EvolveRequest.h"
#include "engine/GenerationRunner.h"
#include "engine/SampleSettings.h"
#include "engine/SoundItem.h"
#include "engine/SourceSample.h"
#include "engine/StartingPoint.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

class AudioDevices;
class AudioPlaybackEngine;
class DocumentFingerprint;
class CreatureSettings;
class EvolveMenu;
class EvolveProgress;
class ExportMenu;
class LFOState;
class ModuleStore;
class PanelLayout;
class PluginModuleInstance;

// The working state of the main window and the rules that act on it: the effect
// chain, the instrument slot and the sampler's pitch slot, the loaded sample and
// the creature world, and the collaborators it owns for the rest: the columns
// (RenderColumns), exports (RenderExport), Evolve, Preview and listening
// (EvolveSession). The widgets only show it and forward input; each closure
// handed to a menu, a panel or the keyboard reaches the live state `guarded`.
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

    // Reads a sound file for a load or a browser preview, at most `maxSeconds`
    // of it, throwing on failure as readAudioFile does. Called on a render thread.
    using AudioFileReader = std::function<AudioBufferPtr(const QString& path, double maxSeconds)>;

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
        EvolveMenu& evolveMenu;
        ExportMenu& exportMenu;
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

    // The two snapshots the menus are enabled from.
    struct EvolveMenuState {
        bool canEvolve = false;
        bool canEvolveCreature = false;
        bool canReset = false;
        bool canPreview = false;
        bool canPreviewCreature = false;
        bool canRestoreStartingPoint = false;

        bool operator==(const EvolveMenuState&) const = default;
    };
    struct ExportMenuState {
        bool canExportSelected = false;
        bool canExportColumn = false;
        bool canExportAll = false;
        bool canExportPreset = false;

        bool operator==(const ExportMenuState&) const = default;
    };

    // The used part of the sample, as fractions of the whole file.
    struct UsedPart {
        double start = 0;
        double end = 1;

        bool operator==(const UsedPart&) const = default;
    };

    // Creates the initial state; installs nothing, posts nothing, loads nothing.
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
        return [state = QPointer<MainState>(this), action = std::move(action)](auto&&... arguments) {
            using Result = std::invoke_result_t<Action&, MainState&, decltype(arguments)...>;
            if (!state) {
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return Result {};
            }
            return std::invoke(action, *state, std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // ---- Owned and shared objects (MainState.cpp)

    PanelLayout& layout() const { return layout_; }
    AudioPlaybackEngine& audioEngine() const { return *audioEngine_; }
    ModuleStore& moduleStore() const { return *moduleStore_; }
    LFOState& lfoState() const { return *lfoState_; }
    EvolveProgress& evolveProgress() const { return *evolveProgress_; }
    const std::shared_ptr<PluginModuleInstance>& instrument() const { return instrument_; }
    const std::shared_ptr<PluginModuleInstance>& samplerPitch() const { return samplerPitch_; }
    CreatureWorld& creatureWorld() const { return *creatureWorld_; }
    FileBrowserModel& browser() const { return *browser_; }
    EvolveMenu& evolveMenu() const { return evolveMenu_; }
    ExportMenu& exportMenu() const { return exportMenu_; }
    CreatureSettings& creatureSettings() const { return creatureSettings_; }
    // The columns of renders and their selection.
    RenderColumns& renderColumns() const { return *renderColumns_; }
    // Exports, the output folder and drags out.
    RenderExport& renderExport() const { return *renderExport_; }
    // Evolve, Preview and listening.
    EvolveSession& evolveSession() const { return *evolveSession_; }

    // ---- Window state (MainState.cpp)

    SourceMode sourceMode() const { return sourceMode_; }
    void setSourceMode(SourceMode mode);
    bool showInstrumentPicker() const { return showInstrumentPicker_; }
    void setShowInstrumentPicker(bool show);
    const std::optional<SourceSample>& source() const { return source_; }
    // The bare assignment; setSource is what loading a sample does.
    void setSourceSample(std::optional<SourceSample> sample);
    // A document's sample that was not found.
    const std::optional<SampleRef>& missingSample() const { return missingSample_; }
    void setMissingSample(std::optional<SampleRef> sample);
    // A chain slot or the instrument slot.
    const std::optional<QUuid>& selectedModuleID() const { return selectedModuleID_; }
    void setSelectedModuleID(std::optional<QUuid> id);
    KeyboardFocus keyFocus() const { return keyFocus_; }
    void setKeyFocus(KeyboardFocus focus);
    // The chain slot whose plug-in picker the chain list shows; none when none.
    const std::shared_ptr<PluginModuleInstance>& pluginPickerTarget() const { return pluginPickerTarget_; }
    void setPluginPickerTarget(std::shared_ptr<PluginModuleInstance> slot);
    // The chain list's "Add Plugin" row is the keyboard selection.
    bool isAddPluginSelected() const { return isAddPluginSelected_; }
    void setAddPluginSelected(bool selected);
    bool isSourcePanelLocked() const { return isSourcePanelLocked_; }
    void setSourcePanelLocked(bool locked);
    const SampleSettings& sampleSettings() const { return sampleSettings_; }
    void setSampleSettings(SampleSettings settings);
    bool isEffectChainLocked() const { return isEffectChainLocked_; }
    void setEffectChainLocked(bool locked);
    // A document is being applied to the window: the window follows the
    // project controller's isApplying here. Evolve, Evolve Source and Preview
    // are refused meanwhile, so no run starts on a half-restored chain.
    bool isApplyingDocument() const { return isApplyingDocument_; }
    void setApplyingDocument(bool applying);

    // ---- Appearing and going away (MainState.cpp)

    // Installs the window's closures in the shared objects, synchronises the
    // menus, puts the keyboard on the top of the chain and starts the tasks of a
    // shown window. Nothing happens while the window is already shown.
    void appear();
    // Ends the tasks. The installed closures stay (the next appear replaces
    // them); a first-scan offer still waiting is made now, and the dirty flag
    // and the menus are refreshed once more.
    void disappear();

    // Loads the first built-in Pitch module of the effect descriptors, sorted by
    // name, into the sampler's pitch slot, every parameter unlit; nothing when
    // there is none.
    QCoro::Task<> loadSamplerPitchModule();
    void installProjectHooks();

    // Keyboard on the chain's first slot, or on its "Add Plugin" row when empty.
    void focusEffectChainTop();

    // ---- Project documents (MainStateProject.cpp)

    // The four hooks of the project controller, each inert once the state is gone.
    ProjectController::Hooks projectHooks();
    // The document of the working state. With `forWriting`, plug-in states are
    // included and a sample that came from a render is first written into
    // "Source" in the export folder (an alert when that fails; the document is
    // made all the same). `documentURL` is where the document is or will be
    // stored, for the sample's relative path.
    ProjectFile makeProjectFile(bool forWriting, const std::optional<QUrl>& documentURL);
    // The document for a file in two steps (the project controller's
    // makeForWriting): the state is taken now, sharing the plug-ins' saved
    // states and kept records; the maker builds the document on any thread.
    std::function<ProjectFile()> makeProjectFileForWriting(const std::optional<QUrl>& documentURL);
    // The dirty check's fingerprint of the working state: only the parts that
    // changed since the last call are encoded again.
    std::optional<QByteArray> projectFingerprint(const std::optional<QUrl>& documentURL);
    // Replaces the working state with the document, after the run going on has
    // ended; a locked chain or source panel keeps its content. Answers the
    // remarks in the order chain slots, instrument, sampler pitch slot, sample.
    // Sample loads are refused while it runs.
    QCoro::Task<QStringList> applyProjectFile(ProjectFile document, std::optional<QUrl> documentURL);
    // Drops the current sample and loads the document's: found by its relative
    // then its absolute location, else located by the user; a sample that stays
    // missing or cannot be read is remembered and gives one remark.
    QCoro::Task<QStringList> restoreSample(ProjectFile document, std::optional<QUrl> documentURL);
    // Asks to locate the sample or go on without it; the chosen file when it is
    // a regular WAV or AIFF file, else none.
    std::optional<QString> locateMissingSample(const SampleRef& sample);
    // At termination: ends the run going on, closes the editors of the chain
    // and instrument slots, unloads their VST3 plug-ins, lets the main loop run
    // for 0.3 s, marks the process as terminating, then unloads their Audio
    // Units. Built-in modules stay.
    void shutDown();

    // ---- Menu flags (MainStateMenus.cpp)

    EvolveMenuState evolveMenuState() const;
    ExportMenuState exportMenuState() const;
    // Write the flags into the shared menu objects, each only when it differs.
    void syncEvolveMenu();
    void syncExportMenu();
    // Install the menus' closures, then synchronise once.
    void installEvolveMenuActions();
    void installExportMenuActions();

    // In instrument mode a loaded instrument, otherwise a loaded sample.
    bool hasSource() const;
    // In browser mode an audio file chosen in the browser, otherwise hasSource.
    bool canEvolveFromSource() const;
    // The browser's selection when it is a listed sound file in browser mode.
    std::optional<QString> browserAudioSelection() const;
    // The chain slot, else the instrument slot, that selectedModuleID names;
    // never the sampler's pitch slot.
    std::shared_ptr<PluginModuleInstance> selectedSlot() const;

    // ---- LFO connections (MainStateLFO.cpp)

    // Hands the LFO state the connections of every slot's tracked parameters.
    void rebuildLFOConnections();

    // ---- The source panel (MainStateSource.cpp)

    // The part of the sample in use, for the drop zone.
    UsedPart sampleUsedPart() const;
    // The loaded sample's sound plays and is not paused (never in instrument mode).
    bool isOriginalPlaying() const;
    // The Parameters panel shows the sampler settings rather than the selected slot.
    bool showsSamplerSettings() const;
    // Loads the first of the dropped local files named as a WAV or AIFF file;
    // the others are ignored.
    void dropSampleFiles(const QList<QUrl>& urls);
    // A render of the columns becomes the sample; ignored during a run.
    void useRenderAsSample(const QUuid& renderID);
    void selectInstrumentSlot();
    // Closes the picker, selects the instrument slot, moves the output folder
    // along unless the user chose one, and loads the plug-in asking for its window.
    void pickInstrument(PluginDescriptor descriptor);
    // Reads the file on the render pool, at most maxFileSeconds of it, and makes
    // it the source; moves the output folder along unless the user chose one.
    // True when the file became the source. Only the latest load started may
    // set the source: an older one that ends later answers false. A file that
    // cannot be read prints "Failed to load audio file <name>: <reason>" and
    // changes nothing. Refused while a document is applied.
    QCoro::Task<bool> loadSample(QString path);
    // loadSample; once the file is the source, the Sample tab shows it and
    // has the keyboard.
    QCoro::Task<> loadSampleAndShow(QString path);
    // loadSample; once the file is the source, an Evolve from it.
    QCoro::Task<> loadSampleAndEvolve(QString path);
    // The Sample tab's drop zone: a local file named as a WAV or AIFF file is
    // loaded and shown (loadSampleAndShow); anything else, or any drop during
    // a run, is ignored.
    void loadDroppedAudioFile(const QUrl& url);
    // Makes the sample the source, with the sampler reset to the whole sample
    // and the selection cleared.
    void setSource(SourceSample sample);
    // Plays a sound file from its start without making it the source. Only the
    // latest preview or note request plays; a file that cannot be read plays
    // nothing and says nothing.
    void previewBrowserFile(const QString& path);
    // The browser's double click or Return key: a sound file is loaded and
    // evolved (not during a run), a document is opened; the browser opens
    // folders itself.
    void activateBrowserEntry(const FileBrowserModel::Entry& entry);

    // ---- Keyboard actions and navigation (MainStateKeyboard.cpp)

    // The window's closures for the keyboard controller, each inert (answering
    // false) once the state is gone. Each answers whether it handled its key.
    KeyboardActions keyboardActions();
    // Selects the render alone and plays it from its start. The column and the
    // row must exist.
    void selectRender(size_t column, size_t row);
    // Keyboard on the renders: the selected render when it is in a column,
    // else the first render of the first column that has one (not played).
    // Nothing when no column has a render.
    void focusRenders();
    // Keyboard on the source tab shown; the browser gets a selection (its
    // first entry, previewed when it is a sound file) when it had none.
    void focusSource();
    // Keyboard on the chain: the selected slot when it is a chain slot, else
    // the first; the "Add Plugin" row when the chain is empty.
    void focusEffectChain();
    // The arrow keys in the renders and in the chain: across columns and
    // rows, and over the edges into the neighbouring panels; never wrapping.
    bool moveInRenders(ArrowKey key);
    bool moveInEffectChain(ArrowKey key);
    // The actions, one per kind of key press; see KeyboardActions.
    bool arrowKey(ArrowKey key);
    bool enterKey();
    bool evolveKey();
    bool switchSourceTab(int step);
    bool selectColumn(int column);
    // The Deviation moved by `step` and rounded to whole per cents, within 0…1.
    bool adjustDeviation(double step);
    bool commandArrowKey(ArrowKey key);
    bool spaceKey();
    // Every render of the selected render's column.
    bool selectColumnRenders();
    // A new empty chain slot with its plug-in picker open.
    bool addPluginSlot();
    // The first open editor window of the selected slot, the chain's slots and
    // the instrument slot.
    bool closePluginWindow();
    // The selected chain slot on or off, while the chain has the keyboard.
    bool toggleSlotEnabled();

    // ---- The plug-in picker sheets (MainStatePluginPicker.cpp)

    // What a picker of that kind lists, sorted by name; asked once each time
    // a sheet is shown.
    std::vector<PluginDescriptor> pluginPickerDescriptors(PluginDescriptor::Kind kind) const;
    // The effect picker's choice: starts loading the descriptor into the target
    // slot (its editor window opening after a successful load), selects the
    // slot and clears the target, which closes the sheet. Nothing without a target.
    void pickPlugin(PluginDescriptor descriptor);
    // The effect picker was dismissed: the target is cleared and the slot
    // keeps what it had.
    void cancelPluginPicker();

    // ---- MIDI files and plug-in presets (MainStateMIDI.cpp)

    // The File menu's Import MIDI File…: a file chosen in the open panel goes
    // into the instrument slot, which the Instrument tab and the Parameters
    // panel then show. Without an instrument it says so and opens no panel.
    void importMIDI();
    // Export MIDI File…: the instrument's sequence as a standard MIDI file at
    // the tempo of this moment, written whole or not at all.
    void exportMIDI();
    // Export Plugin Preset…: the selected slot's preset, when its plug-in has
    // a preset format.
    void exportPreset();

signals:
    void sourceModeChanged();
    void showInstrumentPickerChanged();
    void sourceChanged();
    void missingSampleChanged();
    void selectedModuleIDChanged();
    void keyFocusChanged();
    void pluginPickerTargetChanged();
    void isAddPluginSelectedChanged();
    void isSourcePanelLockedChanged();
    void sampleSettingsChanged();
    void isEffectChainLockedChanged();
    void isApplyingDocumentChanged();

private:
    // MainState.cpp: the change handlers and the tasks.
    void connectChangeHandlers();
    void evolveMenuStateMayHaveChanged();
    void exportMenuStateMayHaveChanged();
    void followSourceMode();
    void pluginPickerTargetDidChange();
    void offerFirstPluginScan();
    void refreshMenus();
    void soundFileWasWritten(const QVariantMap& userInfo);
    // MainStateSource.cpp: reading a sound file on the render pool, the part
    // of a load after the file was read, the steps after a load, a preview,
    // and the browser's callbacks.
    using FileRead = SoundFileRead;
    QFuture<FileRead> readOnRenderPool(const QString& path) const;
    static QCoro::Task<bool> loadSampleFile(QPointer<MainState> state, QString path, QUuid token);
    static QCoro::Task<> loadSampleThen(QPointer<MainState> state, QString path, bool evolve);
    static QCoro::Task<> playBrowserFile(QPointer<MainState> state, QString path, QUuid token);
    void installBrowserActions();
    // MainStateProject.cpp.
    static QCoro::Task<QStringList> applyDocument(QPointer<MainState> state, ProjectFile document,
        std::optional<QUrl> documentURL);
    static QCoro::Task<QStringList> restoreDocumentSample(QPointer<MainState> state, ProjectFile document,
        std::optional<QUrl> documentURL);
    void writeRenderBornSample();
    // The document without its slots, LFO curves and starting point.
    ProjectFile makeDocumentShell(bool forWriting, const std::optional<QUrl>& documentURL);
    // MainState.cpp: the name exports are filed under (RenderExport::Links).
    std::optional<QString> sourceName() const;
    // MainState.cpp: the catalogue a slot of that kind is filled from, sorted by name.
    std::vector<PluginDescriptor> sortedDescriptors(PluginDescriptor::Kind kind) const;
    // MainStatePluginPicker.cpp: the load outlives the sheet and may outlive
    // the slot's place in the chain, so it holds the slot itself.
    static QCoro::Task<> loadPickedPlugin(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor);

    PanelLayout& layout_;
    EvolveMenu& evolveMenu_;
    ExportMenu& exportMenu_;
    CreatureSettings& creatureSettings_;
    std::unique_ptr<AudioPlaybackEngine> audioEngine_;
    std::unique_ptr<ModuleStore> moduleStore_;
    std::unique_ptr<LFOState> lfoState_;
    std::unique_ptr<DocumentFingerprint> documentFingerprint_;
    std::unique_ptr<EvolveProgress> evolveProgress_;
    std::shared_ptr<PluginModuleInstance> instrument_;
    std::shared_ptr<PluginModuleInstance> samplerPitch_;
    std::unique_ptr<CreatureWorld> creatureWorld_;
    std::unique_ptr<FileBrowserModel> browser_;
    std::unique_ptr<RenderColumns> renderColumns_;
    AudioFileReader audioFileReader_;
    std::function<std::vector<PluginDescriptor>()> effectDescriptors_;
    std::function<std::vector<PluginDescriptor>()> instrumentDescriptors_;
    std::function<std::vector<PluginDescriptor>(PluginDescriptor::Kind)> pickerDescriptors_;
    PluginLoadCheck pluginLoadCheck_;
    ShellHooks hooks_;
    TaskIntervals intervals_;

    SourceMode sourceMode_ = SourceMode::sample;
    bool showInstrumentPicker_ = false;
    std::optional<SourceSample> source_;
    std::optional<SampleRef> missingSample_;
    std::optional<QUuid> selectedModuleID_;
    // Failures shown in the window; held while a run or a preview goes.
    FailureNotices failureNotices_;
    std::unique_ptr<RenderExport> renderExport_;
    std::unique_ptr<EvolveSession> evolveSession_;
    KeyboardFocus keyFocus_ = KeyboardFocus::renders;
    std::shared_ptr<PluginModuleInstance> pluginPickerTarget_;
    bool isAddPluginSelected_ = false;
    bool isSourcePanelLocked_ = false;
    SampleSettings sampleSettings_;
    bool isEffectChainLocked_ = false;
    bool isApplyingDocument_ = false;

    // The snapshots the menus were last synchronised from by the change handlers.
    EvolveMenuState lastEvolveMenuState_;
    ExportMenuState lastExportMenuState_;
    std::optional<QUuid> lastPluginPickerTargetID_;
    // Names the latest sample load; an older one finishing later sets nothing.
    QUuid sampleLoadToken_;

    // The tasks of a shown window.
    bool isShown_ = false;
    QTimer firstScanTimer_;
    QTimer refreshTimer_;
    std::vector<QMetaObject::Connection> shownConnections_;
};
