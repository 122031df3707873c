/*
 * Tests the arithmetic of a stack of resizable items along one axis and of the drags that change
 * it. StackLayout turns the stored sizes into extents, positions, dividers between visible
 * neighbours, and reveal zones over the strips that stand for hidden items. The drag functions
 * return lists of StackAction instead of changing anything, and StackActions::perform() hands such
 * a list to callbacks in order. A reveal drag carries its memory from one change to the next in a
 * StackDragState, which has to be cleared by revealDragEnded() before the next drag.
 */
#include "app/layout/StackLayout.h"

#include <gtest/gtest.h>

#include <ostream>

using Kind = StackAction::Kind;

// Lets GoogleTest print a failed comparison as readable actions, such as setSize(a, 230). It
// stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// through the namespace of StackAction.
void PrintTo(const StackAction& action, std::ostream* out)
{
    // Indexed by the numeric value of the kind, so the names must keep the order of the
    // enumerators.
    static const char* const names[] = { "setSize", "hide", "reset", "reveal" };
    *out << names[static_cast<int>(action.kind)] << "(" << action.id.toStdString();
    if (action.kind == Kind::setSize)
        *out << ", " << action.size;
    *out << ")";
}

namespace {

using Actions = std::vector<StackAction>;

StackItem shown(const char* id, double size, bool isFlex = false, double minSize = 0)
{
    return { QString::fromLatin1(id), true, isFlex, size, minSize };
}

// The stored 200 must not influence a layout: a hidden item takes up 7 whatever its size. It
// becomes visible as an error if it ever leaks into the expected extents.
StackItem hidden(const char* id, bool isFlex = false)
{
    return { QString::fromLatin1(id), false, isFlex, 200, 0 };
}

StackAction setSize(const char* id, double size)
{
    return { Kind::setSize, QString::fromLatin1(id), size };
}

// Like reset() and reveal(), leaves the size at StackAction's own default, as it has no meaning
// for these kinds.
StackAction hide(const char* id)
{
    return { Kind::hide, QString::fromLatin1(id) };
}

StackAction reset(const char* id)
{
    return { Kind::reset, QString::fromLatin1(id) };
}

StackAction reveal(const char* id)
{
    return { Kind::reveal, QString::fromLatin1(id) };
}

TEST(StackLayout, ExtentsPositionsDividersAndZones)
{
    using Divider = StackLayout::Divider;
    using Zone = StackLayout::Zone;
    struct Case {
        const char* name;
        double extent;
        std::vector<StackItem> items;
        std::vector<double> extents;
        std::vector<double> positions;
        // Each one reads as the indices of the two items, its position, and the extents of both.
        // The drag tests start from such a pair of extents.
        std::vector<Divider> dividers;
        std::vector<Zone> zones;
    };
    // A divider takes 1 and a strip 7, and the flex item gets what the others leave. Without a
    // flex item the last visible one stands in: 500 - 7 - 1 - 100 = 392 for b. A strip between two
    // visible items replaces their divider, hence 500 - 100 - 7 = 393. Where the flex item has a
    // minimum, it is set aside first: 760 - 2 - 216 - 255 leaves 287 for the middle item, although
    // 520 is stored. With no room at all, visible items shrink to 0 but strips keep their 7.
    const Case cases[] = {
        { "empty", 500, {}, {}, {}, {}, {} },
        { "all hidden: strips only", 500, { hidden("a"), hidden("b", true), hidden("c") }, { 7, 7, 7 }, { 0, 7, 14 },
            {}, { { "a", 0, 7 }, { "b", 7, 14 }, { "c", 14, 21 } } },
        { "visible, strip, visible: no divider", 500, { shown("a", 100), hidden("b"), shown("c", 100, true) },
            { 100, 7, 393 }, { 0, 100, 107 }, {}, { { "b", 100, 107 } } },
        { "no flex: the last visible takes the rest", 500, { shown("a", 100), shown("b", 100), hidden("c") },
            { 100, 392, 7 }, { 0, 101, 493 }, { { 0, 1, 100, 100, 392 } }, { { "c", 493, 500 } } },
        { "two flex: the second keeps its extent", 500, { shown("a", 100, true), shown("b", 150, true) },
            { 349, 150 }, { 0, 350 }, { { 0, 1, 349, 349, 150 } }, {} },
        { "stored below the minimum is drawn at its stored extent", 500,
            { shown("a", 40, false, 80), shown("b", 0, true) }, { 40, 459 }, { 0, 41 }, { { 0, 1, 40, 40, 459 } },
            {} },
        { "a negative stored extent counts as none", 500, { shown("a", -30), shown("b", 0, true) }, { 0, 499 },
            { 0, 1 }, { { 0, 1, 0, 0, 499 } }, {} },
        // Room 291: a keeps 200, b gets what is left (91) but its minimum
        // 150, the flex item the remainder, which is below zero and drawn
        // empty: what follows it starts where it starts.
        { "short room", 300,
            { shown("a", 200), shown("flex", 100, true), shown("b", 180, false, 150), hidden("c") },
            { 200, -59, 150, 7 }, { 0, 201, 202, 352 },
            { { 0, 1, 200, 200, -59 }, { 1, 2, 201, -59, 150 } }, { { "c", 352, 359 } } },
        // The flex item's minimum comes first: the middle item gives way to
        // it, the first keeps its own minimum.
        { "the flex item's minimum is kept", 760,
            { shown("left", 255, false, 255), shown("middle", 520), shown("right", 0, true, 216) }, { 255, 287, 216 },
            { 0, 256, 544 }, { { 0, 1, 255, 255, 287 }, { 1, 2, 543, 287, 216 } }, {} },
        { "below every minimum the first keeps its own", 400,
            { shown("left", 255, false, 255), shown("middle", 520), shown("right", 0, true, 216) }, { 255, 0, 143 },
            { 0, 256, 257 }, { { 0, 1, 255, 255, 0 }, { 1, 2, 256, 0, 143 } }, {} },
        { "no room at all", 5, { shown("a", 100), shown("b", 100, true), hidden("c") }, { 0, 0, 7 }, { 0, 1, 1 },
            { { 0, 1, 0, 0, 0 } }, { { "c", 1, 8 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StackLayout layout(c.extent, c.items);
        // Extents are compared before they are cut off at zero, so a squeezed flex item may report
        // a negative number while the positions count it as empty.
        EXPECT_EQ(layout.extents(), c.extents);
        EXPECT_EQ(layout.positions(), c.positions);
        EXPECT_EQ(layout.dividers(), c.dividers);
        EXPECT_EQ(layout.revealZones(), c.zones);
    }
}

TEST(StackLayout, FlexItemAndWhenTheStacksOwnDragResponds)
{
    // The first visible item marked as flex wins, otherwise the last visible item. A hidden item
    // never qualifies, whatever its mark, and without visible items there is no answer.
    EXPECT_EQ(flexItemIndex({}), std::nullopt);
    EXPECT_EQ(flexItemIndex({ hidden("a", true), hidden("b") }), std::nullopt);
    EXPECT_EQ(flexItemIndex({ hidden("a", true), shown("b", 1), shown("c", 1), hidden("d") }), 2u);
    EXPECT_EQ(flexItemIndex({ shown("a", 1), shown("b", 1, true), shown("c", 1, true) }), 1u);

    StackDragState idle;
    EXPECT_FALSE(stackDragIsActive(StackLayout(500, {}), idle));
    EXPECT_FALSE(stackDragIsActive(StackLayout(500, { shown("a", 1), shown("b", 1) }), idle));
    EXPECT_TRUE(stackDragIsActive(StackLayout(500, { shown("a", 1), hidden("b") }), idle));
    // Once the item is revealed no strip may be left, as here, yet the stack must go on responding
    // until the running drag ends.
    StackDragState pulling;
    pulling.revealDrag = RevealDrag { QStringLiteral("b"), true, false, std::nullopt, 0, false };
    EXPECT_TRUE(stackDragIsActive(StackLayout(500, { shown("a", 1), shown("b", 1) }), pulling));
}

TEST(StackLayout, DividerDragFromTheStartExtents)
{
    struct Case {
        const char* name;
        StackAxis axis;
        std::vector<StackItem> items;
        double translation;
        double startA;
        double startB;
        Actions expected;
    };
    // The minimum depends on the axis: 80 vertically and 255 horizontally. An item dragged exactly
    // to it stays, one point less hides it.
    const auto v = StackAxis::vertical;
    const auto h = StackAxis::horizontal;
    // The stored sizes of the items do not matter: the drag counts from the
    // extents it began with.
    const std::vector<StackItem> neither { shown("a", 1), shown("b", 1), shown("c", 1, true) };
    // The flex item's size is not stored, since it follows from the rest. When the flex item is
    // the one hidden, its neighbour's stored size is reset as well.
    const std::vector<StackItem> flexB { shown("a", 1), shown("b", 1, true) };
    const std::vector<StackItem> flexA { shown("a", 1, true), shown("b", 1) };
    // The translation is added to a and taken from b: 200 + 30 = 230 and 150 - 30 = 120. If a
    // falls below the minimum it is hidden, even where b is too small as well, as with 70 - 1 = 69
    // beside 61. A drag beyond b's far edge counts only up to that edge, which leaves b nothing
    // and hides it. Negative start extents must be accepted, because a layout short of room can
    // report them.
    const Case cases[] = {
        { "neither flex: both stored", v, neither, 30, 200, 150, { setSize("a", 230), setSize("b", 120) } },
        { "neither flex: upwards", v, neither, -50, 200, 150, { setSize("a", 150), setSize("b", 200) } },
        { "neither: a just at the minimum", v, neither, -120, 200, 150, { setSize("a", 80), setSize("b", 270) } },
        { "neither: a below the minimum hides a", v, neither, -121, 200, 150, { hide("a") } },
        { "a below the minimum hides a whatever b", v, neither, -1, 70, 60, { hide("a") } },
        { "neither: b below the minimum hides b", v, neither, 71, 200, 150, { hide("b") } },
        { "neither: past b's far edge clamps and hides b", v, neither, 900, 200, 150, { hide("b") } },
        { "b flex: only a is stored", v, flexB, 40, 200, 300, { setSize("a", 240) } },
        { "b flex: past b's far edge hides b and resets a", v, flexB, 400, 200, 300, { hide("b"), reset("a") } },
        { "b flex: a below the minimum hides a", v, flexB, -130, 200, 300, { hide("a") } },
        { "a flex: only b is stored", v, flexA, 40, 300, 200, { setSize("b", 160) } },
        { "a flex: b below the minimum hides b", v, flexA, 130, 300, 200, { hide("b") } },
        { "a flex: a below the minimum hides a and resets b", v, flexA, -230, 300, 200, { hide("a"), reset("b") } },
        { "horizontal minimum 255", h, neither, -46, 300, 520, { hide("a") } },
        { "horizontal at 255", h, neither, -45, 300, 520, { setSize("a", 255), setSize("b", 565) } },
        { "horizontal b flex", h, flexB, 100, 255, 700, { setSize("a", 355) } },
        { "both start below zero", v, flexB, 10, -20, -30, { hide("a") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The translation counts from the start of the drag and not from the previous change, as
        // do the two start extents.
        EXPECT_EQ(dividerDrag(c.axis, c.items, 0, 1, c.translation, c.startA, c.startB), c.expected);
    }
}

// The changes of one reveal drag starting at `start`, one list per change.
std::vector<Actions> revealDrag(StackAxis axis, const std::vector<StackItem>& items, double extent, double start,
    const std::vector<double>& translations, StackDragState* finalState = nullptr)
{
    // Built once, so that each change sees the items and layout from before the drag. That the
    // item has been revealed in the meantime is known from the state alone.
    const StackLayout layout(extent, items);
    StackDragState state;
    std::vector<Actions> changes;
    for (double translation : translations)
        changes.push_back(revealDragChanged(state, axis, items, layout, start, translation));
    if (finalState)
        *finalState = state;
    return changes;
}

TEST(StackLayout, RevealDrag)
{
    const auto v = StackAxis::vertical;
    const auto h = StackAxis::horizontal;
    // Vertical, extent 500: a 200, strip b at 200–207, c flex.
    const std::vector<StackItem> middle { shown("a", 200), hidden("b"), shown("c", 100, true) };
    // Strip b is last: at 493–500, pulled upwards.
    const std::vector<StackItem> last { shown("a", 200, true), hidden("b") };

    struct Case {
        const char* name;
        StackAxis axis;
        std::vector<StackItem> items;
        double start;
        std::vector<double> translations;
        std::vector<Actions> expected;
    };
    const Case cases[] = {
        { "9 points do nothing, 10 reveal at 81", v, middle, 203, { 5, 9, 10 },
            { {}, {}, { reveal("b"), setSize("b", 81) } } },
        { "horizontal: revealed at 256", h, middle, 203, { 10, 300 },
            { { reveal("b"), setSize("b", 256) }, { setSize("b", 300) } } },
        { "the collapsing direction does nothing", v, middle, 203, { -10, -200 }, { {}, {} } },
        { "dragging back after a reveal never hides", v, middle, 203, { 10, 150, 20, -40 },
            { { reveal("b"), setSize("b", 81) }, { setSize("b", 150) }, { setSize("b", 81) }, { setSize("b", 81) } } },
        { "the last strip pulls upwards", v, last, 496, { 50, -9, -120 },
            { {}, {}, { reveal("b"), setSize("b", 120) } } },
        { "5 points off a strip start a drag", v, middle, 212, { 10 }, { { reveal("b"), setSize("b", 81) } } },
        { "6 points off are ignored throughout", v, middle, 213, { 2, 10, -10, 100 }, { {}, {}, {}, {} } },
        { "6 points before are ignored too", v, middle, 194, { 10, 100 }, { {}, {} } },
        // The flex item gives up what the revealed flex item takes: c had
        // 500 - 7 - 7 - 200 = 286 (no dividers: strips between).
        { "a flex item takes its room from the stand-in", v,
            { shown("a", 200), hidden("b", true), shown("c", 100), hidden("d") }, 203, { 10, 100, 400 },
            { { reveal("b"), setSize("c", 205) }, { setSize("c", 186) }, { setSize("c", 0) } } },
        { "a flex item with nothing visible is only revealed", v, { hidden("a"), hidden("b", true) }, 13,
            { -10, -50 }, { { reveal("b") }, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(revealDrag(c.axis, c.items, 500, c.start, c.translations), c.expected);
    }
}

TEST(StackLayout, RevealDragStateAndItsEnd)
{
    const std::vector<StackItem> items { shown("a", 200), hidden("b"), shown("c", 100, true) };
    StackDragState state;
    revealDrag(StackAxis::vertical, items, 500, 203, { 10 }, &state);
    ASSERT_TRUE(state.revealDrag.has_value());
    // The state remembers c, the item that gives way, with its extent before the reveal: 500 - 200
    // - 7 = 293.
    EXPECT_EQ(*state.revealDrag, (RevealDrag { QStringLiteral("b"), true, false, QStringLiteral("c"), 293, true }));
    revealDragEnded(state);
    EXPECT_FALSE(state.revealDrag.has_value());
    EXPECT_FALSE(state.dragIsIgnored);

    // Position 400 is far from the strip, so the whole drag is marked as ignored. The mark has to
    // go when the drag ends, or the next one would be dead too.
    revealDrag(StackAxis::vertical, items, 500, 400, { 10 }, &state);
    EXPECT_TRUE(state.dragIsIgnored);
    revealDragEnded(state);
    EXPECT_FALSE(state.dragIsIgnored);
}

TEST(StackLayout, ActionsArePerformedInOrder)
{
    std::vector<QString> calls;
    // One callback for each kind, in the order setSize, hide, reset, reveal. The last is left
    // empty, and perform() has to pass over it: reveal("c") leaves no entry in the calls.
    const StackActions actions {
        [&](const QString& id, double size) { calls.push_back(QStringLiteral("setSize %1 %2").arg(id).arg(size)); },
        [&](const QString& id) { calls.push_back(QStringLiteral("hide ") + id); },
        [&](const QString& id) { calls.push_back(QStringLiteral("reset ") + id); },
        {},
    };
    actions.perform({ hide("b"), reset("a"), setSize("a", 12.5), reveal("c") });
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("hide b"), QStringLiteral("reset a"),
                         QStringLiteral("setSize a 12.5") }));
}

} // namespace
