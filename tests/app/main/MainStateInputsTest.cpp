/*
 * Checks what an Evolve run renders from, given the state of the window. The central test sets up
 * a window state, has makeEvolveRequest turn it into a request and names the inputs that come out
 * for the first and the later renders. The other tests ask the session's inputs directly: where a
 * render came from, which source is current, and how the source sounds once trimmed and pitched.
 * Instrument notes are recorded in noteCalls, so a test can see which values reached them. Hosted
 * plug-ins must be loaded before a descriptor or an instrument input can be expected.
 */
#include "MainStateTestSupport.h"

#include "chain/LFOState.h"

using namespace MainStateTest;

namespace {

// Which input a plan slot holds: "sample" (plays the parent), "sample again"
// (plays the loaded sample), "instrument" or "parent".
std::string kind(const EvolutionInputPtr& input, const std::optional<SourceSample>& source)
{
    // The type of the input decides. A null input passes every cast as null and ends as "none".
    if (const auto* sample = dynamic_cast<const SampleInput*>(input.get())) {
        // A sample input without an original has no sound of its own to go back to, so it plays
        // the parent it is given.
        if (!sample->original())
            return "sample";
        // Compared by id with the sample loaded now. Without a loaded sample the answer is "sample
        // of something else", which no row expects, so such a mix-up fails visibly.
        return source && sample->original()->id == source->sound.id ? "sample again" : "sample of something else";
    }
    if (dynamic_cast<const InstrumentInput*>(input.get()))
        return "instrument";
    if (dynamic_cast<const ParentRenderInput*>(input.get()))
        return "parent";
    return "none";
}

// Starts each test with a state that has appeared and a chain holding one filter, and offers
// helpers for a parent render and for the window state a run begins with.
class InputsTest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
        state->appear();
        // Waits for exactly one install of the project hook, so that the modules added afterwards
        // meet a state that has finished appearing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
        filter = addModule(ModuleType::filter, "Filter");
    }

    // A render in column 0 whose DNA's instrument entry names `pluginID`.
    SoundItem renderMadeBy(std::optional<std::string> pluginID)
    {
        SoundItem item = render("child");
        // Replaces the slot entries with a single instrument entry carrying the id of the panel's
        // own slot. With no id the DNA stays as render() made it.
        if (pluginID)
            item.dna.slotEntries = { { state->sourcePanel().instrument()->id(), DNA::Role::instrument, pluginID, {} } };
        state->renderColumns().setColumns({ { item } });
        // Selecting the render is what makes it the parent of the next run, in place of the
        // source.
        state->renderColumns().setSelectedSoundID(item.id);
        return item;
    }

    // What an Evolve of the window makes its request from.
    EvolveWindowState windowState()
    {
        // Read afresh at each call, so it has to be called after the mode, options and selection
        // have been set.
        EvolveSession& session = state->evolveSession();
        return session.inputs().evolveWindowState(session.evolveOptions(), session.dnaReceivingSlots());
    }

    std::shared_ptr<PluginModuleInstance> filter;
};

