#pragma once

#include "core/RenderContext.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PluginRenderJob;

// Where the render of one sound is in its chain, so that the main thread can
// give it up when its plug-in stops answering: it learns which slot the render
// hangs in and since when the render's call into plug-in code has not
// returned, and makes sure the slot's job is never used again, even should the
// call return one day. The render thread reports the slot it enters and the
// job it made there, and stamps its calls into plug-in code on the watch's
// clock (through its RenderContext); the main thread may give up at any moment
// until the render thread reports the end. Any thread; the slot and the job
// take a short lock, the clock none.
class RenderWatch {
public:
    // Render thread, first: the render has begun.
    void start();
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

    // What the render's calls into plug-in code stamp.
    RenderContext::PluginCallClock& pluginCalls() { return pluginCalls_; }
    // When the call into plug-in code under way began; none while the render
    // is in its own code. Any thread.
    std::optional<RenderContext::Clock::time_point> pluginCallStart() const { return pluginCalls_.callStart(); }

    // Main thread: gives the render up when it is still inside the call into
    // plug-in code that began at `callStart`; answers the name of the slot it
    // is in (empty outside the chain's slots), or none when nothing was given
    // up (the render finished or left that call meanwhile).
    std::optional<std::string> giveUp(RenderContext::Clock::time_point callStart);

private:
    std::mutex lock_;
    std::string slot_;
    std::shared_ptr<PluginRenderJob> job_;
    bool started_ = false;
    bool finished_ = false;
    bool givenUp_ = false;
    RenderContext::PluginCallClock pluginCalls_;
};
