/*
 * Follows loop-back jumps from slot settings to the order in which slots are visited.
 * ModuleStore::chainLoops turns the settings of a chain into loops, with targets counted from zero
 * and whole iteration counts; ChainLoop::slotOrder unrolls such loops into a list of visits, or
 * gives nothing when the list would exceed a maximum. ChainLoop::assignLanes gives overlapping
 * loops different lanes. The tests are mostly tables whose case names appear in a failure.
 */
#include "chain/ChainLoop.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"

#include "chain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Order = std::optional<std::vector<int>>;

// Loops are written as source, target and iterations, with slots counted from zero. Iterations are
// the extra passes after the first. An expected nullopt means the walk is refused, which differs
// from the empty order of an empty chain.
struct SlotOrderCase {
    const char* name;
    int count;
    std::vector<ChainLoop> loops;
    int maximum;
    Order expected;
};

TEST(ChainLoop, SlotOrderFollowsLoopsAndRefusesWalksLongerThanTheMaximum)
{
    // A loop that has used up its jumps starts afresh when the walk reaches its source again. With
    // crossing loops the walk plays 0 1 2, jumps back for 0 1 2, goes on to 3 and jumps to 1; at
    // slot 2 the first loop jumps once more, giving 0 1 2 before the final 3. Loops that are out
    // of range or do not point backwards have no effect, and do not make the walk fail.
    const std::vector<SlotOrderCase> cases {
        { "no loops", 3, {}, 10000, std::vector { 0, 1, 2 } },
        { "empty chain", 0, { { 2, 0, 1 } }, 10000, std::vector<int> {} },
        { "one loop over three", 3, { { 2, 0, 1 } }, 10000, std::vector { 0, 1, 2, 0, 1, 2 } },
        { "inner loop runs again on every outer pass", 3, { { 1, 0, 1 }, { 2, 0, 1 } }, 10000,
            std::vector { 0, 1, 0, 1, 2, 0, 1, 0, 1, 2 } },
        { "two iterations play the span three times", 2, { { 1, 0, 2 } }, 10000, std::vector { 0, 1, 0, 1, 0, 1 } },
        { "loop in the middle", 4, { { 2, 1, 1 } }, 10000, std::vector { 0, 1, 2, 1, 2, 3 } },
        { "crossing loops", 4, { { 2, 0, 1 }, { 3, 1, 1 } }, 10000,
            std::vector { 0, 1, 2, 0, 1, 2, 3, 1, 2, 0, 1, 2, 3 } },
        { "target equal to source is ignored", 3, { { 1, 1, 3 } }, 10000, std::vector { 0, 1, 2 } },
        { "target after source is ignored", 3, { { 0, 2, 3 } }, 10000, std::vector { 0, 1, 2 } },
        { "negative target is ignored", 3, { { 2, -1, 3 } }, 10000, std::vector { 0, 1, 2 } },
        { "zero iterations are ignored", 3, { { 2, 0, 0 } }, 10000, std::vector { 0, 1, 2 } },
        { "negative iterations are ignored", 3, { { 2, 0, -4 } }, 10000, std::vector { 0, 1, 2 } },
        { "source beyond the chain is ignored", 3, { { 3, 0, 1 } }, 10000, std::vector { 0, 1, 2 } },
        { "the later loop of one source wins", 3, { { 2, 0, 5 }, { 2, 1, 1 } }, 10000,
            std::vector { 0, 1, 2, 1, 2 } },
        { "six visits do not fit in five", 3, { { 2, 0, 1 } }, 5, std::nullopt },
        { "exactly the maximum fits", 3, { { 2, 0, 1 } }, 6, std::vector { 0, 1, 2, 0, 1, 2 } },
        { "a maximum of 0 refuses any visit", 1, {}, 0, std::nullopt },
    };
    for (const SlotOrderCase& test : cases)
        EXPECT_EQ(ChainLoop::slotOrder(test.count, test.loops, test.maximum), test.expected) << test.name;
}

TEST(ChainLoop, AWalkThatWouldPracticallyNeverEndIsRefusedAtTheMaximum)
{
    // Ten nested loops of 100 jumps each would need 101^10 visits.
    std::vector<ChainLoop> nested;
    // The loops share target 0 and end at slots 1 to 10, so each encloses the ones before it and
    // multiplies their passes. The test can only finish if the walk is given up at the limit.
    for (int source = 1; source <= 10; ++source)
        nested.push_back({ source, 0, 100 });
    EXPECT_EQ(ChainLoop::slotOrder(11, nested, ModuleStore::maximumSlotVisits), std::nullopt);
    // The largest int as a count: adding one for the first pass would overflow an int.
    EXPECT_EQ(ChainLoop::slotOrder(2, { { 1, 0, std::numeric_limits<int>::max() } }, ModuleStore::maximumSlotVisits),
        std::nullopt);

    // The longest walk that fits: 4999 jumps over two slots are 10000 visits.
    const Order longest = ChainLoop::slotOrder(2, { { 1, 0, 4999 } }, ModuleStore::maximumSlotVisits);
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->size(), 10000u);
    // One more jump adds two visits, 10002 in all, which is past the limit.
    EXPECT_EQ(ChainLoop::slotOrder(2, { { 1, 0, 5000 } }, ModuleStore::maximumSlotVisits), std::nullopt);
}

