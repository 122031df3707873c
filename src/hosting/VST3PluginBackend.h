#pragma once

#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "hosting/EditorAudioThread.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QThreadPool;
class VST3PluginHost;
class VST3RenderPool;
class VST3SilentBlocks;

// The backend of a slot that holds one VST3 class. It owns the editor instance:
// the instance whose window the user sees, which holds the settings and takes
// every value, state and edit. The editor instance never renders offline; renders
// and presets use render instances of the same class from a pool, brought to the
// editor instance's settings first.
//
// While the plug-in window is open the editor instance processes silence in real
// time on the editor audio thread, which carries the edits made in the window from
// its controller to its processor. Before the editor instance's state is read (a
// saved state, a preset), the backend settles: it waits until the processor has
// taken in the latest edits, by counting process calls while the window is open or
// by flushing a few blocks through the editor audio thread once it is closed.
//
// Main thread: every operation, its making and its release. Made only by `make`,
// and always owned through a pointer that releases it on the main thread.
class VST3PluginBackend final : public PluginBackend, public std::enable_shared_from_this<VST3PluginBackend> {
public:
    // The editor instance's real-time preparation.
    static constexpr double editorSampleRate = 44100.0;

    // What the backend uses of its surroundings.
    struct Environment {
        // The thread that keeps the editor instance processing; it must outlive
        // the backend.
        EditorAudioThread* editorAudio = &EditorAudioThread::shared();
        // Longest wait for a preset's render instance to process its silent blocks.
        double presetBlocksSeconds = 10.0;
        // Longest wait for `load` (the time-out of a class's check).
        double loadTimeoutSeconds = 90.0;
    };

    // The reason of a load given up after loadTimeoutSeconds, as a check words it.
    static constexpr const char* loadTimeoutReason = "Does not answer (time-out at the step load)";

    // Lets only `make` construct a backend (through makeMainThreadOwned).
    class MakeToken {
        friend class VST3PluginBackend;
        MakeToken() = default;
    };

    VST3PluginBackend(MakeToken, std::string bundlePath, bool isInstrument, std::string classID,
        std::shared_ptr<VST3PluginHost> editorHost, Environment environment);

    // Loads the editor instance of the class `classID` (the bundle's first class of
    // the kind when empty) from the bundle. Throws PluginBackendError with the
    // bridge's reason when it cannot be loaded.
    static std::shared_ptr<VST3PluginBackend> make(const std::string& bundlePath, bool isInstrument,
        const std::string& classID, Environment environment);
    static std::shared_ptr<VST3PluginBackend> make(const std::string& bundlePath, bool isInstrument,
        const std::string& classID);
    // The same, with the bundle opened and the editor instance made on a thread
    // of `loadingThreads` while the caller's coroutine waits; the backend is made
    // on the main thread once the instance is there, and lives there. A saved
    // state is read and loaded on that same thread, before the main thread
    // sees the instance (initialStateAccepted tells how it went). A load that
    // has not returned after the environment's loadTimeoutSeconds is given up
    // (PluginLoadGivenUp with loadTimeoutReason): the pool runs another thread
    // in place of the one it holds, and takes that one back should it return.
    static QCoro::Task<std::shared_ptr<VST3PluginBackend>> load(std::string bundlePath, bool isInstrument,
        std::string classID, Environment environment, QThreadPool* loadingThreads, SavedStateReader state = {});

    ~VST3PluginBackend() override;

