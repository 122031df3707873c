#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PluginRenderJob;

// Where the render of one variation is in its chain, so that the main thread can
// give it up when its plug-in stops answering: it learns which slot the render
// hangs in and makes sure the slot's job is never used again, even should the
// call return one day. The render thread reports the slot it enters and the job
// it made there; the main thread may give up at any moment until the render
// thread reports the end. Any thread; every call takes a short lock.
class RenderWatch {
public:
    // Render thread, first: the render has begun.
    void start();
    // Any thread.
    bool hasStarted();
    // Render thread: the render moves into a slot (its display name), whose job
    // is not made yet.
    void enterSlot(std::string name);
    // Render thread: the slot's job, once made. A render given up meanwhile
    // abandons it at once.
    void setJob(std::shared_ptr<PluginRenderJob> job);
    // Render thread: the render left the slot.
    void leaveSlot();
    // Render thread, last: true when the render had been given up before.
    bool finish();

    // Main thread: gives the render up unless it finished or never began;
    // answers the name of the slot it is in (empty outside the chain's slots),
    // or none when nothing was given up.
    std::optional<std::string> giveUp();

private:
    std::mutex lock_;
    std::string slot_;
    std::shared_ptr<PluginRenderJob> job_;
    bool started_ = false;
    bool finished_ = false;
    bool givenUp_ = false;
};
