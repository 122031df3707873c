#include "engine/GenerationRunner.h"

#include "core/RandomSource.h"
#include "engine/ChainRender.h"
#include "engine/WatchedVariation.h"

#include <algorithm>

namespace {

bool isCancelled(const CancelTokenPtr& token)
{
    return token && token->isCancelled();
}

void advance(const QPointer<EvolveProgress>& progress, int64_t steps)
{
    if (progress)
        progress->advance(steps);
}

std::vector<std::vector<SoundItem>> columnsNow(const GenerationRunner::Hooks& hooks)
{
    return hooks.columns ? hooks.columns() : std::vector<std::vector<SoundItem>> {};
}

// The variations of one parent under way.
struct ParentVariations {
    SoundItem parent;
    int newGeneration = 0;
    int64_t stepsPerRender = 0;
    // Input steps still to count when a variation is done: those of an input
    // made on a render thread.
    int laterInputSteps = 0;
    struct Variation {
        int number = 0;
        WatchedVariation rendering;
    };
    std::vector<Variation> variations;
};

// The generations of one run; returns when the run ends for any reason, never
// before every variation it started has ended. The renders of a generation still
// being made are simply dropped. The chain's failure lines gather in `outcome`.
//
// Each parent's DNA is written into the slots before its variations start, and
// they render from a plan of the slots taken then, so the variations of every
// parent of a generation run side by side on the render pool; their results are
// taken in order, parent by parent, variation by variation.
QCoro::Task<> evolve(GenerationRunner runner, EvolveRequest request, QPointer<EvolveProgress> progress,
    CancelTokenPtr token, std::shared_ptr<GenerationRunOutcome> outcome)
{
    const int generations = request.options.generations;
    const int samples = request.options.samples;
    std::vector<SoundItem> parents { request.startingSound };
    int column = request.startColumn;

    for (int generation = 1; generation <= generations; ++generation) {
        std::vector<ParentVariations> started;
        for (const SoundItem& parent : parents) {
            if (isCancelled(token))
                break;
            // Every variation of this parent starts from the parent's values.
            if (request.inheritDNAInto)
                parent.dna.apply(*request.inheritDNAInto);
            const EvolutionInputPtr input = generation == 1 ? request.inputs.first : request.inputs.later;
            const int inputSteps = input ? input->inputSteps() : 0;
            // Asked per parent: the slots are live and may change during the run.
            ParentVariations run { parent, parent.generation + 1,
                inputSteps + pluginPassesPerSound(request.plugins, false).value_or(0), 0, {} };
            const auto chain = std::make_shared<const ChainRenderPlan>(
                ChainRenderPlan::take(request.plugins, request.deviation, request.lfoCurves, false));
            const EvolutionInput::VariationRender makeSound
                = input ? input->variationRender(parent, request.lfoCurves, request.deviation)
                        : EvolutionInput::VariationRender {};
            if (makeSound)
                run.laterInputSteps = inputSteps;

            for (int variation = 1; variation <= samples; ++variation) {
                if (isCancelled(token))
                    break;
                VariationWork work { std::nullopt, makeSound, chain, progress, token, std::nullopt };
                if (!makeSound) {
                    // An input bound to the main thread makes its sounds one after
                    // another; the chains render side by side.
                    std::optional<EvolutionInputResult> sound;
                    if (input)
                        sound = co_await input->render(parent, request.lfoCurves, request.deviation);
                    advance(progress, inputSteps);
                    if (!sound)
                        continue;
                    work.sound = std::move(sound);
                }
                // Drawn here, in the order variations start, so that a seeded run
                // makes the same renders however many threads render them and
                // whichever finishes first.
                work.seed = systemRandom().next64();
                run.variations.push_back({ variation, WatchedVariation::start(std::move(work)) });
            }
            started.push_back(std::move(run));
        }

        std::vector<SoundItem> made;
        for (ParentVariations& run : started) {
            std::vector<SoundItem> fromParent;
            for (ParentVariations::Variation& variation : run.variations) {
                // A statement of its own: see RenderThreadPool::run.
                QCoro::Task<VariationOutcome> waiting
                    = variationOutcome(variation.rendering, progress, token, runner.stoppedAnsweringAfter);
                const VariationOutcome rendered = co_await std::move(waiting);
                advance(progress, run.laterInputSteps);
                gatherFailureLines(outcome->failureLines, rendered.failureLines);
                if (isCancelled(token) || !rendered.rendered)
                    continue;
                if (run.stepsPerRender == 0)
                    advance(progress, 1);

                SoundItem render;
                render.plainTitle = run.parent.rootTitle;
                render.buffer = rendered.buffer;
                render.generation = run.newGeneration;
                render.variation = variation.number;
                render.rootTitle = run.parent.rootTitle;
                render.parentID = run.parent.id;
                render.dna = rendered.dna;
                fromParent.push_back(std::move(render));
            }
            // A cancel drops what was made; the rest is still waited for.
            if (isCancelled(token))
                continue;
            std::vector<SoundItem> numbered = numberGeneration(
                std::move(fromParent), run.parent, column, static_cast<int>(made.size()), columnsNow(runner.hooks));
            made.insert(made.end(), std::make_move_iterator(numbered.begin()), std::make_move_iterator(numbered.end()));
        }
        if (isCancelled(token))
            co_return;

        if (progress)
            co_await progressStepsDelivered();
        // Asked after the last await before apply: a cancel or a source change
        // handled while the steps landed must still stop this generation.
        if (isCancelled(token) || (runner.hooks.isStillValid && !runner.hooks.isStillValid()))
            co_return;
        if (static_cast<int>(columnsNow(runner.hooks).size()) < column + 1 || made.empty())
            co_return;

        std::vector<SoundItem> next;
        switch (request.options.pick) {
        case EvolveOptions::Pick::first:
            next = { made.front() };
            break;
        case EvolveOptions::Pick::last:
            next = { made.back() };
            break;
        case EvolveOptions::Pick::all:
            next = made;
            break;
        }

        EvolvedGeneration evolved { std::move(made), column + 1, std::nullopt };
        if (generation < generations) {
            std::set<QUuid> identifiers;
            for (const SoundItem& sound : next)
                identifiers.insert(sound.id);
            evolved.continuedFrom = std::move(identifiers);
        }
        if (runner.hooks.apply)
            runner.hooks.apply(std::move(evolved));

        ++column;
        parents = std::move(next);
    }
}

QCoro::Task<GenerationRunOutcome> runGenerations(GenerationRunner runner, EvolveRequest request)
{
    const QPointer<EvolveProgress> progress = runner.progress;
    CancelTokenPtr token;
    if (progress) {
        progress->setIsPreview(false);
        progress->start(request.totalSteps());
        token = progress->token();
    } else {
        token = std::make_shared<CancelToken>();
    }
    const auto outcome = std::make_shared<GenerationRunOutcome>();
    co_await evolve(std::move(runner), std::move(request), progress, token, outcome);
    if (progress) {
        co_await progressStepsDelivered();
        progress->finish(isCancelled(token));
    }
    co_return std::move(*outcome);
}

} // namespace

