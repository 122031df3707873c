/*
 * Checks how makeEvolveRequest() turns the state of the window into a run: the starting sound and
 * column, the inputs of the first and later generations, and the slots that inherit DNA. The
 * fixture prepares a window with effect, pitch and instrument slots, and the tests vary the mode,
 * the selected render and the source. Table rows name the expected inputs as words, which kind()
 * derives from the actual input types. Requests are only inspected here, never run.
 */
#include "engine/EvolveRequest.h"

#include "engine/EvolutionTestSupport.h"

#include <gtest/gtest.h>

using namespace EvolutionTest;

namespace {

// Which input a plan slot holds: "sample", "sample again" (with the source as
// original), "instrument" or "parent".
std::string kind(const EvolutionInputPtr& input, const SoundItem& sourceSound)
{
    // The casts also cover a null input: each one then yields null and the result is "none".
    if (const auto* sample = dynamic_cast<const SampleInput*>(input.get())) {
        if (!sample->original())
            return "sample";
        // Compared by ID, so a copy of the source sound still counts as the source.
        return sample->original()->id == sourceSound.id ? "sample again" : "sample of something else";
    }
    if (dynamic_cast<const InstrumentInput*>(input.get()))
        return "instrument";
    if (dynamic_cast<const ParentRenderInput*>(input.get()))
        return "parent";
    return "none";
}

QCoro::Task<std::optional<SoundItem>> noRender(SoundItem)
{
    // The co_return makes this a coroutine, so it yields a task that ends without a sound.
    co_return std::nullopt;
}

class EvolveRequestTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so changes to the window last across the rows
    // of one table but not into the next test.
    void SetUp() override
    {
        source.rootTitle = "kick";
        source.buffer = AudioBuffer::make(2, 10, 8000);
        window.samplerPitch = pitch;
        window.instrumentSlot = instrument;
        window.plugins = { filter };
        window.renderInstrument = noRender;
        // The sample test expects inheritDNAInto to list the slots in exactly this order.
        window.dnaReceivingSlots = { filter, pitch, instrument };
    }

    // A render of the column at index 1, made by `pluginID` when given.
    std::pair<SoundItem, int> renderBy(std::optional<std::string> pluginID) const
    {
        SoundItem render;
        // Without an ID the DNA stays empty, which makes the render look like one of a sample.
        // With an ID, its instrument entry says which plugin made it.
        if (pluginID)
            render.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::instrument, pluginID, {} } };
        return { render, 1 };
    }

    SoundItem source;
    std::shared_ptr<PluginModuleInstance> pitch = moduleSlot(ModuleType::pitch, "Pitch");
    // Holds no plugin. The tests that need an instrument replace the window's slot, and the last
    // test relies on this one being empty.
    std::shared_ptr<PluginModuleInstance> instrument = std::make_shared<PluginModuleInstance>();
    std::shared_ptr<PluginModuleInstance> filter = moduleSlot(ModuleType::filter, "Filter");
    EvolveWindowState window;
};

