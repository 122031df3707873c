/*
 * Walks audio through chains of scripted plug-in slots and checks what comes out, which jobs ran,
 * how many progress steps were counted and which slots were recorded. A test gathers slots with
 * add, sets loops and feedback on them, and then calls render, which drains the event queue before
 * anything is read. Scripted jobs halve their input by default, so the output level shows how many
 * renders took effect. The last tests leave audio aside and check predicted step counts.
 */
#include "engine/ChainRender.h"
#include "engine/EvolveRequest.h"

#include "core/PreferenceStore.h"
#include "engine/EvolutionTestSupport.h"
#include "engine/PluginRenderError.h"
#include "support/TestSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace EvolutionTest;

namespace {

// Works on a copy so the input stays as it was. After n renders a 0.5 signal stands at 0.5 / 2^n,
// which floats hold exactly for the counts used here.
AudioBufferPtr halve(const AudioBufferPtr& input)
{
    auto output = input->copy();
    for (int channel = 0; channel < output->channelCount(); ++channel) {
        for (int64_t frame = 0; frame < output->frameLength(); ++frame)
            output->channel(channel)[frame] *= 0.5f;
    }
    return output;
}

AudioBufferPtr tone()
{
    return TestSignals::constant(2, 200, 8000, 0.5f);
}

// Scripted hosted slots "A", "B" … whose jobs halve their input, each backend
// kept so the test can see the jobs it made.
class ChainRenderTest : public ::testing::Test {
protected:
    // Slots join the chain in call order. The backend gets the address of jobs[name], which stays
    // valid as further slots are added because std::map does not move its elements. The numbers
    // 0.25 and 0.75 come back as the recorded values of parameters 0 and 1.
    std::shared_ptr<PluginModuleInstance> add(const std::string& name, ScriptedEffectJob::Render render = halve)
    {
        auto backend = std::make_shared<JobBackend>(nullptr);
        backend->makeJob = scriptedJobs(std::move(render), 0.25, 0.75, &jobs[name]);
        backends[name] = backend;
        auto slot = hosted.slot(name, backend);
        chain.push_back(slot);
        return slot;
    }

    // Renders through the chain with a progress whose total is far away, so
    // every counted step shows; the events are drained so the passes' steps land.
    ChainRenderResult render(AudioBufferPtr input, bool plain = false, CancelTokenPtr token = nullptr)
    {
        progress.start(1000);
        ChainRenderResult result
            = waitForTask(renderThroughChain(std::move(input), chain, 0.1, {}, plain, &progress, std::move(token)));
        QCoreApplication::processEvents();
        return result;
    }

    std::vector<QUuid> entrySlots(const ChainRenderResult& result) const
    {
        std::vector<QUuid> identifiers;
        for (const DNA::Slot& entry : result.slotEntries) {
            EXPECT_EQ(entry.role, DNA::Role::effect);
            identifiers.push_back(entry.slotID);
        }
        return identifiers;
    }

