/*
 * Renders a sound through a chain of plug-in slots and reports the slots that fail.
 * ChainRenderPlan::take captures the visit order and each slot's settings, and renderPlannedChain
 * walks that order, feeding each slot's output to the next and keeping one prepared job per slot
 * across loop revisits. renderThroughChain joins the two: it takes the plan on the calling thread
 * and gives the walk to the render pool. Progress comes back as calls queued to the application's
 * thread, and progressStepsDelivered waits its turn in that same queue.
 */
#include "engine/ChainRender.h"

#include "chain/ChainLoop.h"
#include "chain/PluginModuleInstance.h"
#include "chain/PreparedPluginRender.h"
#include "core/RenderContext.h"
#include "core/RenderThreadPool.h"
#include "core/Tempo.h"
#include "engine/PassCounter.h"
#include "engine/PluginRenderError.h"
#include "engine/RenderWatch.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QException>
#include <QMetaObject>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Passes a visit counts when it cannot render.
int passesOfVisit(const PluginModuleInstance& slot, bool plain)
{
    return plain ? 1 : PluginModuleInstance::effectiveIterations(slot.feedbackIterations());
}

// Resumes the awaiting coroutine from a call posted to the main thread's event
// queue now. The queue delivers posted calls in the order they were posted, so
// when this one arrives every call posted before it has arrived too.
struct EarlierPostedCallsDelivered {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        // The queued connection is essential: a direct call on the main thread would resume at
        // once, ahead of the calls still waiting. The coroutine stays suspended until the event
        // loop reaches this call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

std::string renderFailureLine(const std::string& slotName, const std::optional<std::string>& reason)
{
    std::string line = "Plugin render failed for " + slotName + "; passing audio through unchanged";
    if (reason && !reason->empty())
        line += " (" + *reason + ")";
    return line;
}

std::string stoppedAnsweringLine(const std::string& slotName)
{
    return "Plugin render failed for " + slotName + " (it stopped answering)";
}

void reportRenderFailure(const std::string& failureLine)
{
    // The newline is joined on first so that one fwrite carries the whole line. The stream is
    // locked per call, so lines from several render threads do not mix.
    const std::string line = failureLine + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::optional<std::string> renderFailureReason(std::exception_ptr failure)
{
    if (!failure)
        return std::nullopt;
    // Rethrowing is how the type behind an exception_ptr is found. QUnhandledException is itself a
    // std::exception, so it has to be caught before the general handler, or the wrapper's text
    // would hide the real reason. A wrapper holding nothing ends in the null check above.
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& wrapped) {
        // What a render thread threw, as a future hands it over.
        return renderFailureReason(wrapped.exception());
    } catch (const PluginRenderError& error) {
        return error.reason();
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
    }
    return std::nullopt;
}

void gatherFailureLines(std::vector<std::string>& lines, const std::vector<std::string>& more)
{
    // Each line is compared with what has been added so far, so repeats within the new lines are
    // dropped too: A joined with B, A, B gives A, B.
    for (const std::string& line : more) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
}

std::optional<std::vector<int>> chainSlotOrder(const ModuleStore::Slots& plugins)
{
    std::vector<ChainLoop> loops;
    for (const ModuleStore::LoopEntry& entry : ModuleStore::chainLoops(plugins)) {
        if (entry.isActive)
            loops.push_back(entry.loop);
    }
    return ChainLoop::slotOrder(static_cast<int>(plugins.size()), loops, ModuleStore::maximumSlotVisits);
}

std::optional<int> pluginPassesPerSound(const ModuleStore::Slots& plugins, bool plain)
{
    int passes = 0;
    // Loops are not consulted here, so a plain count always has a value.
    if (plain) {
        for (const auto& slot : plugins) {
            if (slot && slot->isEnabled())
                ++passes;
        }
        return passes;
    }
    const std::optional<std::vector<int>> order = chainSlotOrder(plugins);
    if (!order)
        return std::nullopt;
    // A slot inside a loop is counted on each visit. With the order 0, 1, 0, 1, one pass for slot
    // 0 and three for slot 1, the total is 8.
    for (int index : *order) {
        const auto& slot = plugins[static_cast<size_t>(index)];
        if (slot && slot->isEnabled())
            passes += passesOfVisit(*slot, false);
    }
    return passes;
}

ChainRenderPlan ChainRenderPlan::take(const ModuleStore::Slots& plugins, double deviation,
    const std::vector<LFOCurve>& lfoCurves, bool plain)
{
    ChainRenderPlan plan;
    plan.deviation = deviation;
    if (plain) {
        for (size_t index = 0; index < plugins.size(); ++index)
            plan.order.push_back(static_cast<int>(index));
    } else if (std::optional<std::vector<int>> loops = chainSlotOrder(plugins)) {
        // When the loop walk is too long the order stays empty, so no slot is visited and a render
        // hands back its input.
        plan.order = std::move(*loops);
    }
    std::vector<bool> visited(plugins.size(), false);
    for (int index : plan.order)
        visited[static_cast<size_t>(index)] = true;

    // Read once, so that all the slots of this plan use the same tempo.
    const double quarterNoteSeconds = Tempo::shared().quarterNoteSeconds();
    // Disabled and unvisited slots keep an entry, so the positions in the order can index this
    // vector directly.
    plan.chainSlots.resize(plugins.size());
    for (size_t index = 0; index < plugins.size(); ++index) {
        const std::shared_ptr<PluginModuleInstance>& slot = plugins[index];
        Slot& planned = plan.chainSlots[index];
        planned.isEnabled = slot && slot->isEnabled();
        if (!planned.isEnabled || !visited[index])
            continue;
        // Kept in the plan because the render may need the count on another thread, for a slot
        // that could not be prepared.
        planned.passes = passesOfVisit(*slot, plain);
        planned.plan = slot->renderPlan(lfoCurves, plain, quarterNoteSeconds);
    }
    return plan;
}

void advanceProgressLater(QPointer<EvolveProgress> progress, int64_t steps)
{
    // Callers may pass a remainder that is zero or less; nothing is posted then.
    if (steps <= 0)
        return;
    // Posted to the application rather than to the progress: the progress may
    // go away on the main thread meanwhile, which the pointer tells there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [progress, steps] {
            if (progress)
                progress->advance(steps);
        },
        Qt::QueuedConnection);
}

