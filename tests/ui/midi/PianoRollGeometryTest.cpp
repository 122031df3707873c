/*
 * Tests the arithmetic that places MIDI notes, rows and grid lines on a scrollable piano roll,
 * with no widget involved. Horizontal positions are beats times a scale, and vertical ones count
 * rows down from pitch 127, so a lower pitch has a larger y. Most tests run tables of inputs
 * through a geometry value or a free function and compare the results with numbers worked out by
 * hand. The tables lean on the ends of the ranges, where results must be clamped or come back
 * empty.
 */
#include "ui/midi/PianoRollGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pitch comes first here, unlike in MIDINote's own braces, where start and duration precede it.
// Every call makes a fresh id.
EditorNote note(int64_t pitch, double start = 0, double duration = 1)
{
    return EditorNote { QUuid::createUuid(), MIDINote { start, duration, pitch, 100 } };
}

using LineKind = PianoRollGeometry::LineKind;

} // namespace

TEST(PianoRollGeometry, NotesAndPitchesMapToPointsInDoubles)
{
    // Points per beat, row height and bars, in that order. Pitch 60 lies 127 - 60 = 67 rows down,
    // hence 67 * 14 in the table.
    const PianoRollGeometry geometry { 40, 14, 4 };
    struct Case {
        MIDINote note;
        QRectF rect;
    };
    for (const Case& c : std::vector<Case> {
             { { 2, 1, 60, 100 }, QRectF(80, 67 * 14, 40, 14) },
             { { 0, 0.01, 127, 100 }, QRectF(0, 0, 3, 14) }, // the smallest drawn width
             { { 0, 0, 0, 100 }, QRectF(0, 127 * 14, 3, 14) },
             // Far past any int once in points: stays exact.
             { { 1e8, 2, 64, 100 }, QRectF(4e9, 63 * 14, 80, 14) },
         }) {
        EXPECT_EQ(geometry.noteRect(c.note), c.rect) << c.note.start << " " << c.note.pitch;
    }
    // Reads x as a plain double, so the match must be exact; QRectF's own == tolerates a tiny
    // difference.
    EXPECT_EQ((PianoRollGeometry { 200, 14, 4 }).noteRect(MIDINote { 1e8, 1, 60, 100 }).x(), 2e10);

    struct PitchCase {
        double y;
        int pitch;
    };
    // A row owns its top edge: 13.99 is still pitch 127, 14 is already 126. The huge values need
    // clamping before any conversion to int, which is undefined for a double out of range.
    for (const PitchCase& c : std::vector<PitchCase> {
             { 0, 127 }, { 13.99, 127 }, { 14, 126 }, { 67 * 14 + 7, 60 }, { -30, 127 }, { 127 * 14, 0 },
             { 1e12, 0 }, { -1e300, 127 } }) {
        EXPECT_EQ(geometry.pitchAt(c.y), c.pitch) << c.y;
    }
}

TEST(PianoRollGeometry, TheDocumentIsNeverSmallerThanTheVisibleArea)
{
    struct Case {
        PianoRollGeometry geometry;
        QSizeF visible;
        QSizeF document;
    };
    for (const Case& c : std::vector<Case> {
             { { 40, 14, 4 }, { 1000, 500 }, { 1000, 1792 } }, // 640 pt of sequence in 1000 pt
             { { 40, 14, 4 }, { 500, 2000 }, { 640, 2000 } },
             { { 200, 30, 256 }, { 1000, 500 }, { 204800, 3840 } },
             { { 40, 14, 4 }, { 0, 0 }, { 640, 1792 } }, // outside a scroll area
         }) {
        // Width and height take the larger value independently. Four bars of 4 beats at 40 points
        // make 640, and 128 rows of 14 make 1792.
        EXPECT_EQ(c.geometry.documentSize(c.visible), c.document) << c.visible.width() << "x" << c.visible.height();
    }
}

TEST(PianoRollGeometry, TheScrollAreaSitsRightOfTheKeysAndBelowTheRulerNeverNegative)
{
    EXPECT_EQ(pianoRollScrollAreaFrame(QSizeF(600, 400)), QRectF(58, 22, 542, 378));
    // 50 - 58 and 20 - 22 are negative, so both sizes stop at 0 while the corner stays put.
    EXPECT_EQ(pianoRollScrollAreaFrame(QSizeF(50, 20)), QRectF(58, 22, 0, 0));
    EXPECT_EQ(pianoRollScrollAreaFrame(QSizeF(58, 22)), QRectF(58, 22, 0, 0));
}

TEST(PianoRollGeometry, TheFirstViewCentresTheNotesPitchRange)
{
    const double rowHeight = 14;
    const double height = 400;
    // Pitch 60's top edge in the middle of the visible height.
    const double pitch60 = rowHeight * 67 - height * 0.5;
    struct Case {
        const char* what;
        std::vector<EditorNote> notes;
        double y;
    };
    for (const Case& c : std::vector<Case> {
             { "no notes", {}, pitch60 },
             { "48 to 72", { note(72), note(48), note(60) }, pitch60 },
             // The middle of the visible height at the middle of pitch 61's row.
             { "60 and 61", { note(60), note(61) }, rowHeight * 66.5 - height * 0.5 },
             { "near the top", { note(127), note(126) }, 0 }, // never above the grid
         }) {
        // For 60 and 61 the middle is 60.5, giving 66.5 * 14 - 200 = 731. For 126 and 127 the sum
        // is 7 - 200, held at 0. The unsorted 72, 48, 60 shows that note order must not matter.
        EXPECT_DOUBLE_EQ(pianoRollFirstScrollY(c.notes, rowHeight, height), c.y) << c.what;
    }
}

