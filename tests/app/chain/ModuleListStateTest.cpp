/*
 * Checks how dragging a row previews a new order of the chain and when that order reaches the
 * store. handleDrag starts or continues a drag and updates the preview; endDrag moves the slot in
 * the store at most once and clears the drag. While a drag is on, a filter takes Escape presses,
 * even those sent to unrelated objects, and the first one cancels the preview until release. The
 * expected numbers all follow from the row layout: left edge, width and row height.
 */
#include "app/chain/ModuleListState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the key presses that get through to it.
class KeyReceiver : public QObject {
public:
    int presses = 0;

    // Whether an Escape sent now arrives.
    bool escapeArrives()
    {
        // sendEvent delivers before it returns, so comparing the count around it tells whether a
        // filter took the key on its way.
        const int before = presses;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &escape);
        return presses > before;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return QObject::event(event);
    }
};

// Four empty slots whose rows are laid out 30 high, one under the other from
// y = 0 and from x = 10 to 210: centres at 15, 45, 75 and 105; the band runs
// from −30 to 150 and the pointer may go from x = −10 to 270.
struct FourRows {
    ModuleStore store;
    ModuleListState list { store };
    // The ids in the order the slots were added. This list stays fixed while the chain is
    // reordered, which is what lets a slot keep its number.
    std::vector<QUuid> ids;

    FourRows()
    {
        for (int index = 0; index < 4; ++index)
            ids.push_back(store.addSlot()->id());
        list.setRowLayout({ 10, 200, 30 });
    }

    // Row numbers from 1 in the order given.
    std::vector<int> numbers(const ModuleStore::Slots& ordered) const
    {
        std::vector<int> numbered;
        // A slot that is not among the first four ids would come out as 5, one past the last
        // number.
        for (const auto& slot : ordered)
            numbered.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), slot->id()) - ids.begin()) + 1);
        return numbered;
    }
    // The order the list shows, with the preview during a drag; chain() gives the order in the
    // store, which a drag leaves alone until release.
    std::vector<int> shown() const { return numbers(list.displayedPlugins()); }
    std::vector<int> chain() const { return numbers(store.plugins()); }
};

} // namespace

TEST(ModuleListState, DragPreviewsAtTheNearestStartCentreAndMovesOnceOnRelease)
{
    struct Case {
        std::string name;
        int dragged; // row number
        std::vector<QPointF> path;
        std::vector<int> shown; // before the release
        std::vector<int> after;
    };
    const std::vector<int> unchanged { 1, 2, 3, 4 };
    // The centres compared are those from the start of the drag; they don't shift with the
    // preview. At y = 60 the pointer is 15 from both 45 and 75, and the upper row wins, so slot 4
    // goes to index 1. At 60.5 the third centre is nearer, and slot 1 goes to index 2. The limits
    // themselves still count as inside: x from 10 − 20 to 210 + 60, y from 0 − 30 to 120 + 30.
    const std::vector<Case> cases {
        { "2nd to the middle of the 4th", 2, { { 100, 40 }, { 100, 105 } }, { 1, 3, 4, 2 }, { 1, 3, 4, 2 } },
        { "4th to the middle of the 1st", 4, { { 100, 15 } }, { 4, 1, 2, 3 }, { 4, 1, 2, 3 } },
        { "half way between 2nd and 3rd counts for the 2nd", 4, { { 100, 60 } }, { 1, 4, 2, 3 }, { 1, 4, 2, 3 } },
        { "just past half way counts for the 3rd", 1, { { 100, 60.5 } }, { 2, 3, 1, 4 }, { 2, 3, 1, 4 } },
        { "released over its own row", 3, { { 100, 20 }, { 100, 70 } }, unchanged, unchanged },
        { "below the band", 1, { { 100, 150.5 } }, unchanged, unchanged },
        { "on the band's lower end", 1, { { 100, 150 } }, { 2, 3, 4, 1 }, { 2, 3, 4, 1 } },
        { "above the band", 4, { { 100, -30.5 } }, unchanged, unchanged },
        { "on the band's upper end", 4, { { 100, -30 } }, { 4, 1, 2, 3 }, { 4, 1, 2, 3 } },
        { "too far left", 1, { { -10.5, 100 } }, unchanged, unchanged },
        { "at the left limit", 1, { { -10, 100 } }, { 2, 3, 4, 1 }, { 2, 3, 4, 1 } },
        { "too far right", 1, { { 270.5, 100 } }, unchanged, unchanged },
        { "at the right limit", 1, { { 270, 100 } }, { 2, 3, 4, 1 }, { 2, 3, 4, 1 } },
        { "out and back in previews where it is", 1, { { 100, 200 }, { 100, 80 } }, { 2, 3, 1, 4 }, { 2, 3, 1, 4 } },
        { "in and then out", 1, { { 100, 80 }, { 300, 80 } }, unchanged, unchanged },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        FourRows rows;
        // Made after the four slots were added, so it counts only what the drag does to the store.
        QSignalSpy moves(&rows.store, &ModuleStore::pluginsChanged);
        const QUuid dragged = rows.ids[static_cast<size_t>(each.dragged - 1)];
        for (const QPointF& point : each.path)
            rows.list.handleDrag(dragged, point);
        // A drag whose pointer is outside the limits is still a drag; only its preview is
        // withdrawn.
        ASSERT_TRUE(rows.list.drag());
        EXPECT_EQ(rows.shown(), each.shown);
        EXPECT_TRUE(rows.list.isDragged(dragged));
        EXPECT_EQ(rows.chain(), unchanged) << "nothing moves before the release";

        rows.list.endDrag();
        EXPECT_EQ(rows.chain(), each.after);
        // A release that leaves the order as it was must not announce a change of the chain.
        EXPECT_EQ(moves.count(), each.after == unchanged ? 0 : 1);
        EXPECT_FALSE(rows.list.drag());
        EXPECT_FALSE(rows.list.isDragged(dragged));
        EXPECT_EQ(rows.shown(), each.after);
        EXPECT_FALSE(rows.list.isEscapeFilterInstalled());
    }
}

