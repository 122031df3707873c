#include "engine/ChainRender.h"

#include "chain/ChainLoop.h"
#include "chain/PluginModuleInstance.h"
#include "chain/PreparedPluginRender.h"
#include "core/Tempo.h"
#include "engine/PassCounter.h"
#include "engine/PluginRenderError.h"

#include <QCoreApplication>
#include <QException>
#include <QMetaObject>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <iostream>
#include <set>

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

std::optional<std::string> renderFailureReason(std::exception_ptr failure)
{
    if (!failure)
        return std::nullopt;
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
    for (int index : *order) {
        const auto& slot = plugins[static_cast<size_t>(index)];
        if (slot && slot->isEnabled())
            passes += passesOfVisit(*slot, false);
    }
    return passes;
}

QCoro::Task<ChainRenderResult> renderThroughChain(AudioBufferPtr buffer, ModuleStore::Slots plugins, double deviation,
    std::vector<LFOCurve> lfoCurves, bool plain, QPointer<EvolveProgress> progress, CancelTokenPtr token)
{
    std::vector<int> order;
    if (plain) {
        for (size_t index = 0; index < plugins.size(); ++index)
            order.push_back(static_cast<int>(index));
    } else if (std::optional<std::vector<int>> loops = chainSlotOrder(plugins)) {
        order = std::move(*loops);
    }

    const bool hasProgress = !progress.isNull();
    std::map<int, PreparedPluginRender> prepared;
    std::set<int> failedToPrepare;
    AudioBufferPtr current = buffer;
    std::vector<std::string> failureLines;

    for (int index : order) {
        const std::shared_ptr<PluginModuleInstance> slot = plugins[static_cast<size_t>(index)];
        if (!slot || !slot->isEnabled())
            continue;
        if (token && token->isCancelled())
            break;

        auto found = prepared.find(index);
        if (found == prepared.end() && !failedToPrepare.contains(index)) {
            std::optional<PreparedPluginRender> made
                = slot->prepareRender(lfoCurves, plain, deviation, Tempo::shared().quarterNoteSeconds());
            if (made)
                found = prepared.emplace(index, std::move(*made)).first;
            else
                failedToPrepare.insert(index);
        } else if (found != prepared.end()) {
            // A loop brought the sound back: the job starts again from the values
            // it was prepared with, so every visit plays the same variation.
            co_await found->second.job->mutate(found->second.parameterIDs, 0);
        }

        if (!current || found == prepared.end()) {
            if (hasProgress && progress && progress->isActive())
                progress->advance(passesOfVisit(*slot, plain));
            continue;
        }

        const PreparedPluginRender& render = found->second;
        const auto counter = std::make_shared<PassCounter>();
        auto onPass = [counter, progress] {
            counter->increment();
            if (!progress)
                return;
            // The progress moves in a task of its own on the main thread, after the
            // pass that counted it has handed back.
            QMetaObject::invokeMethod(
                progress.data(),
                [progress] {
                    if (progress)
                        progress->advance(1);
                },
                Qt::QueuedConnection);
        };
        auto shouldContinue = [token] { return !token || !token->isCancelled(); };

        AudioBufferPtr output;
        std::optional<std::string> reason = "it gave no sound";
        try {
            output = co_await render.render(current, std::move(onPass), std::move(shouldContinue));
        } catch (...) {
            // Reported below like a job that gave no audio.
            output = nullptr;
            reason = renderFailureReason(std::current_exception());
        }

        const int missing = render.iterations - counter->count();
        if (hasProgress && progress && progress->isActive() && missing > 0)
            progress->advance(missing);

        if (output) {
            current = std::move(output);
        } else {
            const std::string line = renderFailureLine(slot->displayName(), reason);
            std::cout << line << std::endl;
            gatherFailureLines(failureLines, { line });
        }
    }

    ChainRenderResult result { current, {}, std::move(failureLines) };
    for (const auto& [index, render] : prepared) {
        result.slotEntries.push_back(
            DNA::Slot::capture(*plugins[static_cast<size_t>(index)], DNA::Role::effect, render.job->normalizedValues()));
    }
    co_return result;
}

QCoro::Task<> progressStepsDelivered()
{
    co_await EarlierPostedCallsDelivered {};
}
