#pragma once

#include "app/layout/StackLayout.h"

#include <QString>

#include <vector>

class PanelLayout;

// The main window's four stacks over the panel layout: a horizontal stack of
// the three columns, and in each column a vertical stack of its panels.
namespace PanelStackItems {

inline const QString leftColumn = QStringLiteral("leftColumn");
inline const QString middleColumn = QStringLiteral("middleColumn");
inline const QString rightColumn = QStringLiteral("rightColumn");

// "leftColumn" (at least 255 when room runs short), "middleColumn", and
// "rightColumn", which is always shown and takes the rest of the width, but
// no less than `rightColumnLeast` while the middle column can give way (room
// for the bar under its panels).
std::vector<StackItem> columns(const PanelLayout& layout, double rightColumnLeast = 0);

// The panels of one column, top to bottom: source, effectChain (flex),
// evolve; parameters (flex), lfo; creatures, soundColumns (flex). Empty for
// any other key.
std::vector<StackItem> panels(const PanelLayout& layout, const QString& columnKey);

// The four operations of every stack, on `layout`: setSize stores the extent
// under the item's key, hide and reveal hide and show the panel or the whole
// column, reset goes back to the key's default size. `layout` must outlive
// the actions.
StackActions actions(PanelLayout& layout);

} // namespace PanelStackItems
