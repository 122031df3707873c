#pragma once

#include "midi/MIDISequence.h"

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// Where the MIDI file box's small piano roll draws a sequence: beat lines
// across the drawing and one rounded bar per note, rows fitted to the notes'
// pitch range and centred on it. Lengths in points, origin at the drawing's top
// left. Pure geometry; any thread.
//
// A sequence may claim 10⁹ beats and more (a tiny file with sparse deltas at one
// tick per beat), so the drawing is capped at the widest widget, points per beat
// shrink past that cap, and every query works from the exposed rectangle: what
// a paint costs depends on the rectangle, never on the sequence's length.
class MIDIFilePreviewGeometry {
public:
    static constexpr double naturalPointsPerBeat = 28;
    static constexpr double height = 96;
    // Above the top row and below the bottom one.
    static constexpr double rowInset = 4;
    // The widest a widget can be (QWIDGETSIZE_MAX).
    static constexpr double maximumWidth = 16'777'215;
    // Lines drawn closer than this merge into one band on screen: past this
    // density only every n-th bar line is drawn, which paints the same band.
    static constexpr double smallestLineSpacing = 1;

    struct BeatLine {
        double x = 0;
        bool isBar = false; // every fourth beat, from beat 0

        bool operator==(const BeatLine&) const = default;
    };

    struct NoteShape {
        QRectF rect;
        double cornerRadius = 0;
        double opacity = 1;

        bool operator==(const NoteShape&) const = default;
    };

    // The drawing of `sequence` in a view `visibleWidth` wide.
    explicit MIDIFilePreviewGeometry(MIDISequence sequence, double visibleWidth = 0);

    const MIDISequence& sequence() const { return sequence_; }

    // The view's width changed; the note index is kept.
    void setVisibleWidth(double visibleWidth);

    // The larger of the visible width and 28 points per beat, capped at
    // maximumWidth. A length that is not a finite number gets the visible width.
    double width() const { return width_; }
    double pointsPerBeat() const { return pointsPerBeat_; }
    // The pitch range's size, at least 12. Counted in doubles: a document may
    // hold any 64-bit pitch, and the range of two extremes overflows an integer.
    double rows() const { return rows_; }
    double rowHeight() const { return rowHeight_; }
    // Added to a pitch to centre the range in the rows.
    double offset() const { return offset_; }

    // The beat lines whose stroke meets `exposed`, left to right: one per beat
    // up to the sequence's length (at least 1), every fourth a bar line. None
    // for a length that is not a finite number.
    std::vector<BeatLine> beatLines(const QRectF& exposed) const;

    NoteShape noteShape(const MIDINote& note) const;
    // 0.35 for velocity 0 up to 1 for 127, clamped to 0…1 for values off the
    // MIDI range.
    static double noteOpacity(int64_t velocity)
    {
        return std::clamp(static_cast<double>(velocity) * 0.65 / 127 + 0.35, 0.0, 1.0);
    }

    // Indices into sequence().notes of the notes whose shapes meet `exposed`,
    // in the sequence's order. Notes with a start or duration that is not a
    // finite number are never drawn. The cost follows the notes found, not
    // the notes before them: a note held from the first beat does not make
    // every rectangle walk the whole sequence.
    std::vector<size_t> notesMeeting(const QRectF& exposed) const;

    // Notes merged onto device pixels: each pixel holds the strongest opacity
    // of the notes whose rectangles hold its centre, 0 where none does, row by
    // row.
    struct PixelCoverage {
        QRect pixels; // device pixels, counted from the drawing's origin
        std::vector<float> opacity;
    };
    // What a paint of `exposed` draws: the notes meeting it, one shape each,
    // while they are at most one per device pixel; past that, shapes only
    // pile onto the same pixels, so `notes` is empty and `merged` holds them
    // merged, at a paint cost that follows the pixels.
    struct NoteDrawing {
        std::vector<size_t> notes; // as notesMeeting gives them
        std::optional<PixelCoverage> merged;
    };
    NoteDrawing noteDrawing(const QRectF& exposed, double devicePixelRatio) const;
    // The device pixels `exposed` touches at `devicePixelRatio` pixels per point.
    static QRect pixelsOf(const QRectF& exposed, double devicePixelRatio);

private:
    MIDISequence sequence_;
    // The drawable notes by start (stable), and over that order a binary tree
    // of the furthest beat the notes under each node reach (root at 1, leaves
    // from reachLeaves_), so that notes starting left of a rectangle but
    // reaching into it are found without walking the others.
    std::vector<size_t> byStart_;
    std::vector<double> reachTree_;
    size_t reachLeaves_ = 0;
    bool byStartIsSequenceOrder_ = true;

    // Calls `visit(index, shape)` for each note meeting `exposed`, by start,
    // until it answers false.
    template<typename Visit> void visitNotesMeeting(const QRectF& exposed, Visit&& visit) const;

    // The drawable notes again, grouped by pitch (by start within a pitch),
    // with their opacity: merging reads them in order, so that the notes of one
    // row of the drawing are merged one after another in a line that stays in
    // the cache, whatever order the sequence holds them in. A note that lies
    // under a longer and stronger one of its pitch and start is left out.
    struct PitchRun {
        int64_t pitch = 0;
        size_t first = 0;
        size_t count = 0;
    };
    struct RunNote {
        double start;
        double duration;
        float opacity;
    };
    std::vector<PitchRun> pitchRuns_;
    std::vector<RunNote> runNotes_;
    void groupByPitch();
    PixelCoverage mergedCoverage(const QRectF& exposed, double devicePixelRatio) const;

    double width_ = 0;
    double pointsPerBeat_ = 0;
    double rows_ = 12;
    double rowHeight_ = 0;
    double offset_ = 0;
};

// The box's one-line summary: the name, the number of notes and the length in
// bars, as "Groove · 12 notes · 4 bars", "Intro · 5 notes · 2.25 bars" or
// "Hit · 1 notes · 1 bar".
QString midiFileSummary(const MIDISequence& sequence);