TEST(ModuleListState, TheRightLimitFollowsTheLayoutInForce)
{
    FourRows rows;
    // Rows as wide as the layout says, up to x = 400, whichever slots are in
    // the chain: a slot leaving it takes nothing off the limit.
    rows.list.setRowLayout({ 10, 390, 30 });
    rows.store.removeSlot(*rows.store.plugins()[3]);
    // The right edge is 10 + 390 = 400 and the limit lies 60 beyond it, at 460. Three rows are
    // left, so y = 100 is still inside the band, which now ends at 120.
    rows.list.handleDrag(rows.ids[0], { 450, 100 });
    EXPECT_FALSE(rows.list.drag()->isOutside);
    rows.list.handleDrag(rows.ids[0], { 460.5, 100 });
    EXPECT_TRUE(rows.list.drag()->isOutside);
    // Ends the drag without moving anything, since the pointer is outside, so that the next move
    // begins a new one under the new layout.
    rows.list.endDrag();

    // A narrower layout narrows the limit from the next move on.
    rows.list.setRowLayout({ 10, 200, 30 });
    rows.list.handleDrag(rows.ids[0], { 270, 100 });
    EXPECT_FALSE(rows.list.drag()->isOutside);
    rows.list.handleDrag(rows.ids[0], { 270.5, 100 });
    EXPECT_TRUE(rows.list.drag()->isOutside);
}

