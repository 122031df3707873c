#pragma once

#include "chain/LFOCurve.h"
#include "chain/ModuleStore.h"
#include "chain/SlotRenderPlan.h"
#include "core/AudioBuffer.h"
#include "core/CancelToken.h"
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
class RenderWatch;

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

// The line of a render given up because its plug-in stopped answering: "Plugin
// render failed for <name> (it stopped answering)".
std::string stoppedAnsweringLine(const std::string& slotName);

// Writes a failure line to standard output, whole. Any thread.
void reportRenderFailure(const std::string& failureLine);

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

// The chain as the renders of one sound see it: the visit order and, per slot,
// whether it takes part, the passes a visit counts when the slot cannot render,
// and its render plan. Taken on the main thread, then only read, on any thread,
// by any number of renders at once: they all prepare from the slots as they were
// when the plan was taken.
struct ChainRenderPlan {
    struct Slot {
        bool isEnabled = false;
        int passes = 1;
        // None for a slot without a backend (or not visited).
        std::optional<SlotRenderPlan> plan;
    };

    // Slot positions, a position repeated for every loop pass.
    std::vector<int> order;
    // In chain order (Qt reserves the word "slots" as a macro).
    std::vector<Slot> chainSlots;
    double deviation = 0;

    // `plain`: every slot once in chain order, one pass each, no loops. Takes the
    // tempo's quarter note now. Main thread.
    static ChainRenderPlan take(const ModuleStore::Slots& plugins, double deviation,
        const std::vector<LFOCurve>& lfoCurves, bool plain);
};

// Sends one sound through the chain: each enabled slot prepares one job for this
// sound (its lit parameters moved within the plan's deviation), a loop's revisit
// resets the job to its prepared values, and a slot that fails (its job throws,
// gives nothing, or gives a sample that is not finite) passes the audio through
// unchanged and says so, with the reason, on standard output and in the result.
// Every plug-in pass advances `progress` by one, in a call posted to the main
// thread; a slot that stops early, fails or cannot run still counts all its
// passes. A cancelled `token` stops the walk before the next enabled slot, and
// the running slot within a block: modules and plug-in passes look at it
// between blocks, a wait for a plug-in instance ends on it, and what the slot
// made so far is dropped (the result is for a run that drops it too).
//
// Called on a render thread, where every job is made, prepared and rendered,
// under a RenderContext of the token and the watch. `watch`, when given, hears
// which slot the render is in and the job it made there, and its clock times
// the render's calls into plug-ins.
ChainRenderResult renderPlannedChain(const ChainRenderPlan& plan, AudioBufferPtr buffer,
    QPointer<EvolveProgress> progress, CancelTokenPtr token, RenderWatch* watch = nullptr);

// renderPlannedChain with a plan taken now, on a render thread while the
// caller's coroutine waits. Main thread.
QCoro::Task<ChainRenderResult> renderThroughChain(AudioBufferPtr buffer, ModuleStore::Slots plugins, double deviation,
    std::vector<LFOCurve> lfoCurves, bool plain, QPointer<EvolveProgress> progress, CancelTokenPtr token);

// Moves the progress on by `steps` in a call posted to the main thread, where a
// progress that is gone by then is left alone. Any thread.
void advanceProgressLater(QPointer<EvolveProgress> progress, int64_t steps);

// Each plug-in pass reaches the progress in a call posted to the main thread,
// which may still be queued when renderThroughChain's await returns. This
// resumes once every call posted before it has been delivered, so a hand-over
// or a finish shows the progress as it truly is and no late step pulls a
// finished bar back. Awaited on the main thread.
QCoro::Task<> progressStepsDelivered();
