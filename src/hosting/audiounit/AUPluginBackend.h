#pragma once

#include "chain/ParameterTouchFilter.h"
#include "chain/PluginBackend.h"
#include "hosting/EditorAudioThread.h"
#include "hosting/audiounit/AUPluginRenderJob.h"
#include "hosting/audiounit/AudioUnitComponent.h"
#include "hosting/audiounit/AudioUnitParameterTree.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class AUKeepAlive;
class AudioUnit;
class AudioUnitParameter;

// The backend of a slot that holds an Audio Unit, effect or instrument. It makes
// two instances of the component: the editor instance, which the user sees and
// edits, which takes every value and state the slot sets, is observed while the
// slot learns parameters and is kept processing while its window is open; and the
// render instance, never shown or observed, into which every render job copies
// the editor instance's full state before it moves its parameters and renders.
//
// Main thread: every operation, its making and its release. Made only by `make`,
// and always owned through a pointer that releases it on the main thread.
class AUPluginBackend final : public PluginBackend, public std::enable_shared_from_this<AUPluginBackend> {
public:
    // What the backend uses of its surroundings.
    struct Environment {
        // The thread that keeps editor instances processing; it must outlive the
        // backend.
        EditorAudioThread* editorAudio = &EditorAudioThread::shared();
        // Seconds of a monotonic clock; the steady clock when empty.
        std::function<double()> uptime;
        // How long the instances outlive the backend, unless the application is
        // terminating.
        std::chrono::milliseconds releaseDelay { 1000 };
    };

    // Lets only `make` construct a backend (through makeMainThreadOwned).
    class MakeToken {
        friend class AUPluginBackend;
        MakeToken() = default;
    };

    AUPluginBackend(MakeToken, std::shared_ptr<const AudioUnitComponent> component,
        std::shared_ptr<AudioUnit> editorAudioUnit, std::shared_ptr<AudioUnit> renderAudioUnit, Environment environment);

    // Instantiates the editor instance, then the render instance, out of process
    // when TIDEWHELK_AU_OUT_OF_PROCESS is "1" or, without that, when the
    // "auOutOfProcess" preference is true. Fails with the component's
    // AudioUnitError when either cannot be made.
    static std::shared_ptr<AUPluginBackend> make(std::shared_ptr<const AudioUnitComponent> component,
        Environment environment);
    static std::shared_ptr<AUPluginBackend> make(std::shared_ptr<const AudioUnitComponent> component);

    // Set when the application terminates: backends released then let their
    // instances go at once.
    static void setTerminating(bool terminating);
    static bool isTerminating();

    ~AUPluginBackend() override;

    QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() override;
    bool attachPreparedEditor() override { return true; }
    void closeEditor() override { }
    bool setParameterEditHandler(ParameterEditHandler handler) override;
    void removeParameterEditHandler() override;
    // The editor instance's full state after a settle; its jobs bring the render
    // instance to it one job at a time.
    std::shared_ptr<const RenderJobSource> renderJobSource() override;
    std::optional<double> defaultNormalizedValue(uint64_t parameterID) const override;
    std::optional<double> normalizedValue(uint64_t parameterID) const override;
    void setNormalizedValue(uint64_t parameterID, double value) override;
    std::optional<std::string> displayString(uint64_t parameterID) const override;
    // The editor instance's full state as a binary property list, after settling.
    std::optional<QByteArray> saveState() const override;
    // A property list in either form whose root is a dictionary becomes the editor
    // instance's full state; anything else changes nothing and answers false.
    bool loadState(const QByteArray& state) override;
    std::vector<PluginParameterInfo> genericEditorParameters() const override;
    // The editor instance's writable parameters in the unit's order, identified by
    // their addresses.
    std::vector<PluginParameterInfo> parameters() const override;
    bool hasEditor() const override { return hasEditor_; }
    bool isModulatable(uint64_t) const override { return true; }
    QCoro::Task<std::shared_ptr<NoteRenderJob>> makeNoteRenderJob(std::vector<uint64_t> parameterIDs, double deviation,
        ModulationSetup modulation) override;
    // The editor instance's full state as an .aupreset file named after the component.
    QCoro::Task<std::optional<QByteArray>> auPresetData() override;
    void setEditorAudioRunning(bool running) override;
    bool editorIsRunning() const override { return editorIsRunning_; }
    void setParameterListHandlers(ParameterListHandler) override { }

    // Makes sure the editor instance has processed what was set on it before its
    // state is read: with editor audio on, waits up to 0.25 s for two more blocks;
    // otherwise has four blocks rendered on the editor audio thread and waits up to
    // 5 s for them. Does nothing before editor audio was first prepared.
    void settle() const;

    const std::shared_ptr<const AudioUnitComponent>& component() const { return component_; }
    const std::shared_ptr<AudioUnit>& editorAudioUnit() const { return editorAudioUnit_; }
    const std::shared_ptr<AudioUnit>& renderAudioUnit() const { return renderAudioUnit_; }
    // The editor keep-alive once editor audio was first prepared.
    const std::shared_ptr<AUKeepAlive>& keepAlive() const { return keepAlive_; }

private:
    double uptime() const;
    AudioUnitParameter* editorParameter(uint64_t address) const;
    void refreshEditor(uint64_t address);
    bool prepareEditorAudio();

    // One installation of an edit handler: its touch filter and handler, shared by
    // its two observers, which hold the backend weakly.
    struct EditReporting {
        ParameterTouchFilter filter;
        ParameterEditHandler handler;
        std::shared_ptr<AudioUnitParameterTree> tree;
    };
    void reportEdit(ParameterTouchFilter::Event event, uint64_t address, EditReporting& reporting);

    const std::shared_ptr<const AudioUnitComponent> component_;
    const std::shared_ptr<AudioUnit> editorAudioUnit_;
    const std::shared_ptr<AudioUnit> renderAudioUnit_;
    const Environment environment_;
    std::optional<AudioUnitParameterTree::ObserverToken> parameterObserverToken_;
    std::optional<AudioUnitParameterTree::ObserverToken> gestureObserverToken_;
    // Held by every note render of this backend: they share the render instance.
    const std::shared_ptr<std::mutex> noteRenderLock_ = std::make_shared<std::mutex>();
    // Had by every effect job of this backend while it lives: they share it too.
    const std::shared_ptr<AURenderInstanceGate> renderGate_ = std::make_shared<AURenderInstanceGate>();
    std::map<uint64_t, float> initialValues_;
    bool editorIsRunning_ = false;
    std::shared_ptr<AUKeepAlive> keepAlive_;
    std::shared_ptr<EditorAudioThread::Client> audioClient_;
    std::shared_ptr<PluginEditorView> cachedViewController_;
    bool hasEditor_ = true;
    // Parameter events before this moment (uptime seconds) are echoes of values
    // the backend set, not the user's edits.
    double ignoreEditsUntil_ = 0;

    static inline std::atomic<bool> terminating_ { false };
};
