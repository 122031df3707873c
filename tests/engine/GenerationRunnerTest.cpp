#include "engine/ChainRender.h"
#include "engine/GenerationRunner.h"

#include "chain/NoteRenderJob.h"
#include "core/PreferenceStore.h"
#include "engine/EvolutionTestSupport.h"
#include "support/RenderThreadLimit.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <stdexcept>

using namespace EvolutionTest;

namespace {

// What the main window does with a run: keeps columns, answers the validity
// question and records what it was handed, with the progress at that moment.
struct Window {
    std::vector<std::vector<SoundItem>> columns;
    std::vector<EvolvedGeneration> applied;
    std::vector<int64_t> stepsAtApply;
    bool valid = true;
    std::function<void()> afterApply;
    EvolveProgress progress { std::chrono::hours(1), nullptr };

    GenerationRunner runner()
    {
        return { &progress,
            { [this] { return columns; }, [this] { return valid; },
                [this](EvolvedGeneration generation) {
                    stepsAtApply.push_back(progress.doneSteps());
                    if (generation.targetColumn < static_cast<int>(columns.size()))
                        columns[static_cast<size_t>(generation.targetColumn)].insert(
                            columns[static_cast<size_t>(generation.targetColumn)].end(), generation.sounds.begin(),
                            generation.sounds.end());
                    else
                        columns.push_back(generation.sounds);
                    applied.push_back(std::move(generation));
                    if (afterApply)
                        afterApply();
                } } };
    }

    GenerationRunOutcome run(EvolveRequest request)
    {
        return waitForTask(runner().run(std::move(request)));
    }
};

// Every pass step of a generation has landed on the progress by its hand-over.
void expectStepsAtApply(const Window& window, const std::vector<int64_t>& expected)
{
    EXPECT_EQ(window.stepsAtApply, expected);
}

QCoro::Task<std::optional<SoundItem>> ready(std::optional<SoundItem> sound)
{
    co_return sound;
}

// An instrument input whose n-th render (from 1) the test scripts: `gives(n)`
// answers whether that render has audio, `during(n)` runs as it is made.
EvolutionInputPtr countingInstrument(int* calls, std::function<bool(int)> gives, std::function<void(int)> during = {})
{
    return std::make_shared<InstrumentInput>([calls, gives, during](SoundItem) {
        const int call = ++*calls;
        if (during)
            during(call);
        if (!gives(call))
            return ready(std::nullopt);
        SoundItem sound;
        sound.buffer = AudioBuffer::make(2, 400, 8000);
        std::fill(sound.buffer->channel(0), sound.buffer->channel(0) + 400, 0.25f);
        sound.dna.note = DNA::Note { 60, 100, 0 };
        return ready(sound);
    });
}

std::vector<std::vector<int>> numbersOf(const std::vector<SoundItem>& sounds)
{
    std::vector<std::vector<int>> numbers;
    for (const SoundItem& sound : sounds)
        numbers.push_back(sound.numbers);
    return numbers;
}

// The DNA entry a slot gives when it renders with its own current values
// (Deviation 0): its lit parameters, in tracking order.
DNA::Slot currentEntry(const PluginModuleInstance& slot, DNA::Role role)
{
    DNA::Slot entry { slot.id(), role, slot.descriptor()->id, {} };
    for (const TrackedParameter& parameter : slot.trackedParameters()) {
        if (parameter.isIncluded)
            entry.values.push_back({ parameter.id, *slot.backend()->normalizedValue(parameter.id) });
    }
    return entry;
}

class GenerationRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences.store().setValue("maxFileSeconds", 1);
        ASSERT_TRUE(folder.isValid());
        source = sourceSound(folder);
        ASSERT_TRUE(source.buffer);
        // [Filter ×2 passes, Delay looping back to Filter once, Reverb]: the walk
        // visits Filter, Delay, Filter, Delay, Reverb, so 2 + 1 + 2 + 1 + 1 passes.
        filter->setFeedbackIterations(2);
        delay->setLoopBackTo(1);
        delay->setLoopIterations(1);
    }

    // A sample run from the source through the chain, the later generations
    // passing their parent's audio on.
    EvolveRequest fromSource(int generations, EvolveOptions::Pick pick) const
    {
        EvolveRequest request;
        request.options.generations = generations;
        request.options.samples = 4;
        request.options.pick = pick;
        request.options.input = EvolveOptions::Input::renderChild;
        request.options.inheritDNA = false;
        request.plugins = { filter, delay, reverb };
        request.startingSound = source;
        request.startColumn = -1;
        request.inputs = { std::make_shared<SampleInput>(pitch), std::make_shared<ParentRenderInput>() };
        return request;
    }

    // A run from the source whose input is a counting instrument (see
    // countingInstrument), for both the first and the later generations.
    EvolveRequest instrumentRun(int generations, int samples, int* calls, std::function<bool(int)> gives,
        std::function<void(int)> during = {}) const
    {
        EvolveRequest request;
        request.options.generations = generations;
        request.options.samples = samples;
        request.startingSound = source;
        const EvolutionInputPtr instrument = countingInstrument(calls, std::move(gives), std::move(during));
        request.inputs = { instrument, instrument };
        return request;
    }

    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    SoundItem source;
    std::shared_ptr<PluginModuleInstance> filter = moduleSlot(ModuleType::filter, "Filter");
    std::shared_ptr<PluginModuleInstance> delay = moduleSlot(ModuleType::delay, "Delay");
    std::shared_ptr<PluginModuleInstance> reverb = moduleSlot(ModuleType::reverb, "Reverb");
    std::shared_ptr<PluginModuleInstance> pitch = moduleSlot(ModuleType::pitch, "Pitch");
};

