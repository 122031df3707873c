/*
 * Renders the three kinds of evolution input against a made-up parent sound and checks the audio
 * and the DNA that come back. Audio here is a constant level or a shared pointer, so a test can
 * tell by one sample, or by pointer equality, which buffer came through. The pitching tests run a
 * hosted slot whose backend makes scripted jobs; the instrument test plays a scripted note job on
 * a render thread. Each render is a coroutine that the test waits for before it reads what the
 * jobs recorded.
 */
#include "engine/EvolutionInput.h"

#include "chain/NoteRenderJob.h"
#include "core/RenderThreadPool.h"
#include "engine/EvolutionTestSupport.h"
#include "support/TestSignals.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace EvolutionTest;

namespace {

// A render of a later generation whose DNA holds effect, sampler and instrument
// entries and a note.
SoundItem parentRender()
{
    SoundItem parent;
    parent.buffer = TestSignals::constant(2, 100, 8000, 0.4f);
    parent.generation = 3;
    // The instrument entry sits between the two others, so a result that keeps just slotEntries[1]
    // shows that entries are chosen by role, not by position. The ids are new on each call, so
    // expected DNA must be built from the same parent object that was rendered.
    parent.dna.slotEntries = {
        { QUuid::createUuid(), DNA::Role::effect, "mod:Delay", { { 0, 0.1 } } },
        { QUuid::createUuid(), DNA::Role::instrument, "vst3:Synth", { { 4, 0.6 } } },
        { QUuid::createUuid(), DNA::Role::sampler, "mod:Pitch", { { 0, 0.9 } } },
    };
    parent.dna.note = DNA::Note { 64, 90, -2 };
    return parent;
}

// Holds the slot's surroundings for the pitching tests. The job maker keeps the address of jobs,
// so a render must have ended before the fixture goes away; the tests wait for each one.
class SampleInputTest : public ::testing::Test {
protected:
    std::shared_ptr<PluginModuleInstance> pitchSlot(ScriptedEffectJob::Render render)
    {
        // A new backend for each slot starts with an empty list of deviations, while jobs keeps
        // growing over a test's slots. Jobs report 0.25 for parameter 0 and 0.75 for parameter 1,
        // the values expected in the sampler entry.
        backend = std::make_shared<JobBackend>(scriptedJobs(std::move(render), 0.25, 0.75, &jobs));
        return hosted.slot("Pitch", backend);
    }

    HostedPlugins hosted;
    std::shared_ptr<JobBackend> backend;
    std::vector<std::shared_ptr<ScriptedEffectJob>> jobs;
};

// Runs the same parent twice, without and with an original. The original replaces the audio that
// gets pitched, but its own instrument entry, "vst3:Other", must not reach the result.
TEST_F(SampleInputTest, PitchesTheParentOrTheOriginalAndKeepsTheParentsInstrument)
{
    const SoundItem parent = parentRender();
    SoundItem original;
    original.buffer = TestSignals::constant(2, 100, 8000, 0.8f);
    original.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::instrument, "vst3:Other", {} } };

    for (const bool withOriginal : { false, true }) {
        SCOPED_TRACE(withOriginal);
        // Declared inside the loop so that each pass counts its own renders; the scripted render
        // writes to it by reference.
        std::vector<AudioBufferPtr> seen;
        auto slot = pitchSlot([&seen](const AudioBufferPtr& input) {
            seen.push_back(input);
            return TestSignals::constant(2, 100, 8000, 0.1f);
        });
        const SampleInput input(slot, withOriginal ? std::optional(original) : std::nullopt);
        EXPECT_EQ(input.inputSteps(), 0);

        const auto result = waitForTask(input.render(parent, {}, 0.3));
        ASSERT_TRUE(result);
        ASSERT_EQ(seen.size(), 1u);
        // Compares pointers: the pitch job must be handed the very buffer of the chosen sound, not
        // an equal copy.
        EXPECT_EQ(seen[0], withOriginal ? original.buffer : parent.buffer);
        EXPECT_FLOAT_EQ(result->buffer->channel(0)[0], 0.1f);
        // One entry means one job was made, and 0.3 is the amount given to render, passed on
        // unchanged.
        EXPECT_EQ(backend->deviations, std::vector<double> { 0.3 });
        // Always the parent's instrument entries and note, then the pitch slot.
        const DNA expected { { parent.dna.slotEntries[1],
                                 { slot->id(), DNA::Role::sampler, "vst3:Pitch", { { 0, 0.25 }, { 1, 0.75 } } } },
            parent.dna.note };
        EXPECT_EQ(result->dna, expected);
    }
}

