#pragma once

#include "app/midi/MIDIGrid.h"

#include <QObject>
#include <QSizeF>

#include <cstdint>

class MIDIEditorModel;

// The piano roll's frame on an editor's sequence: the zoom (points per beat and
// per row), the visible grid area and the snap grid, with the rules that keep
// the zoom fitted to the sequence's length. Part of a MIDIEditorModel, which
// announces its changes. Main thread only.
class MIDIEditorViewport : public QObject {
    Q_OBJECT
public:
    explicit MIDIEditorViewport(MIDIEditorModel& model);

    const MIDIGrid& grid() const { return grid_; }
    // Stores the grid, then calls the editor's change hook.
    void setGrid(const MIDIGrid& grid);
    // Zoom in points; whoever sets them calls fitZoom and announces.
    double pointsPerBeat() const { return pointsPerBeat_; }
    void setPointsPerBeat(double points);
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double points);
    // The piano roll's visible grid area, in points.
    QSizeF visibleSize() const { return visibleSize_; }

    void fitZoom();
    // A zoom step of the controls, the wheel or a pinch: both scales set, fitted,
    // then announced.
    void setZoom(double pointsPerBeat, double rowHeight);
    // Sides not above 0 are ignored; a width change of more than half a point
    // scales pointsPerBeat so the same span of beats stays visible.
    void setVisibleSize(double width, double height);
    int64_t gridCellIndex(double beat) const;
    void stepGrid(bool finer);
    void toggleTripletGrid();

signals:
    void gridChanged();
    void pointsPerBeatChanged();
    void rowHeightChanged();

private:
    MIDIEditorModel& model_;
    MIDIGrid grid_;
    double pointsPerBeat_ = 40;
    double rowHeight_ = 14;
    QSizeF visibleSize_ { 0, 0 };
};