TEST_F(GenerationRunnerTest, EvolvesTwoGenerationsOfEveryRenderFromTheSource)
{
    ASSERT_EQ(chainSlotOrder({ filter, delay, reverb }), (std::vector<int> { 0, 1, 0, 1, 2 }));
    const EvolveRequest request = fromSource(2, EvolveOptions::Pick::all);
    EXPECT_EQ(request.totalSteps(), 4 * 7 + 16 * 7);

    Window window;
    window.run(request);

    ASSERT_EQ(window.applied.size(), 2u);
    const EvolvedGeneration& first = window.applied[0];
    const EvolvedGeneration& second = window.applied[1];
    EXPECT_EQ(first.targetColumn, 0);
    EXPECT_EQ(second.targetColumn, 1);
    EXPECT_EQ(numbersOf(first.sounds), (std::vector<std::vector<int>> { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } }));
    std::vector<std::vector<int>> expectedSecond;
    for (int row = 1; row <= 4; ++row) {
        for (int v = 1; v <= 4; ++v)
            expectedSecond.push_back({ 2, row, (row - 1) * 4 + v });
    }
    EXPECT_EQ(numbersOf(second.sounds), expectedSecond);

    std::set<QUuid> firstIDs;
    for (size_t i = 0; i < first.sounds.size(); ++i) {
        const SoundItem& sound = first.sounds[i];
        firstIDs.insert(sound.id);
        EXPECT_EQ(sound.generation, 1);
        EXPECT_EQ(sound.variation, static_cast<int>(i) + 1);
        EXPECT_EQ(sound.parentID, source.id);
        EXPECT_EQ(sound.rootTitle, "source");
        EXPECT_FALSE(sound.isChosen);
        ASSERT_TRUE(sound.buffer);
        // Effect entries in chain order, once each however often the loop
        // visited, then the sampler's pitch slot.
        const DNA expected { { currentEntry(*filter, DNA::Role::effect), currentEntry(*delay, DNA::Role::effect),
                                 currentEntry(*reverb, DNA::Role::effect), currentEntry(*pitch, DNA::Role::sampler) },
            std::nullopt };
        EXPECT_EQ(sound.dna, expected);
    }
    EXPECT_EQ(first.continuedFrom, firstIDs);
    EXPECT_FALSE(second.continuedFrom);
    for (size_t i = 0; i < second.sounds.size(); ++i) {
        const SoundItem& sound = second.sounds[i];
        EXPECT_EQ(sound.generation, 2);
        EXPECT_EQ(sound.variation, static_cast<int>(i % 4) + 1);
        EXPECT_EQ(sound.parentID, first.sounds[i / 4].id);
        // A parent's audio passed on brings no sampler entry.
        const DNA expected { { currentEntry(*filter, DNA::Role::effect), currentEntry(*delay, DNA::Role::effect),
                                 currentEntry(*reverb, DNA::Role::effect) },
            std::nullopt };
        EXPECT_EQ(sound.dna, expected);
    }
    EXPECT_FALSE(first.sounds[0].dna.slotEntries[0].values.empty());

    expectStepsAtApply(window, { 28, 140 });
    EXPECT_EQ(window.progress.doneSteps(), 140);
    EXPECT_DOUBLE_EQ(window.progress.fraction(), 1.0);
}

