#pragma once

#include "app/evolve/EvolveInputs.h"
#include "app/source/SoundFileRead.h"
#include "app/source/SourceMode.h"
#include "chain/LFOCurve.h"
#include "app/services/Guarded.h"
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
class LFOState;
class ModuleStore;
class PluginModuleInstance;
class RenderColumns;
class RenderExport;
class SourcePanelState;

// What an Evolve tells of the chain's slots still loading (which it renders
// without), one line each, naming the slot by its place in the chain.
std::vector<std::string> stillLoadingLines(const std::vector<std::shared_ptr<PluginModuleInstance>>& chain);

// Evolve, Preview and listening: the Deviation and the Evolve options, the
// starting point taken before the first run, the run or preview going on and
// its task, and what plays (Play Original, the instrument's note, a render).
// The Evolve controls and the columns' playback bind to it directly.
//
// Main thread only; runs and previews are coroutines on the main thread whose
// renders go to the render pool. Each published value has a change signal,
// emitted only when the value really changes.
class EvolveSession : public QObject {
    Q_OBJECT
public:
    // Renders the instrument slot's note or MIDI sequence; `vary` moves its lit
    // parameters and note within the Deviation. None when no render came out.
    // `isStillWanted` is set for a note made only to be listened to: the
    // renderer asks it (on the main thread) before it renders and before each
    // retry of a silent start, and gives up once it answers false. Evolve and
    // Preview leave it empty.
    using NoteRenderer = std::function<QCoro::Task<std::optional<SoundItem>>(
        std::shared_ptr<PluginModuleInstance> instrument, std::vector<LFOCurve> curves, bool vary, double deviation,
        std::function<bool()> isStillWanted)>;

    // The window's objects a run reads and fills; each must outlive the session.
    struct Parts {
        AudioPlaybackEngine& audioEngine;
        ModuleStore& moduleStore;
        LFOState& lfoState;
        EvolveProgress& evolveProgress;
        CreatureWorld& creatureWorld;
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        // Held while a run or a preview goes.
        FailureNotices& failureNotices;
        std::shared_ptr<PluginModuleInstance> instrument;
        std::shared_ptr<PluginModuleInstance> samplerPitch;
    };

    // What the other sections of the window lend the session; the owner wires them.
    struct Links {
        // A document is being applied: no run starts.
        std::function<bool()> isApplyingDocument;
        std::function<SourceMode()> sourceMode;
        std::function<const std::optional<SourceSample>&()> source;
        std::function<const SampleSettings&()> sampleSettings;
        // In instrument mode a loaded instrument, otherwise a loaded sample.
        std::function<bool()> hasSource;
        // In browser mode an audio file chosen in the browser, otherwise hasSource.
        std::function<bool()> canEvolveFromSource;
        // The browser's selection when it is a listed sound file in browser mode.
        std::function<std::optional<QString>()> browserAudioSelection;
        // Loads the file as the sample, then evolves from it.
        std::function<QCoro::Task<>(QString path)> loadSampleAndEvolve;
        // Reads a sound file on the render pool.
        std::function<QFuture<SoundFileRead>(const QString& path)> readSoundFile;
        // Puts the keyboard on the renders.
        std::function<void()> giveRendersKeyboard;
        // Writes the Evolve menu's flags.
        std::function<void()> syncEvolveMenu;
        // Asks before renders never exported are discarded; empty: they may go.
        std::function<bool()> confirmDiscardUnexportedRenders;
    };

    EvolveSession(Parts parts, NoteRenderer noteRenderer, Links links, QObject* parent = nullptr);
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
    // only while canStartRun, from `source` or from the selected render;
    // Clear Columns and Restore Starting Point wait for the end of a run.
    // `source` must outlive this session.
    void registerCommands(CommandRegistry& commands, const SourcePanelState& source);

    // ---- Published state

    // Fraction of each parameter's range an Evolve moves, 0…1.
    double deviation() const { return deviation_; }
    void setDeviation(double deviation);
    const EvolveOptions& evolveOptions() const { return evolveOptions_; }
    void setEvolveOptions(EvolveOptions options);
    const std::optional<StartingPoint>& startingPoint() const { return startingPoint_; }
    void setStartingPoint(std::optional<StartingPoint> point);
    // An Evolve or Preview run is in progress.
    bool isEvolving() const { return isEvolving_; }
    void setIsEvolving(bool evolving);
    // No run is in progress and no document is being applied: Evolve, Evolve
    // Source and the previews may start, given something to start from. The
    // Evolve button, the Evolve menu and the E key all ask this.
    bool canStartRun() const { return !isEvolving_ && !links_.isApplyingDocument(); }
    // The latest preview or note request; a pending one holding another token is stale.
    const QUuid& noteRenderToken() const { return noteRenderToken_; }
    void setNoteRenderToken(const QUuid& token);
    // Tasks of runs and previews have not yet ended.
    bool hasRunTasks() const { return runTasks_ > 0; }
    // In browser mode an audio file chosen in the browser, otherwise a loaded
    // instrument or sample; canEvolveFromSourceMayHaveChanged follows it.
    bool canEvolveFromSource() const { return links_.canEvolveFromSource(); }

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
    // Asks the user before renders are discarded when some of them were never
    // exported; true when the renders may go.
    bool confirmDiscardUnexportedRenders();
    // The chain's slots, then the sampler's pitch slot, then the instrument slot.
    std::vector<std::shared_ptr<PluginModuleInstance>> dnaReceivingSlots() const;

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
    void isEvolvingChanged();
    // isEvolving changed, or a document began or ended being applied.
    void canStartRunMayHaveChanged();
    void noteRenderTokenChanged();
    // The source, its mode, the instrument or the browser's choice changed.
    void canEvolveFromSourceMayHaveChanged();
    // The task of a run or a preview has ended, after isEvolving went false.
    void runEnded();

private:
    // The inputs read the session's state and links at each call.
    friend class EvolveInputs;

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
    // A render that stands for the instrument slot as a parent: its name, no audio.
    SoundItem instrumentStandIn() const;

    AudioPlaybackEngine& audioEngine_;
    ModuleStore& moduleStore_;
    LFOState& lfoState_;
    EvolveProgress& evolveProgress_;
    CreatureWorld& creatureWorld_;
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    FailureNotices& failureNotices_;
    std::shared_ptr<PluginModuleInstance> instrument_;
    std::shared_ptr<PluginModuleInstance> samplerPitch_;
    NoteRenderer noteRenderer_;
    Links links_;

    double deviation_ = 0.07;
    EvolveOptions evolveOptions_;
    std::optional<StartingPoint> startingPoint_;
    bool isEvolving_ = false;
    QUuid noteRenderToken_ = QUuid::createUuid();
    // Tasks of runs and previews not yet ended.
    int runTasks_ = 0;
    EvolveInputs inputs_ { *this };
};
