#pragma once

#include "chain/PluginRenderJob.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One slot's render of one sound: the job its backend made (already moved within
// the Deviation), how often the slot renders the sound (feedback passes
// included), and what each feedback pass moves.
struct PreparedPluginRender {
    std::shared_ptr<PluginRenderJob> job;
    // At least 1.
    int iterations = 1;
    // 0…1 of each parameter's range; every feedback pass moves the lit parameters
    // again by this much around the values the job was made with.
    double iterationDeviation = 0.1;
    // The lit parameters the job moves, in tracking-list order.
    std::vector<uint64_t> parameterIDs;

    // Renders the input `iterations` times, each feedback pass on the output of the
    // one before. Stops early, keeping what it has, when a pass gives silence (peak
    // at most 0.00001), a sample that is not finite or no samples (that pass's
    // output is dropped), when a buffer reaches maxFileSeconds (a longer feedback
    // output is cut there with a 0.05 s fade; a first output is never cut here) or
    // when `shouldContinue` answers false before a feedback pass. A failing pass
    // fails the whole render with that pass's exception, and a first pass whose
    // output holds a sample that is not finite fails it with NonFiniteOutputError.
    //
    // Prepares, renders and moves the job on the calling thread (a render
    // thread), which `onPass` (once per pass, silent ones included) and
    // `shouldContinue` are called on too.
    AudioBufferPtr render(const AudioBufferPtr& input, const std::function<void()>& onPass = {},
        const std::function<bool()>& shouldContinue = {}) const;
};