    // The plug-in's editor view, prepared on the editor instance; its preferred
    // size follows every size the plug-in asks for. None when the plug-in has no
    // editor that embeds in an X11 window.
    QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() override;
    // Attaches the prepared view to the container its window gave it.
    bool attachPreparedEditor() override;
    void closeEditor() override;
    // Every edit the plug-in reports marks its parameter as touched, then the
    // handler hears it.
    bool setParameterEditHandler(ParameterEditHandler handler) override;
    void removeParameterEditHandler() override;
    // The editor instance's settings after a settle (VST3RenderJobSource): its
    // jobs run on render instances brought to them.
    std::shared_ptr<const RenderJobSource> renderJobSource() override;
    // The same for an instrument, the job made on a render thread while the
    // caller waits; none (and a diagnostics line) for an effect.
    QCoro::Task<std::shared_ptr<NoteRenderJob>> makeNoteRenderJob(std::vector<uint64_t> parameterIDs,
        double deviation, ModulationSetup modulation) override;
    // None for a parameter the plug-in does not know.
    std::optional<double> defaultNormalizedValue(uint64_t parameterID) const override;
    std::optional<double> normalizedValue(uint64_t parameterID) const override;
    // Marks the parameter as touched and sets it on the controller and, with the
    // next block, on the processor.
    void setNormalizedValue(uint64_t parameterID, double value) override;
    std::optional<std::string> displayString(uint64_t parameterID) const override;
    // The state blob of component and controller, after settling.
    std::optional<QByteArray> saveState() const override;
    bool loadState(const QByteArray& state) override;
    // The class actually loaded.
    std::optional<std::string> classID() const override;
    // Whether the editor instance took the state it was loaded with; none
    // when it was loaded without one.
    const std::optional<bool>& initialStateAccepted() const { return initialStateAccepted_; }
    std::vector<PluginParameterInfo> genericEditorParameters() const override;
    // The parameters the user may move, in the plug-in's order.
    std::vector<PluginParameterInfo> parameters() const override;
    bool hasEditor() const override;
    bool isModulatable(uint64_t) const override { return true; }
    // A .vstpreset file of the editor instance's full settings, taken from a render
    // instance that loaded them, took the touched values and processed silence.
    QCoro::Task<std::optional<QByteArray>> vstPresetData() override;
    void setEditorAudioRunning(bool running) override;
    bool editorIsRunning() const override { return editorIsRunning_; }
    void setParameterListHandlers(ParameterListHandler handler) override;
    std::string diagnostics() const override;

    // Waits until the editor instance's processor has taken in the latest edits:
    // with editor audio on, up to 0.25 s for two more process calls; otherwise,
    // once prepared, up to 5 s for four blocks run on the editor audio thread.
    // Does nothing before editor audio was first prepared.
    void settle() const;
    // Sets every touched parameter's value of the editor instance on `instance`.
    void copyTouchedValues(VST3PluginHost& instance) const;

    const std::shared_ptr<VST3PluginHost>& editorHost() const { return editorHost_; }
    bool isInstrument() const { return isInstrument_; }
    const std::set<uint64_t>& touchedParameterIDs() const { return touchedParameterIDs_; }
    // The pool of render instances, made on first use from the quirk table.
    const std::shared_ptr<VST3RenderPool>& renderPool();
    // Whether a settle is waiting in the main thread's queue.
    bool settleIsScheduled() const { return settleIsScheduled_; }
    // Whether a pump is registered with the editor audio thread.
    bool isPumping() const { return audioClient_ != nullptr; }

private:
    void scheduleSettle();

    std::optional<bool> initialStateAccepted_;

    const std::string bundlePath_;
    const bool isInstrument_;
    const std::string requestedClassID_;
    const std::shared_ptr<VST3PluginHost> editorHost_;
    const Environment environment_;
    EditorAudioThread& editorAudio_;
    std::set<uint64_t> touchedParameterIDs_;
    bool editorIsRunning_ = false;
    // The editor instance's silent blocks, once it was prepared for real time.
    std::shared_ptr<VST3SilentBlocks> editorBlocks_;
    std::shared_ptr<EditorAudioThread::Client> audioClient_;
    std::shared_ptr<VST3RenderPool> renderPool_;
    bool settleIsScheduled_ = false;
    // The view of the last makeEditorViewController, while its window keeps it.
    std::weak_ptr<PluginEditorView> editorView_;
};
