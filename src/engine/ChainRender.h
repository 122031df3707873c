#pragma once

#include "chain/LFOCurve.h"
#include "chain/ModuleStore.h"
#include "core/AudioBuffer.h"
#include "engine/CancelToken.h"
#include "engine/DNA.h"
#include "engine/EvolveProgress.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

class PluginModuleInstance;

// What a sound became on its way through the chain, and the values each slot
// that was prepared rendered with (chain order, one entry per slot).
struct ChainRenderResult {
    AudioBufferPtr buffer; // the input buffer when nothing rendered
    std::vector<DNA::Slot> slotEntries;
    // The failure line of each slot whose render failed, once each, in the order
    // they failed; the same lines went to standard output.
    std::vector<std::string> failureLines;
};

// The line a failed slot writes: "Plugin render failed for <name>; passing
// audio through unchanged", followed by " (<reason>)" when the failure said why.
std::string renderFailureLine(const std::string& slotName, const std::optional<std::string>& reason);

// Why a render failed, in words, from what it threw; none when it did not say.
std::optional<std::string> renderFailureReason(std::exception_ptr failure);

// Appends the lines of `more` that `lines` does not hold yet, in their order.
void gatherFailureLines(std::vector<std::string>& lines, const std::vector<std::string>& more);

// The slot positions one sound visits, following the active loops; none when the
// walk would take more than ModuleStore::maximumSlotVisits visits. Main thread.
std::optional<std::vector<int>> chainSlotOrder(const ModuleStore::Slots& plugins);

// Plug-in passes one sound takes: with `plain` one per enabled slot; otherwise
// each visit of an enabled slot counts its effective feedback iterations. None
// when the loop walk is too long. Main thread (reads the slots and preferences).
std::optional<int> pluginPassesPerSound(const ModuleStore::Slots& plugins, bool plain);

// Sends one sound through the chain: each enabled slot prepares one job for this
// sound (its lit parameters moved within `deviation`), a loop's revisit resets
// the job to its prepared values, and a slot that fails (its job throws, gives
// nothing, or gives a sample that is not finite) passes the audio through
// unchanged and says so, with the reason, on standard output and in the result.
// Every plug-in pass advances `progress` by one; a slot that stops early, fails
// or cannot run still counts all its passes. A cancelled `token` stops the walk
// before the next enabled slot and the running slot's feedback passes at their
// next check.
//
// Bound to the main thread and awaited there; the passes run on the render
// thread pool.
QCoro::Task<ChainRenderResult> renderThroughChain(AudioBufferPtr buffer, ModuleStore::Slots plugins, double deviation,
    std::vector<LFOCurve> lfoCurves, bool plain, QPointer<EvolveProgress> progress, CancelTokenPtr token);

// Each plug-in pass reaches the progress in a call posted to the main thread,
// which may still be queued when renderThroughChain's await returns. This
// resumes once every call posted before it has been delivered, so a hand-over
// or a finish shows the progress as it truly is and no late step pulls a
// finished bar back. Awaited on the main thread.
QCoro::Task<> progressStepsDelivered();
