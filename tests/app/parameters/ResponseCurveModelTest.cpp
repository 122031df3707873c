/*
 * Checks where a response curve model puts its handles, which one a press grabs and what a drag
 * stores, using real filter and EQ modules. A test loads a module into a slot, builds the model on
 * it, writes through moveHandle or setValue, then reads back with currentValues and handles. The
 * values live in the slot, whose parameter revision shows whether a write took place. Frequency
 * runs logarithmically across the width from 20 Hz to 20 kHz, and y grows downwards.
 */
#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/parameters/ResponseCurveModel.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double width = 400;
constexpr double height = 130;

// Waits for the load to finish, since the tests use the slot's backend and values at once.
std::shared_ptr<PluginModuleInstance> loaded(ModuleType type)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(type), false));
    return slot;
}

TEST(ResponseCurveModelTest, HandlesOfTheFilterAndTheEQ)
{
    // An empty value map still gives the filter its handle, at 1000 Hz and 0.7 * 130 = 91 points
    // from the top.
    const ResponseCurveModel filter(loaded(ModuleType::filter), ModuleType::filter);
    const std::vector<ResponseCurveModel::Handle> lone = filter.handles({}, width, height);
    ASSERT_EQ(lone.size(), 1U);
    EXPECT_NEAR(lone[0].point.x(), ResponseCurveModel::x(1000, width), 1e-9);
    EXPECT_NEAR(lone[0].point.y(), 0.7 * height, 1e-9);

    auto eqSlot = loaded(ModuleType::eq);
    // Each band takes four parameters, so the ids written are 19, 23, 27 and 31. A band that is
    // Off has no handle, which leaves ids 1 to 4.
    for (int band = 5; band <= 8; ++band) // Type "Off"
        eqSlot->backend()->setNormalizedValue(static_cast<uint64_t>((band - 1) * 4 + 3), 0);
    const ResponseCurveModel eq(eqSlot, ModuleType::eq);
    const std::vector<ResponseCurveModel::Handle> bands = eq.handles(eq.currentValues(), width, height);
    ASSERT_EQ(bands.size(), 4U);
    for (size_t index = 0; index < bands.size(); ++index)
        EXPECT_EQ(bands[index].id, static_cast<int>(index) + 1);
    // 200 points give 200 / 2 + 1 = 101 frequencies. The same step would give 31 for 60 points,
    // but a narrow view still gets 51.
    EXPECT_EQ(ResponseCurveModel::frequencies(200).size(), 101U);
    EXPECT_EQ(ResponseCurveModel::frequencies(60).size(), 51U);
    EXPECT_EQ(eq.curve(eq.currentValues(), 200, height).size(), 101);
}

TEST(ResponseCurveModelTest, AHandleIsGrabbedWithin14Points)
{
    // The handles are 28 points apart, so (114, 50) is exactly 14 from both and goes to the first.
    // (120, 50) is 20 from handle 1 and 8 from handle 2, so the nearer one wins.
    const std::vector<ResponseCurveModel::Handle> handles { { 1, { 100, 50 } }, { 2, { 128, 50 } } };
    struct Case {
        QPointF at;
        std::optional<int> grabbed;
    };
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
    // The drop lies beyond the left and top edges and is held to them. Freq and Gain count as one
    // write each, hence revision + 2 below.
    eq.moveHandle(2, { -50, -10 }, width, height, false);
    ParameterValues after = eq.currentValues();
    EXPECT_NEAR(after.at("2 Freq"), 20, 1e-6);
    EXPECT_NEAR(after.at("2 Gain"), 24, 1e-9);
    EXPECT_EQ(after.at("2 Q"), before.at("2 Q"));
    EXPECT_EQ(slot->parameterRevision(), revision + 2);
    // Index 1 is band 2. Its handle is drawn at the stored +24 dB, not at the top edge where it
    // was dropped.
    const ResponseCurveModel::Handle moved = eq.handles(after, width, height)[1];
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
    eq.moveHandle(2, { 10, 10 }, width, 0, false);
    eq.setValue("2 Gain", std::nan(""));
    eq.setValue("2 Gain", std::numeric_limits<double>::infinity());
    eq.setValue("no such row", 3);
    EXPECT_EQ(slot->parameterRevision(), untouched);
    EXPECT_TRUE(std::isfinite(eq.currentValues().at("2 Gain")));
}

// A cut or notch handle's height is its Q, whatever the modifiers; a handle
// moved writes values that put it back where it was dropped.
TEST(ResponseCurveModelTest, CutAndNotchHandlesMoveTheirQAndLandWhereDropped)
{
    auto slot = loaded(ModuleType::eq);
    const ResponseCurveModel eq(slot, ModuleType::eq);
    struct Case {
        const char* name;
        double type;
        bool alternative;
    };
    const Case cases[] {
        { "notch", 4, false },
        { "low cut, Alt", 5, true },
        { "high cut 4x", 8, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eq.setValue("3 Type", c.type);
        ASSERT_EQ(eq.currentValues().at("3 Type"), c.type);
        const double gain = eq.currentValues().at("3 Gain");
        const QPointF drop(0.5 * width, 0.25 * height);
        eq.moveHandle(3, drop, width, height, c.alternative);
        const ParameterValues after = eq.currentValues();
        // Halfway across is 20 * sqrt(1000), about 632.5 Hz. The Q row runs from 0.1 to 18, so a
        // quarter of the way down gives about 4.91.
        EXPECT_NEAR(after.at("3 Freq"), 20 * std::pow(1000, 0.5), 1e-6);
        EXPECT_NEAR(after.at("3 Q"), 0.1 * std::pow(180, 0.75), 1e-9); // 0.75 of the way up the Q row
        EXPECT_EQ(after.at("3 Gain"), gain);
        const QPointF landed = eq.handles(after, width, height)[2].point;
        EXPECT_NEAR(landed.x(), drop.x(), 1e-6);
        EXPECT_NEAR(landed.y(), drop.y(), 1e-6);
    }

    // setValue and currentValues agree on a logarithmic row, a linear one and
    // a filter's; out of range is clamped to the row.
    const ResponseCurveModel filter(loaded(ModuleType::filter), ModuleType::filter);
    struct Write {
        // A pointer to const is enough, because setValue changes the module's parameters and not
        // the model.
        const ResponseCurveModel* model;
        const char* name;
        double value;
        double read;
    };
    for (const Write w : { Write { &eq, "1 Freq", 440, 440 }, Write { &eq, "1 Gain", -7.5, -7.5 },
             Write { &eq, "1 Gain", 99, 24 }, Write { &filter, "Cutoff", 2500, 2500 },
             Write { &filter, "Resonance", 0.4, 0.4 } }) {
        SCOPED_TRACE(w.name);
        w.model->setValue(w.name, w.value);
        EXPECT_NEAR(w.model->currentValues().at(w.name), w.read, 1e-6);
    }
}

} // namespace
