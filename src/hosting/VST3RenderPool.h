#pragma once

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
// Instances are released on the main thread only: the hosts themselves see to
// that, so an instance let go of here on another thread goes to the main thread's
// loop. An instance is checked in only once nothing uses it any more.
class VST3RenderPool {
public:
    // Makes a new instance of the class; none when it cannot. Main thread.
    using Make = std::function<std::shared_ptr<VST3PluginHost>()>;

    VST3RenderPool(Make make, bool keepsInstances);

    // A spare instance, stopped, or else a new one from `make`. Main thread.
    std::shared_ptr<VST3PluginHost> checkOut();
    // Keeps the instance for a later check-out, as it is, or lets go of it when
    // the pool keeps none. Any thread.
    void checkIn(std::shared_ptr<VST3PluginHost> instance);

    bool keepsInstances() const { return keepsInstances_; }
    // Instances waiting to be checked out. Any thread.
    size_t spareCount() const;

private:
    const Make make_;
    const bool keepsInstances_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<VST3PluginHost>> free_;
};