TEST_F(GenerationRunnerTest, ContinuesFromTheFirstOrTheLastRender)
{
    for (const auto& [pick, row] : { std::pair { EvolveOptions::Pick::first, 1 }, std::pair { EvolveOptions::Pick::last, 4 } }) {
        SCOPED_TRACE(std::string(rawValue(pick)));
        const EvolveRequest request = fromSource(2, pick);
        EXPECT_EQ(request.totalSteps(), 4 * 7 + 4 * 7);
        Window window;
        window.run(request);

        ASSERT_EQ(window.applied.size(), 2u);
        const SoundItem& parent = window.applied[0].sounds[static_cast<size_t>(row - 1)];
        EXPECT_EQ(window.applied[0].continuedFrom, std::set<QUuid> { parent.id });
        EXPECT_EQ(numbersOf(window.applied[1].sounds),
            (std::vector<std::vector<int>> { { 2, row, 1 }, { 2, row, 2 }, { 2, row, 3 }, { 2, row, 4 } }));
        for (const SoundItem& sound : window.applied[1].sounds)
            EXPECT_EQ(sound.parentID, parent.id);
        EXPECT_FALSE(window.applied[1].continuedFrom);
        expectStepsAtApply(window, { 28, 56 });
        EXPECT_EQ(window.progress.doneSteps(), 56);
    }
}

// Columns of `counts` renders; the renders of column i are numbered
// [i + 1, 1, k] with k from `firstLast[i]` on.
std::vector<std::vector<SoundItem>> columnsOf(const std::vector<int>& counts, const std::vector<int>& firstLast)
{
    std::vector<std::vector<SoundItem>> columns;
    for (size_t i = 0; i < counts.size(); ++i) {
        std::vector<SoundItem> column;
        for (int k = 0; k < counts[i]; ++k) {
            SoundItem sound;
            sound.rootTitle = "source";
            sound.numbers = { static_cast<int>(i) + 1, 1, firstLast[i] + k };
            column.push_back(sound);
        }
        columns.push_back(column);
    }
    return columns;
}

TEST_F(GenerationRunnerTest, EvolvingARenderOfAMiddleColumnNumbersAfterWhatTheNextColumnHolds)
{
    Window window;
    // The column at index 2 holds five renders whose largest last number is 7.
    window.columns = columnsOf({ 2, 4, 5 }, { 1, 1, 3 });
    const SoundItem parent = window.columns[1][2];

    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = 2;
    request.startingSound = parent;
    request.startColumn = 1;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    window.run(request);

    ASSERT_EQ(window.applied.size(), 1u);
    EXPECT_EQ(window.applied[0].targetColumn, 2);
    EXPECT_EQ(numbersOf(window.applied[0].sounds), (std::vector<std::vector<int>> { { 3, 3, 8 }, { 3, 3, 9 } }));
    EXPECT_FALSE(window.applied[0].continuedFrom);
    // An empty chain still counts one step a render.
    expectStepsAtApply(window, { 2 });
}

TEST(NumberGeneration, LeavesTheRowOutWhenTheParentIsNotShown)
{
    std::vector<SoundItem> renders(2);
    SoundItem stranger;
    const auto columns = columnsOf({ 3, 2 }, { 1, 1 });
    EXPECT_EQ(numbersOf(numberGeneration(renders, stranger, 0, 3, columns)),
        (std::vector<std::vector<int>> { { 2, 6 }, { 2, 7 } }));
    // Present renders without numbers count by their number only.
    auto unnumbered = columnsOf({ 1, 4 }, { 1, 1 });
    for (SoundItem& sound : unnumbered[1])
        sound.numbers.clear();
    EXPECT_EQ(numbersOf(numberGeneration(renders, unnumbered[0][0], 0, 0, unnumbered)),
        (std::vector<std::vector<int>> { { 2, 1, 5 }, { 2, 1, 6 } }));
}

