/*
 * Fixes the geometry of a drag when it begins, then picks the row nearest the pointer from it.
 * begin records the row centres and the vertical band once; moveTo updates the hover index and the
 * outside flag from them, and displayedPlugins reorders the chain when the two call for a move.
 */
#include "app/chain/PluginDrag.h"

#include "chain/ArrayMovingElement.h"
#include "chain/PluginModuleInstance.h"

#include <algorithm>
#include <cmath>

std::optional<PluginDrag> PluginDrag::begin(const ModuleStore::Slots& chain, const QUuid& slotID,
    const std::vector<QRectF>& frames)
{
    const auto found = std::find_if(chain.begin(), chain.end(),
        [&](const std::shared_ptr<PluginModuleInstance>& slot) { return slot->id() == slotID; });
    if (found == chain.end())
        return std::nullopt;
    if (frames.empty() || frames.size() != chain.size())
        return std::nullopt;

    PluginDrag drag;
    drag.id = slotID;
    drag.originalIndex = static_cast<int>(found - chain.begin());
    drag.hoverIndex = drag.originalIndex;
    drag.slotCenters.reserve(frames.size());
    for (const QRectF& frame : frames)
        drag.slotCenters.push_back(frame.center().y());
    // Three rows 40 high from y = 0 give centres 20, 60 and 100 and a band from -30 to 150.
    drag.areaTop = frames.front().top() - areaMargin;
    drag.areaBottom = frames.back().bottom() + areaMargin;
    return drag;
}

void PluginDrag::moveTo(QPointF location, double rightmostEdge)
{
    if (isCancelled)
        return;
    isOutside = location.y() < areaTop || location.y() > areaBottom || location.x() < leftLimit
        || location.x() > rightmostEdge + rightMargin;

    // The nearest centre; on equal distance the lower index stays.
    hoverIndex = originalIndex;
    double nearest = 0;
    for (size_t index = 0; index < slotCenters.size(); ++index) {
        const double distance = std::abs(location.y() - slotCenters[index]);
        // With centres 20, 60 and 100, y = 85 picks index 2 (distance 15); y = 40 is 20 away from
        // the first two, and the strict comparison keeps index 0.
        if (index == 0 || distance < nearest) {
            nearest = distance;
            hoverIndex = static_cast<int>(index);
        }
    }
}

ModuleStore::Slots displayedPlugins(const ModuleStore::Slots& chain, const std::optional<PluginDrag>& drag)
{
    if (!drag || !drag->previewsMove())
        return chain;
    return arrayMovingElement(chain, drag->originalIndex, drag->hoverIndex);
}
