#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using BeatLine = MIDIFilePreviewGeometry::BeatLine;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

MIDISequence sequenceOf(double lengthBeats, std::vector<MIDINote> notes = {}, QString name = QStringLiteral("Groove"))
{
    return MIDISequence { std::move(name), std::move(notes), lengthBeats };
}

std::vector<MIDINote> notesAt(std::initializer_list<int64_t> pitches)
{
    std::vector<MIDINote> notes;
    double start = 0;
    for (int64_t pitch : pitches)
        notes.push_back({ start++, 1, pitch, 100 });
    return notes;
}

} // namespace

void PrintTo(const MIDIFilePreviewGeometry::BeatLine& line, std::ostream* out)
{
    *out << (line.isBar ? "bar at " : "beat at ") << line.x;
}

namespace {

std::vector<double> xs(const std::vector<BeatLine>& lines)
{
    std::vector<double> result;
    for (const BeatLine& line : lines)
        result.push_back(line.x);
    return result;
}

} // namespace

TEST(MIDIFileSummary, NamesNotesAndBars)
{
    struct Case {
        QString name;
        size_t notes;
        double beats;
        const char* summary;
    };
    for (const Case& c : std::vector<Case> {
             { QStringLiteral("Groove"), 12, 16, "Groove · 12 notes · 4 bars" },
             { QStringLiteral("Intro"), 5, 9, "Intro · 5 notes · 2.25 bars" },
             { QStringLiteral("Bass"), 3, 4, "Bass · 3 notes · 1 bar" },
             { QStringLiteral("Bass"), 3, 10, "Bass · 3 notes · 2.50 bars" },
             { QStringLiteral("Hit"), 1, 1, "Hit · 1 notes · 0.25 bars" },
             { QStringLiteral("Empty"), 0, 0, "Empty · 0 notes · 0 bars" },
             // 10⁹ beats is a whole number of bars, written out in full.
             { QStringLiteral("Sparse"), 2, 1e9, "Sparse · 2 notes · 250000000 bars" },
             // Not a number is never a whole number of bars.
             { QStringLiteral("Broken"), 0, notANumber, "Broken · 0 notes · nan bars" },
             { QStringLiteral("Broken"), 0, infinite, "Broken · 0 notes · inf bars" },
         }) {
        const MIDISequence sequence = sequenceOf(c.beats, std::vector<MIDINote>(c.notes), c.name);
        EXPECT_EQ(midiFileSummary(sequence), QString::fromUtf8(c.summary)) << c.beats;
    }
}

TEST(MIDIFilePreviewGeometry, WidthAndBeatLinesFollowTheLength)
{
    struct Case {
        double beats;
        double visibleWidth;
        double width;
        std::vector<BeatLine> lines; // meeting the whole visible width
    };
    for (const Case& c : std::vector<Case> {
             { 4, 300, 300, { { 0, true }, { 28, false }, { 56, false }, { 84, false }, { 112, true } } },
             // Shorter than a beat still shows one beat.
             { 0, 300, 300, { { 0, true }, { 28, false } } },
             { 0.5, 300, 300, { { 0, true }, { 28, false } } },
             // Wider than the view: 28 points per beat, scrolling; the lines
             // stop at the view's right edge.
             { 64, 300, 1792, { { 0, true }, { 28, false }, { 56, false }, { 84, false }, { 112, true },
                                   { 140, false }, { 168, false }, { 196, false }, { 224, true },
                                   { 252, false }, { 280, false } } },
             { notANumber, 300, 300, {} },
             { infinite, 300, 300, {} },
         }) {
        const MIDIFilePreviewGeometry geometry(sequenceOf(c.beats), c.visibleWidth);
        EXPECT_EQ(geometry.width(), c.width) << c.beats;
        EXPECT_EQ(geometry.pointsPerBeat(), 28) << c.beats;
        EXPECT_EQ(geometry.beatLines(QRectF(0, 0, c.visibleWidth, 96)), c.lines) << c.beats;
    }

    // Scrolled to the end of 64 beats: the last line is the bar at beat 64.
    const MIDIFilePreviewGeometry scrolled(sequenceOf(64), 300);
    EXPECT_EQ(xs(scrolled.beatLines(QRectF(1700, 0, 92, 96))), (std::vector<double> { 1708, 1736, 1764, 1792 }));
    EXPECT_EQ(xs(scrolled.beatLines(QRectF(1793, 0, 200, 96))), std::vector<double> {});
    // A line half a point outside the rectangle still reaches into it.
    EXPECT_EQ(xs(scrolled.beatLines(QRectF(28.4, 0, 27.2, 96))), (std::vector<double> { 28, 56 }));
}