TEST_F(InputsTest, EveryRunPicksItsInputsFromTheWindowState)
{
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    // Taken from the descriptor, which is there only once the plug-in has been loaded.
    const std::string synth = state->sourcePanel().instrument()->descriptor()->id;
    using Mode = EvolveOptions::Mode;
    struct Case {
        const char* name;
        SourceMode mode;
        bool sampleLoaded;
        Mode evolveMode;
        // Two levels: an empty outer value means no render is selected, an empty inner one means a
        // render whose DNA names no instrument.
        std::optional<std::optional<std::string>> parentMadeBy; // none: the source is the parent
        std::string first;
        std::string later;
    };
    // The empty inner value. Passing it through std::optional still fills the outer level of the
    // row's field, so the row has a parent, unlike a row with std::nullopt.
    const std::optional<std::string> noInstrument;
    // DNA Based goes back to the source for later renders, while the modes with Render go on from
    // the parent. From a loaded sample that gives "sample" then "sample again", or "sample" then
    // "parent". A parent made by a plug-in other than the loaded one counts as a sample render,
    // even with the instrument tab open.
    const Case cases[] = {
        { "instrument source, DNA Based", SourceMode::instrument, true, Mode::dnaBased, std::nullopt, "instrument",
            "instrument" },
        { "instrument source, Render Based", SourceMode::instrument, true, Mode::renderBased, std::nullopt,
            "instrument", "parent" },
        { "its render, DNA Based", SourceMode::sample, true, Mode::dnaBased, std::optional(std::optional(synth)),
            "instrument", "instrument" },
        { "its render, DNA + Render", SourceMode::sample, true, Mode::renderAndDNA,
            std::optional(std::optional(synth)), "parent", "parent" },
        { "another plug-in's render is a sample render", SourceMode::instrument, true, Mode::dnaBased,
            std::optional(std::optional<std::string>("vst3:Other")), "sample again", "sample again" },
        { "sample source, DNA Based", SourceMode::sample, true, Mode::dnaBased, std::nullopt, "sample",
            "sample again" },
        { "sample source, Render Based", SourceMode::sample, true, Mode::renderBased, std::nullopt, "sample",
            "parent" },
        { "browser mode uses the loaded sample", SourceMode::browser, true, Mode::renderAndDNA, std::nullopt, "sample",
            "parent" },
        { "a sample render, DNA Based", SourceMode::sample, true, Mode::dnaBased, std::optional(noInstrument),
            "sample again", "sample again" },
        { "a sample render, Render Based", SourceMode::sample, true, Mode::renderBased, std::optional(noInstrument),
            "parent", "parent" },
        { "no sample loaded, DNA Based", SourceMode::sample, false, Mode::dnaBased, std::optional(noInstrument),
            "parent", "parent" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left behind. A leftover sample would spoil the row without
        // one, and a leftover render would become the parent.
        state->sourcePanel().setSourceSample(std::nullopt);
        state->renderColumns().setColumns({});
        if (row.sampleLoaded)
            state->sourcePanel().setSource(sample("kick.wav"));
        state->sourcePanel().setSourceMode(row.mode);
        EvolveOptions options;
        options.setMode(row.evolveMode);
        options.generations = 4;
        state->evolveSession().setEvolveOptions(options);
        // Takes off the outer level only; an empty inner value is passed on as a render made by no
        // instrument.
        if (row.parentMadeBy)
            renderMadeBy(*row.parentMadeBy);

        const std::optional<EvolveRequest> request = makeEvolveRequest(windowState());
        ASSERT_TRUE(request);
        EXPECT_EQ(kind(request->inputs.first, state->sourcePanel().source()), row.first);
        EXPECT_EQ(kind(request->inputs.later, state->sourcePanel().source()), row.later);
        // Column 0 is where renderMadeBy puts the parent. A run that starts from the source begins
        // before the first column, at -1.
        EXPECT_EQ(request->startColumn, row.parentMadeBy ? 0 : -1);
        EXPECT_EQ(request->options.generations, 4);
        // The slots are present exactly when the option is on, and then they are the same slots in
        // the same order as the session gives.
        EXPECT_EQ(request->inheritDNAInto.has_value(), options.inheritDNA);
        if (request->inheritDNAInto) {
            EXPECT_EQ(*request->inheritDNAInto, state->evolveSession().dnaReceivingSlots());
        }
        for (const EvolutionInputPtr& input : { request->inputs.first, request->inputs.later }) {
            // Only sample inputs carry a pitch slot. It must be the panel's own instance, not an
            // equal one, so that its settings apply.
            if (const auto* sampleInput = dynamic_cast<const SampleInput*>(input.get())) {
                EXPECT_EQ(sampleInput->samplerPitch(), state->sourcePanel().samplerPitch());
            }
        }
    }
}

TEST_F(InputsTest, TheDNAGoesIntoTheChainThenThePitchSlotThenTheInstrument)
{
    auto delay = addModule(ModuleType::delay, "Delay");
    // The order counts, as vectors are compared element by element. No instrument is loaded here,
    // yet its slot is still in the list.
    EXPECT_EQ(state->evolveSession().dnaReceivingSlots(),
        (std::vector<std::shared_ptr<PluginModuleInstance>> { filter, delay, state->sourcePanel().samplerPitch(), state->sourcePanel().instrument() }));
}

TEST_F(InputsTest, TheInstrumentInputRendersWithTheValuesOfTheMomentOfTheCall)
{
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    // The request is made before the changes below, so anything it had copied from the window
    // would still hold the old values.
    const std::optional<EvolveRequest> request = makeEvolveRequest(windowState());
    ASSERT_TRUE(request);
    ASSERT_EQ(kind(request->inputs.first, std::nullopt), "instrument");

    // Changed after the run started: the render sees the new values.
    state->evolveSession().setDeviation(0.4);
    LFOCurve curve;
    curve.hz = 3;
    state->lfoState().setCurve(2, curve);
    // The 0.07 handed in here is not what reaches the instrument: the recorded call has the
    // session's 0.4.
    const std::optional<EvolutionInputResult> result
        = waitForTask(request->inputs.first->render(render("parent"), {}, 0.07));
    ASSERT_EQ(noteCalls.size(), 1u);
    EXPECT_EQ(noteCalls[0].instrument, state->sourcePanel().instrument());
    EXPECT_TRUE(noteCalls[0].vary);
    EXPECT_EQ(noteCalls[0].deviation, 0.4);
    EXPECT_EQ(noteCalls[0].curves, state->lfoState().curves());
    ASSERT_TRUE(result);
    // Wraps the returned DNA in a render, to show that the result of an instrument run is
    // recognised as the instrument's when it becomes a parent itself.
    SoundItem rendered;
    rendered.dna = result->dna;
    EXPECT_TRUE(state->evolveSession().inputs().parentCameFromInstrument(rendered));

    // Preview's closure plays the instrument as set.
    waitForTask(state->evolveSession().inputs().renderInstrumentNote(false)(SoundItem {}));
    ASSERT_EQ(noteCalls.size(), 2u);
    // The false given to renderInstrumentNote arrives as vary, so the note is played without
    // variation.
    EXPECT_FALSE(noteCalls[1].vary);
}

TEST_F(InputsTest, ARenderCameFromTheInstrumentOnlyWhenItsDNANamesTheLoadedPlugin)
{
    SoundItem item;
    // The effect entry names the same plug-in and comes first, so a search by plug-in alone,
    // without the role, would find it.
    item.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::effect, "vst3:Synth", {} },
        { QUuid::createUuid(), DNA::Role::instrument, "vst3:Synth", {} } };
    EXPECT_FALSE(state->evolveSession().inputs().parentCameFromInstrument(item)) << "the slot is empty";
    // The hosted "Synth" gets the id "vst3:Synth", the one both entries name.
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    EXPECT_TRUE(state->evolveSession().inputs().parentCameFromInstrument(item));
    item.dna.slotEntries[1].pluginID = "vst3:Other";
    EXPECT_FALSE(state->evolveSession().inputs().parentCameFromInstrument(item));
    // An instrument entry without a plug-in id matches nothing, even with an instrument loaded.
    item.dna.slotEntries[1].pluginID = std::nullopt;
    EXPECT_FALSE(state->evolveSession().inputs().parentCameFromInstrument(item));
    // Removes the instrument entry and leaves the effect entry, whose plug-in is still the loaded
    // one.
    item.dna.slotEntries.pop_back();
    EXPECT_FALSE(state->evolveSession().inputs().parentCameFromInstrument(item)) << "an effect entry of that plug-in does not count";
}

