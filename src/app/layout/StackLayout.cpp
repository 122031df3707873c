/*
 * Computes where the parts of a stack go and what a drag asks for, without changing any stored
 * size itself. A drag function returns actions, StackActions::perform hands them to the owner's
 * callbacks, and the owner's updated items are then used to build a new StackLayout. The layout
 * and the divider drag both ask flexItemIndex which item takes the leftover room, so they agree on
 * whose extent is never stored. A reveal drag spans several calls: StackDragState carries what its
 * first change decided until revealDragEnded clears it.
 */
#include "app/layout/StackLayout.h"

#include <algorithm>

void StackActions::perform(const std::vector<StackAction>& actions) const
{
    for (const StackAction& action : actions) {
        switch (action.kind) {
        case StackAction::Kind::setSize:
            if (setSize)
                setSize(action.id, action.size);
            break;
        case StackAction::Kind::hide:
            if (hide)
                hide(action.id);
            break;
        case StackAction::Kind::reset:
            if (reset)
                reset(action.id);
            break;
        case StackAction::Kind::reveal:
            if (reveal)
                reveal(action.id);
            break;
        }
    }
}

double StackMeasures::smallestExtent(StackAxis axis)
{
    return axis == StackAxis::vertical ? 80 : 255;
}

double StackMeasures::smallestRevealedExtent(StackAxis axis)
{
    return axis == StackAxis::vertical ? 81 : 256;
}

std::optional<std::size_t> flexItemIndex(const std::vector<StackItem>& items)
{
    // Remembered along the way as the fallback: with items 0 and 2 visible, item 1 hidden and no
    // flex flag among them, the result is 2.
    std::optional<std::size_t> lastVisible;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isVisible)
            continue;
        if (items[i].isFlex)
            return i;
        lastVisible = i;
    }
    return lastVisible;
}

StackLayout::StackLayout(double extent, const std::vector<StackItem>& items)
    : extents_(items.size(), 0)
    , positions_(items.size(), 0)
    , flexIndex_(flexItemIndex(items))
{
    // Neighbours count by index, so a hidden item between two visible ones leaves only its strip
    // there and no divider. The bounds test has to come before items[i + 1] is read.
    const auto followedByVisible = [&items](std::size_t i) {
        return i + 1 < items.size() && items[i].isVisible && items[i + 1].isVisible;
    };

    // Strips and dividers have fixed extents and are taken off first. Two visible items followed
    // by a hidden one cost 1 + 7, so an extent of 500 leaves 492 to share.
    double overhead = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isVisible)
            overhead += StackMeasures::stripExtent;
        else if (followedByVisible(i))
            overhead += StackMeasures::dividerExtent;
    }
    double room = std::max(extent - overhead, 0.0);
    const double flexLeast = flexIndex_ ? std::max(items[*flexIndex_].minSize, 0.0) : 0.0;
    // Items are served in order, so earlier ones are squeezed last. With 492 of room and a flex
    // minimum of 100, an item storing 450 with a minimum of 80 gets min(450, max(392, 80)) = 392,
    // and the flex item ends with 100.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isVisible) {
            extents_[i] = StackMeasures::stripExtent;
        } else if (i != flexIndex_) {
            // The minimum keeps an item from being squeezed by lack of room,
            // never makes it larger than its stored extent.
            extents_[i] = std::min(std::max(items[i].size, 0.0), std::max(room - flexLeast, items[i].minSize));
            room -= extents_[i];
        }
    }
    if (flexIndex_)
        extents_[*flexIndex_] = room;

    // Positions need a second pass because an item may follow the flex item, whose extent is known
    // only once the others have taken theirs.
    double position = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        positions_[i] = position;
        position += drawnExtent(i);
        if (!items[i].isVisible) {
            revealZones_.push_back({ items[i].id, positions_[i], position });
        } else if (followedByVisible(i)) {
            // The divider carries the raw extents, not the drawn ones, so a drag that starts from
            // them keeps the true sum even when the flex extent is negative.
            dividers_.push_back({ i, i + 1, position, extents_[i], extents_[i + 1] });
            position += StackMeasures::dividerExtent;
        }
    }
}

double StackLayout::drawnExtent(std::size_t index) const
{
    return std::max(extents_.at(index), 0.0);
}

