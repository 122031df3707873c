#pragma once

#include "core/AudioBuffer.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <vector>

// Renders one sound through an effect whose parameters were moved within the
// Deviation when the job was made. Made on the main thread by its backend, then
// used by the one render task that owns it: `prepareToRender` and `mutate` are
// entered and finished on that task's executor, `render` processes on the calling
// thread. Used by one render at a time; a job guards its own state.
class PluginRenderJob {
public:
    virtual ~PluginRenderJob() = default;

    // The rendered sound. Fails by throwing an exception derived from std::exception.
    // Called on a render thread.
    virtual AudioBufferPtr render(const AudioBufferPtr& input) = 0;

    // The normalised values the job was made with, after its move within the
    // Deviation (a render's DNA records them).
    virtual std::map<uint64_t, double> normalizedValues() const = 0;

    // Moves the listed parameters again within the deviation before the next feedback pass.
    virtual QCoro::Task<> mutate(std::vector<uint64_t> parameterIDs, double deviation) = 0;

    // Gets the job ready to render at that rate; nothing to do by default.
    virtual QCoro::Task<> prepareToRender(double sampleRate);
};
