/*
 * Holds the curves, the selected tab and the connection list, and signals when one of them
 * changes. The setters go through setIfChanged and emit on its result, so storing an equal value
 * stays silent. A new connection list can also move the selection, because the number of visible
 * tabs depends on which curves are connected.
 */
#include "chain/LFOState.h"

#include "core/SetIfChanged.h"

#include <algorithm>

std::string LFOConnection::id() const
{
    return std::to_string(lfoIndex) + "|" + slotText + "|" + std::to_string(parameterID);
}

// std::function objects cannot be compared with each other, so rows that differ in their action
// alone count as equal.
bool LFOConnection::operator==(const LFOConnection& other) const
{
    return id() == other.id() && pluginName == other.pluginName && parameterName == other.parameterName;
}

LFOState::LFOState(QObject* parent)
    : QObject(parent)
    , curves_(curveCount)
{
}

void LFOState::setCurves(std::vector<LFOCurve> curves)
{
    if (curves.size() != static_cast<size_t>(curveCount))
        return;
    if (setIfChanged(curves_, std::move(curves)))
        emit curvesChanged();
}

void LFOState::setCurve(int index, const LFOCurve& curve)
{
    if (index < 0 || index >= curveCount)
        return;
    if (setIfChanged(curves_[static_cast<size_t>(index)], curve))
        emit curvesChanged();
}

void LFOState::setSelectedIndex(int index)
{
    if (setIfChanged(selectedIndex_, index))
        emit selectedIndexChanged(selectedIndex_);
}

void LFOState::setConnections(std::vector<LFOConnection> connections)
{
    if (!setIfChanged(connections_, std::move(connections)))
        return;
    // Listeners hear of the new list before the selection moves. With tab 6 selected and no
    // connections left, four tabs remain and the selection becomes 3.
    emit connectionsChanged();
    const int visible = visibleCount(connectedIndices());
    if (selectedIndex_ >= visible)
        setSelectedIndex(visible - 1);
}

std::set<int> LFOState::connectedIndices() const
{
    std::set<int> indices;
    for (const LFOConnection& connection : connections_)
        indices.insert(connection.lfoIndex);
    return indices;
}

int LFOState::connectionCount(int lfoIndex) const
{
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
        [lfoIndex](const LFOConnection& connection) { return connection.lfoIndex == lfoIndex; }));
}

// Starts at four tabs and adds one while all tabs so far are used: connections on 0 to 3 give
// five. A lone connection on 6 gives seven, so that its tab can be reached.
int LFOState::visibleCount(const std::set<int>& connectedIndices)
{
    int n = 4;
    while (n < curveCount) {
        bool allUsed = true;
        for (int i = 0; i < n && allUsed; ++i)
            allUsed = connectedIndices.contains(i);
        if (!allUsed)
            break;
        ++n;
    }
    // The set is sorted, so its last element is the highest connected index.
    const int highest = connectedIndices.empty() ? 0 : *connectedIndices.rbegin() + 1;
    return std::min(curveCount, std::max(n, highest));
}
