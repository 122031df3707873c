#include "app/layout/PanelStackItems.h"

#include "app/layout/PanelLayout.h"

namespace PanelStackItems {

std::vector<StackItem> columns(const PanelLayout& layout, double rightColumnLeast)
{
    return {
        { leftColumn, layout.isColumnVisible(leftColumn), false, layout.size(leftColumn), 255 },
        { middleColumn, layout.isColumnVisible(middleColumn), false, layout.size(middleColumn), 0 },
        { rightColumn, true, true, 0, rightColumnLeast },
    };
}

std::vector<StackItem> panels(const PanelLayout& layout, const QString& columnKey)
{
    const auto item = [&layout](Panel panel, bool isFlex) {
        const QString key = rawValue(panel);
        return StackItem { key, layout.visiblePanels().contains(panel), isFlex, layout.size(key), 0 };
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
    return {
        [&layout](const QString& id, double size) { layout.setSize(id, size); },
        [&layout](const QString& id) { layout.hide(id); },
        [&layout](const QString& id) { layout.resetSize(id); },
        [&layout](const QString& id) { layout.show(id); },
    };
}

} // namespace PanelStackItems
