#pragma once

#include "core/PluginWork.h"

#include <pluginterfaces/gui/iplugview.h>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

// The host's run loop as a Linux plug-in editor sees it, served by the main
// thread's Qt event loop: each registered timer is a QTimer, each watched file
// descriptor a QSocketNotifier for reading. The editor registers its handlers
// while attached and should remove them when it is removed; whatever it leaves
// behind is dropped by `clear`, which the host calls after detaching the view.
//
// Each call into a handler is recorded as the editor view's work of the plug-in
// set with setWorkPlugin (none: not recorded).
//
// It lives inside its host's callbacks, so its reference counting is a stub.
// Handlers are kept referenced while registered. Main thread only: calls from
// any other thread are refused.
class VST3RunLoop final : public Steinberg::Linux::IRunLoop {
public:
    VST3RunLoop();
    ~VST3RunLoop();
    VST3RunLoop(const VST3RunLoop&) = delete;
    VST3RunLoop& operator=(const VST3RunLoop&) = delete;

    Steinberg::tresult PLUGIN_API registerEventHandler(
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(
        Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    // The plug-in whose editor registers here; applies to handlers registered
    // from now on.
    void setWorkPlugin(PluginWork::Plugin plugin);
    // Stops and drops every timer and watch.
    void clear();
    int timerCount() const { return static_cast<int>(timers_.size()); }
    int watchCount() const { return static_cast<int>(watches_.size()); }

private:
    struct Timer;
    struct Watch;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::shared_ptr<const PluginWork::Plugin> workPlugin_;
};
