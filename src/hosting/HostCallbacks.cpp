/*
 * Answers the calls a plug-in instance makes on its host and passes them on to the closures the
 * owning host has set. The setters swap a closure in under closuresLock_; a request copies the
 * closure it needs under the same lock and calls the copy after letting go, so a closure may
 * itself call a setter without deadlock. Edits and restart requests are first checked against
 * syncingThread and dropped when they are echoes. Resizing also goes through isResizing_, which
 * needs no lock because it stays on the main thread.
 */
#include "hosting/HostCallbacks.h"

#include "core/HostDiagnostics.h"
#include "hosting/MainThread.h"

#include <cstdio>
#include <iterator>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct RestartFlagName {
    int32 flag;
    const char* name;
};

// The order here is the order of the names in restartFlagNames.
constexpr RestartFlagName restartFlagTable[] = {
    { kReloadComponent, "kReloadComponent" },
    { kIoChanged, "kIoChanged" },
    { kParamValuesChanged, "kParamValuesChanged" },
    { kLatencyChanged, "kLatencyChanged" },
    { kParamTitlesChanged, "kParamTitlesChanged" },
    { kMidiCCAssignmentChanged, "kMidiCCAssignmentChanged" },
    { kNoteExpressionChanged, "kNoteExpressionChanged" },
    { kIoTitlesChanged, "kIoTitlesChanged" },
    { kPrefetchableSupportChanged, "kPrefetchableSupportChanged" },
    { kRoutingInfoChanged, "kRoutingInfoChanged" },
};

// The result is built before the guard is released. The copy keeps what the closure captured alive
// during the call, even if a setter replaces the slot meanwhile; an absent closure copies as
// empty, which callers test for.
template <typename Closure>
Closure copyUnderLock(std::mutex& lock, const Closure& closure)
{
    const std::lock_guard guard(lock);
    return closure;
}

// The replaced closure is destroyed after the lock is let go, so that whatever it
// holds dies outside the lock.
template <typename Closure>
void replaceUnderLock(std::mutex& lock, Closure& slot, Closure closure)
{
    {
        const std::lock_guard guard(lock);
        std::swap(slot, closure);
    }
}

} // namespace

void HostCallbacks::setOnEdit(EditClosure closure)
{
    replaceUnderLock(closuresLock_, onEdit_, std::move(closure));
}

void HostCallbacks::setOnProcessorEdit(ProcessorEditClosure closure)
{
    replaceUnderLock(closuresLock_, onProcessorEdit_, std::move(closure));
}

void HostCallbacks::setOnRestart(RestartClosure closure)
{
    replaceUnderLock(closuresLock_, onRestart_, std::move(closure));
}

void HostCallbacks::setOnResize(ResizeClosure closure)
{
    replaceUnderLock(closuresLock_, onResize_, std::move(closure));
}

void HostCallbacks::setContainerSize(ContainerSizeClosure closure)
{
    replaceUnderLock(closuresLock_, containerSize_, std::move(closure));
}

// The lock is taken three times, so a performEdit running alongside may find one closure gone and
// another still set. The two resize closures stay.
void HostCallbacks::dropPluginRequestClosures()
{
    setOnEdit(nullptr);
    setOnProcessorEdit(nullptr);
    setOnRestart(nullptr);
}

// Only the calling thread decides: an edit made on another thread during a sync still goes
// through. While nothing is syncing, the stored default id equals no running thread.
bool HostCallbacks::isEchoOfHostSync() const
{
    return syncingThread && syncingThread->load(std::memory_order_acquire) == std::this_thread::get_id();
}

tresult PLUGIN_API HostCallbacks::beginEdit(ParamID id)
{
    if (isEchoOfHostSync())
        return kResultOk;
    if (const EditClosure edit = copyUnderLock(closuresLock_, onEdit_))
        edit(id);
    return kResultOk;
}

