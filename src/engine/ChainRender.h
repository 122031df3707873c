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
#include <map>
#include <optional>
#include <vector>

class PluginModuleInstance;

// What a sound became on its way through the chain, and the values each slot
// that was prepared rendered with (chain order, one entry per slot).
struct ChainRenderResult {
    AudioBufferPtr buffer; // the input buffer when nothing rendered
    std::vector<DNA::Slot> slotEntries;
};

// The slot positions one sound visits, following the active loops; none when the
// walk would take more than ModuleStore::maximumSlotVisits visits. Main thread.
std::optional<std::vector<int>> chainSlotOrder(const ModuleStore::Slots& plugins);

// Plug-in passes one sound takes: with `plain` one per enabled slot; otherwise
// each visit of an enabled slot counts its effective feedback iterations. None
// when the loop walk is too long. Main thread (reads the slots and preferences).
std::optional<int> pluginPassesPerSound(const ModuleStore::Slots& plugins, bool plain);

// Sends one sound through the chain: each enabled slot prepares one job for this
// sound (its lit parameters moved within `deviation`), a loop's revisit resets
// the job to its prepared values, and a slot that fails passes the audio through
// unchanged and says so on standard output. Every plug-in pass advances
// `progress` by one; a slot that stops early, fails or cannot run still counts
// all its passes. A cancelled `token` stops the walk before the next enabled slot
// and the running slot's feedback passes at their next check.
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
