#pragma once

#include "app/document/DocumentFingerprint.h"
#include "app/document/SampleRef.h"
#include "app/document/SlotCapture.h"
#include "app/project/ProjectController.h"
#include "app/services/Guarded.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class AudioPlaybackEngine;
class ChainPanelState;
class CreatureWorld;
class EvolveProgress;
class EvolveSession;
class KeyboardNavigation;
class LFOState;
class ModuleStore;
class RenderColumns;
class RenderExport;
class RunState;
class PluginModuleInstance;
class SourcePanelState;

// The window's side of project documents: the document made from the working
// state (to save, or to fingerprint for the dirty check), an opened document
// applied to it with its sample restored, the unexported-renders question and
// the shut-down. These are the project controller's hooks; the controller
// keeps the file, the title and the dirty flag.
//
// Main thread only; a document is applied by a coroutine on the main thread
// whose slot and sample loads go elsewhere. A hosted plug-in's slot (one whose
// own code runs to make it) does not hold the apply up: the document is in
// place with the slot loading, as a slot filled from the picker shows it, and
// its load goes on while the window uses the document (the project
// controller's settle). Each published value has a change signal, emitted only
// when the value really changes.
class ProjectBinding : public QObject {
    Q_OBJECT
public:
    // The window's objects a document is made from and applied to; each must
    // outlive the binding.
    struct Parts {
        AudioPlaybackEngine& audioEngine;
        ModuleStore& moduleStore;
        LFOState& lfoState;
        EvolveProgress& evolveProgress;
        CreatureWorld& creatureWorld;
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        SourcePanelState& sourcePanel;
        ChainPanelState& chainPanel;
        EvolveSession& evolveSession;
        // Keyboard on the chain's top once a document is applied.
        KeyboardNavigation& keyboard;
        // The binding sets whether a document is being applied.
        RunState& runState;
    };

    // `pluginLoadCheck`: the step before a document's hosted plug-in loads
    // (makePluginLoadCheck); without one, only what the registry vouches for
    // already loads.
    ProjectBinding(Parts parts, PluginLoadCheck pluginLoadCheck, QObject* parent = nullptr);
    ~ProjectBinding() override;

    // `action` run on this binding while it exists (guardedBy); every closure
    // handed to the project controller is made through it.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    // A document is being applied to the window (RunState::isApplyingDocument):
    // the window follows the project controller's isApplying here. Evolve,
    // Evolve Source and Preview are refused meanwhile, so no run starts on a
    // half-restored chain.
    void setApplyingDocument(bool applying);

    // The hooks of the project controller, each inert once the binding is
    // gone. Its apply answers no remarks: its settle answers them all, in the
    // order applyProjectFile gives them.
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
    // How many changes of what a document holds were announced: a slot's
    // revision, the chain's slots, the source, the LFO curves, the Evolve
    // settings and starting point, the tempo and the start creature.
    // documentChanged goes out with each.
    uint64_t documentRevision() const { return documentRevision_; }
    // The dirty check's fingerprint of the working state: only the parts that
    // changed since the last call are encoded again.
    std::optional<QByteArray> projectFingerprint(const std::optional<QUrl>& documentURL);
    // The project controller's digestLargeParts: the digests the fingerprint
    // lacks, made at once when they are few, else on a render thread.
    bool digestFingerprintParts(std::function<void()> done);
    // Replaces the working state with the document, after the run going on has
    // ended; a locked chain or source panel keeps its content. Answers, once the
    // slots' plug-ins have loaded too, the remarks in the order chain slots,
    // instrument, sampler pitch slot, sample. Sample loads are refused while
    // the document is put in place.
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

signals:
    void documentChanged();

private:
    // A hosted plug-in's slot of the document being applied that is still to load.
    struct DocumentPluginLoad {
        // Where its remarks go among the document's.
        size_t remarkIndex = 0;
        std::shared_ptr<PluginModuleInstance> slot;
        PendingPluginLoad load;
        // The sampler's pitch slot: the built-in Pitch module stands in when it fails.
        bool isSamplerPitch = false;
    };
    // What an apply has to say, and the loads it left running.
    struct DocumentLoads {
        uint64_t apply = 0;
        int running = 0;
        // One entry per slot and one for the sample, in document order.
        std::vector<QStringList> remarks;
        ProjectController::KeepClean keepClean;
        // Finished once the loads have ended, or another apply replaced them.
        std::shared_ptr<QPromise<void>> ended;
    };

    void connectDocumentAnnouncements();
    void followSlot(const PluginModuleInstance& slot);
    void noteDocumentChange();
    static QCoro::Task<QStringList> applyDocument(QPointer<ProjectBinding> self, ProjectFile document,
        std::optional<QUrl> documentURL);
    static QCoro::Task<QStringList> restoreDocumentSample(QPointer<ProjectBinding> self, ProjectFile document,
        std::optional<QUrl> documentURL);
    // The project controller's settle: waits until the plug-ins of the last
    // document applied have loaded (or failed to); each that loaded changes
    // the state through `keepClean`, the dirty check seeing the slot as it was
    // while loading just before. Answers the remarks of applyProjectFile; none
    // once another document was applied first.
    static QCoro::Task<std::optional<QStringList>> settle(QPointer<ProjectBinding> self,
        ProjectController::KeepClean keepClean);
    class RestoreSteps;
    // Starts the loads, one task per slot, their checks one at a time in
    // document order, in steps of `steps`; stops when another apply took over.
    static QCoro::Task<> startDocumentLoads(QPointer<ProjectBinding> self, std::vector<DocumentPluginLoad> loads,
        RestoreSteps& steps);
    static QCoro::Task<> loadDocumentPlugin(QPointer<ProjectBinding> self, uint64_t apply, DocumentPluginLoad load,
        PluginLoadCheck check);
    // One of the apply's loads has ended (or been overtaken).
    void documentLoadEnded(uint64_t apply);
    // Whatever an earlier apply left loading no longer counts.
    void dropDocumentLoads();
    void writeRenderBornSample();
    // The document without its slots, LFO curves and starting point.
    ProjectFile makeDocumentShell(bool forWriting, const std::optional<QUrl>& documentURL);
    DocumentFingerprint::Parts fingerprintParts();
    // Runs the work on a render thread, keeps its digests, then calls `done`
    // (when given) whether the binding is still there or not.
    static QCoro::Task<> digestOffMainThread(QPointer<ProjectBinding> self, DocumentFingerprint::Work work,
        std::function<void()> done);
    // The digests gathered while a document was restored, with the starting
    // point's.
    static QCoro::Task<> digestRestored(QPointer<ProjectBinding> self, DocumentFingerprint::Work digests);

    AudioPlaybackEngine& audioEngine_;
    ModuleStore& moduleStore_;
    LFOState& lfoState_;
    EvolveProgress& evolveProgress_;
    CreatureWorld& creatureWorld_;
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    SourcePanelState& sourcePanel_;
    ChainPanelState& chainPanel_;
    EvolveSession& evolveSession_;
    KeyboardNavigation& keyboard_;
    RunState& runState_;
    PluginLoadCheck pluginLoadCheck_;
    std::unique_ptr<DocumentFingerprint> documentFingerprint_;
    uint64_t applies_ = 0;
    std::optional<DocumentLoads> documentLoads_;
    // Slots the fingerprint sees as other slots: one whose plug-in has just
    // loaded, as it was while loading, for the moment keepClean looks.
    std::unordered_map<const PluginModuleInstance*, const PluginModuleInstance*> fingerprintStandIns_;
    uint64_t documentRevision_ = 0;
};