TEST(MIDIFilePreviewGeometry, AHugeLengthIsCappedAndDrawsOnlyWhatARectangleMeets)
{
    // A few hundred bytes of sparse deltas at one tick per beat claim this much.
    const MIDIFilePreviewGeometry geometry(sequenceOf(1e9, { { 5e8, 1, 60, 100 } }), 300);
    EXPECT_EQ(geometry.width(), MIDIFilePreviewGeometry::maximumWidth);
    EXPECT_DOUBLE_EQ(geometry.pointsPerBeat(), MIDIFilePreviewGeometry::maximumWidth / 1e9);

    // Lines that would merge are thinned to bar lines at least a point apart.
    for (const QRectF& exposed : { QRectF(0, 0, 300, 96), QRectF(8'000'000, 0, 300, 96),
             QRectF(MIDIFilePreviewGeometry::maximumWidth - 300, 0, 300, 96) }) {
        const std::vector<BeatLine> lines = geometry.beatLines(exposed);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), 302u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].isBar);
            EXPECT_GE(lines[i].x, exposed.left() - 0.5);
            EXPECT_LE(lines[i].x, exposed.right() + 0.5);
            if (i > 0) {
                EXPECT_GE(lines[i].x - lines[i - 1].x, MIDIFilePreviewGeometry::smallestLineSpacing);
            }
        }
        EXPECT_LE(lines.back().x, geometry.width() + 1e-6);
    }
    const double noteX = 5e8 * geometry.pointsPerBeat();
    EXPECT_EQ(geometry.notesMeeting(QRectF(noteX - 100, 0, 300, 96)), std::vector<size_t> { 0 });
    EXPECT_TRUE(geometry.notesMeeting(QRectF(0, 0, 300, 96)).empty());

    // Denser than a line per point but sparser than a bar per point: bars only.
    const MIDIFilePreviewGeometry tens(sequenceOf(3e7), 300);
    const std::vector<BeatLine> bars = tens.beatLines(QRectF(0, 0, 10, 96));
    ASSERT_GE(bars.size(), 2u);
    EXPECT_EQ(bars[1].x, 4 * tens.pointsPerBeat());

    // Far past what a double counts in whole beats, the line count still follows the rectangle.
    const MIDIFilePreviewGeometry absurd(sequenceOf(1e300), 300);
    EXPECT_LE(absurd.beatLines(QRectF(1000, 0, 300, 96)).size(), 302u);
}

TEST(MIDIFilePreviewGeometry, RowsCentreThePitchRange)
{
    struct Case {
        std::vector<MIDINote> notes;
        double rows;
        int64_t pitch;
        double top; // of that pitch's note
    };
    for (const Case& c : std::vector<Case> {
             // One pitch: the middle of 12 rows, rows 5 and 6 counted from the top.
             { notesAt({ 60, 60, 60 }), 12, 60, 4 + 5 * 88.0 / 12 },
             { notesAt({ 0 }), 12, 0, 4 + 5 * 88.0 / 12 },
             // Twelve pitches fill the 12 rows; as every range, set half a row high.
             { notesAt({ 60, 71 }), 12, 71, 4 - 0.5 * 88.0 / 12 },
             { notesAt({ 60, 71 }), 12, 60, 4 + 10.5 * 88.0 / 12 },
             // Two octaves: 25 rows.
             { notesAt({ 48, 60, 72 }), 25, 72, 4 - 0.5 * 88.0 / 25 },
             { notesAt({ 48, 60, 72 }), 25, 48, 4 + 23.5 * 88.0 / 25 },
             // No notes: the range of 60 alone.
             { {}, 12, 60, 4 + 5 * 88.0 / 12 },
         }) {
        const MIDIFilePreviewGeometry geometry(sequenceOf(8, c.notes), 300);
        EXPECT_EQ(geometry.rows(), c.rows);
        EXPECT_DOUBLE_EQ(geometry.rowHeight(), 88 / c.rows);
        const MIDIFilePreviewGeometry::NoteShape shape = geometry.noteShape({ 0, 1, c.pitch, 100 });
        EXPECT_DOUBLE_EQ(shape.rect.top(), c.top) << c.pitch;
        EXPECT_DOUBLE_EQ(shape.rect.height(), std::max(2.0, 88 / c.rows - 1));
    }
}