TEST_F(GenerationRunnerTest, EachParentsDNAIsWrittenIntoTheInheritingSlotsBeforeItsVariations)
{
    // A render whose DNA holds Filter values the slot does not have now.
    SoundItem start = source;
    start.id = QUuid::createUuid();
    start.numbers = { 1, 1 };
    // Values the module can hold exactly, found by a round trip through another
    // Filter (choices snap, continuous values are stored in their own units).
    DNA::Slot stored { filter->id(), DNA::Role::effect, filter->descriptor()->id, {} };
    const auto scratch = moduleSlot(ModuleType::filter, "Filter");
    double value = 0.11;
    for (const TrackedParameter& parameter : filter->trackedParameters()) {
        if (parameter.isIncluded) {
            scratch->backend()->setNormalizedValue(parameter.id, value);
            stored.values.push_back({ parameter.id, *scratch->backend()->normalizedValue(parameter.id) });
            value += 0.1;
        }
    }
    ASSERT_FALSE(stored.values.empty());
    ASSERT_NE(filter->backend()->normalizedValue(stored.values[0].parameterID), stored.values[0].value);
    start.dna.slotEntries = { stored };

    Window window;
    window.columns = { { start } };
    EvolveRequest request;
    request.options.generations = 2;
    request.options.samples = 2;
    request.options.pick = EvolveOptions::Pick::all;
    request.plugins = { filter };
    request.startingSound = start;
    request.startColumn = 0;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    request.inheritDNAInto = std::vector<std::shared_ptr<PluginModuleInstance>> { filter };
    const int revision = filter->parameterRevision();
    window.run(request);

    ASSERT_EQ(window.applied.size(), 2u);
    // With no Deviation every render plays exactly the values it inherited.
    for (const EvolvedGeneration& generation : window.applied) {
        for (const SoundItem& sound : generation.sounds)
            EXPECT_EQ(sound.dna.slotEntries, std::vector<DNA::Slot> { stored });
    }
    for (const DNA::Value& inherited : stored.values)
        EXPECT_EQ(filter->backend()->normalizedValue(inherited.parameterID), inherited.value);
    // Written once for the start and once for each of the two parents after it.
    EXPECT_EQ(filter->parameterRevision(), revision + 3 * static_cast<int>(stored.values.size()));
    EXPECT_EQ(numbersOf(window.applied[1].sounds),
        (std::vector<std::vector<int>> { { 3, 1, 1 }, { 3, 1, 2 }, { 3, 2, 3 }, { 3, 2, 4 } }));
}

TEST_F(GenerationRunnerTest, AnInputThatGivesNothingSkipsItsVariationNumber)
{
    Window window;
    int calls = 0;
    EvolveRequest request = instrumentRun(1, 4, &calls, [](int call) { return call != 2; });
    request.plugins = { filter, reverb };
    EXPECT_EQ(request.totalSteps(), 4 * (1 + 2 + 1));
    window.run(request);

    ASSERT_EQ(window.applied.size(), 1u);
    std::vector<int> variations;
    for (const SoundItem& sound : window.applied[0].sounds) {
        variations.push_back(sound.variation);
        EXPECT_EQ(sound.dna.note, (DNA::Note { 60, 100, 0 }));
    }
    EXPECT_EQ(variations, (std::vector<int> { 1, 3, 4 }));
    EXPECT_EQ(numbersOf(window.applied[0].sounds), (std::vector<std::vector<int>> { { 1, 1 }, { 1, 2 }, { 1, 3 } }));
    // The skipped variation counted its input step, never its chain passes.
    EXPECT_EQ(window.progress.doneSteps(), 16 - 3);
    EXPECT_DOUBLE_EQ(window.progress.fraction(), 1.0);
}

TEST_F(GenerationRunnerTest, AGenerationWithoutAnyRenderEndsTheRun)
{
    Window window;
    int calls = 0;
    window.run(instrumentRun(2, 2, &calls, [](int) { return false; }));

    EXPECT_TRUE(window.applied.empty());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(window.progress.isCancelling());
}

TEST_F(GenerationRunnerTest, CancellingDropsTheGenerationBeingMadeAndKeepsThoseHandedOver)
{
    Window window;
    int calls = 0;
    // The user cancels while the second render of generation 2 is made.
    EvolveRequest request = instrumentRun(3, 2, &calls, [](int) { return true; }, [&window](int call) {
        if (call == 4)
            window.progress.cancel();
    });
    request.options.pick = EvolveOptions::Pick::all;
    request.plugins = { filter };
    window.run(request);

    ASSERT_EQ(window.applied.size(), 1u);
    EXPECT_EQ(window.applied[0].sounds.size(), 2u);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(window.progress.isActive());
    EXPECT_EQ(window.columns.size(), 1u);
}