TEST(PianoRollGeometry, ReanchoringKeepsTheTopLeftBeatAndRowAndReturnsExactly)
{
    // 400 / 40 is beat 10 and 280 / 14 is row 20, which land at 10 * 80 and 20 * 28.
    EXPECT_EQ(pianoRollReanchoredOrigin(QPointF(400, 280), 40, 14, 80, 28), QPointF(800, 560));

    QPointF origin(437.25, 913.5);
    double pointsPerBeat = 40;
    double rowHeight = 14;
    // Five steps in and five out multiply to 1. Rounding the origin to whole points at any step
    // would lose the fractions and break the 1e-9 tolerance.
    for (const double factor : { 1.25, 1.25, 1.25, 1.25, 1.25, 0.8, 0.8, 0.8, 0.8, 0.8 }) {
        origin = pianoRollReanchoredOrigin(
            origin, pointsPerBeat, rowHeight, pointsPerBeat * factor, rowHeight * factor);
        pointsPerBeat *= factor;
        rowHeight *= factor;
    }
    EXPECT_NEAR(origin.x(), 437.25, 1e-9);
    EXPECT_NEAR(origin.y(), 913.5, 1e-9);
}

TEST(PianoRollGeometry, GridLinesMeetingASpan)
{
    struct Case {
        const char* what;
        PianoRollGeometry geometry;
        double cellBeats;
        double left;
        double right;
        std::vector<std::pair<double, LineKind>> lines;
    };
    const auto bar = LineKind::bar;
    const auto beat = LineKind::beat;
    const auto cell = LineKind::cell;
    for (const Case& c : std::vector<Case> {
             { "1/16 at 40: 10 pt cells, all drawn", { 40, 14, 4 }, 0.25, 0, 45,
                 { { 0, bar }, { 0.25, cell }, { 0.5, cell }, { 0.75, cell }, { 1, beat }, { 1.25, cell } } },
             { "1/16 at 16: 4 pt cells, only beats and bars", { 16, 14, 4 }, 0.25, 0, 70,
                 { { 0, bar }, { 1, beat }, { 2, beat }, { 3, beat }, { 4, bar } } },
             { "1/8T: beat 2 is a beat line", { 40, 14, 4 }, 1.0 / 3, 70, 90,
                 { { 5.0 / 3, cell }, { 2, beat }, { 7.0 / 3, cell } } },
             { "the end of the sequence is a bar line and the last", { 40, 14, 1 }, 1, 100, 1000,
                 { { 2, beat }, { 3, beat }, { 4, bar } } },
             { "a span far right of the sequence", { 40, 14, 4 }, 0.25, 1e15, 1e15 + 800, {} },
         }) {
        std::vector<std::pair<double, LineKind>> lines;
        // The span widens outwards to whole cells: 45 points is beat 1.125, so the line at 1.25 is
        // included.
        for (const PianoRollGeometry::Line& line : c.geometry.linesMeeting(c.left, c.right, c.cellBeats))
            lines.emplace_back(line.beat, line.kind);
        // Must stop the test on a mismatch, because the loop below indexes both lists by this
        // size.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[i].first, c.lines[i].first, 1e-12) << c.what << " line " << i;
            EXPECT_EQ(lines[i].second, c.lines[i].second) << c.what << " line " << i;
        }
    }
}

TEST(PianoRollGeometry, RowsAndBarLinesMeetingASpan)
{
    const PianoRollGeometry geometry { 40, 14, 4 };
    struct RowCase {
        double top;
        double bottom;
        int first;
        int last;
    };
    for (const RowCase& c : std::vector<RowCase> {
             { 0, 14, 0, 1 }, { 20, 40, 1, 3 }, { -100, 1e9, 0, 127 }, { 1e12, 2e12, 128, 127 }, { -50, -20, 0, -1 } }) {
        // Both ends are inclusive and round outwards: 20 to 40 covers rows 1.43 to 2.86, giving 1
        // to 3. An empty result has last one below first, as in 128, 127 and 0, -1.
        const PianoRollGeometry::Rows rows = geometry.rowsMeeting(c.top, c.bottom);
        EXPECT_EQ(rows.first, c.first) << c.top;
        EXPECT_EQ(rows.last, c.last) << c.top;
    }
    EXPECT_TRUE(geometry.rowsMeeting(1e12, 2e12).empty());

    // The ruler of 4 bars: four numbered lines and a fifth at the end.
    const PianoRollGeometry::BarLines all = geometry.barLinesMeeting(0, 1000);
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.last, 4);
    const PianoRollGeometry::BarLines scrolled = geometry.barLinesMeeting(170, 170 + 200);
    EXPECT_EQ(scrolled.first, 1);
    EXPECT_EQ(scrolled.last, 3);
}
