#pragma once

#include "midi/MIDINote.h"
#include "app/midi/EditorNote.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class MIDIEditorModel;

// Where beats and pitches lie on the piano roll's grid, for one zoom. Grid
// coordinates are points with the origin at the top left of the whole grid and
// y growing downward: pitch 127 is the top row, pitch 0 the bottom one.
//
// Everything stays in doubles: a note read from a file may start 10⁸ beats out,
// far past what an int holds once multiplied by the zoom. Callers test such a
// rectangle against what they draw before converting anything to pixels.
struct PianoRollGeometry {
    static constexpr double keysWidth = 58;
    static constexpr double rulerHeight = 22;
    static constexpr int pitchRows = 128;
    static constexpr int beatsPerBar = 4;
    static constexpr double smallestNoteWidth = 3;

    double pointsPerBeat = 40;
    double rowHeight = 14;
    int bars = 4;

    static PianoRollGeometry of(const MIDIEditorModel& model);

    // The width of the sequence, bars × 4 beats.
    double sequenceWidth() const { return bars * double(beatsPerBar) * pointsPerBeat; }
    double rowTop(int64_t pitch) const { return double(127 - pitch) * rowHeight; }
    // 127 − floor(y / rowHeight), clamped to 0…127.
    int pitchAt(double y) const;
    // At least smallestNoteWidth wide, one row high.
    QRectF noteRect(const MIDINote& note) const;
    QRectF noteRect(const EditorNote& note) const { return noteRect(note.note); }
    // The sequence's width by 128 rows, never smaller than the visible size.
    QSizeF documentSize(const QSizeF& visibleSize) const;

    // Rows (0 at the top) meeting the span [top, bottom] of grid y, both ends
    // included; empty when none does.
    struct Rows {
        int first = 0;
        int last = -1;
        bool empty() const { return last < first; }
    };
    Rows rowsMeeting(double top, double bottom) const;

    // The vertical lines of a grid with cells of `cellBeats` that meet the span
    // [left, right] of grid x, up to and including the end of the sequence.
    // Lines between beats are left out when a cell is narrower than 5 points.
    enum class LineKind { bar, beat, cell };
    struct Line {
        double beat;
        LineKind kind;
    };
    std::vector<Line> linesMeeting(double left, double right, double cellBeats) const;

    // Bar lines of the ruler meeting the span [left, right] of grid x: indices
    // from first to last, both included; the line at index `bars` ends the
    // sequence.
    struct BarLines {
        int first = 0;
        int last = -1;
    };
    BarLines barLinesMeeting(double left, double right) const;
};

// The scroll area's frame in a host of `hostSize`: right of the keys and below
// the ruler, never negative.
QRectF pianoRollScrollAreaFrame(const QSizeF& hostSize);

// The y the first view begins at: the middle of the notes' pitch range (60
// without notes) in the middle of the visible height, at least 0.
double pianoRollFirstScrollY(const std::vector<EditorNote>& notes, double rowHeight, double visibleHeight);

// The origin that keeps the visible area's top-left corner on the same beat
// and row when the zoom changes from (lastPointsPerBeat, lastRowHeight).
QPointF pianoRollReanchoredOrigin(const QPointF& origin, double lastPointsPerBeat, double lastRowHeight,
    double pointsPerBeat, double rowHeight);