ChainRenderResult renderPlannedChain(const ChainRenderPlan& plan, AudioBufferPtr buffer,
    QPointer<EvolveProgress> progress, CancelTokenPtr token, RenderWatch* watch)
{
    const RenderContext context(token.get(), watch ? &watch->pluginCalls() : nullptr);
    // Keyed by chain position, so the entries collected at the end come out in chain order, not in
    // the order of visits.
    std::map<int, PreparedPluginRender> prepared;
    // A slot that could not be prepared is remembered here, so a loop's revisit does not try it
    // again.
    std::set<int> failedToPrepare;
    AudioBufferPtr current = std::move(buffer);
    std::vector<std::string> failureLines;

    for (int index : plan.order) {
        const ChainRenderPlan::Slot& slot = plan.chainSlots[static_cast<size_t>(index)];
        if (!slot.isEnabled)
            continue;
        if (token && token->isCancelled())
            break;

        // Announced before the job is prepared, so the watch already knows the slot while prepare
        // runs.
        if (watch && slot.plan)
            watch->enterSlot(slot.plan->displayName);
        auto found = prepared.find(index);
        if (found == prepared.end() && !failedToPrepare.contains(index)) {
            std::optional<PreparedPluginRender> made;
            try {
                // A slot without a plan and a prepare that gives nothing end the same way: the
                // slot is skipped on this and later visits.
                made = slot.plan ? slot.plan->prepare(plan.deviation) : std::nullopt;
            } catch (const RenderCancelled&) {
                break;
            }
            if (made)
                found = prepared.emplace(index, std::move(*made)).first;
            else
                failedToPrepare.insert(index);
            // Moving the value out leaves the optional engaged, so it still tells here that the
            // preparation succeeded.
            if (watch && made)
                watch->setJob(found->second.job);
        } else if (found != prepared.end()) {
            if (watch)
                watch->setJob(found->second.job);
            // A loop brought the sound back: the job starts again from the values
            // it was prepared with, so every visit plays the same variation.
            found->second.job->mutate(found->second.parameterIDs, 0);
        }

        if (!current || found == prepared.end()) {
            if (watch)
                watch->leaveSlot();
            // A skipped visit still advances by its planned passes, so the bar reaches a total
            // counted in advance. The sound itself is left as it was.
            advanceProgressLater(progress, slot.passes);
            continue;
        }

        const PreparedPluginRender& render = found->second;
        PassCounter counter;
        // Each pass is both counted here and posted to the progress; the count is needed after the
        // render to work out which steps are still owed.
        const auto onPass = [&counter, &progress] {
            counter.increment();
            advanceProgressLater(progress, 1);
        };
        const auto shouldContinue = [&token] { return !token || !token->isCancelled(); };

        AudioBufferPtr output;
        // Stands when the render returns no buffer without throwing. An exception replaces it,
        // possibly with no reason at all.
        std::optional<std::string> reason = "it gave no sound";
        bool cancelled = false;
        try {
            output = render.render(current, onPass, shouldContinue);
        } catch (const RenderCancelled&) {
            cancelled = true;
        } catch (...) {
            // Reported below like a job that gave no audio.
            output = nullptr;
            reason = renderFailureReason(std::current_exception());
        }
        if (watch)
            watch->leaveSlot();
        // Makes up for passes that were not reported: a render of 4 iterations that failed after 1
        // posts the other 3. This comes before the cancel check, so a cancelled slot is counted in
        // full as well.
        advanceProgressLater(progress, render.iterations - counter.count());
        // Stopped within a block: what it made so far is dropped with the run.
        if (cancelled)
            break;

        if (output) {
            current = std::move(output);
        } else {
            // The sound that entered the failed slot stays current and goes on to the next one.
            // The plan is present here, since only a slot with one can have been prepared.
            const std::string line = renderFailureLine(slot.plan->displayName, reason);
            reportRenderFailure(line);
            // A slot that fails again on a revisit writes to standard output each time, but the
            // same line is gathered only once.
            gatherFailureLines(failureLines, { line });
        }
    }

    ChainRenderResult result { current, {}, std::move(failureLines) };
    // A slot that was prepared but failed to render has an entry too; one that could not be
    // prepared has none. The values are read after the walk, from the job as its last visit left
    // it.
    for (const auto& [index, render] : prepared) {
        result.slotEntries.push_back(DNA::Slot::capture(
            *plan.chainSlots[static_cast<size_t>(index)].plan, DNA::Role::effect, render.job->normalizedValues()));
    }
    return result;
}

QCoro::Task<ChainRenderResult> renderThroughChain(AudioBufferPtr buffer, ModuleStore::Slots plugins, double deviation,
    std::vector<LFOCurve> lfoCurves, bool plain, QPointer<EvolveProgress> progress, CancelTokenPtr token)
{
    // Taken before the first co_await, so the slots are still read on the caller's thread. The
    // shared pointer lets the pool's task hold the plan for as long as it runs.
    auto plan = std::make_shared<const ChainRenderPlan>(ChainRenderPlan::take(plugins, deviation, lfoCurves, plain));
    // A statement of its own: see RenderThreadPool::run.
    QFuture<ChainRenderResult> rendering = RenderThreadPool::run(
        [plan, buffer = std::move(buffer), progress, token] { return renderPlannedChain(*plan, buffer, progress, token); });
    co_return co_await rendering;
}

QCoro::Task<> progressStepsDelivered()
{
    // Steps posted after this point are not waited for, so the render has to be over before this
    // is awaited.
    co_await EarlierPostedCallsDelivered {};
}
