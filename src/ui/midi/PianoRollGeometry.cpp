/*
 * Converts between beats or pitches and grid points for one zoom, and finds which rows and
 * vertical lines a span of the grid touches. `of` copies the zoom and the bar count out of the
 * model, so a geometry does not follow later changes and is taken anew when needed. Spans are
 * turned into index ranges clamped at both ends, where a last index below the first means nothing
 * to draw. The free functions place the scroll area and compute scroll origins.
 */
#include "ui/midi/PianoRollGeometry.h"

#include "app/midi/MIDIEditorModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Slack for cell lengths with no exact binary form, whose multiples can miss a whole beat by a
// rounding error.
constexpr double tolerance = 1e-9;

// floor or ceil results clamped in doubles first, so a far-off span never
// overflows the conversion.
int clampedIndex(double value, double low, double high)
{
    return static_cast<int>(std::clamp(value, low, high));
}

bool isWhole(double value)
{
    return std::fabs(value - std::round(value)) < tolerance;
}

} // namespace

PianoRollGeometry PianoRollGeometry::of(const MIDIEditorModel& model)
{
    return { model.viewport().pointsPerBeat(), model.viewport().rowHeight(), model.bars() };
}

int PianoRollGeometry::pitchAt(double y) const
{
    return 127 - clampedIndex(std::floor(y / rowHeight), 0, 127);
}

QRectF PianoRollGeometry::noteRect(const MIDINote& note) const
{
    return QRectF(note.start * pointsPerBeat, rowTop(note.pitch),
        std::max(smallestNoteWidth, note.duration * pointsPerBeat), rowHeight);
}

QSizeF PianoRollGeometry::documentSize(const QSizeF& visibleSize) const
{
    return QSizeF(std::max(sequenceWidth(), visibleSize.width()), std::max(pitchRows * rowHeight, visibleSize.height()));
}

PianoRollGeometry::Rows PianoRollGeometry::rowsMeeting(double top, double bottom) const
{
    // The upper limit is 128, not 127, so a span below the grid comes out empty: at row height 14,
    // top 1800 gives first 128 against last 127.
    const int first = clampedIndex(std::max(0.0, std::floor(top / rowHeight)), 0, pitchRows);
    const int last = clampedIndex(std::min(127.0, std::ceil(bottom / rowHeight)), -1, 127);
    return { first, last };
}

std::vector<PianoRollGeometry::Line> PianoRollGeometry::linesMeeting(double left, double right, double cellBeats) const
{
    std::vector<Line> lines;
    // Written as negations so that NaN is turned away along with zero and negative values, before
    // the divisions below.
    if (!(cellBeats > 0) || !(pointsPerBeat > 0))
        return lines;
    const double endBeat = bars * double(beatsPerBar);
    // At 40 points per beat a quarter-beat cell is 10 points wide and drawn; at 16 it is 4 and
    // left out.
    const bool cellsDrawn = cellBeats * pointsPerBeat >= 5;
    // The index past the end of the sequence bounds the loop whatever the span.
    const double pastEnd = std::floor((endBeat + tolerance) / cellBeats) + 1;
    const double first = std::clamp(std::floor(left / pointsPerBeat / cellBeats), 0.0, pastEnd);
    const double last = std::clamp(std::ceil(right / pointsPerBeat / cellBeats), -1.0, pastEnd);
    for (auto j = static_cast<int64_t>(first); j <= static_cast<int64_t>(last); ++j) {
        // Multiplying the index, rather than adding up cells, keeps rounding errors from growing
        // along the sequence.
        const double beat = double(j) * cellBeats;
        if (beat > endBeat + tolerance)
            break;
        // Bars are tested first because a bar line is also a whole beat: with quarter-beat cells,
        // index 16 is beat 4 and a bar, index 4 a beat, index 1 a cell.
        if (isWhole(beat / beatsPerBar))
            lines.push_back({ beat, LineKind::bar });
        else if (isWhole(beat))
            lines.push_back({ beat, LineKind::beat });
        else if (cellsDrawn)
            lines.push_back({ beat, LineKind::cell });
    }
    return lines;
}

PianoRollGeometry::BarLines PianoRollGeometry::barLinesMeeting(double left, double right) const
{
    const double bar = pointsPerBeat * beatsPerBar;
    if (!(bar > 0))
        return {};
    // The limit one past `bars` makes a span right of the sequence's end empty.
    const int first = clampedIndex(std::max(0.0, std::floor(left / bar)), 0, bars + 1);
    const int last = clampedIndex(std::min(double(bars), std::ceil(right / bar)), -1, bars);
    return { first, last };
}

QRectF pianoRollScrollAreaFrame(const QSizeF& hostSize)
{
    return QRectF(PianoRollGeometry::keysWidth, PianoRollGeometry::rulerHeight,
        std::max(0.0, hostSize.width() - PianoRollGeometry::keysWidth),
        std::max(0.0, hostSize.height() - PianoRollGeometry::rulerHeight));
}

double pianoRollFirstScrollY(const std::vector<EditorNote>& notes, double rowHeight, double visibleHeight)
{
    double centre = 60;
    if (!notes.empty()) {
        const auto [lowest, highest] = std::minmax_element(notes.begin(), notes.end(),
            [](const EditorNote& a, const EditorNote& b) { return a.note.pitch < b.note.pitch; });
        // The sum of two pitches is whole: halving it is exact.
        centre = double(lowest->note.pitch + highest->note.pitch) * 0.5;
    }
    // Without notes, at row height 14 and a visible height of 400, this is 14 × 67 − 200 = 738.
    // Only the top is limited here, not the document's end.
    return std::max(0.0, rowHeight * (127 - centre) - visibleHeight * 0.5);
}

QPointF pianoRollReanchoredOrigin(const QPointF& origin, double lastPointsPerBeat, double lastRowHeight,
    double pointsPerBeat, double rowHeight)
{
    // Both old zoom values must be nonzero. An x of 400 at 40 points per beat is beat 10, which
    // lies at 800 when the zoom is 80.
    return QPointF(origin.x() / lastPointsPerBeat * pointsPerBeat, origin.y() / lastRowHeight * rowHeight);
}
