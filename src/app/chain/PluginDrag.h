#pragma once

#include "chain/ModuleStore.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <vector>

// A slot of the chain list being dragged by its handle. Every length is in
// the list content's coordinates, which scroll with the rows.
struct PluginDrag {
    // How far above the first row and below the last a release still counts.
    static constexpr double areaMargin = 30;
    // How far the pointer may go left of the content's edge and right of the
    // rows' right edge before the drag counts as outside.
    static constexpr double leftLimit = -10;
    static constexpr double rightMargin = 60;

    QUuid id;
    int originalIndex = 0;
    // The middle of each slot's row in chain order, as the drag began: the
    // hover follows these, not the rows as the preview moves them.
    std::vector<double> slotCenters;
    // The band in which a release moves the slot, ends included.
    double areaTop = 0;
    double areaBottom = 0;
    int hoverIndex = 0;
    bool isOutside = false;
    bool isCancelled = false;

    bool operator==(const PluginDrag&) const = default;

    // A drag of the slot from where it stands in `chain`, its rows' frames
    // given in chain order; none when the slot is not in the chain or the
    // frames are not one a slot.
    static std::optional<PluginDrag> begin(const ModuleStore::Slots& chain, const QUuid& slotID,
        const std::vector<QRectF>& framesInOrder);

    // Follows the pointer at `location`; `rightmostEdge` is the rows' right
    // edge, from which the right limit is measured. The hover moves while
    // outside too, so the preview returns in the right place. A cancelled
    // drag ignores it.
    void moveTo(QPointF location, double rightmostEdge);

    // A release now moves the slot to hoverIndex.
    bool previewsMove() const { return !isCancelled && !isOutside && hoverIndex != originalIndex; }
};

// The order the list shows: the chain's, or while a drag previews a move the
// chain with the dragged slot put at the hover index.
ModuleStore::Slots displayedPlugins(const ModuleStore::Slots& chain, const std::optional<PluginDrag>& drag);
