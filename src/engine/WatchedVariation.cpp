#include "engine/WatchedVariation.h"

#include "core/RandomSource.h"
#include "core/RenderContext.h"
#include "core/RenderThreadPool.h"
#include "core/SplitMix64Generator.h"
#include "engine/RenderPostProcessing.h"
#include "engine/RenderWatch.h"

#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace {

// The draws of one variation, from a sequence of its own: its seed is drawn on
// the main thread as the variation is started, in the order variations start.
class VariationRandom final : public RandomSource {
public:
    explicit VariationRandom(uint64_t seed) : generator_(seed) { }
    uint64_t next64() override { return generator_.next(); }

private:
    SplitMix64Generator generator_;
};

// The input (unless made already), the chain and post-processing of one
// variation. Called on a render thread.
VariationOutcome renderVariation(VariationWork work, std::shared_ptr<RenderWatch> watch)
{
    // Last: the thread of a render given up takes its place in the pool again.
    struct Finish {
        RenderWatch& watch;
        ~Finish()
        {
            if (watch.finish())
                RenderThreadPool::stuckThreadReturned();
        }
    } finish { *watch };
    watch->start();
    const RenderContext context(work.token.get(), &watch->pluginCalls());
    std::optional<VariationRandom> random;
    std::optional<ThreadRandomSource> bound;
    if (work.seed) {
        random.emplace(*work.seed);
        bound.emplace(*random);
    }
    if (RenderContext::isCancelled())
        return {};
    try {
        std::optional<EvolutionInputResult> sound
            = work.sound ? std::move(work.sound) : work.makeSound ? work.makeSound() : std::nullopt;
        if (!sound)
            return {};
        ChainRenderResult chain
            = renderPlannedChain(*work.chain, sound->buffer, work.progress, work.token, watch.get());
        VariationOutcome outcome;
        outcome.rendered = true;
        outcome.dna.slotEntries = std::move(chain.slotEntries);
        outcome.dna.slotEntries.insert(outcome.dna.slotEntries.end(), sound->dna.slotEntries.begin(),
            sound->dna.slotEntries.end());
        outcome.dna.note = sound->dna.note;
        outcome.failureLines = std::move(chain.failureLines);
        outcome.buffer = postProcessedRender(std::move(chain.buffer));
        return outcome;
    } catch (const RenderCancelled&) {
        return {};
    }
}

// Resumes the awaiting coroutine on the main thread at the first of: the render
// finished, the progress asks to cancel, the deadline (when given) passed.
class RenderEndOrCancel {
public:
    RenderEndOrCancel(QFuture<VariationOutcome> rendering, QPointer<EvolveProgress> progress,
        std::optional<std::chrono::steady_clock::time_point> deadline)
        : rendering_(std::move(rendering))
        , progress_(std::move(progress))
        , deadline_(deadline)
    {
    }

    bool await_ready() const { return rendering_.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Owns the watcher, the timer and the connections; goes once resumed.
        auto* context = new QObject;
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [context, waiting, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            context->deleteLater();
            waiting.resume();
        };
        auto* watcher = new QFutureWatcher<VariationOutcome>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, resume);
        watcher->setFuture(rendering_);
        // Queued: the progress tells of the cancel before its token has it.
        if (progress_)
            QObject::connect(progress_.data(), &EvolveProgress::isCancellingChanged, context, resume, Qt::QueuedConnection);
        if (deadline_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
            QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), context, resume);
        }
    }
    void await_resume() const { }

private:
    QFuture<VariationOutcome> rendering_;
    QPointer<EvolveProgress> progress_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

} // namespace

WatchedVariation WatchedVariation::start(VariationWork work)
{
    auto watch = std::make_shared<RenderWatch>();
    return { RenderThreadPool::run(renderVariation, std::move(work), watch), watch };
}

QCoro::Task<VariationOutcome> variationOutcome(WatchedVariation variation, QPointer<EvolveProgress> progress,
    CancelTokenPtr token, std::chrono::milliseconds stoppedAnsweringAfter)
{
    for (;;) {
        if (variation.rendering.isFinished())
            co_return variation.rendering.result();
        const bool cancelled = token && token->isCancelled();
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (cancelled) {
            const auto now = std::chrono::steady_clock::now();
            const std::optional<std::chrono::steady_clock::time_point> callStart = variation.watch->pluginCallStart();
            if (callStart && now - *callStart >= stoppedAnsweringAfter) {
                if (const std::optional<std::string> slot = variation.watch->giveUp(*callStart)) {
                    RenderThreadPool::replaceStuckThread();
                    VariationOutcome givenUp;
                    givenUp.failureLines = { stoppedAnsweringLine(slot->empty() ? "the sound's input" : *slot) };
                    reportRenderFailure(givenUp.failureLines.front());
                    co_return givenUp;
                }
                // The call returned meanwhile: look again.
                continue;
            }
            // A render in its own code stops at its next block; a call into
            // plug-in code begun meanwhile is looked at within the bound.
            deadline = callStart ? *callStart + stoppedAnsweringAfter : now + stoppedAnsweringAfter;
        }
        // Woken by the end, the cancel or the deadline, whichever comes first;
        // named: g++ 12 destroys a co_await expression's temporaries twice.
        RenderEndOrCancel woken(variation.rendering, cancelled ? QPointer<EvolveProgress>() : progress, deadline);
        co_await woken;
    }
}