QCoro::Task<GenerationRunOutcome> GenerationRunner::run(EvolveRequest request) const
{
    return runGenerations(*this, std::move(request));
}

std::vector<SoundItem> numberGeneration(std::vector<SoundItem> renders, const SoundItem& parent, int c, int already,
    const std::vector<std::vector<SoundItem>>& columns)
{
    const int target = c + 1;
    int base = 0;
    if (target >= 0 && target < static_cast<int>(columns.size())) {
        const std::vector<SoundItem>& present = columns[static_cast<size_t>(target)];
        base = static_cast<int>(present.size());
        for (const SoundItem& sound : present) {
            if (!sound.numbers.empty())
                base = std::max(base, sound.numbers.back());
        }
    }

    std::optional<int> row;
    if (c >= 0 && c < static_cast<int>(columns.size())) {
        const std::vector<SoundItem>& parentColumn = columns[static_cast<size_t>(c)];
        const auto found = std::find_if(parentColumn.begin(), parentColumn.end(),
            [&parent](const SoundItem& sound) { return sound.id == parent.id; });
        if (found != parentColumn.end())
            row = static_cast<int>(found - parentColumn.begin()) + 1;
    }

    for (size_t j = 0; j < renders.size(); ++j) {
        std::vector<int> numbers { target + 1 };
        if (row)
            numbers.push_back(*row);
        numbers.push_back(base + already + static_cast<int>(j) + 1);
        renders[j].numbers = std::move(numbers);
    }
    return renders;
}