tresult PLUGIN_API HostCallbacks::performEdit(ParamID id, ParamValue value)
{
    // Counted before the echo test so that ignored calls are included.
    performEditCount.fetch_add(1, std::memory_order_relaxed);
    if (isEchoOfHostSync())
        return kResultOk;
    // The value travels only through this closure; onEdit_ is told just the id, after the value
    // has been handed over.
    if (const ProcessorEditClosure processorEdit = copyUnderLock(closuresLock_, onProcessorEdit_))
        processorEdit(id, value);
    if (const EditClosure edit = copyUnderLock(closuresLock_, onEdit_))
        edit(id);
    return kResultOk;
}

tresult PLUGIN_API HostCallbacks::endEdit(ParamID)
{
    return kResultOk;
}

// Bits without a name are left out once a known one is set: 2 gives "kIoChanged", and so does 2
// plus 1024, while 1024 alone gives "0x400" and 0 gives "0x0".
std::string HostCallbacks::restartFlagNames(int32 flags)
{
    std::string names;
    for (const RestartFlagName& entry : restartFlagTable) {
        if (flags & entry.flag)
            names += (names.empty() ? "" : "|") + std::string(entry.name);
    }
    if (names.empty()) {
        char hexadecimal[16];
        std::snprintf(hexadecimal, sizeof hexadecimal, "0x%x", static_cast<unsigned>(flags));
        names = hexadecimal;
    }
    return names;
}

tresult PLUGIN_API HostCallbacks::restartComponent(int32 flags)
{
    // Read once, so that the log line and the decision below agree.
    const bool ignored = isEchoOfHostSync();
    if (HostDiagnostics::isEnabled()) {
        HostDiagnostics::logCategory("restartComponent",
            (label.empty() ? std::string("?") : label) + " flags=" + restartFlagNames(flags) + " ("
                + std::to_string(flags) + ")" + (ignored ? " [echo of our own sync, ignored]" : "")
                + " mainThread=" + (isMainThread() ? "1" : "0"));
    }
    if (ignored)
        return kResultOk;
    if (flags & handledRestartFlags) {
        if (const RestartClosure restart = copyUnderLock(closuresLock_, onRestart_))
            restart(flags & handledRestartFlags);
    }
    // Other flags are reported even though the handled ones were acted on: kLatencyChanged with
    // kReloadComponent calls onRestart_ with kLatencyChanged alone and still answers
    // kNotImplemented.
    return (flags & ~handledRestartFlags) ? kNotImplemented : kResultOk;
}

tresult PLUGIN_API HostCallbacks::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
        return kInvalidArgument;
    if (isResizing_)
        return kResultFalse;
    const int32 width = newSize->right - newSize->left;
    const int32 height = newSize->bottom - newSize->top;
    if (const ContainerSizeClosure containerSize = copyUnderLock(closuresLock_, containerSize_)) {
        if (containerSize() == QSize(width, height))
            return kResultOk;
    }
    // Set before both calls below, since either may lead the plug-in to ask for a resize again.
    isResizing_ = true;
    if (const ResizeClosure resize = copyUnderLock(closuresLock_, onResize_))
        resize(width, height);
    view->onSize(newSize);
    isResizing_ = false;
    return kResultOk;
}

// Both bases derive from FUnknown, so the casts choose which base pointer is stored; a request for
// FUnknown gets the IComponentHandler one, the same each time. No reference is added because the
// counting is a stub.
tresult PLUGIN_API HostCallbacks::queryInterface(const TUID interfaceID, void** object)
{
    if (FUnknownPrivate::iidEqual(interfaceID, FUnknown::iid) || FUnknownPrivate::iidEqual(interfaceID, IComponentHandler::iid)) {
        *object = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(interfaceID, IPlugFrame::iid)) {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // The run loop is a member, so this pointer is valid only as long as this object.
    if (FUnknownPrivate::iidEqual(interfaceID, Linux::IRunLoop::iid)) {
        *object = static_cast<Linux::IRunLoop*>(&runLoop);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
