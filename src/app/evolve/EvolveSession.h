#pragma once

#include "app/evolve/EvolveInputs.h"
#include "app/services/Guarded.h"
#include "app/source/FileBrowserModel.h"
#include "chain/LFOCurve.h"
#include "engine/EvolveOptions.h"
#include "engine/EvolveRequest.h"
#include "engine/GenerationRunner.h"
#include "engine/SampleSettings.h"
#include "engine/SoundItem.h"
#include "engine/SourceSample.h"
#include "engine/StartingPoint.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioPlaybackEngine;
class CommandRegistry;
class CreatureWorld;
class EvolveProgress;
class FailureNotices;
class KeyboardFocus;
class LFOState;
class ModuleStore;
class PluginModuleInstance;
class RenderColumns;
class RenderExport;
class RunState;
class SourcePanelState;

// What an Evolve tells of the chain's slots still loading (which it renders
// without), one line each, naming the slot by its place in the chain.
std::vector<std::string> stillLoadingLines(const std::vector<std::shared_ptr<PluginModuleInstance>>& chain);

// Evolve, Preview and listening: the Deviation and the Evolve options, the
// starting point taken before the first run, the run or preview going on and
// its task, and what plays (Play Original, the instrument's note, a render);
// and the actions that end in a run or change the chain from a render: load a
// file then evolve it, evolve the creature double-clicked, Apply to Chain. The
// Evolve controls and the columns' playback bind to it directly.
//
// Main thread only; runs and previews are coroutines on the main thread whose
// renders go to the render pool. Each published value has a change signal,
// emitted only when the value really changes.
class EvolveSession : public QObject {
    Q_OBJECT
public:
    // Renders the instrument slot's note or MIDI sequence; see EvolveInputs.
    using NoteRenderer = EvolveInputs::NoteRenderer;

    // The window's objects a run reads and fills; each must outlive the session.
    struct Parts {
        AudioPlaybackEngine& audioEngine;
        ModuleStore& moduleStore;
        LFOState& lfoState;
        EvolveProgress& evolveProgress;
        CreatureWorld& creatureWorld;
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        // The source, the instrument slot and the sampler's pitch slot.
        SourcePanelState& sourcePanel;
        // Held while a run or a preview goes.
        FailureNotices& failureNotices;
        // Whether a run goes or a document is applied; the session sets the first.
        RunState& runState;
        KeyboardFocus& keyboardFocus;
    };

    EvolveSession(Parts parts, NoteRenderer noteRenderer, QObject* parent = nullptr);
    ~EvolveSession() override;

    // `action` run on this session while it exists (guardedBy); every closure
    // installed in a view or a shared object is made through it.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    // Registers the Evolve menu's items and the Evolve button's plain Evolve
    // (also the E key's in the effect chain) with their rules: the runs start
    // only while canStartRun, from the source or from the selected render;
    // Clear Columns and Restore Starting Point wait for the end of a run.
    void registerCommands(CommandRegistry& commands);

    // ---- Published state

    // Fraction of each parameter's range an Evolve moves, 0…1.
    double deviation() const { return deviation_; }
    void setDeviation(double deviation);
    const EvolveOptions& evolveOptions() const { return evolveOptions_; }
    void setEvolveOptions(EvolveOptions options);
    const std::optional<StartingPoint>& startingPoint() const { return *startingPoint_; }
    // The same value, shared: it is replaced whole and never changed in place,
    // so another thread may read it while the session moves on.
    std::shared_ptr<const std::optional<StartingPoint>> sharedStartingPoint() const { return startingPoint_; }
    void setStartingPoint(std::optional<StartingPoint> point);
    // No run is in progress and no document is being applied: Evolve, Evolve
    // Source and the previews may start, given something to start from. The
    // Evolve button, the Evolve menu and the E key all ask this.
    bool canStartRun() const;
    // Tasks of runs and previews have not yet ended.
    bool hasRunTasks() const { return runTasks_ > 0; }
    // In browser mode an audio file chosen in the browser, otherwise a loaded
    // instrument or sample; canEvolveFromSourceMayHaveChanged follows it.
    bool canEvolveFromSource() const;

    // ---- Evolve (EvolveSession.cpp)

    // Evolves from the selected render, else from the source (the sample, or
    // the instrument in instrument mode), into the columns: marks the parent
    // chosen, refuses loops that are too long, asks before long runs, takes
    // the starting point before a run from the source into empty columns, and
    // returns once the run's task has started. Nothing during a run, while a
    // document is applied, or without anything to evolve from.
    void evolve();
    // What the generation runner of a run calls: the columns as they are now;
    // whether the source still has the identity it had when the run started;
    // applyGeneration. Each reads the live state and does nothing (answering
    // no columns and "not valid") once the window is gone.
    GenerationRunner::Hooks generationHooks(std::optional<QUuid> runSourceIdentity);
    // Puts a finished generation at the end of its column (or as a new last
    // column), shows its creatures, selects its first render with the keyboard
    // on the renders, exports it when auto export is on, and marks the renders
    // the next generation grows from as chosen.
    void applyGeneration(EvolvedGeneration generation);
    // Cancels the run or preview going on and resumes once its task has ended
    // (isEvolving false); at once when none runs. A document apply and the
    // shut-down await it before they touch the slots.
    QCoro::Task<> cancelRunAndWait();
    // Start over from the source. In browser mode the chosen file is loaded and
    // evolved, the columns kept; otherwise the columns are cleared (after
    // asking when some render was never exported) and the source evolved.
    void evolveSource();
    // The Evolve button's plain click: from the selected render, else in
    // browser mode evolveSource, else evolve.
    void evolveFromButton();
    // Puts the values taken before the first Evolve back on the slots; nothing
    // during a run or without a starting point.
    void restoreStartingPoint();
    // The chain's slots, then the sampler's pitch slot, then the instrument slot.
    std::vector<std::shared_ptr<PluginModuleInstance>> dnaReceivingSlots() const;