TEST(MIDIFilePreviewGeometry, NoteShapesAndOpacities)
{
    const MIDIFilePreviewGeometry geometry(sequenceOf(8, notesAt({ 60 })), 300);
    struct Case {
        MIDINote note;
        QRectF rect;
        double radius;
    };
    const double top = 4 + 5 * 88.0 / 12;
    const double height = 88.0 / 12 - 1;
    for (const Case& c : std::vector<Case> {
             { { 2, 1, 60, 100 }, QRectF(56, top, 27, height), 2 },
             // Short notes keep 2 points of width.
             { { 0.5, 0.01, 60, 100 }, QRectF(14, top, 2, height), 2 },
             { { 0, -3, 60, 100 }, QRectF(0, top, 2, height), 2 },
         }) {
        const MIDIFilePreviewGeometry::NoteShape shape = geometry.noteShape(c.note);
        EXPECT_DOUBLE_EQ(shape.rect.left(), c.rect.left());
        EXPECT_DOUBLE_EQ(shape.rect.width(), c.rect.width());
        EXPECT_DOUBLE_EQ(shape.rect.top(), c.rect.top());
        EXPECT_DOUBLE_EQ(shape.rect.height(), c.rect.height());
        EXPECT_EQ(shape.cornerRadius, c.radius);
    }
    // Thin rows round by half their height.
    const MIDIFilePreviewGeometry wide(sequenceOf(8, notesAt({ 0, 127 })), 300);
    const MIDIFilePreviewGeometry::NoteShape thin = wide.noteShape({ 0, 1, 0, 100 });
    EXPECT_EQ(thin.rect.height(), 2);
    EXPECT_EQ(thin.cornerRadius, 1);

    struct Opacity {
        int64_t velocity;
        double opacity;
    };
    for (const Opacity& o : std::vector<Opacity> {
             { 127, 1 }, { 1, 0.35 + 0.65 / 127 }, { 0, 0.35 }, { 64, 0.35 + 0.65 * 64 / 127 },
             // Off the MIDI range, as a document may hold: kept to 0…1.
             { 300, 1 }, { -1000, 0 } })
        EXPECT_DOUBLE_EQ(MIDIFilePreviewGeometry::noteOpacity(o.velocity), o.opacity) << o.velocity;
    EXPECT_NEAR(MIDIFilePreviewGeometry::noteOpacity(1), 0.355, 0.001);
}

TEST(MIDIFilePreviewGeometry, NotesMeetingARectangleComeInTheSequencesOrder)
{
    // At 28 points per beat: a long note from beat 0 reaches beat 20.
    const std::vector<MIDINote> sorted {
        { 0, 20, 60, 100 }, // 0…559
        { 1, 1, 62, 100 }, // 28…55
        { 10, 1, 64, 100 }, // 280…307
        { 30, 0.001, 65, 100 }, // 840…842: its smallest width
        { 40, 1, 67, 100 }, // 1120…1147
    };
    const MIDIFilePreviewGeometry geometry(sequenceOf(48, sorted), 300);
    struct Case {
        QRectF exposed;
        std::vector<size_t> notes;
    };
    const double rowTop60 = geometry.noteShape(sorted[0]).rect.top();
    for (const Case& c : std::vector<Case> {
             { QRectF(0, 0, 300, 96), { 0, 1, 2 } },
             { QRectF(300, 0, 300, 96), { 0, 2 } },
             { QRectF(560, 0, 280, 96), {} },
             { QRectF(841, 0, 10, 96), { 3 } },
             { QRectF(1100, 0, 700, 96), { 4 } },
             // Only the rows the rectangle meets.
             { QRectF(0, rowTop60, 300, 1), { 0 } },
         })
        EXPECT_EQ(geometry.notesMeeting(c.exposed), c.notes) << c.exposed.left();

    // Hand-made data out of order, and notes that cannot be placed.
    const std::vector<MIDINote> shuffled {
        { 10, 1, 64, 100 },
        { notANumber, 1, 60, 100 },
        { 0, 20, 60, 100 },
        { 1, infinite, 62, 100 },
        { 1, 1, 62, 100 },
    };
    const MIDIFilePreviewGeometry handMade(sequenceOf(48, shuffled), 300);
    EXPECT_EQ(handMade.notesMeeting(QRectF(0, 0, 300, 96)), (std::vector<size_t> { 0, 2, 4 }));
    EXPECT_EQ(handMade.notesMeeting(QRectF(300, 0, 300, 96)), (std::vector<size_t> { 0, 2 }));
}

