#pragma once

#include "hosting/VST3RunLoop.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The host as one plug-in instance sees it: the component handler given to its
// controller and the frame given to its editor view, which also offers the run
// loop a Linux editor needs. It lives inside its
// VST3PluginHost; its reference counting is a stub (both directions answer 1000
// and nothing is freed).
//
// The closures are how the owning host hears of the plug-in's requests; each may
// be absent. The plug-in may call the handler from any thread, so the closures are
// swapped and read under a lock and called outside it.
class HostCallbacks final : public Steinberg::Vst::IComponentHandler, public Steinberg::IPlugFrame {
public:
    using EditClosure = std::function<void(Steinberg::Vst::ParamID)>;
    using ProcessorEditClosure = std::function<void(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue)>;
    using RestartClosure = std::function<void(Steinberg::int32 flags)>;
    using ResizeClosure = std::function<void(Steinberg::int32 width, Steinberg::int32 height)>;
    // The editor container's current size; an empty size when the container is gone.
    using ContainerSizeClosure = std::function<QSize()>;

    // The restart flags the host acts on or accepts: input/output changed, parameter
    // values changed, latency changed, parameter titles changed.
    static constexpr Steinberg::int32 handledRestartFlags = Steinberg::Vst::kIoChanged
        | Steinberg::Vst::kParamValuesChanged | Steinberg::Vst::kLatencyChanged | Steinberg::Vst::kParamTitlesChanged;

    void setOnEdit(EditClosure closure);
    void setOnProcessorEdit(ProcessorEditClosure closure);
    void setOnRestart(RestartClosure closure);
    void setOnResize(ResizeClosure closure);
    void setContainerSize(ContainerSizeClosure closure);
    // Drops onEdit, onProcessorEdit and onRestart, so that no late call from the
    // plug-in reaches a host that is going away.
    void dropPluginRequestClosures();

    // The plug-in's name, for log lines. Set once while loading, before the plug-in
    // is given the handler.
    std::string label;
    // The thread on which the host is pushing values into the controller itself
    // (no thread while it is not): edits and restart requests that the controller
    // makes on that thread meanwhile are echoes of the host and are ignored.
    const std::atomic<std::thread::id>* syncingThread = nullptr;
    // The run loop the frame offers the editor view.
    VST3RunLoop runLoop;
    // Every perform-edit call, ignored or not.
    std::atomic<int64_t> performEditCount { 0 };

    // Ignored on the thread that syncs while it does; otherwise onEdit.
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    // Counted; ignored on the thread that syncs while it does; otherwise
    // onProcessorEdit, then onEdit.
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    // Logged; ignored on the thread that syncs while it does; the handled flags go
    // to onRestart. Not implemented when any other flag is set.
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    // Main thread. The application's window takes the new size first (onResize),
    // then the view is told its size. A request from inside the view's own
    // resize is refused; a request for the container's current size does nothing.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    // "kIoChanged|kLatencyChanged", or "0x…" when none of the known flags is set.
    static std::string restartFlagNames(Steinberg::int32 flags);

private:
    bool isEchoOfHostSync() const;

    std::mutex closuresLock_;
    EditClosure onEdit_;
    ProcessorEditClosure onProcessorEdit_;
    RestartClosure onRestart_;
    ResizeClosure onResize_;
    ContainerSizeClosure containerSize_;
    // Main thread: a resize is under way.
    bool isResizing_ = false;
};
