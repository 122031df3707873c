/*
 * Translates between the panel layout and the window's stacks. columns and panels build item lists
 * from the layout's state at the moment of the call, and actions carries the user's changes back
 * into the same layout under the same keys.
 */
#include "app/layout/PanelStackItems.h"

#include "app/layout/PanelLayout.h"

#include <algorithm>

namespace PanelStackItems {

std::vector<StackItem> columns(const PanelLayout& layout, double rightColumnLeast)
{
    // The narrowest a divider drag leaves a column.
    const double leastColumn = StackMeasures::smallestExtent(StackAxis::horizontal);
    // The right column passes 0 because it is the flexible one and has no stored width.
    return {
        { leftColumn, layout.isColumnVisible(leftColumn), false, layout.size(leftColumn), leastColumn },
        { middleColumn, layout.isColumnVisible(middleColumn), false, layout.size(middleColumn), leastColumn },
        { rightColumn, true, true, 0, rightColumnLeast },
    };
}

double rightColumnLeast(double room, double whole, double readable, double middleAtEase)
{
    // With whole 600, readable 300 and middleAtEase 520, a room of 1200 gives 600, 1000 gives 480,
    // and 700 gives 300 rather than 180.
    return std::max(readable, std::min(whole, room - middleAtEase));
}

std::vector<StackItem> panels(
    const PanelLayout& layout, const QString& columnKey, const std::map<Panel, double>& leastExtents)
{
    const auto item = [&layout, &leastExtents](Panel panel, bool isFlex) {
        const QString key = rawValue(panel);
        const auto least = leastExtents.find(panel);
        // A panel missing from leastExtents gets 0, meaning no floor of its own.
        return StackItem { key, layout.visiblePanels().contains(panel), isFlex, layout.size(key),
            least == leastExtents.end() ? 0 : least->second };
    };
    if (columnKey == leftColumn)
        return { item(Panel::source, false), item(Panel::effectChain, true), item(Panel::evolve, false) };
    if (columnKey == middleColumn)
        return { item(Panel::parameters, true), item(Panel::lfo, false) };
    if (columnKey == rightColumn)
        return { item(Panel::creatures, false), item(Panel::soundColumns, true) };
    return {};
}

StackActions actions(PanelLayout& layout)
{
    // The last three closures take the same argument, so swapping two would still compile.
    return {
        [&layout](const QString& id, double size) { layout.setSize(id, size); },
        [&layout](const QString& id) { layout.hide(id); },
        [&layout](const QString& id) { layout.resetSize(id); },
        [&layout](const QString& id) { layout.show(id); },
    };
}

} // namespace PanelStackItems
