/*
 * Checks where a response curve's handles lie, which one a point grabs and what dragging writes.
 * The module tests build a model over a shared instance, change it through the model or its
 * backend, then read the values back through the model. The instance's parameter revision serves
 * as a count of writes. Hit testing is static and works on plain handles without a module.
 */
#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/ResponseCurveModel.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double width = 400;
constexpr double height = 130;

std::shared_ptr<PluginModuleInstance> loaded(ModuleType type)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(type), false));
    return slot;
}

TEST(ResponseCurveModelTest, HandlesOfTheFilterAndTheEQ)
{
    const ResponseCurveModel filter(loaded(ModuleType::filter), ModuleType::filter);
    const std::vector<ResponseCurveModel::Handle> lone = filter.handles({}, width, height);
    ASSERT_EQ(lone.size(), 1U);
    // With an empty value map the lone handle is expected at 1000 Hz and 0.7 of the height, 91 of
    // 130.
    EXPECT_NEAR(lone[0].point.x(), ResponseCurveModel::x(1000, width), 1e-9);
    EXPECT_NEAR(lone[0].point.y(), 0.7 * height, 1e-9);

    auto eqSlot = loaded(ModuleType::eq);
    // Each band takes four ids, so bands 5 to 8 write ids 19, 23, 27 and 31, leaving four handles.
    for (int band = 5; band <= 8; ++band) // Type "Off"
        eqSlot->backend()->setNormalizedValue(static_cast<uint64_t>((band - 1) * 4 + 3), 0);
    const ResponseCurveModel eq(eqSlot, ModuleType::eq);
    const std::vector<ResponseCurveModel::Handle> bands = eq.handles(eq.currentValues(), width, height);
    ASSERT_EQ(bands.size(), 4U);
    for (size_t index = 0; index < bands.size(); ++index)
        EXPECT_EQ(bands[index].id, static_cast<int>(index) + 1);
    // The counts fit one point per two units of width plus one: 200 gives 101, but 60 would give
    // 31 and gets 51 instead.
    EXPECT_EQ(ResponseCurveModel::frequencies(200).size(), 101U);
    EXPECT_EQ(ResponseCurveModel::frequencies(60).size(), 51U);
    EXPECT_EQ(eq.curve(eq.currentValues(), 200, height).size(), 101);
}

TEST(ResponseCurveModelTest, AHandleIsGrabbedWithin14Points)
{
    const std::vector<ResponseCurveModel::Handle> handles { { 1, { 100, 50 } }, { 2, { 128, 50 } } };
    struct Case {
        QPointF at;
        std::optional<int> grabbed;
    };
    // The limit is inclusive: 14 away grabs, 15 does not. At x 114 both handles are 14 away and
    // the first wins; at 120 the second is nearer, 8 against 20.
    for (const Case c : { Case { { 100, 64 }, 1 }, Case { { 100, 65 }, std::nullopt }, Case { { 114, 50 }, 1 },
             Case { { 120, 50 }, 2 } })
        EXPECT_EQ(ResponseCurveModel::handleAt(handles, c.at), c.grabbed) << c.at.x() << "," << c.at.y();
}

TEST(ResponseCurveModelTest, MovesWriteThroughTheModulesOwnRanges)
{
    auto slot = loaded(ModuleType::eq);
    const ResponseCurveModel eq(slot, ModuleType::eq);
    const ParameterValues before = eq.currentValues();
    // Band 2 is a bell by default: to the top asks +30 dB, which the Gain row holds at +24.
    ASSERT_EQ(before.at("2 Type"), 1);
    const int revision = slot->parameterRevision();
    eq.moveHandle(2, { -50, -10 }, width, height, false);
    ParameterValues after = eq.currentValues();
    EXPECT_NEAR(after.at("2 Freq"), 20, 1e-6);
    EXPECT_NEAR(after.at("2 Gain"), 24, 1e-9);
    EXPECT_EQ(after.at("2 Q"), before.at("2 Q"));
    // One step each for frequency and gain; Q is not written.
    EXPECT_EQ(slot->parameterRevision(), revision + 2);
    const ResponseCurveModel::Handle moved = eq.handles(after, width, height)[1];
    // The handle sits at the held value of 24, not where the pointer went.
    EXPECT_NEAR(moved.point.y(), eq.y(24, height), 1e-9);

    // Alt moves a bell's Q, not its gain; beyond the right edge is 20 kHz.
    eq.moveHandle(2, { width + 30, 0 }, width, height, true);
    after = eq.currentValues();
    EXPECT_NEAR(after.at("2 Freq"), 20000, 1e-6);
    EXPECT_NEAR(after.at("2 Q"), 18, 1e-9);
    EXPECT_NEAR(after.at("2 Gain"), 24, 1e-9);

    // A view without area writes nothing.
    const int untouched = slot->parameterRevision();
    eq.moveHandle(2, { 10, 10 }, 0, height, false);
    // A value that is not a number must leave both the revision and the stored gain alone.
    eq.setValue("2 Gain", std::nan(""));
    EXPECT_EQ(slot->parameterRevision(), untouched);
    EXPECT_TRUE(std::isfinite(eq.currentValues().at("2 Gain")));
}

} // namespace