TEST(ModuleListState, EscapeCancelsTheDragForTheRestOfTheGestureOnly)
{
    FourRows rows;
    KeyReceiver receiver;
    EXPECT_FALSE(rows.list.isEscapeFilterInstalled());
    EXPECT_TRUE(receiver.escapeArrives()) << "no drag: Escape passes";

    rows.list.handleDrag(rows.ids[1], { 100, 105 });
    EXPECT_TRUE(rows.list.isEscapeFilterInstalled());
    EXPECT_EQ(rows.shown(), (std::vector<int> { 1, 3, 4, 2 }));
    // The Escape is taken and the preview goes back to the chain's order, yet the drag itself
    // lasts until endDrag.
    EXPECT_FALSE(receiver.escapeArrives());
    EXPECT_EQ(rows.shown(), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_TRUE(rows.list.isDragged(rows.ids[1])) << "the row keeps its dragged look until release";

    rows.list.handleDrag(rows.ids[1], { 100, 15 });
    EXPECT_EQ(rows.shown(), (std::vector<int> { 1, 2, 3, 4 })) << "later moves are ignored";
    EXPECT_FALSE(receiver.escapeArrives()) << "a second Escape during the drag is taken too";

    QSignalSpy moves(&rows.store, &ModuleStore::pluginsChanged);
    rows.list.endDrag();
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(rows.chain(), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_FALSE(rows.list.isEscapeFilterInstalled());
    EXPECT_TRUE(receiver.escapeArrives());

    // Other keys pass during a drag.
    rows.list.handleDrag(rows.ids[1], { 100, 105 });
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &other);
    // The three are the Escape before the first drag, the one after its release and this Space.
    // The two Escapes sent during the drag were taken and don't count.
    EXPECT_EQ(receiver.presses, 3);
    // The earlier cancel ended with its own gesture; this new drag starts out uncancelled.
    EXPECT_FALSE(rows.list.drag()->isCancelled);
}

TEST(ModuleListState, TheFilterGoesWithTheListAndAnotherSlotStartsANewDrag)
{
    KeyReceiver receiver;
    {
        // The block ends with a drag still on, so the list is destroyed while its filter is
        // installed. The receiver is declared outside to outlive it.
        FourRows rows;
        rows.list.handleDrag(rows.ids[0], { 100, 80 });
        // Another id without an endDrag in between replaces the drag. The order shown is worked
        // out from the chain, with nothing left of the first slot's preview.
        rows.list.handleDrag(rows.ids[3], { 100, 15 });
        ASSERT_TRUE(rows.list.drag());
        EXPECT_EQ(rows.list.drag()->id, rows.ids[3]);
        EXPECT_EQ(rows.list.drag()->originalIndex, 3);
        EXPECT_EQ(rows.shown(), (std::vector<int> { 4, 1, 2, 3 }));
        EXPECT_FALSE(receiver.escapeArrives());
    }
    EXPECT_TRUE(receiver.escapeArrives()) << "destroying the list removed its filter";
}

TEST(ModuleListState, NoDragBeginsBeforeALayoutOrForASlotOutsideTheChain)
{
    struct Case {
        std::string name;
        bool laidOut;
        bool inChain;
    };
    const std::vector<Case> cases {
        { "no layout yet", false, true },
        { "a slot that left the chain", true, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ModuleStore store;
        ModuleListState list(store);
        std::vector<QUuid> ids;
        for (int index = 0; index < 4; ++index)
            ids.push_back(store.addSlot()->id());
        if (each.laidOut)
            list.setRowLayout({ 10, 200, 30 });
        // Made after the layout is set, so that any signal it counts comes from the attempted
        // drag.
        QSignalSpy changes(&list, &ModuleListState::dragChanged);
        const QUuid dragged = each.inChain ? ids[1] : QUuid::createUuid();
        list.handleDrag(dragged, { 100, 105 });
        // Releasing when no drag began must be harmless: no signal, and no move in the store.
        list.endDrag();
        EXPECT_FALSE(list.drag());
        EXPECT_FALSE(list.isEscapeFilterInstalled());
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(store.plugins()[1]->id(), ids[1]);
    }
}

TEST(ModuleListState, TheLayoutGivesEverySlotOfTheChainItsRowWhenTheDragBegins)
{
    FourRows rows;
    rows.list.handleDrag(rows.ids[1], { 100, 45 });
    ASSERT_TRUE(rows.list.drag());
    // Each centre is half a row below the row's top: 0 + 15, 30 + 15 and so on. The band reaches
    // one row height beyond the rows at both ends, from −30 to 4 × 30 + 30 = 150.
    EXPECT_EQ(rows.list.drag()->slotCenters, (std::vector<double> { 15, 45, 75, 105 }));
    EXPECT_EQ(rows.list.drag()->areaTop, -30);
    EXPECT_EQ(rows.list.drag()->areaBottom, 150);
    rows.list.endDrag();

    // A slot added after the layout was set has its row below the others.
    const QUuid fifth = rows.store.addSlot()->id();
    // The centres are taken when a drag begins, so the fifth slot counts here without a new
    // layout: its row runs from 120 to 150 with its centre at 135, and the band grows to 180.
    rows.list.handleDrag(fifth, { 100, 15 });
    ASSERT_TRUE(rows.list.drag());
    EXPECT_EQ(rows.list.drag()->originalIndex, 4);
    EXPECT_EQ(rows.list.drag()->slotCenters.back(), 135);
    EXPECT_EQ(rows.list.drag()->areaBottom, 180);
    EXPECT_EQ(rows.list.drag()->hoverIndex, 0);
    EXPECT_EQ(rows.list.displayedPlugins().front()->id(), fifth);

    // Two slots, laid out: the drag follows the pointer to the second row.
    ModuleStore store;
    ModuleListState list(store);
    const QUuid first = store.addSlot()->id();
    store.addSlot();
    list.setRowLayout({ 10, 200, 30 });
    // The centres are 15 and 45, so the pointer is exactly on the second row.
    list.handleDrag(first, { 100, 45 });
    ASSERT_TRUE(list.drag());
    EXPECT_EQ(list.drag()->hoverIndex, 1);
}
