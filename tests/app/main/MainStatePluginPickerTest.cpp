/*
 * Follows the plug-in picker from adding an empty slot to a choice or a dismissal. Adding a slot
 * makes it the picker's target; a choice starts loading into that slot, selects it and then clears
 * the target, while a dismissal clears the target and leaves slot and selection alone. Loads are
 * asynchronous, so the tests either hold the backend behind a gate or wait until the slot reports
 * its plug-in. The last test covers where the offered list comes from and its order.
 */
#include "MainStateTestSupport.h"

#include "chain/ChainTestSupport.h"

#include <QCoro/QCoroSignal>
#include <QTest>

namespace {

using namespace MainStateTest;

using PluginPickerTest = MainStateFixture;

// A backend that is made only once the gate's name is set.
QCoro::Task<std::shared_ptr<PluginBackend>> backendAfter(QObject* gate)
{
    // Setting the name an object already has sends no signal, so the gate must be given a new one
    // to open.
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return std::make_shared<ScriptedBackend>(numberedParameters(2));
}

TEST_F(PluginPickerTest, AChoiceStartsTheLoadThenSelectsTheSlotThenClosesThePicker)
{
    makeState();
    QObject gate;
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3, [&gate](PluginDescriptor) { return backendAfter(&gate); });
    state->addPluginSlot();
    // Held weakly, because the end of the test asks whether anything else still owns the slot.
    std::weak_ptr<PluginModuleInstance> target = state->chainPanel().pluginPickerTarget();
    ASSERT_FALSE(target.expired());
    const QUuid targetID = target.lock()->id();

    // What each step saw of the others.
    std::vector<std::string> steps;
    QObject::connect(&state->chainPanel(), &ChainPanelState::selectedModuleIDChanged, state.get(), [&] {
        steps.push_back(std::string("selected, loading ") + (target.lock()->isLoading() ? "yes" : "no"));
    });
    QObject::connect(&state->chainPanel(), &ChainPanelState::pluginPickerTargetChanged, state.get(), [&] {
        steps.push_back(std::string("target cleared, selected ")
            + (state->chainPanel().selectedModuleID() == targetID ? "yes" : "no"));
    });
    state->chainPanel().pickPlugin(vst3Descriptor("ZamDelay"));
    // One entry per signal in this order: the load is already under way at the selection, and the
    // selection is already made when the target is cleared.
    EXPECT_EQ(steps, (std::vector<std::string> { "selected, loading yes", "target cleared, selected yes" }));
    EXPECT_EQ(state->chainPanel().pluginPickerTarget(), nullptr);

    // The load outlives the slot's place in the chain: it holds the slot
    // until it ends.
    state->moduleStore().setPlugins({});
    EXPECT_FALSE(target.expired());
    // Ends the wait in backendAfter(). The load then finishes and drops the last reference, which
    // is what expires the weak pointer.
    gate.setObjectName("made");
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.expired(); }));
}

TEST_F(PluginPickerTest, TheChosenPluginFillsTheSlotThatStaysInTheChain)
{
    makeState();
    state->addPluginSlot();
    // Taken before the choice, since pickPlugin() clears the target.
    const std::shared_ptr<PluginModuleInstance> slot = state->chainPanel().pluginPickerTarget();
    state->chainPanel().pickPlugin(builtInModuleDescriptors(PluginDescriptor::Kind::effect).front());
    // A slot that has not begun to load is not loading either, so the descriptor is needed to tell
    // that the load is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot->isLoading() && slot->descriptor(); }));
    EXPECT_EQ(slot->descriptor()->id, builtInModuleDescriptors(PluginDescriptor::Kind::effect).front().id);
    EXPECT_EQ(state->moduleStore().plugins(), ModuleStore::Slots { slot });
    EXPECT_EQ(state->chainPanel().selectedModuleID(), slot->id());
}

TEST_F(PluginPickerTest, ADismissalClearsTheTargetAndLeavesTheEmptySlot)
{
    makeState();
    const std::shared_ptr<PluginModuleInstance> first = addModule(ModuleType::delay, "Delay");
    state->chainPanel().setSelectedModuleID(first->id());
    // The new slot goes to the back of the chain, behind the delay.
    state->addPluginSlot();
    ASSERT_NE(state->chainPanel().pluginPickerTarget(), nullptr);

    state->chainPanel().cancelPluginPicker();
    EXPECT_EQ(state->chainPanel().pluginPickerTarget(), nullptr);
    ASSERT_EQ(state->moduleStore().plugins().size(), 2U);
    EXPECT_FALSE(state->moduleStore().plugins().back()->descriptor());
    EXPECT_EQ(state->chainPanel().selectedModuleID(), first->id()) << "the selection moves only with a choice";

    // Without a target a choice has nowhere to go.
    state->chainPanel().pickPlugin(builtInModuleDescriptors(PluginDescriptor::Kind::effect).front());
    // Gives a load started by mistake the time to fill the slot before the checks look at it.
    settle();
    EXPECT_FALSE(state->moduleStore().plugins().back()->descriptor());
    EXPECT_EQ(state->chainPanel().selectedModuleID(), first->id());
}

TEST_F(PluginPickerTest, ThePickersListTheCataloguesOfferSortedByName)
{
    std::vector<PluginDescriptor::Kind> asked;
    makeState([&asked](MainState::Setup& setup) {
        setup.pickerDescriptors = [&asked](PluginDescriptor::Kind kind) {
            asked.push_back(kind);
            // Deliberately out of order, so the sorted result cannot be the source's own order
            // passed through.
            return std::vector<PluginDescriptor> { vst3Descriptor("zeta"), moduleDescriptor(ModuleType::eq, "Alpha"),
                vst3Descriptor("Beta") };
        };
    });
    std::vector<std::string> names;
    for (const PluginDescriptor& descriptor : state->chainPanel().pluginPickerDescriptors(PluginDescriptor::Kind::instrument))
        names.push_back(descriptor.name);
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "Beta", "zeta" }));
    // One entry means that the source was asked once, with the picker's kind handed on unchanged.
    EXPECT_EQ(asked, std::vector { PluginDescriptor::Kind::instrument });

    // Without a source of its own the state asks the catalogue, registry filter on.
    makeState();
    std::vector<std::string> offered;
    for (const PluginDescriptor& descriptor : availablePluginDescriptors(PluginDescriptor::Kind::effect))
        offered.push_back(descriptor.id);
    std::vector<std::string> listed;
    for (const PluginDescriptor& descriptor : state->chainPanel().pluginPickerDescriptors(PluginDescriptor::Kind::effect))
        listed.push_back(descriptor.id);
    // Compared in order as well as content, so the catalogue's own order has to agree with the
    // picker's.
    EXPECT_EQ(listed, offered);
    // Without this, two empty lists would pass as equal.
    EXPECT_FALSE(listed.empty());
}

} // namespace
