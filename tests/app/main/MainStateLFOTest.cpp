/*
 * Checks the list of connections between LFO curves and plug-in parameters that the state gathers
 * from its chain, instrument and sampler. The tests change the slots' tracking through connect and
 * compare the list as text made by rows. The list follows such changes only between appear() and
 * disappear(), so a test calls appear() before it expects entries.
 */
#include "MainStateTestSupport.h"

#include "chain/PluginBackend.h"
#include "chain/LFOState.h"

using namespace MainStateTest;

namespace {

// "slot|plugin|parameter|lfo" per connection, in list order.
std::vector<std::string> rows(const LFOState& lfo)
{
    std::vector<std::string> result;
    for (const LFOConnection& connection : lfo.connections())
        result.push_back(connection.slotText + "|" + connection.pluginName + "|" + connection.parameterName + "|"
            + std::to_string(connection.lfoIndex));
    return result;
}

// The slot's `index`-th tracked parameter that may follow a curve.
const TrackedParameter& modulatable(const PluginModuleInstance& slot, size_t index)
{
    // Counts only parameters that pass the filter, so index 1 is the second modulatable one, not
    // the second in the list. A slot without a backend has nothing to ask, and all its parameters
    // count.
    size_t seen = 0;
    for (const TrackedParameter& parameter : slot.trackedParameters()) {
        if (slot.backend() && !slot.backend()->isModulatable(parameter.id))
            continue;
        if (seen++ == index)
            return parameter;
    }
    // There is no parameter to refer to, so a wrong index ends the test here.
    throw std::out_of_range("not enough modulatable parameters");
}

// Connects the slot's `index`-th modulatable parameter to a curve.
void connect(PluginModuleInstance& slot, size_t index, int lfoIndex)
{
    slot.tracking().setLFOIndex(lfoIndex, modulatable(slot, index).id);
}

std::string parameterName(const PluginModuleInstance& slot, size_t index)
{
    return modulatable(slot, index).name;
}

using Rows = std::vector<std::string>;

TEST_F(MainStateFixture, TheConnectionListWalksTheChainThenTheInstrumentThenTheSampler)
{
    makeState();
    state->appear();
    // Lets the start-up that follows appear() finish before anything is connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    EXPECT_TRUE(state->lfoState().connections().empty());

    // Never connected: it makes no entry but still takes position 1, so the delay's entries begin
    // with "2".
    auto filter = addModule(ModuleType::filter, "Filter");
    auto delay = addModule(ModuleType::delay, "Delay");
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    // Connected in the reverse of the expected order, so that the list cannot pass by merely
    // keeping the order of the calls.
    connect(*state->sourcePanel().samplerPitch(), 0, 5);
    connect(*state->sourcePanel().instrument(), 1, 0);
    connect(*delay, 1, 2);
    connect(*delay, 0, 3);
    // The delay's two in their list order, whatever order they were connected in.
    EXPECT_EQ(rows(state->lfoState()),
        (Rows { "2|Delay|" + parameterName(*delay, 0) + "|3", "2|Delay|" + parameterName(*delay, 1) + "|2",
            "Instrument|Synth|P1|0", "Sampler|Pitch|" + parameterName(*state->sourcePanel().samplerPitch(), 0) + "|5" }));
    EXPECT_EQ(state->lfoState().connections()[0].parameterID, modulatable(*delay, 0).id);
    (void)filter;
}

TEST_F(MainStateFixture, SlotsWithoutAPluginAreNamedByWhatTheyMiss)
{
    makeState();
    state->appear();
    auto missing = addModule(ModuleType::filter, "Filter");
    // A slot that never held a plug-in, unlike the one above.
    auto never = std::make_shared<PluginModuleInstance>();
    ModuleStore::Slots chain = state->moduleStore().plugins();
    chain.push_back(never);
    state->moduleStore().setPlugins(chain);
    connect(*missing, 0, 1);
    // The document named a plug-in that was not found; the slot keeps its list.
    const std::string name = parameterName(*missing, 0);
    // Copied before unload(), and put back after it, so that the slot has parameters and a
    // connection but no plug-in.
    std::vector<TrackedParameter> kept = missing->trackedParameters();
    missing->unload();
    missing->setMissingPluginData(MissingPluginData { nullptr, "Ghost Verb" });
    missing->tracking().setTrackedParameters(kept);
    never->tracking().setTrackedParameters({ newTrackedParameter(9, "Level", false) });
    never->tracking().setLFOIndex(4, 9);
    EXPECT_EQ(rows(state->lfoState()), (Rows { "1|Missing: Ghost Verb|" + name + "|1", "2|Choose Plugin…|Level|4" }));
}

TEST_F(MainStateFixture, ARemovedSlotLeavesTheListAndItsDisconnectDoesNothing)
{
    makeState();
    state->appear();
    auto filter = addModule(ModuleType::filter, "Filter");
    auto delay = addModule(ModuleType::delay, "Delay");
    connect(*filter, 0, 0);
    connect(*delay, 0, 1);
    ASSERT_EQ(state->lfoState().connections().size(), 2u);

    // Cutting a connection goes through its slot and the list follows.
    state->lfoState().connections()[1].disconnect();
    EXPECT_FALSE(modulatable(*delay, 0).lfoIndex);
    EXPECT_EQ(rows(state->lfoState()), (Rows { "1|Filter|" + parameterName(*filter, 0) + "|0" }));

    // Copied out of the list, because removing the slot rebuilds the list and destroys the entry.
    const std::function<void()> disconnectFilter = state->lfoState().connections()[0].disconnect;
    state->moduleStore().removeSlot(*filter);
    EXPECT_TRUE(state->lfoState().connections().empty()) << "the chain's change rebuilt the list at once";
    // Once the test drops its own pointer, the slot must be gone although the copied closure still
    // exists; the closure may not own it.
    const std::weak_ptr<PluginModuleInstance> gone = filter;
    filter.reset();
    ASSERT_TRUE(gone.expired()) << "the list keeps no removed slot alive";
    // Has to find its slot gone and do nothing.
    disconnectFilter();
    EXPECT_TRUE(state->lfoState().connections().empty());
}

TEST_F(MainStateFixture, TheListIsRebuiltOnlyWhileTheWindowIsShown)
{
    makeState();
    auto filter = addModule(ModuleType::filter, "Filter");
    connect(*filter, 0, 0);
    EXPECT_TRUE(state->lfoState().connections().empty()) << "not before the window appears";
    state->appear();
    EXPECT_EQ(state->lfoState().connections().size(), 1u) << "at once when it appears";
    state->disappear();
    connect(*filter, 1, 1);
    // The filter now has two connections, but the hidden window's list still shows the one from
    // before.
    EXPECT_EQ(state->lfoState().connections().size(), 1u);
}

} // namespace