TEST_F(EvolveRequestTest, SampleRunsPlayTheSourceOrPassTheParentOn)
{
    struct Case {
        const char* name;
        EvolveOptions::Mode mode;
        bool fromRender;
        std::string first;
        std::string later;
    };
    // A DNA Based run goes back to the sample each time. Only when it starts from the source
    // itself does the first input carry no original; after that the source is attached. The other
    // modes play the sample at most once, then hand on the parent's audio.
    const Case cases[] = {
        { "DNA Based from the source", EvolveOptions::Mode::dnaBased, false, "sample", "sample again" },
        { "Render Based from the source", EvolveOptions::Mode::renderBased, false, "sample", "parent" },
        { "DNA + Render from the source", EvolveOptions::Mode::renderAndDNA, false, "sample", "parent" },
        { "DNA Based from a render", EvolveOptions::Mode::dnaBased, true, "sample again", "sample again" },
        { "Render Based from a render", EvolveOptions::Mode::renderBased, true, "parent", "parent" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        window.sourceSound = source;
        window.options.setMode(row.mode);
        window.selectedRender = row.fromRender ? std::optional(renderBy(std::nullopt)) : std::nullopt;
        const std::optional<EvolveRequest> request = makeEvolveRequest(window);
        ASSERT_TRUE(request);
        EXPECT_EQ(kind(request->inputs.first, source), row.first);
        EXPECT_EQ(kind(request->inputs.later, source), row.later);
        // A run from the source has no column to start in and gets -1; renderBy() puts its render
        // in column 1.
        EXPECT_EQ(request->startColumn, row.fromRender ? 1 : -1);
        EXPECT_EQ(request->startingSound.id, row.fromRender ? window.selectedRender->first.id : source.id);
        // Read back from the options after setMode(), so the table need not say which modes
        // inherit.
        EXPECT_EQ(request->inheritDNAInto.has_value(), window.options.inheritDNA);
        if (request->inheritDNAInto) {
            EXPECT_EQ(*request->inheritDNAInto,
                (std::vector<std::shared_ptr<PluginModuleInstance>> { filter, pitch, instrument }));
        }
    }
}

TEST_F(EvolveRequestTest, InstrumentRunsRenderTheInstrumentOrPassTheParentOn)
{
    HostedPlugins hosted;
    // This slot has to match the ID "vst3:Synth" in the rows below. The backend gets no job
    // factory, as nothing is rendered.
    window.instrumentSlot = hosted.slot("Synth", std::make_shared<JobBackend>(nullptr));
    window.instrumentMode = true;
    struct Case {
        const char* name;
        EvolveOptions::Mode mode;
        // The outer optional says whether a render is selected, the inner one whether that render
        // names an instrument.
        std::optional<std::optional<std::string>> renderBy; // none: from the instrument
        std::string first;
        std::string later;
    };
    // In the last row the plugin IDs differ, so the synth is not played although instrument mode
    // is on. No source sound is set in this test, and the input is the parent; the sample test
    // sets one and gets "sample again" for the same mode.
    const Case cases[] = {
        { "DNA Based from the instrument", EvolveOptions::Mode::dnaBased, std::nullopt, "instrument", "instrument" },
        { "Render Based from the instrument", EvolveOptions::Mode::renderBased, std::nullopt, "instrument", "parent" },
        { "DNA Based from its render", EvolveOptions::Mode::dnaBased, std::optional<std::string>("vst3:Synth"),
            "instrument", "instrument" },
        { "DNA + Render from its render", EvolveOptions::Mode::renderAndDNA, std::optional<std::string>("vst3:Synth"),
            "parent", "parent" },
        // A render of another instrument (or of a sample) is a sample run.
        { "DNA Based from another's render", EvolveOptions::Mode::dnaBased, std::optional<std::string>("vst3:Other"),
            "parent", "parent" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        window.options.setMode(row.mode);
        // The inner optional is unwrapped only when the row has a render; otherwise the selection
        // left by the previous row is cleared.
        window.selectedRender = row.renderBy ? std::optional(renderBy(*row.renderBy)) : std::nullopt;
        const std::optional<EvolveRequest> request = makeEvolveRequest(window);
        ASSERT_TRUE(request);
        EXPECT_EQ(kind(request->inputs.first, source), row.first);
        EXPECT_EQ(kind(request->inputs.later, source), row.later);
    }

    // With no render selected, the starting sound is only a placeholder for the instrument: it
    // takes its titles from the slot's name and has neither audio nor DNA yet.
    window.selectedRender = std::nullopt;
    const std::optional<EvolveRequest> request = makeEvolveRequest(window);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->startColumn, -1);
    EXPECT_EQ(request->startingSound.plainTitle, "Synth");
    EXPECT_EQ(request->startingSound.rootTitle, "Synth");
    EXPECT_FALSE(request->startingSound.buffer);
    EXPECT_EQ(request->startingSound.dna, DNA {});
}

TEST_F(EvolveRequestTest, NothingToEvolveMakesNoRequest)
{
    // Instrument mode with an empty instrument slot, sample mode without a sample.
    window.instrumentMode = true;
    // The sample is present here, so the refusal can only come from the empty instrument slot. The
    // second half switches the mode and removes the sample instead.
    window.sourceSound = source;
    EXPECT_FALSE(makeEvolveRequest(window));
    window.instrumentMode = false;
    window.sourceSound = std::nullopt;
    EXPECT_FALSE(makeEvolveRequest(window));
}

} // namespace
