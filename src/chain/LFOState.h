#pragma once

#include "chain/LFOCurve.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// One row of the LFO panel's connection list: a parameter of a slot driven by a curve.
struct LFOConnection {
    int lfoIndex = 0;
    std::string slotText;
    std::string pluginName;
    std::string parameterName;
    uint64_t parameterID = 0;
    // Removes this connection from its slot. Run on the main thread.
    std::function<void()> disconnect;

    // lfoIndex "|" slotText "|" parameterID.
    std::string id() const;

    // Equal when id, plugin name and parameter name are; the action takes no part.
    bool operator==(const LFOConnection& other) const;
};

// The eight modulation curves of the working state with the connection list the
// LFO panel shows. Main thread only (its teardown too); renders take copies of the
// curves.
class LFOState : public QObject {
    Q_OBJECT
public:
    static constexpr int curveCount = 8;

    explicit LFOState(QObject* parent = nullptr);

    const std::vector<LFOCurve>& curves() const { return curves_; }
    // Keeps exactly eight curves: a list of another length is refused.
    void setCurves(std::vector<LFOCurve> curves);
    // Replaces one curve; an index outside 0…7 is ignored.
    void setCurve(int index, const LFOCurve& curve);

    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);

    const std::vector<LFOConnection>& connections() const { return connections_; }
    // Stores a changed list and keeps the selected tab among the visible ones.
    void setConnections(std::vector<LFOConnection> connections);

    std::set<int> connectedIndices() const;
    int connectionCount(int lfoIndex) const;

    // How many LFO tabs the panel shows for a set of connected indices: at least
    // four, one free tab after a run of used ones, and every connected tab.
    static int visibleCount(const std::set<int>& connectedIndices);

signals:
    void curvesChanged();
    void selectedIndexChanged(int index);
    void connectionsChanged();

private:
    std::vector<LFOCurve> curves_;
    int selectedIndex_ = 0;
    std::vector<LFOConnection> connections_;
};