TEST(MIDIFilePreviewGeometry, NotesOutnumberingThePixelsAreMergedAtTheirStrongestOpacity)
{
    // Pitch 60 alone: its row spans 40.67…47 points. In a strip 8 points wide
    // and 2 high, `copies` notes at 0…2 points with velocities falling from 90
    // (the strongest comes first), as many at 2.8…5.3 points at 127, and one
    // at velocity 0 across 0…7.4 points, under them all.
    const auto stacked = [](int copies) {
        std::vector<MIDINote> notes;
        for (int i = 0; i < copies; ++i)
            notes.push_back({ 0, 0.1, 60, 90 - 90 * i / (copies - 1) });
        for (int i = 0; i < copies; ++i)
            notes.push_back({ 0.1, 0.125, 60, 127 });
        notes.push_back({ 0, 0.3, 60, 0 });
        return notes;
    };
    const QRectF strip(0, 42, 8, 2);
    const float soft = static_cast<float>(MIDIFilePreviewGeometry::noteOpacity(90));
    const float weak = static_cast<float>(MIDIFilePreviewGeometry::noteOpacity(0));

    // 21 notes on 16 pixels: merged; a pixel takes a note whose rectangle
    // holds its centre (pixel 2 is touched, but its centre lies between the
    // two notes; so is pixel 5).
    const MIDIFilePreviewGeometry dense(sequenceOf(8, stacked(10)), 300);
    const MIDIFilePreviewGeometry::NoteDrawing merged = dense.noteDrawing(strip, 1);
    ASSERT_TRUE(merged.merged.has_value());
    EXPECT_TRUE(merged.notes.empty());
    EXPECT_EQ(merged.merged->pixels, QRect(0, 42, 8, 2));
    const std::vector<float> row { soft, soft, weak, 1, 1, weak, weak, 0 };
    std::vector<float> rows = row;
    rows.insert(rows.end(), row.begin(), row.end());
    EXPECT_EQ(merged.merged->opacity, rows);

    // At two pixels a point the same strip has 64 pixels: 21 notes are drawn
    // one by one, 81 are merged onto the finer grid.
    EXPECT_FALSE(dense.noteDrawing(strip, 2).merged.has_value());
    EXPECT_EQ(dense.noteDrawing(strip, 2).notes.size(), 21u);
    const MIDIFilePreviewGeometry denser(sequenceOf(8, stacked(40)), 300);
    const MIDIFilePreviewGeometry::NoteDrawing fine = denser.noteDrawing(strip, 2);
    ASSERT_TRUE(fine.merged.has_value());
    EXPECT_EQ(fine.merged->pixels, QRect(0, 84, 16, 4));
    const std::vector<float> fineRow { soft, soft, soft, soft, weak, weak, 1, 1, 1, 1, 1, weak, weak, weak, weak, 0 };
    for (int y = 0; y < 4; ++y) {
        const auto from = fine.merged->opacity.begin() + y * 16;
        EXPECT_EQ(std::vector<float>(from, from + 16), fineRow) << y;
    }

    // No more notes than pixels: each drawn, as notesMeeting lists them.
    const MIDIFilePreviewGeometry sparse(sequenceOf(8, stacked(7)), 300);
    const MIDIFilePreviewGeometry::NoteDrawing plain = sparse.noteDrawing(strip, 1);
    EXPECT_FALSE(plain.merged.has_value());
    EXPECT_EQ(plain.notes, sparse.notesMeeting(strip));
    EXPECT_EQ(plain.notes.size(), 15u);
}

