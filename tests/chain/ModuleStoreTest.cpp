/*
 * Tests how a chain of module slots is reordered, trimmed and announced. The vector helper that
 * moves an element is checked first on plain characters, then the store's own moves and removals
 * on chains of loaded delay modules. Signal spies and a notification counter are created only
 * after the setup whose signals must not be counted, so their totals belong to the change under
 * test. Slots are held by the tests as well as by the store, which lets them be inspected after
 * they leave.
 */
#include "chain/ArrayMovingElement.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A store with `count` slots, each holding a loaded delay module.
struct LoadedChain {
    // Each load is waited for before the next slot is added. The number in a name is the slot's
    // original position, so a list of names shows how the slots were reordered.
    explicit LoadedChain(int count)
    {
        for (int index = 0; index < count; ++index) {
            auto slot = store.addSlot();
            waitForTask(slot->load(moduleDescriptor(ModuleType::delay, "Delay " + std::to_string(index)), false));
        }
    }
    std::vector<int> loopTargets() const
    {
        std::vector<int> targets;
        for (const auto& slot : store.plugins())
            targets.push_back(slot->loopBackTo());
        return targets;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const auto& slot : store.plugins())
            names.push_back(slot->displayName());
        return names;
    }
    ModuleStore store;
};

// The target is a position in the list after the element has been taken out. Moving 1 to 3 removes
// 'b', leaving a, c, d, and inserts it at index 3, the end.
TEST(ArrayMovingElement, TakesOutAndPutsBackAtTheClampedTarget)
{
    struct Case {
        std::ptrdiff_t source;
        std::ptrdiff_t target;
        std::vector<char> expected;
    };
    const std::vector<Case> cases {
        { 1, 3, { 'a', 'c', 'd', 'b' } },
        { 3, 0, { 'd', 'a', 'b', 'c' } },
        { 2, 2, { 'a', 'b', 'c', 'd' } },
        { 0, 99, { 'b', 'c', 'd', 'a' } }, // past the end: last
        { 3, -5, { 'd', 'a', 'b', 'c' } }, // below 0: first
        { 4, 0, { 'a', 'b', 'c', 'd' } }, // source past the end: unchanged
        { -1, 0, { 'a', 'b', 'c', 'd' } },
    };
    for (const Case& each : cases)
        EXPECT_EQ(arrayMovingElement(std::vector<char> { 'a', 'b', 'c', 'd' }, each.source, each.target), each.expected)
            << each.source << " to " << each.target;
    // In an empty list even source 0 is out of range, so there is nothing to take out.
    EXPECT_TRUE(arrayMovingElement(std::vector<char> {}, 0, 0).empty());
}

// After a change no slot may keep a loop target greater than its own zero-based index. Larger
// targets are cut down to that index and smaller ones stay. Removing the first of three slots with
// targets 0, 0 and 2 leaves 0 and 2 at indices 0 and 1, so the 2 becomes 1.
TEST(ModuleStore, MovingAndRemovingKeepLoopTargetsBeforeEachSlot)
{
    struct Case {
        const char* name;
        std::vector<int> loopTargets;
        std::function<void(LoadedChain&)> change;
        std::vector<std::string> names;
        std::vector<int> expectedTargets;
        int chainChanges; // loop targets that had to be cut
    };
    // In the second case the targets 1, 1 and 2 shift to indices 0, 1 and 2. Only the first no
    // longer fits and is cut to 0, which makes one chain change.
    const std::vector<Case> cases {
        { "third to the front", { 0, 0, 2 },
            [](LoadedChain& chain) { chain.store.moveSlot(chain.store.plugins()[2]->id(), 0); },
            { "Delay 2", "Delay 0", "Delay 1" }, { 0, 0, 0 }, 1 },
        { "others keep targets that still fit", { 0, 1, 1, 2 },
            [](LoadedChain& chain) { chain.store.moveSlot(chain.store.plugins()[0]->id(), 3); },
            { "Delay 1", "Delay 2", "Delay 3", "Delay 0" }, { 0, 1, 2, 0 }, 1 },
        { "destination past the end appends", { 0, 0, 0 },
            [](LoadedChain& chain) { chain.store.moveSlot(chain.store.plugins()[0]->id(), 99); },
            { "Delay 1", "Delay 2", "Delay 0" }, { 0, 0, 0 }, 0 },
        { "negative destination goes to the front", { 0, 0, 0 },
            [](LoadedChain& chain) { chain.store.moveSlot(chain.store.plugins()[2]->id(), -4); },
            { "Delay 2", "Delay 0", "Delay 1" }, { 0, 0, 0 }, 0 },
        { "unknown identifier", { 0, 1, 2 },
            [](LoadedChain& chain) { chain.store.moveSlot(QUuid::createUuid(), 0); },
            { "Delay 0", "Delay 1", "Delay 2" }, { 0, 1, 2 }, 0 },
        { "removing the first", { 0, 0, 2 },
            [](LoadedChain& chain) { chain.store.removeSlot(*chain.store.plugins()[0]); },
            { "Delay 1", "Delay 2" }, { 0, 1 }, 1 },
        { "removing the last keeps the rest", { 0, 1, 1 },
            [](LoadedChain& chain) { chain.store.removeSlot(*chain.store.plugins()[2]); },
            { "Delay 0", "Delay 1" }, { 0, 1 }, 0 },
    };
    for (const Case& test : cases) {
        // The length of the target list decides how many slots the chain gets.
        LoadedChain chain(static_cast<int>(test.loopTargets.size()));
        for (size_t index = 0; index < test.loopTargets.size(); ++index)
            chain.store.plugins()[index]->setLoopBackTo(test.loopTargets[index]);
        // Setting a loop target announces the chain as well, so the spy must come after the
        // targets are in place.
        QSignalSpy chainChanges(&chain.store, &ModuleStore::chainChanged);
        test.change(chain);
        EXPECT_EQ(chain.names(), test.names) << test.name;
        EXPECT_EQ(chain.loopTargets(), test.expectedTargets) << test.name;
        // A removed slot's unload also changes its shape; count the slots that stay.
        EXPECT_EQ(chainChanges.count() - (test.names.size() < test.loopTargets.size() ? 2 : 0), test.chainChanges)
            << test.name;
    }
}