TEST_F(GenerationRunnerTest, TheSourceChangingStopsTheRun)
{
    Window window;
    int calls = 0;
    window.afterApply = [&window] { window.valid = false; };
    window.run(instrumentRun(3, 2, &calls, [](int) { return true; }));

    // Generation 2 was made but not handed over; generation 3 never started.
    ASSERT_EQ(window.applied.size(), 1u);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(window.progress.isCancelling());
}

// The source changes in an event already queued when the generation is complete
// (a drop, say): the runner lets queued steps land before the hand-over, so that
// event is handled first, and the generation of the old source must not land.
TEST_F(GenerationRunnerTest, ASourceChangeHandledJustBeforeTheHandOverStillStopsIt)
{
    Window window;
    int calls = 0;
    bool changePosted = false;
    std::vector<bool> validAtApply;
    const GenerationRunner runner { &window.progress,
        { [&] {
             // Read while the last parent's renders are numbered.
             if (!changePosted && calls == 2) {
                 changePosted = true;
                 QMetaObject::invokeMethod(
                     QCoreApplication::instance(), [&window] { window.valid = false; }, Qt::QueuedConnection);
             }
             return window.columns;
         },
            [&window] { return window.valid; },
            [&](EvolvedGeneration) { validAtApply.push_back(window.valid); } } };
    waitForTask(runner.run(instrumentRun(2, 2, &calls, [](int) { return true; })));

    ASSERT_TRUE(changePosted);
    for (const bool valid : validAtApply)
        EXPECT_TRUE(valid) << "a generation was handed over after its source changed";
}

TEST_F(GenerationRunnerTest, ASlotWhoseJobThrowsPassesTheAudioThroughAndTheRunGoesOn)
{
    HostedPlugins hosted;
    auto thrower = hosted.slot("Thrower",
        std::make_shared<JobBackend>(scriptedJobs([](const AudioBufferPtr&) -> AudioBufferPtr {
            throw std::runtime_error("boom");
        })));
    Window window;
    EvolveRequest request = fromSource(1, EvolveOptions::Pick::first);
    request.plugins = { filter, thrower, reverb };

    testing::internal::CaptureStdout();
    const GenerationRunOutcome outcome = window.run(request);
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(window.applied.size(), 1u);
    ASSERT_EQ(window.applied[0].sounds.size(), 4u);
    // A line with the reason for every render; the run's outcome names it once.
    const std::string line = "Plugin render failed for Thrower; passing audio through unchanged (boom)";
    size_t lines = 0;
    for (size_t at = 0; (at = output.find(line + "\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 4u);
    EXPECT_EQ(outcome.failureLines, std::vector<std::string> { line });
    for (const SoundItem& sound : window.applied[0].sounds) {
        ASSERT_EQ(sound.dna.slotEntries.size(), 4u);
        // The failing slot was prepared, so it keeps its entry.
        EXPECT_EQ(sound.dna.slotEntries[1].slotID, thrower->id());
        EXPECT_EQ(sound.dna.slotEntries[1].values, (std::vector<DNA::Value> { { 0, 0.25 }, { 1, 0.75 } }));
        EXPECT_TRUE(sound.buffer);
    }
    // Filter 2 passes, the failing slot 1, Reverb 1.
    expectStepsAtApply(window, { 4 * 4 });
}

// The job blocks its render thread until the main thread lets it go; a run that
// blocked the main thread while waiting for the job would never get there.
TEST_F(GenerationRunnerTest, TheMainThreadStaysLiveDuringARun)
{
    std::binary_semaphore gate(0);
    std::atomic<int> waiting = 0;
    std::atomic<int> releasedByTimer = 0;
    HostedPlugins hosted;
    auto latch = hosted.slot("Latch", std::make_shared<JobBackend>(scriptedJobs([&](const AudioBufferPtr& input) {
        ++waiting;
        // A generous bound only so that a broken run fails instead of hanging.
        if (gate.try_acquire_for(std::chrono::seconds(120)))
            ++releasedByTimer;
        return input;
    })));

    int seen = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (waiting.load() > seen) {
            ++seen;
            gate.release();
        }
    });
    timer.start(0);

    Window window;
    EvolveRequest request = fromSource(1, EvolveOptions::Pick::first);
    request.plugins = { latch };
    window.run(request);
    timer.stop();

    ASSERT_EQ(window.applied.size(), 1u);
    EXPECT_EQ(window.applied[0].sounds.size(), 4u);
    EXPECT_EQ(releasedByTimer.load(), 4);
}

// Six variations on four render threads: the cancel comes while four of them
// render the first slot and two wait for a thread.
TEST_F(GenerationRunnerTest, ACancelWithRendersInFlightHandsNothingOverAndLeavesNothingRunning)
{
    const RenderThreadLimit threads(4);
    std::counting_semaphore<8> gate(0);
    std::atomic<int> started = 0;
    std::atomic<int> running = 0;
    std::atomic<int> finished = 0;
    HostedPlugins hosted;
    auto latch = hosted.slot("Latch", std::make_shared<JobBackend>(scriptedJobs([&](const AudioBufferPtr& input) {
        ++started;
        ++running;
        // A generous bound only so that a broken run fails instead of hanging.
        gate.try_acquire_for(std::chrono::seconds(120));
        --running;
        ++finished;
        return input;
    })));
    std::vector<std::shared_ptr<ScriptedEffectJob>> laterJobs;
    auto later = hosted.slot("Later", std::make_shared<JobBackend>(scriptedJobs(nullptr, 0.25, 0.75, &laterJobs)));

    Window window;
    bool cancelled = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (cancelled || started.load() < 4)
            return;
        cancelled = true;
        window.progress.cancel();
        gate.release(4);
    });
    timer.start(0);
    EvolveRequest request = fromSource(1, EvolveOptions::Pick::first);
    request.options.samples = 6;
    request.plugins = { latch, later };
    window.run(request);
    timer.stop();

    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(window.applied.empty());
    EXPECT_FALSE(window.progress.isActive());
    // Every render that started had ended when the run returned; the two that
    // waited never rendered, and no variation went on to the next slot.
    EXPECT_EQ(started.load(), 4);
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(running.load(), 0);
    EXPECT_TRUE(laterJobs.empty());
}