    // Members are built in this order and destroyed in reverse, so the temporary preference store
    // is there before the slots and outlives them.
    ScopedPreferenceStore preferences;
    HostedPlugins hosted;
    ModuleStore::Slots chain;
    std::map<std::string, std::shared_ptr<JobBackend>> backends;
    std::map<std::string, std::vector<std::shared_ptr<ScriptedEffectJob>>> jobs;
    EvolveProgress progress { std::chrono::hours(1), nullptr };
};

TEST_F(ChainRenderTest, ALoopRevisitsSlotsWithTheirPreparedValues)
{
    auto a = add("A");
    auto b = add("B");
    auto c = add("C");
    b->setFeedbackIterations(2);
    // Loop targets count from 1, so this goes back to A. Two iterations mean two returns, hence
    // three walks over the chain.
    c->setLoopBackTo(1);
    c->setLoopIterations(2);
    ASSERT_EQ(chainSlotOrder(chain), (std::vector<int> { 0, 1, 2, 0, 1, 2, 0, 1, 2 }));
    // One walk costs 1 + 2 + 1 = 4 passes, since B's feedback count is its total of passes and not
    // an extra; three walks make 12.
    EXPECT_EQ(pluginPassesPerSound(chain, false), 12);

    const ChainRenderResult result = render(tone());

    for (const std::string name : { "A", "B", "C" }) {
        SCOPED_TRACE(name);
        // One job per chain render, made with the render's Deviation.
        ASSERT_EQ(jobs[name].size(), 1u);
        EXPECT_EQ(backends[name]->deviations, std::vector<double> { 0.1 });
    }
    // Each later visit puts the lit parameters back first (deviation 0); B's
    // feedback passes move them by its iteration deviation in between.
    const std::vector<uint64_t> lit { 0, 1 };
    using Mutations = std::vector<std::pair<std::vector<uint64_t>, double>>;
    // The first visit plays the job as it was made, so three visits leave only two restores.
    EXPECT_EQ(jobs["A"][0]->mutations, (Mutations { { lit, 0.0 }, { lit, 0.0 } }));
    // Each visit to B runs render, mutate, render; from the second visit on, a restore comes
    // first. That gives 1 + 2 + 2 = 5 mutations and 3 × 2 = 6 renders.
    EXPECT_EQ(jobs["B"][0]->mutations,
        (Mutations { { lit, 0.1 }, { lit, 0.0 }, { lit, 0.1 }, { lit, 0.0 }, { lit, 0.1 } }));
    EXPECT_EQ(jobs["B"][0]->renders(), 6);
    EXPECT_EQ(progress.doneSteps(), 12);
    EXPECT_EQ(entrySlots(result), (std::vector<QUuid> { a->id(), b->id(), c->id() }));
    EXPECT_EQ(result.slotEntries[0].pluginID, "vst3:A");
    EXPECT_EQ(result.slotEntries[0].values, (std::vector<DNA::Value> { { 0, 0.25 }, { 1, 0.75 } }));
    // 12 halvings of 0.5.
    EXPECT_FLOAT_EQ(result.buffer->channel(1)[100], 0.5f / 4096);
}

TEST_F(ChainRenderTest, DisabledAndUnpreparedSlotsPassTheAudioThrough)
{
    auto a = add("A");
    auto disabled = add("Off");
    auto noJob = add("NoJob");
    auto c = add("C");
    disabled->setEnabled(false);
    // Without a job factory the slot stays enabled but cannot be prepared, so it is walked and
    // counted, yet absent from the entries.
    backends["NoJob"]->makeJob = nullptr;
    noJob->setFeedbackIterations(3);
    // No iteration count is set, and the expected totals rest on a single return, so every enabled
    // slot is visited twice.
    c->setLoopBackTo(1);

    const AudioBufferPtr input = tone();
    const ChainRenderResult result = render(input);

    EXPECT_TRUE(jobs["Off"].empty());
    // Visits A, NoJob, C twice: the slot without a job still counts its 3 passes.
    EXPECT_EQ(progress.doneSteps(), 2 * (1 + 3 + 1));
    EXPECT_EQ(entrySlots(result), (std::vector<QUuid> { a->id(), c->id() }));
    EXPECT_FLOAT_EQ(result.buffer->channel(0)[0], 0.5f / 16);
    EXPECT_FLOAT_EQ(input->channel(0)[0], 0.5f);
}

// A slot whose job gives a sound that is not a number, throws or gives nothing
// passes its input on and says why, on standard output at every visit and once
// in the result.
TEST_F(ChainRenderTest, AFailingSlotPassesTheAudioThroughAndSaysWhy)
{
    add("A");
    add("NaN", [](const AudioBufferPtr& input) {
        AudioBufferPtr output = halve(input);
        // One bad sample in one channel is enough to drop the whole result. The level check at the
        // end reads this same frame.
        output->channel(0)[3] = std::numeric_limits<float>::quiet_NaN();
        return output;
    });
    add("Late", [](const AudioBufferPtr&) -> AudioBufferPtr { throw PluginRenderError::latencyTooLong(2147483647); });
    add("Empty", [](const AudioBufferPtr&) { return AudioBufferPtr(); });
    auto b = add("B");
    b->setLoopBackTo(1); // every slot twice

    ::testing::internal::CaptureStdout();
    const ChainRenderResult result = render(tone());
    const std::string printed = ::testing::internal::GetCapturedStdout();

    const std::vector<std::string> lines {
        "Plugin render failed for NaN; passing audio through unchanged (NaN or Inf in the output)",
        "Plugin render failed for Late; passing audio through unchanged (it reports a latency of 2147483647 samples, "
        "longer than any render)",
        "Plugin render failed for Empty; passing audio through unchanged (it gave no sound)",
    };
    EXPECT_EQ(result.failureLines, lines);
    EXPECT_EQ(printed, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    // Only A and B halved, on both visits; nothing else reached the output.
    EXPECT_FLOAT_EQ(result.buffer->channel(0)[3], 0.5f / 16);
    EXPECT_EQ(result.slotEntries.size(), 5u) << "the failing slots were prepared";
}

TEST_F(ChainRenderTest, PlainRendersEveryEnabledSlotOnceWithoutLoops)
{
    auto a = add("A");
    auto b = add("B");
    a->setFeedbackIterations(5);
    b->setLoopBackTo(1);
    EXPECT_EQ(pluginPassesPerSound(chain, true), 2);
    EXPECT_EQ(pluginPassesPerSound(chain, false), 2 * (5 + 1));

    render(tone(), true);
    EXPECT_EQ(jobs["A"][0]->renders(), 1);
    EXPECT_EQ(jobs["B"][0]->renders(), 1);
    EXPECT_EQ(progress.doneSteps(), 2);
}

TEST_F(ChainRenderTest, AnInputWithoutAudioRendersNothingButCountsAndRecords)
{
    auto a = add("A");
    auto b = add("B");
    b->setFeedbackIterations(2);
    // Jobs are still made and the slots recorded, but a null input is not handed to a job. The 1 +
    // 2 passes count all the same, so a total planned from the passes is still reached.
    const ChainRenderResult result = render(nullptr);
    EXPECT_FALSE(result.buffer);
    EXPECT_EQ(jobs["A"][0]->renders(), 0);
    EXPECT_EQ(progress.doneSteps(), 3);
    EXPECT_EQ(entrySlots(result), (std::vector<QUuid> { a->id(), b->id() }));
}

TEST_F(ChainRenderTest, ACancelStopsTheFeedbackPassesAndTheWalk)
{
    const auto token = std::make_shared<CancelToken>();
    auto a = add("A");
    auto b = add("B", [token](const AudioBufferPtr& input) {
        // The cancel arrives while B's first pass is running. That pass ends normally, the two
        // feedback passes after it are skipped, and C and D get no jobs because a job is made only
        // when the walk reaches its slot.
        token->cancel();
        return halve(input);
    });
    add("C");
    add("D");
    b->setFeedbackIterations(3);

    const ChainRenderResult result = render(tone(), false, token);

    EXPECT_EQ(jobs["B"][0]->renders(), 1);
    EXPECT_TRUE(jobs["C"].empty());
    EXPECT_TRUE(jobs["D"].empty());
    EXPECT_EQ(entrySlots(result), (std::vector<QUuid> { a->id(), b->id() }));
    // B's passes that never ran are still counted.
    EXPECT_EQ(progress.doneSteps(), 1 + 3);
}

TEST_F(ChainRenderTest, ALoopWalkThatIsTooLongRendersNothing)
{
    preferences.store().setValue("maxFeedbackIterations", 100);
    for (const std::string name : { "A", "B", "C", "D" })
        add(name);
    chain[1]->setLoopBackTo(1);
    chain[1]->setLoopIterations(100);
    // The second loop spans the first, and with 100 returns each the walk grows past what
    // chainSlotOrder accepts, so it gives no value.
    chain[3]->setLoopBackTo(1);
    chain[3]->setLoopIterations(100);
    EXPECT_FALSE(chainSlotOrder(chain));
    EXPECT_FALSE(pluginPassesPerSound(chain, false));
    EXPECT_EQ(pluginPassesPerSound(chain, true), 4);

    const AudioBufferPtr input = tone();
    const ChainRenderResult result = render(input);
    EXPECT_EQ(result.buffer, input);
    EXPECT_TRUE(result.slotEntries.empty());
    EXPECT_EQ(progress.doneSteps(), 0);

    EvolveRequest request;
    request.options.samples = 4;
    request.plugins = chain;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    // With no pass count to be had for the chain, each of the 4 sounds counts as a single step.
    EXPECT_EQ(request.totalSteps(), 4);
}

TEST(PluginPassesPerSound, RoundsFeedbackIterationsAndHoldsThemToTheSetting)
{
    struct Case {
        double iterations;
        int setting;
        int passes;
    };
    // 2.5 rounds up to 3 and 2.4 down to 2; the setting then cuts 2.5 to 1 and 40 to 10.
    for (const Case& row : { Case { 2.5, 10, 3 }, Case { 2.4, 10, 2 }, Case { 2.5, 1, 1 }, Case { 40, 10, 10 } }) {
        SCOPED_TRACE(row.iterations);
        ScopedPreferenceStore preferences;
        preferences.store().setValue("maxFeedbackIterations", row.setting);
        auto slot = moduleSlot(ModuleType::delay, "Delay");
        slot->setFeedbackIterations(row.iterations);
        EXPECT_EQ(pluginPassesPerSound({ slot }, false), row.passes);
        EXPECT_EQ(pluginPassesPerSound({ slot }, true), 1);
    }
}

TEST(EvolveRequest, TotalStepsCountEveryRenderOfEveryGeneration)
{
    auto delay = moduleSlot(ModuleType::delay, "Delay");
    auto reverb = moduleSlot(ModuleType::reverb, "Reverb");
    auto filter = moduleSlot(ModuleType::filter, "Filter");
    const EvolutionInputPtr sample = std::make_shared<SampleInput>(nullptr);
    const EvolutionInputPtr parent = std::make_shared<ParentRenderInput>();
    const EvolutionInputPtr instrument = std::make_shared<InstrumentInput>(nullptr);
    struct Case {
        int generations;
        int samples;
        EvolveOptions::Pick pick;
        ModuleStore::Slots plugins;
        InputPlan inputs;
        int64_t steps;
    };
    // The first input feeds generation 1, the second the later ones. An instrument adds one render
    // per sound to the plug-in passes, so the last row is 2 × (1 + 2) and then 2 × 2. Picking all
    // makes every sound a parent, giving 2, 4, 8, while first or last carries one on, giving 4 +
    // 4. A sound with neither plug-ins nor instrument counts one step.
    const std::vector<Case> cases {
        { 1, 4, EvolveOptions::Pick::first, { delay, reverb, filter }, { sample, parent }, 4 * 3 },
        { 3, 2, EvolveOptions::Pick::all, {}, { instrument, instrument }, 2 + 4 + 8 },
        { 2, 4, EvolveOptions::Pick::last, {}, { sample, parent }, 4 + 4 },
        { 2, 2, EvolveOptions::Pick::first, { delay, reverb }, { instrument, parent }, 2 * 3 + 2 * 2 },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EvolveRequest request;
        request.options.generations = cases[i].generations;
        request.options.samples = cases[i].samples;
        request.options.pick = cases[i].pick;
        request.plugins = cases[i].plugins;
        request.inputs = cases[i].inputs;
        EXPECT_EQ(request.totalSteps(), cases[i].steps);
    }
}

} // namespace