TEST_F(InputsTest, TheSourceIdentityFollowsTheSampleAcrossTabsAndTheInstrumentSlot)
{
    EXPECT_FALSE(state->evolveSession().inputs().sourceIdentity());
    state->sourcePanel().setSource(sample("kick.wav"));
    // Kept to compare with after the tab changes, and at the end with the id of a second sample.
    const QUuid sampleID = state->sourcePanel().source()->sound.id;
    EXPECT_EQ(state->evolveSession().inputs().sourceIdentity(), sampleID);
    state->sourcePanel().setSourceMode(SourceMode::browser);
    EXPECT_EQ(state->evolveSession().inputs().sourceIdentity(), sampleID) << "the browser tab keeps the sample's identity";
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_FALSE(state->evolveSession().inputs().sourceIdentity()) << "no instrument loaded";
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    EXPECT_EQ(state->evolveSession().inputs().sourceIdentity(), state->sourcePanel().instrument()->id());
    loadHosted(*state->sourcePanel().instrument(), "Other Synth", PluginDescriptor::Kind::instrument);
    // The identity is the id of the slot, not of the plug-in in it, so it survives a change of
    // plug-in. Once the slot is unloaded there is none.
    EXPECT_EQ(state->evolveSession().inputs().sourceIdentity(), state->sourcePanel().instrument()->id()) << "another plug-in in the same slot";
    state->sourcePanel().instrument()->unload();
    EXPECT_FALSE(state->evolveSession().inputs().sourceIdentity());
    state->sourcePanel().setSourceMode(SourceMode::sample);
    state->sourcePanel().setSource(sample("snare.wav"));
    EXPECT_NE(state->evolveSession().inputs().sourceIdentity(), sampleID);
}

