#pragma once

#include "chain/ModuleStore.h"

#include <QPolygonF>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// One loop bracket of the chain list as it is drawn, in the list content's
// coordinates: from the looping slot's row out into its lane, up to the target
// row, ending in an arrowhead that points left into that row.
struct LoopBracket {
    // Open polyline, stroked 1 pt wide.
    QPolygonF line;
    // Closed triangle, filled; its tip touches the rows' side.
    QPolygonF arrowhead;
    // 0.6 for a loop that runs, 0.22 for one whose slot is off or empty.
    double opacity = 0;

    bool operator==(const LoopBracket&) const = default;
};

// The width the list keeps free right of its rows for the brackets: none
// without loops, 3 pt per lane plus 9.
double loopGutterWidth(const std::map<int, int>& lanes);

// The brackets of `loops` (positions in the displayed order) given each loop's
// lane (keyed by source) and each displayed row's frame. A loop whose rows
// have not reported a frame, or lie outside `rowFrames`, is left out.
std::vector<LoopBracket> loopBrackets(const std::vector<ModuleStore::LoopEntry>& loops,
    const std::map<int, int>& lanes, const std::vector<std::optional<QRectF>>& rowFrames);
// The same with each row's frame asked for by position, for lists too long
// to hold a frame per row.
std::vector<LoopBracket> loopBrackets(const std::vector<ModuleStore::LoopEntry>& loops,
    const std::map<int, int>& lanes, const std::function<std::optional<QRectF>(int)>& frameAt);
