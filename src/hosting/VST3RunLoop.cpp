#include "hosting/VST3RunLoop.h"

#include "hosting/MainThread.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Linux;

namespace {

// A QObject may not be destroyed inside its own signal, and a plug-in often
// unregisters a timer from that timer's own call: such objects are cut off at
// once and deleted by the event loop. Their connections hold the handler only as
// a plain pointer, so nothing of the plug-in is touched after this call.
template <typename Object>
void retire(Object* object)
{
    object->disconnect();
    object->deleteLater();
}

// A call into the editor's handler, recorded as its view's work.
template <typename Call>
void callView(const std::shared_ptr<const PluginWork::Plugin>& plugin, Call call)
{
    if (!plugin) {
        call();
        return;
    }
    const PluginWork::Scope viewing(PluginWork::Kind::editorView, *plugin);
    call();
}

} // namespace

struct VST3RunLoop::Timer {
    IPtr<ITimerHandler> handler;
    QTimer* timer = nullptr;

    ~Timer()
    {
        timer->stop();
        retire(timer);
    }
};

struct VST3RunLoop::Watch {
    IPtr<IEventHandler> handler;
    QSocketNotifier* notifier = nullptr;

    ~Watch()
    {
        notifier->setEnabled(false);
        retire(notifier);
    }
};

VST3RunLoop::VST3RunLoop() = default;

VST3RunLoop::~VST3RunLoop() { clear(); }

tresult PLUGIN_API VST3RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
    if (!handler || fd < 0 || !isMainThread())
        return kInvalidArgument;
    auto watch = std::make_unique<Watch>();
    watch->handler = handler;
    watch->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(watch->notifier, &QSocketNotifier::activated, watch->notifier,
        [handler, fd, plugin = workPlugin_] { callView(plugin, [&] { handler->onFDIsSet(fd); }); });
    watches_.push_back(std::move(watch));
    return kResultOk;
}

tresult PLUGIN_API VST3RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    if (!handler || !isMainThread())
        return kInvalidArgument;
    const auto removed = std::remove_if(watches_.begin(), watches_.end(),
        [handler](const std::unique_ptr<Watch>& watch) { return watch->handler.get() == handler; });
    if (removed == watches_.end())
        return kResultFalse;
    watches_.erase(removed, watches_.end());
    return kResultOk;
}

tresult PLUGIN_API VST3RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    if (!handler || !isMainThread())
        return kInvalidArgument;
    auto timer = std::make_unique<Timer>();
    timer->handler = handler;
    timer->timer = new QTimer;
    timer->timer->setInterval(static_cast<int>(std::min<TimerInterval>(milliseconds, std::numeric_limits<int>::max())));
    QObject::connect(timer->timer, &QTimer::timeout, timer->timer,
        [handler, plugin = workPlugin_] { callView(plugin, [&] { handler->onTimer(); }); });
    timer->timer->start();
    timers_.push_back(std::move(timer));
    return kResultOk;
}

tresult PLUGIN_API VST3RunLoop::unregisterTimer(ITimerHandler* handler)
{
    if (!handler || !isMainThread())
        return kInvalidArgument;
    const auto removed = std::remove_if(timers_.begin(), timers_.end(),
        [handler](const std::unique_ptr<Timer>& timer) { return timer->handler.get() == handler; });
    if (removed == timers_.end())
        return kResultFalse;
    timers_.erase(removed, timers_.end());
    return kResultOk;
}

void VST3RunLoop::setWorkPlugin(PluginWork::Plugin plugin)
{
    workPlugin_ = std::make_shared<const PluginWork::Plugin>(std::move(plugin));
}

void VST3RunLoop::clear()
{
    // Moved out first: a handler released here may call back into the loop.
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<std::unique_ptr<Watch>> watches;
    timers.swap(timers_);
    watches.swap(watches_);
}

tresult PLUGIN_API VST3RunLoop::queryInterface(const TUID interfaceID, void** object)
{
    if (FUnknownPrivate::iidEqual(interfaceID, FUnknown::iid) || FUnknownPrivate::iidEqual(interfaceID, IRunLoop::iid)) {
        *object = static_cast<IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