TEST_F(InputsTest, TheSourceSoundKeepsTheFullSampleAndTrimsAnythingLess)
{
    state->sourcePanel().setSource(sample("kick.wav", 0.5));
    // A copy of the source as loaded, so each row below is measured against the same sound and
    // duration.
    const SourceSample loaded = *state->sourcePanel().source();
    const double duration = loaded.duration;
    struct Case {
        const char* name;
        SampleSettings settings;
        bool keepsBuffer;
    };
    // The settings are start, end, fade in, fade out and reversed. The two rows just short of the
    // end enclose the tolerance: a nanosecond still counts as the full sample, a microsecond
    // doesn't.
    const Case cases[] = {
        { "neutral", { 0, duration, 0, 0, false }, true },
        { "end a nanosecond short", { 0, duration - 0.000000001, 0, 0, false }, true },
        { "end beyond the sample", { 0, duration + 1, 0, 0, false }, true },
        { "end a microsecond short", { 0, duration - 0.000001, 0, 0, false }, false },
        { "trimmed end", { 0, duration / 2, 0, 0, false }, false },
        { "later start", { 0.1, duration, 0, 0, false }, false },
        { "fade in", { 0, duration, 0.01, 0, false }, false },
        { "fade out", { 0, duration, 0, 0.01, false }, false },
        { "reversed", { 0, duration, 0, 0, true }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        state->sourcePanel().setSampleSettings(row.settings);
        const SoundItem sound = state->evolveSession().inputs().sourceSound(loaded);
        EXPECT_EQ(sound.id, loaded.sound.id);
        // Compares the buffers themselves and not their audio: the full sample must be handed on
        // without a copy, and anything less must get a buffer of its own. The id stays the same in
        // both cases.
        EXPECT_EQ(sound.buffer == loaded.sound.buffer, row.keepsBuffer);
        ASSERT_TRUE(sound.buffer);
    }
    state->sourcePanel().setSampleSettings({ 0, duration / 2, 0, 0, false });
    EXPECT_EQ(state->evolveSession().inputs().sourceSound(loaded).buffer->frameLength(), loaded.sound.buffer->frameLength() / 2);
}

TEST_F(InputsTest, PlayingTheSourceThroughThePitchSlotPitchesOnlyWhenItCan)
{
    state->sourcePanel().setSource(sample("kick.wav", 0.5));
    const SourceSample loaded = *state->sourcePanel().source();
    // The sampler set an octave up ("Octave" runs from −4 to 4).
    state->sourcePanel().samplerPitch()->backend()->setNormalizedValue(0, 0.625);

    // With false the pitch slot is passed by, although it is set, and the untrimmed sample comes
    // back as the same buffer.
    const SoundItem untouched = waitForTask(state->evolveSession().inputs().sourceSound(loaded, false));
    EXPECT_EQ(untouched.buffer, loaded.sound.buffer);
    const SoundItem pitched = waitForTask(state->evolveSession().inputs().sourceSound(loaded, true));
    ASSERT_TRUE(pitched.buffer);
    EXPECT_EQ(pitched.id, loaded.sound.id);
    // From -4 to 4 is a span of 8, so 0.625 gives -4 + 0.625 * 8 = 1 octave. That doubles the 440
    // Hz tone to 880 and halves the length.
    EXPECT_EQ(pitched.buffer->frameLength(), loaded.sound.buffer->frameLength() / 2);
    EXPECT_NEAR(TestSignals::toneFrequency(*pitched.buffer), 880, 5) << "played as set, not varied";

    // An empty pitch slot leaves the trimmed sound.
    state->sourcePanel().samplerPitch()->unload();
    state->sourcePanel().setSampleSettings({ 0, loaded.duration / 2, 0, 0, false });
    const SoundItem trimmed = waitForTask(state->evolveSession().inputs().sourceSound(loaded, true));
    // Half the length again, but this time from the trim: the tone is still at 440 Hz, so nothing
    // was pitched.
    EXPECT_EQ(trimmed.buffer->frameLength(), loaded.sound.buffer->frameLength() / 2);
    EXPECT_NEAR(TestSignals::toneFrequency(*trimmed.buffer), 440, 5);
}

} // namespace