std::vector<StackAction> dividerDrag(StackAxis axis, const std::vector<StackItem>& items, std::size_t indexA,
    std::size_t indexB, double translation, double startA, double startB)
{
    using Kind = StackAction::Kind;
    const double smallest = StackMeasures::smallestExtent(axis);
    // The sum stays fixed during the drag: what one side gains the other loses.
    const double total = startA + startB;
    const QString& idA = items.at(indexA).id;
    const QString& idB = items.at(indexB).id;
    const std::optional<std::size_t> flex = flexItemIndex(items);
    // std::clamp needs low <= high; a drag that starts with both extents
    // below zero has nothing to share.
    const auto share = [total](double value) { return std::clamp(value, 0.0, std::max(total, 0.0)); };

    // A is flex, so B is the stored side and a positive translation shrinks it. Vertically, from
    // 300 and 200, a translation of 130 leaves B at 70, under 80, and hides it; a translation of
    // -230 leaves A at 70, which hides A and resets B.
    if (flex == indexA) {
        const double b = share(startB - translation);
        const double a = total - b;
        if (b < smallest)
            return { { Kind::hide, idB } };
        if (a < smallest)
            return { { Kind::hide, idA }, { Kind::reset, idB } };
        return { { Kind::setSize, idB, b } };
    }
    const double a = share(startA + translation);
    const double b = total - a;
    if (a < smallest)
        return { { Kind::hide, idA } };
    if (flex == indexB) {
        if (b < smallest)
            return { { Kind::hide, idB }, { Kind::reset, idA } };
        return { { Kind::setSize, idA, a } };
    }
    // Reached when neither side is flex: both extents are stored, so both are set. A was tested
    // first, so when both are too small only A is hidden.
    if (b < smallest)
        return { { Kind::hide, idB } };
    return { { Kind::setSize, idA, a }, { Kind::setSize, idB, b } };
}

bool stackDragIsActive(const StackLayout& layout, const StackDragState& state)
{
    return !layout.revealZones().empty() || state.revealDrag.has_value();
}

const StackLayout::Zone* revealZoneAt(const StackLayout& layout, double start)
{
    for (const StackLayout::Zone& zone : layout.revealZones()) {
        // A strip from 0 to 7 accepts starts from -5 to 12. Widened zones of adjacent strips
        // overlap, and the earlier strip wins there.
        if (zone.start - StackMeasures::revealTolerance <= start && zone.end + StackMeasures::revealTolerance >= start)
            return &zone;
    }
    return nullptr;
}

std::vector<StackAction> revealDragChanged(StackDragState& state, StackAxis axis,
    const std::vector<StackItem>& items, const StackLayout& layout, double start, double translation)
{
    using Kind = StackAction::Kind;
    if (state.dragIsIgnored)
        return {};
    if (!state.revealDrag) {
        const StackLayout::Zone* zone = revealZoneAt(layout, start);
        const auto item = zone == nullptr
            ? items.end()
            : std::find_if(items.begin(), items.end(), [zone](const StackItem& each) { return each.id == zone->id; });
        if (item == items.end()) {
            // Stays set until revealDragEnded, so a drag that began elsewhere cannot pick up a
            // strip by a later change.
            state.dragIsIgnored = true;
            return {};
        }
        RevealDrag drag;
        drag.id = item->id;
        drag.growsWithPositiveDelta = std::next(item) != items.end();
        drag.isFlex = item->isFlex;
        // Kept from the first change because later layouts already include the revealed item,
        // which would alter both the index and the extent.
        if (const std::optional<std::size_t> standIn = layout.flexIndex()) {
            drag.standInID = items.at(*standIn).id;
            drag.standInSize = layout.extents().at(*standIn);
        }
        state.revealDrag = drag;
    }

    RevealDrag& drag = *state.revealDrag;
    const double pulled = drag.growsWithPositiveDelta ? translation : -translation;
    std::vector<StackAction> actions;
    if (!drag.revealed) {
        if (pulled < StackMeasures::revealDistance)
            return {};
        actions.push_back({ Kind::reveal, drag.id });
        drag.revealed = true;
    }
    // Measured from the start of the drag, not from the last change: vertically, a pull of 10
    // gives 81 and a pull of 120 gives 120.
    const double extent = std::max(pulled, StackMeasures::smallestRevealedExtent(axis));
    if (!drag.isFlex)
        actions.push_back({ Kind::setSize, drag.id, extent });
    else if (drag.standInID)
        actions.push_back({ Kind::setSize, *drag.standInID, std::max(drag.standInSize - extent, 0.0) });
    return actions;
}

void revealDragEnded(StackDragState& state)
{
    state = {};
}
