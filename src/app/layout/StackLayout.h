#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The rules of a resizable panel stack, apart from its widget: where every
// panel, divider and strip goes, and what a drag of a divider or of a strip
// asks the stack's owner to change. The stack owns no sizes and no
// visibility; it reports changes as actions and is laid out again from the
// owner's new values. Extents are in points along the stack's axis.

enum class StackAxis { horizontal, vertical };

// One panel of a stack.
struct StackItem {
    // The panel's or column's key: unique within the stack, and the panel's
    // identity across layouts.
    QString id;
    // Laid out as a panel when true, as a reveal strip when false.
    bool isVisible = true;
    // Takes the room the others leave.
    bool isFlex = false;
    // The stored extent.
    double size = 0;
    // Below this the item is not squeezed for lack of room. The flex item's
    // is kept first: the others give way to it down to their own.
    double minSize = 0;

    bool operator==(const StackItem&) const = default;
};

// One change a stack asks of its owner.
struct StackAction {
    enum class Kind { setSize, hide, reset, reveal };

    Kind kind = Kind::setSize;
    QString id;
    // setSize only.
    double size = 0;

    bool operator==(const StackAction&) const = default;
};

// The owner's four operations. Called on the main thread, at once on every
// change of a drag, not at its end.
struct StackActions {
    std::function<void(const QString& id, double size)> setSize;
    std::function<void(const QString& id)> hide;
    std::function<void(const QString& id)> reset;
    std::function<void(const QString& id)> reveal;

    // Performs `actions` in order; a missing operation is passed over.
    void perform(const std::vector<StackAction>& actions) const;
};

// Fixed measures, in points, the same along both axes unless a function.
namespace StackMeasures {
inline constexpr double stripExtent = 7;
inline constexpr double dividerExtent = 1;
// The divider's grab zone and the strip's pointer zone, centred on them.
inline constexpr double dividerZone = 9;
inline constexpr double stripZone = 13;
// How far from a strip a reveal drag may start.
inline constexpr double revealTolerance = 5;
// How far a strip must be pulled before its item is revealed.
inline constexpr double revealDistance = 10;
// How far the pointer moves before a press becomes a drag.
inline constexpr double dragThreshold = 1;

// Below this a divider drag hides the item: 80 vertical, 255 horizontal.
double smallestExtent(StackAxis axis);
// The least an item being revealed is given: 81 vertical, 256 horizontal.
double smallestRevealedExtent(StackAxis axis);
} // namespace StackMeasures

// The index of the item that takes the rest of the room: the first visible
// flex item, else the last visible item; none when nothing is visible.
std::optional<std::size_t> flexItemIndex(const std::vector<StackItem>& items);

// Where everything of a stack goes for one extent along its axis.
class StackLayout {
public:
    // A divider between two neighbouring visible items.
    struct Divider {
        std::size_t itemA = 0;
        std::size_t itemB = 0;
        // Where its 1-point line starts.
        double position = 0;
        // The extents of the items before and after it.
        double sizeA = 0;
        double sizeB = 0;

        bool operator==(const Divider&) const = default;
    };

    // Where a hidden item's strip lies.
    struct Zone {
        QString id;
        double start = 0;
        double end = 0;

        bool operator==(const Zone&) const = default;
    };

    StackLayout() = default;
    StackLayout(double extent, const std::vector<StackItem>& items);

    // Per item, in order: a visible item's extent, the strip's 7 for a hidden
    // one. The flex item gets what the others leave, which falls below zero
    // when their minimums exceed the room; the divider drags count with that
    // value.
    const std::vector<double>& extents() const { return extents_; }
    // Per item: where it starts along the axis. Drawn extents are never
    // negative: an item whose extent is below zero is drawn empty, and what
    // follows it starts where it starts.
    const std::vector<double>& positions() const { return positions_; }
    double drawnExtent(std::size_t index) const;
    std::optional<std::size_t> flexIndex() const { return flexIndex_; }
    const std::vector<Divider>& dividers() const { return dividers_; }
    // The strips in order; each lies where its strip is drawn.
    const std::vector<Zone>& revealZones() const { return revealZones_; }

private:
    std::vector<double> extents_;
    std::vector<double> positions_;
    std::optional<std::size_t> flexIndex_;
    std::vector<Divider> dividers_;
    std::vector<Zone> revealZones_;
};

// What a drag of the divider between visible items A and B asks for, measured
// from the extents the drag began with: `translation` along the axis
// (positive downwards or to the right). Only the non-flex side's extent is
// stored; an item pushed below the smallest extent is hidden, and when the
// flex item is hidden the other side's stored extent goes back to its default.
std::vector<StackAction> dividerDrag(StackAxis axis, const std::vector<StackItem>& items, std::size_t indexA,
    std::size_t indexB, double translation, double startA, double startB);

// A drag that is pulling a hidden item out of its strip.
struct RevealDrag {
    QString id;
    // True when dragging downwards or to the right pulls the item out: every
    // strip but the last item's.
    bool growsWithPositiveDelta = true;
    bool isFlex = false;
    // The item that took the rest of the room when the drag began, and its
    // extent then.
    std::optional<QString> standInID;
    double standInSize = 0;
    // Whether the item has been revealed during this drag.
    bool revealed = false;

    bool operator==(const RevealDrag&) const = default;
};

// The stack's own drag, kept from its first change to its end.
struct StackDragState {
    std::optional<RevealDrag> revealDrag;
    // The drag did not start on a strip: nothing it does counts.
    bool dragIsIgnored = false;
};

// Whether the stack's own drag responds: while there is a strip or a reveal
// drag is under way.
bool stackDragIsActive(const StackLayout& layout, const StackDragState& state);

// The zone a drag starting at `start` (along the axis, in the stack's
// coordinates) picks: the first whose ends, widened by 5 points, hold it.
const StackLayout::Zone* revealZoneAt(const StackLayout& layout, double start);

// One change of the stack's own drag that started at `start` and has moved
// `translation` along the axis: its first change decides whether it pulls a
// strip (or is ignored for its whole length); from 10 points on it reveals
// the item and gives it at least the smallest revealed extent. Once revealed,
// dragging back never hides the item again during the drag.
std::vector<StackAction> revealDragChanged(StackDragState& state, StackAxis axis,
    const std::vector<StackItem>& items, const StackLayout& layout, double start, double translation);
void revealDragEnded(StackDragState& state);