TEST(ModuleStore, SlotsThatLeaveAreUnloadedAndTheRestAreUntouched)
{
    LoadedChain chain(3);
    // These handles keep the slots alive once the store lets go of them, so the removed one can
    // still be examined.
    const auto first = chain.store.plugins()[0];
    const auto second = chain.store.plugins()[1];
    const auto third = chain.store.plugins()[2];
    // Both values are set before the removal so that the checks below can tell surviving settings
    // from a reset slot.
    second->setFeedbackIterations(4);
    second->midi().setNotePitch(48);

    // Created after the chain is loaded, so that adding and loading the slots do not count.
    NotificationCounter notifications;
    chain.store.removeSlot(*second);
    EXPECT_EQ(chain.store.plugins(), (ModuleStore::Slots { first, third }));
    EXPECT_FALSE(second->descriptor());
    EXPECT_FALSE(second->backend());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_TRUE(second->trackedParameters().empty());
    EXPECT_EQ(second->feedbackIterations(), 4) << "settings survive an unload";
    EXPECT_EQ(second->midi().notePitch(), 48);
    EXPECT_TRUE(first->backend() && third->backend());
    // One from the unloaded slot's empty tracking list, one from the store.
    EXPECT_EQ(notifications.lfoConnections, 2);

    // Assigning a list that drops slots unloads them in the previous order.
    std::vector<QUuid> unloaded;
    // The lambda captures a raw pointer because the connection belongs to the slot itself;
    // capturing the owning handle would make the slot keep itself alive.
    for (const auto& slot : { first, third })
        QObject::connect(slot.get(), &PluginModuleInstance::descriptorChanged, slot.get(),
            [&unloaded, raw = slot.get()] { unloaded.push_back(raw->id()); });
    // An empty list drops both remaining slots at once, and each must report its descriptor change
    // in chain order.
    chain.store.setPlugins({});
    EXPECT_EQ(unloaded, (std::vector<QUuid> { first->id(), third->id() }));
}

TEST(ModuleStore, NotificationsAndSignalsCountRealChanges)
{
    ModuleStore store;
    QSignalSpy pluginsChanges(&store, &ModuleStore::pluginsChanged);
    QSignalSpy chainChanges(&store, &ModuleStore::chainChanged);
    NotificationCounter notifications;

    const auto slot = store.requestAddSlot();
    EXPECT_EQ(store.plugins().size(), 1u);
    EXPECT_EQ(pluginsChanges.count(), 1);
    EXPECT_EQ(notifications.lfoConnections, 1);

    // Removing a slot that is not in the chain reassigns the unchanged list.
    PluginModuleInstance stranger;
    // The slot list stays equal, so `pluginsChanged` is silent, but the connection notification is
    // still posted and its count rises from 1 to 2.
    store.removeSlot(stranger);
    EXPECT_EQ(pluginsChanges.count(), 1);
    EXPECT_EQ(notifications.lfoConnections, 2);

    // Moving an unknown identifier does nothing at all.
    store.moveSlot(QUuid::createUuid(), 0);
    EXPECT_EQ(notifications.lfoConnections, 2);

    // Every assignment of a shape property announces the chain, changed or not.
    slot->setEnabled(true);
    slot->setEnabled(true);
    slot->setLoopBackTo(0);
    slot->setDescriptor(std::nullopt);
    // Four assignments give four signals: two of the same enabled value, one loop target and one
    // empty descriptor.
    EXPECT_EQ(chainChanges.count(), 4);
    // The iteration count is not part of the chain's shape, so the total stays at 4.
    slot->setFeedbackIterations(3);
    EXPECT_EQ(chainChanges.count(), 4);

    // The action holds the store weakly.
    auto survivor = std::make_shared<ModuleStore>();
    // The slot outlives its store here. Changing it after the reset must do nothing with the
    // destroyed store, and the test has only to get past that call.
    const auto orphan = survivor->addSlot();
    survivor.reset();
    orphan->setEnabled(false);

    // Targets of 0 and below do not count as loops. The first slot has 0 and the two added next
    // have 1 and -1, so the count goes from 0 to 1.
    EXPECT_EQ(store.loopCount(), 0);
    store.addSlot()->setLoopBackTo(1);
    store.addSlot()->setLoopBackTo(-1);
    EXPECT_EQ(store.loopCount(), 1);
}

} // namespace
