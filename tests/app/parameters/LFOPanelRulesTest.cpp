/*
 * Exercises the logic of the LFO panel without its widgets. LFOPanelRules works on an LFOState
 * that holds the curves, the connections and the selected index; tests change that state and read
 * back tabs, menu entries and the shown curve, or edit through the rules and look at the state.
 * The speed, label and help functions are static and take a curve directly. Speed changes come
 * back as an optional curve, empty when there is nothing to write.
 */
#include "app/parameters/LFOPanelRules.h"

#include "chain/LFOState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The device part is the same for each connection, so menu titles differ only by parameter. The
// disconnect closure is empty unless a test means to call it.
LFOConnection connection(int lfoIndex, std::string parameter, std::function<void()> disconnect = {})
{
    return { lfoIndex, "1", "EQ", std::move(parameter), 0, std::move(disconnect) };
}

// Gives one connection per index, so a connected tab's badge is exactly 1.
std::vector<LFOConnection> connectionsTo(const std::set<int>& indices)
{
    std::vector<LFOConnection> connections;
    for (const int index : indices)
        connections.push_back(connection(index, "Gain " + std::to_string(index)));
    return connections;
}

TEST(LFOPanelRules, TabsFollowTheConnections)
{
    struct Case {
        const char* name;
        std::set<int> connected;
        int tabs;
    };
    // There are at least four tabs, enough to reach the highest connected LFO, and one more if
    // those are all taken, up to eight. LFO 1 to 4 therefore give 5, while LFO 7 alone gives 7
    // because free tabs come before it.
    const Case cases[] = {
        { "no connections", {}, 4 },
        { "LFO 2 to 4", { 1, 2, 3 }, 4 },
        { "LFO 1 to 4", { 0, 1, 2, 3 }, 5 },
        { "only LFO 7", { 6 }, 7 },
        { "all eight", { 0, 1, 2, 3, 4, 5, 6, 7 }, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LFOState state;
        state.setConnections(connectionsTo(c.connected));
        const LFOPanelRules rules(state);
        const std::vector<LFOPanelRules::Tab> tabs = rules.tabs();
        ASSERT_EQ(static_cast<int>(tabs.size()), c.tabs);
        for (const LFOPanelRules::Tab& tab : tabs)
            EXPECT_EQ(tab.badge, c.connected.contains(tab.index) ? std::optional<int>(1) : std::nullopt) << tab.index;
    }
    EXPECT_EQ(LFOPanelRules::tabLabel(0, false), "LFO1");
    EXPECT_EQ(LFOPanelRules::tabLabel(7, true), "8");
    EXPECT_EQ(LFOPanelRules::dragPayload(2), "lfo:2");
}

TEST(LFOPanelRules, ASelectionBeyondTheTabsShowsTheLastTab)
{
    // Only what is shown falls back to the last tab; the stored selection stays at 6. Once a
    // connection to LFO 7 adds the tab, that curve appears without being selected again.
    LFOState state;
    std::vector<LFOCurve> curves(8);
    // Distinct speeds mark the curves, so the check can tell which one is shown.
    curves[3].hz = 3;
    curves[6].hz = 6;
    state.setCurves(curves);
    const LFOPanelRules rules(state);
    // As restored from a project before its connections are known.
    state.setSelectedIndex(6);
    EXPECT_EQ(rules.shownIndex(), 3);
    EXPECT_EQ(rules.shownCurve().hz, 3);
    for (const LFOPanelRules::Tab& tab : rules.tabs())
        EXPECT_EQ(tab.isSelected, tab.index == 3) << "the tab of the curve shown is lit: " << tab.index;
    state.setConnections(connectionsTo({ 6 }));
    EXPECT_EQ(rules.shownIndex(), 6);
    EXPECT_TRUE(rules.tabs()[6].isSelected);
}

TEST(LFOPanelRules, TheConnectionMenuDisconnectsOneParameter)
{
    LFOState state;
    std::vector<std::string> disconnected;
    // The connection to LFO 1 sits between the two to LFO 2, so the menu must filter by index and
    // still keep the connections' order.
    state.setConnections({
        connection(1, "Gain", [&] { disconnected.push_back("Gain"); }),
        connection(0, "Cutoff"),
        connection(1, "Q", [&] { disconnected.push_back("Q"); }),
    });
    LFOPanelRules rules(state);
    EXPECT_EQ(rules.tabs()[1].badge, 2);
    const std::vector<LFOPanelRules::MenuEntry> menu = rules.connectionMenu(1);
    ASSERT_EQ(menu.size(), 2U);
    EXPECT_EQ(menu[0].title, "1  EQ  Gain");
    EXPECT_EQ(menu[1].title, "1  EQ  Q");
    // Each entry must carry its own connection's closure: running the second may not touch Gain.
    menu[1].disconnect();
    EXPECT_EQ(disconnected, std::vector<std::string> { "Q" });
    EXPECT_TRUE(rules.connectionMenu(2).empty());
}

TEST(LFOPanelRules, TheSpeedKnob)
{
    LFOCurve hz;
    hz.rateMode = LFORateMode::hz;
    struct Case {
        double knob, hz;
    };
    // The speed is 100 times the cube of the knob position, so 0.5 gives 100 × 0.125 = 12.5 Hz.
    // Positions outside 0 to 1 are clamped first.
    for (const Case c : { Case { 0.5, 12.5 }, Case { 1, 100 }, Case { 0, 0 }, Case { 1.7, 100 }, Case { -2, 0 } }) {
        const std::optional<LFOCurve> changed = LFOPanelRules::speedFromKnob(hz, c.knob);
        ASSERT_TRUE(changed.has_value()) << c.knob;
        EXPECT_DOUBLE_EQ(changed->hz, c.hz) << c.knob;
        // Only positions inside the range survive the way back; 1.7 was clamped and would return
        // as 1.
        if (c.knob >= 0 && c.knob <= 1) {
            EXPECT_NEAR(LFOPanelRules::speedKnobPosition(*changed), c.knob, 1e-12);
        }
    }
    EXPECT_EQ(LFOPanelRules::speedKnobRange(hz), (std::pair { 0.0, 1.0 }));
    hz.hz = 0;
    EXPECT_EQ(hz.rateLabel(true), "\u221e s") << "the knob's bottom in seconds";
    // A NaN position yields no curve, so it cannot reach the stored speed.
    EXPECT_EQ(LFOPanelRules::speedFromKnob(hz, std::nan("")), std::nullopt);

    // Sync: the knob steps through the offered note values, longest first.
    LFOCurve sync;
    sync.tripletOn = true;
    // The knob's positions are indices into this list, so its range ends at size - 1 and changes
    // with the triplet and dotted switches.
    const std::vector<LFOSyncValue> options = LFOSyncValue::options(true, false);
    EXPECT_EQ(LFOPanelRules::speedKnobRange(sync), (std::pair { 0.0, static_cast<double>(options.size() - 1) }));
    const std::optional<LFOCurve> stepped = LFOPanelRules::speedFromKnob(sync, 2.5);
    ASSERT_TRUE(stepped.has_value());
    EXPECT_EQ(stepped->syncValue, options[3]) << "halves round away from zero";
    EXPECT_EQ(LFOPanelRules::speedKnobPosition(*stepped), 3);
    EXPECT_EQ(LFOPanelRules::speedFromKnob(*stepped, 3.2), std::nullopt) << "the same value writes nothing";
    EXPECT_EQ(LFOPanelRules::speedFromKnob(sync, 500)->syncValue, options.back());
    sync.syncValue = { -2, LFONoteKind::dotted }; // not offered without dotted values
    // A value missing from the list has no index, and the knob rests at its start.
    EXPECT_EQ(LFOPanelRules::speedKnobPosition(sync), 0);
}

TEST(LFOPanelRules, EditsChangeOnlyTheirFieldsOfTheShownCurve)
{
    LFOState state;
    // Index 2 is within the four tabs present without connections, so edits through the rules land
    // in that curve.
    state.setSelectedIndex(2);
    LFOPanelRules rules(state);
    LFOCurve start;
    start.rateMode = LFORateMode::sync;
    start.tripletOn = true;
    start.syncValue = { -3, LFONoteKind::triplet };
    // Differs from the mode set further down, so that the later change is visible.
    start.mode = LFOMode::envelope;
    rules.setCurve(start);
    EXPECT_EQ(state.curves()[2], start);

    // Triplets off on a triplet value: the straight value of the same exponent.
    rules.toggleTriplet();
    EXPECT_FALSE(rules.shownCurve().tripletOn);
    EXPECT_EQ(rules.shownCurve().syncValue, (LFOSyncValue { -3, LFONoteKind::straight }));

    // A shape replaces points and bends; mode and speed stay.
    const LFOCurve before = rules.shownCurve();
    rules.applyShape(LFOShape::triangle);
    // Building the expectation from the curve before the edit and comparing whole curves exposes a
    // change to any other field.
    LFOCurve expected = before;
    expected.points = preset(LFOShape::triangle).points;
    expected.bends = preset(LFOShape::triangle).bends;
    EXPECT_EQ(rules.shownCurve(), expected);

    rules.toggleRateMode();
    expected.rateMode = LFORateMode::hz;
    EXPECT_EQ(rules.shownCurve(), expected) << "the unit toggle changes the rate mode only";
    rules.setMode(LFOMode::lfo);
    rules.toggleDotted();
    EXPECT_EQ(rules.shownCurve().mode, LFOMode::lfo);
    EXPECT_TRUE(rules.shownCurve().dottedOn);
    EXPECT_EQ(state.curves()[0], LFOCurve {}) << "other LFOs untouched";
}

TEST(LFOPanelRules, UnitLabelsAndHelp)
{
    // A new curve is in sync mode. The second argument chooses seconds over Hz; it leaves the sync
    // label alone but alters the help, which names the unit a click switches to.
    LFOCurve curve;
    EXPECT_EQ(LFOPanelRules::unitLabel(curve, true), "BPM");
    EXPECT_EQ(LFOPanelRules::unitHelp(curve, true), "Speed in note values at the project tempo (click for seconds)");
    EXPECT_EQ(LFOPanelRules::unitHelp(curve, false), "Speed in note values at the project tempo (click for Hz)");
    curve.rateMode = LFORateMode::hz;
    EXPECT_EQ(LFOPanelRules::unitLabel(curve, true), "Sec");
    EXPECT_EQ(LFOPanelRules::unitLabel(curve, false), "Hz");
    EXPECT_EQ(LFOPanelRules::speedHelp(curve, true), "The time one run of the curve takes");
    EXPECT_EQ(LFOPanelRules::shapeTitle(LFOShape::sawDown2), "2 Saw Down");
}

} // namespace
