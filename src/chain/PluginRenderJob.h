#pragma once

#include "core/AudioBuffer.h"

#include <cstdint>
#include <map>
#include <vector>

// Renders one sound through an effect whose parameters were moved within the
// Deviation when the job was made. Made from its backend's render job source on
// any thread, then used by one thread at a time: the one that makes it, or the
// one render thread it is handed to, where it is prepared, rendered and moved
// between passes. A job guards its own state.
class PluginRenderJob {
public:
    virtual ~PluginRenderJob() = default;

    // The rendered sound. Fails by throwing an exception derived from
    // std::exception; stops by throwing RenderCancelled when the render it is
    // part of is cancelled (RenderContext), within a block.
    virtual AudioBufferPtr render(const AudioBufferPtr& input) = 0;

    // The normalised values the job was made with, after its move within the
    // Deviation (a render's DNA records them). Any thread.
    virtual std::map<uint64_t, double> normalizedValues() const = 0;

    // Moves the listed parameters again within the deviation before the next feedback pass.
    virtual void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) = 0;

    // Gets the job ready to render at that rate; nothing to do by default.
    virtual void prepareToRender(double sampleRate);

    // The job's plug-in stopped answering inside it and the render was given up:
    // whatever the job holds of the plug-in must never be used again, even if
    // the call returns one day. Called on the main thread while the job's own
    // thread may still be inside it; nothing to do by default.
    virtual void abandon();
};