    // ---- Actions that end in a run or start from a render (EvolveSession.cpp)

    // Loads the file as the sample (SourcePanelState::loadSample); once it is
    // the source, an Evolve from it.
    QCoro::Task<> loadSampleAndEvolve(QString path);
    // The browser's double click or Return key: a sound file is loaded and
    // evolved (not during a run), a document is opened; the browser opens
    // folders itself.
    void activateBrowserEntry(const FileBrowserModel::Entry& entry);
    // A creature was double-clicked: its render is selected, takes the keyboard
    // and is evolved.
    void evolveCreatureRender(const QUuid& id);
    // Puts what the render remembers back on the chain, the sampler's pitch
    // slot and the instrument (a slot now holding another plug-in is skipped),
    // asking first unless the user said not to. Nothing during a run or for a
    // render that remembers no slot.
    void applyToChain(const SoundItem& render);
    // Hands the creature world its click and double-click closures and the
    // browser its activation closure.
    void installWindowActions();

    // ---- Evolution inputs (EvolveInputs.cpp)

    // The sample as set, the instrument's note, the source's identity and the
    // window state a run's request is made of.
    EvolveInputs& inputs() { return inputs_; }
    const EvolveInputs& inputs() const { return inputs_; }

    // ---- Preview and listening (EvolveSessionPreview.cpp)

    // Renders one sound as an Evolve would, without the Deviation, and plays
    // it; the columns, the selection and the starting point stay. From the
    // selected render, else from the source (the instrument whatever the tab
    // shows with `instrumentOnly`; the browser's chosen file in browser mode).
    // `withoutLoops` renders each enabled slot once and asks nothing. Returns
    // once its task has started; nothing during a run or a document apply.
    void preview(bool fromSelectedRender, bool withoutLoops, bool instrumentOnly);
    // The MIDI editor's preview key: stops what plays, else cancels the run,
    // else previews the instrument.
    void toggleEditorPreview();
    // Hear the source as set: the instrument's note in instrument mode; the
    // sample trimmed, faded, reversed and pitched, or pause and resume while
    // it is what plays. Playing it clears the render selection.
    void playOriginal();
    // The instrument's note or sequence as set, after the current sound fades;
    // only the latest request plays.
    void playInstrumentNote();
    // Fades out what plays; a note or sound still being made for listening
    // will not play.
    void stopPlayback();
    // How far the render has played, 0…1; none when it is not what plays.
    std::optional<double> playbackFraction(const QUuid& id) const;
    void playSound(const SoundItem& render);

signals:
    void deviationChanged();
    void evolveOptionsChanged();
    void startingPointChanged();
    // A run began or ended, or a document began or ended being applied.
    void canStartRunMayHaveChanged();
    // The source, its mode, the instrument or the browser's choice changed.
    void canEvolveFromSourceMayHaveChanged();
    // The task of a run or a preview has ended, after isEvolving went false.
    void runEnded();

private:
    // The questions before a run, the run's task and its end (shared with the preview).
    bool confirmPluginPasses(bool forPreview) const;
    static QCoro::Task<> runEvolve(QPointer<EvolveSession> session, GenerationRunner runner, EvolveRequest request);
    // Clears isEvolving, plays a preview's sound, announces runEnded, then shows
    // the failures the run gathered.
    void runTaskDidEnd(const std::optional<SoundItem>& toPlay = std::nullopt);
    static QCoro::Task<> waitForRunTasks(QPointer<EvolveSession> session);
    struct PreviewPlan;
    static QCoro::Task<> runPreview(QPointer<EvolveSession> session, PreviewPlan plan);
    static QCoro::Task<> playWhenReady(QPointer<EvolveSession> session, QCoro::Task<SoundItem> sound, QUuid token);
    static QCoro::Task<> playNote(QPointer<EvolveSession> session, QUuid token);
    static QCoro::Task<> loadThenEvolve(QPointer<EvolveSession> self, QString path);
    // A render that stands for the instrument slot as a parent: its name, no audio.
    SoundItem instrumentStandIn() const;

    AudioPlaybackEngine& audioEngine_;
    ModuleStore& moduleStore_;
    LFOState& lfoState_;
    EvolveProgress& evolveProgress_;
    CreatureWorld& creatureWorld_;
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    SourcePanelState& sourcePanel_;
    FailureNotices& failureNotices_;
    RunState& runState_;
    KeyboardFocus& keyboardFocus_;
    std::shared_ptr<PluginModuleInstance> instrument_;
    std::shared_ptr<PluginModuleInstance> samplerPitch_;

    double deviation_ = 0.07;
    EvolveOptions evolveOptions_;
    // Never null.
    std::shared_ptr<const std::optional<StartingPoint>> startingPoint_
        = std::make_shared<const std::optional<StartingPoint>>();
    // Tasks of runs and previews not yet ended.
    int runTasks_ = 0;
    EvolveInputs inputs_;
};