// Covers the ways pitching can fail. A result still comes back each time, carrying the parent's
// own buffer; what differs is whether a sampler entry is recorded.
TEST_F(SampleInputTest, AFailingPitchRenderLeavesTheSampleUnpitched)
{
    const SoundItem parent = parentRender();
    const struct {
        const char* name;
        ScriptedEffectJob::Render render;
    } cases[] = {
        { "throws", [](const AudioBufferPtr&) -> AudioBufferPtr { throw std::runtime_error("no"); } },
        { "gives no audio", [](const AudioBufferPtr&) { return AudioBufferPtr(); } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto slot = pitchSlot(row.render);
        // The temporary SampleInput lives until the end of the full expression, so it outlasts the
        // wait for its coroutine.
        const auto result = waitForTask(SampleInput(slot).render(parent, {}, 0.1));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->buffer, parent.buffer);
        // The values were drawn, so they are recorded all the same.
        ASSERT_EQ(result->dna.slotEntries.size(), 2u);
        EXPECT_EQ(result->dna.slotEntries[1].role, DNA::Role::sampler);
    }

    // A pitch slot that makes no job: unpitched, and no sampler entry.
    auto slot = pitchSlot(nullptr);
    // The backend reads makeJob at each request, so clearing it after the slot has loaded still
    // takes effect and the job source gives null.
    backend->makeJob = nullptr;
    const auto result = waitForTask(SampleInput(slot).render(parent, {}, 0.1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->buffer, parent.buffer);
    // With no job there are no drawn values, so the DNA is just what the parent keeps of its
    // instrument.
    EXPECT_EQ(result->dna, parent.dna.keepingInstrument());

    // A parent without audio gives a pair without audio.
    SoundItem silent = parent;
    silent.buffer = nullptr;
    const auto empty = waitForTask(SampleInput(slot).render(silent, {}, 0.1));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->buffer);
}

// The parent's buffer goes through by pointer, and its effect and sampler entries drop out while
// the note stays.
TEST(ParentRenderInput, PassesTheAudioOnWithOnlyTheInstrumentEntries)
{
    const SoundItem parent = parentRender();
    const ParentRenderInput input;
    EXPECT_EQ(input.inputSteps(), 0);
    const auto result = waitForTask(input.render(parent, {}, 0.5));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->buffer, parent.buffer);
    EXPECT_EQ(result->dna, (DNA { { parent.dna.slotEntries[1] }, parent.dna.note }));
}

// An instrument that plays a constant at the velocity's level.
class ScriptedNoteJob final : public NoteRenderJob {
public:
    std::map<uint64_t, double> startingValues() const override { return { { 7, 0.4 } }; }
    AudioBufferPtr renderEvents(const std::vector<NoteEvent>& events, double seconds, double, double sampleRate) override
    {
        // The first event sets the level, so the list must not be empty. Velocity 127 gives 127 /
        // 127 = 1.0 on both channels.
        return TestSignals::constant(2, static_cast<int64_t>(seconds * sampleRate), sampleRate,
            static_cast<float>(events.front().velocity) / 127.0f);
    }
};

// What the window's render action does with a note job: renders the note on a
// render thread and gives a render with the instrument's entry and the note.
QCoro::Task<std::optional<SoundItem>> renderWithJob(std::shared_ptr<NoteRenderJob> job, bool withAudio)
{
    // The lambda holds its own reference to the job, which keeps it alive on the render thread.
    // The coroutine takes job by value for the same reason: it is read again after the co_await.
    QFuture<AudioBufferPtr> rendering = RenderThreadPool::run([job] { return job->renderNote(60, 127, 0.05, 120, 8000); });
    AudioBufferPtr buffer = co_await rendering;
    SoundItem sound;
    // Without audio the sound still gets its DNA, so the empty result expected later can only come
    // from the absent buffer.
    if (withAudio)
        sound.buffer = std::move(buffer);
    DNA::Slot entry { QUuid::createUuid(), DNA::Role::instrument, "vst3:Synth", {} };
    for (const auto& [id, value] : job->startingValues())
        entry.values.push_back({ id, value });
    sound.dna = { { entry }, DNA::Note { 60, 127, 0 } };
    co_return sound;
}

// The input hands over the action's sound as it is, and turns a sound without a buffer into no
// result at all.
TEST(InstrumentInput, GivesTheActionsRenderAndNothingWithoutAudio)
{
    const auto job = std::make_shared<ScriptedNoteJob>();
    int calls = 0;
    bool withAudio = true;
    // withAudio is captured by reference, so changing it later alters what this same input gives.
    const InstrumentInput input([job, &calls, &withAudio](SoundItem) {
        ++calls;
        return renderWithJob(job, withAudio);
    });
    EXPECT_EQ(input.inputSteps(), 1);

    const auto result = waitForTask(input.render(parentRender(), {}, 0.2));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->buffer);
    // 0.05 seconds at 8000 Hz is 400 frames.
    EXPECT_EQ(result->buffer->frameLength(), 400);
    EXPECT_FLOAT_EQ(result->buffer->channel(1)[0], 1.0f);
    // The parent has three entries and the note 64, 90, -2; one entry and the note 60, 127, 0 show
    // that nothing of the parent is mixed in.
    ASSERT_EQ(result->dna.slotEntries.size(), 1u);
    EXPECT_EQ(result->dna.slotEntries[0].values, (std::vector<DNA::Value> { { 7, 0.4 } }));
    EXPECT_EQ(result->dna.note, (DNA::Note { 60, 127, 0 }));

    withAudio = false;
    EXPECT_FALSE(waitForTask(input.render(parentRender(), {}, 0.2)));
    // The second render did run the action; it was not skipped.
    EXPECT_EQ(calls, 2);
}

} // namespace
