#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VST3PluginHost;

// Spare render instances of one VST3 class, so that a render normally costs a
// state load rather than a new instance. The last instance handed back is the
// first taken again; every kept instance stays until the pool goes. A pool that
// must not keep instances (a plug-in quirk) makes a new one for every check-out.
//
// A check-out that finds no spare instance makes one on its own thread, one at a
// time: while an instance is being made, other check-outs wait for it to be made
// or for a spare one to come back, whichever comes first, or for their render's
// cancel (RenderContext). Instances are released
// on the main thread only: the hosts themselves see to that, so an instance let
// go of here on another thread goes to the main thread's loop. An instance is
// checked in only once nothing uses it any more.
class VST3RenderPool {
public:
    // Makes a new instance of the class; none when it cannot. Any thread.
    using Make = std::function<std::shared_ptr<VST3PluginHost>()>;

    // A render instance.
    struct Instance {
        std::shared_ptr<VST3PluginHost> host;
    };

    VST3RenderPool(Make make, bool keepsInstances);

    // A spare instance, as it was handed back (neither stopped nor reset): the
    // last one handed back; otherwise a new one, or none in `host` when none can
    // be made. Throws RenderCancelled when the calling thread's render is
    // cancelled while it waits for an instance another check-out makes. Making
    // one is a call into the plug-in for the render's watch. Any thread.
    Instance checkOut();
    // Keeps the instance for a later check-out, or lets go of it when the pool
    // keeps none. Any thread.
    void checkIn(Instance instance);

    bool keepsInstances() const { return keepsInstances_; }
    // Instances waiting to be checked out. Any thread.
    size_t spareCount() const;

private:
    const Make make_;
    const bool keepsInstances_;
    mutable std::mutex lock_;
    // Told when an instance comes back or the one being made is done.
    std::condition_variable_any changed_;
    bool isMaking_ = false;
    std::vector<Instance> free_;
};