// The instrument gives variation k a constant level of k / 8; the slot halves
// its input and fails on the second variation's alone.
TEST_F(GenerationRunnerTest, ASlotFailingInOneVariationOnlyPassesThatVariationsAudioThrough)
{
    preferences.store().setValue("normalizeRenders", false);
    const RenderThreadLimit threads(4);
    HostedPlugins hosted;
    auto fragile = hosted.slot("Fragile", std::make_shared<JobBackend>(scriptedJobs([](const AudioBufferPtr& input) {
        if (input->channel(0)[0] == 0.25f)
            throw std::runtime_error("not this one");
        auto output = input->copy();
        for (int channel = 0; channel < output->channelCount(); ++channel)
            for (int64_t frame = 0; frame < output->frameLength(); ++frame)
                output->channel(channel)[frame] *= 0.5f;
        return output;
    })));
    int calls = 0;
    const EvolutionInputPtr levels = std::make_shared<InstrumentInput>([&calls](SoundItem) {
        SoundItem sound;
        sound.buffer = AudioBuffer::make(2, 400, 8000);
        const float level = static_cast<float>(++calls) / 8;
        for (int channel = 0; channel < 2; ++channel)
            std::fill(sound.buffer->channel(channel), sound.buffer->channel(channel) + 400, level);
        return ready(sound);
    });
    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = 4;
    request.startingSound = source;
    request.inputs = { levels, levels };
    request.plugins = { fragile };

    Window window;
    testing::internal::CaptureStdout();
    window.run(request);
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(window.applied.size(), 1u);
    const std::vector<SoundItem>& renders = window.applied[0].sounds;
    ASSERT_EQ(renders.size(), 4u);
    const std::vector<float> expected { 0.0625f, 0.25f, 0.1875f, 0.25f };
    for (size_t i = 0; i < renders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(renders[i].variation, static_cast<int>(i) + 1);
        EXPECT_EQ(renders[i].buffer->channel(1)[100], expected[i]);
        ASSERT_EQ(renders[i].dna.slotEntries.size(), 1u);
        EXPECT_EQ(renders[i].dna.slotEntries[0].slotID, fragile->id());
    }
    EXPECT_EQ(output, "Plugin render failed for Fragile; passing audio through unchanged (not this one)\n");
}

} // namespace