namespace {

// Each pixel's strongest opacity among the notes whose rectangles meet
// `exposed` and hold the pixel's centre, note by note.
std::vector<float> coverageNoteByNote(const MIDIFilePreviewGeometry& geometry, const QRectF& exposed, double ratio)
{
    const QRect pixels = MIDIFilePreviewGeometry::pixelsOf(exposed, ratio);
    std::vector<float> opacity(static_cast<size_t>(pixels.width()) * static_cast<size_t>(pixels.height()), 0.0f);
    const auto centres = [ratio](double from, double to, int origin, int count) {
        const auto index = [&](double points) {
            return static_cast<int>(std::clamp(std::ceil(points * ratio - 0.5) - origin, 0.0, double(count)));
        };
        return std::pair { index(from), index(to) };
    };
    for (const MIDINote& note : geometry.sequence().notes) {
        if (!std::isfinite(note.start) || !std::isfinite(note.duration))
            continue;
        const MIDIFilePreviewGeometry::NoteShape shape = geometry.noteShape(note);
        if (!shape.rect.intersects(exposed))
            continue;
        const auto [left, right] = centres(shape.rect.left(), shape.rect.right(), pixels.left(), pixels.width());
        const auto [top, bottom] = centres(shape.rect.top(), shape.rect.bottom(), pixels.top(), pixels.height());
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                float& pixel = opacity[static_cast<size_t>(y * pixels.width() + x)];
                pixel = std::max(pixel, static_cast<float>(shape.opacity));
            }
    }
    return opacity;
}

// Dense notes merged pitch by pitch come out as every note drawn alone would:
// notes stacked on one pitch and start (the shorter and weaker ones add
// nothing), shorter but stronger ones under longer ones, hand-made data out of
// order and pitches far outside MIDI's, at several widths, rectangles and
// pixel ratios.
TEST(MIDIFilePreviewGeometry, MergedNotesMatchEveryNoteDrawnAlone)
{
    const auto makeNotes = [](uint64_t seed, int64_t lowestPitch, int64_t pitches) {
        std::vector<MIDINote> notes;
        uint64_t state = seed;
        const auto next = [&state](uint64_t limit) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<int64_t>((state >> 33) % limit);
        };
        for (int i = 0; i < 100'000; ++i) {
            const double start = double(next(64)) / 4;
            const int64_t pitch = lowestPitch + next(static_cast<uint64_t>(pitches));
            notes.push_back({ start, double(1 + next(12)) / 8, pitch, next(128) });
            // Stacked: the same place longer and weaker, shorter and stronger.
            if (i % 5 == 0) {
                notes.push_back({ start, notes.back().duration * 2, pitch, notes.back().velocity / 2 });
                notes.push_back({ start, notes.back().duration / 4, pitch, 127 });
            }
        }
        notes.push_back({ notANumber, 1, lowestPitch, 127 });
        return notes;
    };
    struct Case {
        const char* name;
        std::vector<MIDINote> notes;
    };
    std::vector<Case> cases;
    cases.push_back({ "in order", makeNotes(1, 40, 24) });
    MIDISequence::sortNotes(cases.back().notes);
    cases.push_back({ "out of order", makeNotes(2, 40, 24) });
    cases.push_back({ "pitches far off MIDI's", makeNotes(3, -100'000, 24) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDIFilePreviewGeometry geometry(sequenceOf(16, c.notes), 300);
        const QRectF box(37, 10, 120, 50);
        const QRectF strip(0.5, 0, 80.25, 96);
        const struct {
            double width;
            QRectF exposed;
            double ratio;
        } views[] = {
            { 300, QRectF(0, 0, 300, 96), 1 },
            { 300, box, 1 },
            { 300, box, 2 },
            { 300, strip, 1 },
            { 517, QRectF(0, 0, 517, 96), 1 },
            { 517, box, 1 },
            { 517, strip, 1 },
        };
        for (const auto& view : views) {
            SCOPED_TRACE(testing::Message() << view.width << " wide, " << view.exposed.x() << "," << view.exposed.y()
                                            << " at " << view.ratio);
            geometry.setVisibleWidth(view.width);
            const MIDIFilePreviewGeometry::NoteDrawing drawing = geometry.noteDrawing(view.exposed, view.ratio);
            ASSERT_TRUE(drawing.merged.has_value());
            EXPECT_EQ(drawing.merged->pixels, MIDIFilePreviewGeometry::pixelsOf(view.exposed, view.ratio));
            EXPECT_EQ(drawing.merged->opacity, coverageNoteByNote(geometry, view.exposed, view.ratio));
        }
    }
}

} // namespace
