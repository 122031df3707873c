// The instrument note renderer over real VST3 instruments loaded into a slot
// through the registered maker: a note and a sequence with their DNA, evolved
// pitch and velocity within their ranges, a silent instrument's retries and its
// one notice, and the renderer as the instrument input of an evolution.

#include "HostBlocks.h"
#include "support/RecordingAlertPresenter.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"

#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "engine/EvolutionInput.h"
#include "engine/InstrumentNoteRenderer.h"

#include <gtest/gtest.h>

namespace {

// Waits until the load has ended. A function that returns a value cannot use ASSERT, so a failed
// load is only recorded here and each test asserts the backend again before it renders.
std::shared_ptr<PluginModuleInstance> instrumentSlot(const std::string& bundle, const std::string& name)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(vst3InstrumentDescriptor(bundle, name), false));
    EXPECT_TRUE(slot->backend()) << slot->loadError().value_or("");
    return slot;
}

// Three delays stand for three retries after the first try, four tries in all. Zero lengths keep
// the silent case from waiting between them.
InstrumentNoteRenderer quickRenderer()
{
    InstrumentNoteRenderer renderer;
    renderer.silentRetryDelays = { std::chrono::milliseconds(0), std::chrono::milliseconds(0),
        std::chrono::milliseconds(0) };
    return renderer;
}

class InstrumentNoteRendererTest : public ::testing::Test {
protected:
    const ScopedVST3Makers makers;
    ScopedPreferenceStore preferences;
    RecordingAlertPresenter alerts;
    // Declared last and so destroyed first, while the makers, the preferences and the alert
    // recorder still exist.
    InstrumentNoteRenderer renderer = quickRenderer();
};

} // namespace

TEST_F(InstrumentNoteRendererTest, RendersTheSlotsNoteWithItsDNAAndEvolvesPitchAndVelocityInRange)
{
    const std::shared_ptr<PluginModuleInstance> slot = instrumentSlot(testBundle("TestInstrument"), "Test Sine");
    ASSERT_TRUE(slot->backend());

    // With the third argument false the note is rendered as the slot has it, so its DNA can be
    // compared exactly.
    const std::optional<SoundItem> plain = waitForTask(renderer.render(slot, {}, false, 0.5));
    ASSERT_TRUE(plain && plain->buffer);
    EXPECT_EQ(plain->buffer->sampleRate(), 44100.0);
    // Default note: a quarter of a bar at 120 bpm is 0.5 s.
    EXPECT_EQ(plain->buffer->frameLength(), 22050);
    ASSERT_TRUE(plain->dna.note);
    EXPECT_EQ(*plain->dna.note, (DNA::Note { 60, 100, 0 }));
    ASSERT_EQ(plain->dna.slotEntries.size(), 1u);
    EXPECT_EQ(plain->dna.slotEntries[0].role, DNA::Role::instrument);
    EXPECT_FALSE(renderer.isBusy());

    // Pitch 120 and velocity 1 sit near the top and at the bottom of their ranges, so a change
    // that is not held within limits would soon leave 0 to 127 or 1 to 127.
    slot->midi().setNotePitch(120);
    slot->midi().setEvolvePitch(true);
    slot->midi().setEvolveVelocity(true);
    slot->midi().setNoteVelocity(1);
    // An evolved value may differ from run to run, so several runs give a range error more chances
    // to show.
    for (int run = 0; run < 8; ++run) {
        const std::optional<SoundItem> evolved = waitForTask(renderer.render(slot, {}, true, 1.0));
        ASSERT_TRUE(evolved && evolved->dna.note);
        EXPECT_GE(evolved->dna.note->pitch, 0);
        EXPECT_LE(evolved->dna.note->pitch, 127);
        EXPECT_GE(evolved->dna.note->velocity, 1) << "a velocity never becomes a note-off";
        EXPECT_LE(evolved->dna.note->velocity, 127);
    }
    EXPECT_TRUE(alerts.alerts.empty());
}

// The verdict on the start and the shown notice are both kept in the slot's MIDI settings. That is
// how a second render through the same slot knows that the notice has already been given.
TEST_F(InstrumentNoteRendererTest, ASilentInstrumentIsTriedFourTimesAndNoticedOnce)
{
    const std::shared_ptr<PluginModuleInstance> slot = instrumentSlot(testBundle("SilentOutput"), "Silent");
    ASSERT_TRUE(slot->backend());

    const std::optional<SoundItem> first = waitForTask(renderer.render(slot, {}, false, 0));
    // Silence is no failure of the render: the caller still gets a buffer.
    ASSERT_TRUE(first && first->buffer) << "the silent render is given back all the same";
    EXPECT_TRUE(slot->midi().instrumentStartJudged());
    EXPECT_TRUE(slot->midi().silentNoticeShown());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Silent gave no sound"));

    ASSERT_TRUE(waitForTask(renderer.render(slot, {}, false, 0)));
    EXPECT_EQ(alerts.alerts.size(), 1u) << "once per loaded plug-in";
}

TEST_F(InstrumentNoteRendererTest, ServesAsTheInstrumentInputOfAnEvolution)
{
    const std::shared_ptr<PluginModuleInstance> slot = instrumentSlot(testBundle("TestInstrument"), "Test Sine");
    ASSERT_TRUE(slot->backend());
    // Shared ownership lets the closure hold the renderer as long as the input exists, since
    // render returns a task that is waited for later.
    auto shared = std::make_shared<InstrumentNoteRenderer>(quickRenderer());
    // The sound handed in by the evolution is ignored; the input comes from the slot's own note,
    // evolved.
    const InstrumentInput input([shared, slot](SoundItem) { return shared->render(slot, {}, true, 0.07); });
    const std::optional<EvolutionInputResult> result = waitForTask(input.render(SoundItem {}, {}, 0.07));
    ASSERT_TRUE(result && result->buffer);
    // A peak above 0.05 tells a sounding note from an empty or silent buffer.
    EXPECT_GT(TestSignals::peak(*result->buffer), 0.05f);
    EXPECT_TRUE(result->dna.note);
}