// The expected map goes from a loop's source slot to its lane, with lane 0 the innermost.
struct LaneCase {
    const char* name;
    std::vector<ChainLoop> loops;
    std::map<int, int> expected;
};

TEST(ChainLoop, LanesPutShortLoopsInsideAndOverlappingOnesSideBySide)
{
    // Loops that share even one slot need different lanes, while loops that are apart can share
    // one. Several cases list the longer loop first, so the order of the list does not decide: in
    // "three nested" the spans of 6, 2 and 1 get lanes 2, 1 and 0. In "sharing one slot" both
    // spans are 2, and the loop with the earlier source gets lane 0.
    const std::vector<LaneCase> cases {
        { "sharing one slot", { { 4, 2, 1 }, { 2, 0, 1 } }, { { 2, 0 }, { 4, 1 } } },
        { "apart", { { 1, 0, 1 }, { 3, 2, 1 } }, { { 1, 0 }, { 3, 0 } } },
        { "enclosing", { { 5, 0, 1 }, { 3, 2, 1 } }, { { 3, 0 }, { 5, 1 } } },
        { "three nested", { { 6, 0, 1 }, { 4, 2, 1 }, { 3, 2, 1 } }, { { 3, 0 }, { 4, 1 }, { 6, 2 } } },
        { "outer loop over two apart ones", { { 1, 0, 1 }, { 3, 2, 1 }, { 5, 0, 1 } },
            { { 1, 0 }, { 3, 0 }, { 5, 1 } } },
        { "none", {}, {} },
    };
    for (const LaneCase& test : cases)
        EXPECT_EQ(ChainLoop::assignLanes(test.loops), test.expected) << test.name;
}

// A chain of `count` slots; the given ones loop back (1-based target) for the iterations.
ModuleStore::Slots chainWithLoops(int count, const std::map<int, std::pair<int, double>>& loops)
{
    ModuleStore::Slots chain;
    for (int index = 0; index < count; ++index) {
        auto slot = std::make_shared<PluginModuleInstance>();
        // The map's keys count slots from zero, unlike its targets. Slots without an entry keep
        // their default loop settings, and none of the slots is enabled or given a descriptor
        // here.
        if (const auto found = loops.find(index); found != loops.end()) {
            slot->setLoopBackTo(found->second.first);
            slot->setLoopIterations(found->second.second);
        }
        chain.push_back(slot);
    }
    return chain;
}

TEST(ModuleStore, ChainLoopsClampTargetsAndCapIterationsByThePreference)
{
    ScopedPreferenceStore preferences;
    struct Case {
        const char* name;
        std::optional<int> maxFeedbackIterations;
        double loopIterations;
        int expected;
    };
    // The count is rounded, raised to at least one and held at the cap: 2.5 becomes 3, and then 2
    // under a cap of 2. The cap has a ceiling of its own, so a stored 500 turns 250 into 100.
    const std::vector<Case> cases {
        { "2.5 rounds away from zero", std::nullopt, 2.5, 3 },
        { "0.4 gives at least one", std::nullopt, 0.4, 1 },
        { "-3 gives at least one", std::nullopt, -3, 1 },
        { "the default cap is 10", std::nullopt, 37, 10 },
        { "the preference caps", 2, 2.5, 2 },
        { "a stored 500 still allows at most 100", 500, 250, 100 },
    };
    for (const Case& test : cases) {
        // Removing the value matters as much as setting it: a cap left by an earlier case would
        // otherwise replace the default in a later one.
        if (test.maxFeedbackIterations)
            preferences.store().setValue("maxFeedbackIterations", *test.maxFeedbackIterations);
        else
            preferences.store().remove("maxFeedbackIterations");
        // The target 1 counts from one and comes back as slot 0.
        const auto loops = ModuleStore::chainLoops(chainWithLoops(3, { { 2, { 1, test.loopIterations } } }));
        ASSERT_EQ(loops.size(), 1u) << test.name;
        EXPECT_EQ(loops[0].loop, (ChainLoop { 2, 0, test.expected })) << test.name;
    }
}

TEST(ModuleStore, ChainLoopsListOneLoopPerLoopingSlotAndMarkTheFollowedOnes)
{
    // Targets count from one and can reach no further than the slot just before the looping one.
    // Slot 1 asks for 5 and gets index 0, slot 3 asks for 2 and gets index 1, and slot 0 has no
    // earlier slot, so it gives no entry.
    auto chain = chainWithLoops(4, { { 0, { 1, 1 } }, { 1, { 5, 1 } }, { 3, { 2, 2 } } });
    chain[1]->setEnabled(true);
    chain[1]->setDescriptor(moduleDescriptor(ModuleType::delay));
    chain[3]->setEnabled(true); // no plug-in: drawn, not followed

    const auto loops = ModuleStore::chainLoops(chain);
    // The first slot cannot loop back to itself; the second's target 5 is cut to itself, slot 1.
    EXPECT_EQ(loops, (std::vector<ModuleStore::LoopEntry> { { { 1, 0, 1 }, true }, { { 3, 1, 2 }, false } }));

    chain[3]->setDescriptor(moduleDescriptor(ModuleType::delay));
    // Now the slot has a plug-in but is switched off. Its loop is still listed as the second
    // entry, but it is active only when the slot has both a plug-in and is enabled.
    chain[3]->setEnabled(false);
    EXPECT_FALSE(ModuleStore::chainLoops(chain)[1].isActive) << "disabled";
}

} // namespace
