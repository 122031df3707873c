#pragma once

#include "app/layout/PanelLayout.h"
#include "app/layout/StackLayout.h"

#include <QString>

#include <map>
#include <vector>


// The main window's four stacks over the panel layout: a horizontal stack of
// the three columns, and in each column a vertical stack of its panels.
namespace PanelStackItems {

inline const QString leftColumn = QStringLiteral("leftColumn");
inline const QString middleColumn = QStringLiteral("middleColumn");
inline const QString rightColumn = QStringLiteral("rightColumn");

// "leftColumn" and "middleColumn" (each at least 255 when room runs short),
// and "rightColumn", which is always shown and takes the rest of the width,
// but no less than `rightColumnLeast` while the middle column can give way
// (room for the bar under its panels).
std::vector<StackItem> columns(const PanelLayout& layout, double rightColumnLeast = 0);

// The width the right column keeps for the bar under it, when the middle and
// right columns share `room`: the bar's `whole` width (every title whole) as
// long as the middle column keeps `middleAtEase`; narrower, what the middle
// column leaves, but never less than the bar's `readable` width (titles
// shortened to forms that still read).
double rightColumnLeast(double room, double whole, double readable, double middleAtEase);

// The panels of one column, top to bottom: source, effectChain (flex),
// evolve; parameters (flex), lfo; creatures, soundColumns (flex). Empty for
// any other key. A panel in `leastExtents` is not squeezed below that height
// for lack of room (a flex panel's is kept first).
std::vector<StackItem> panels(
    const PanelLayout& layout, const QString& columnKey, const std::map<Panel, double>& leastExtents = {});

// The four operations of every stack, on `layout`: setSize stores the extent
// under the item's key, hide and reveal hide and show the panel or the whole
// column, reset goes back to the key's default size. `layout` must outlive
// the actions.
StackActions actions(PanelLayout& layout);

} // namespace PanelStackItems
