// The piano roll's pictures, judged pixel by pixel in a QImage: colours within
// one step of rounding, as the eye would take them.

#include "ui/midi/PianoRollPainter.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollGeometry.h"
#include "ui/theme/ThemeTestSupport.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor accent(0x3D, 0x8C, 0xF2);

// The grid's part `dirty`, painted into an image of its size.
QImage paintGrid(const MIDIEditorModel& model, const QRectF& dirty, const PianoRollOverlay& overlay = {})
{
    QImage image(dirty.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    painter.translate(-dirty.topLeft());
    PianoRollPainter::paintGrid(painter, dirty, model, accent, overlay);
    return image;
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

QUuid addNote(MIDIEditorModel& model, MIDINote note)
{
    const EditorNote editorNote { QUuid::createUuid(), note };
    model.insertNote(editorNote);
    return editorNote.id;
}

// The top of pitch 60's row at the default row height of 14.
constexpr int c3Top = 67 * 14;

class PianoRollPainterTest : public ::testing::Test {
protected:
    void SetUp() override { registerThemeFonts(); }
};

} // namespace

TEST_F(PianoRollPainterTest, RowsEndAtTheSequenceButOctaveLinesRunAcrossTheWholeWidth)
{
    MIDIEditorModel model(nullptr); // 4 bars at 40: the sequence is 640 pt wide
    const QImage image = paintGrid(model, QRectF(0, c3Top - 14, 900, 42));
    const int c3Line = 14 + 13; // the bottom pixel row of pitch 60's row
    for (const int x : { 5, 305, 655, 895 })
        EXPECT_TRUE(sameColor(pixel(image, x, c3Line), ThemePalette::line)) << x;
    // Pitch 61 (a black key) above, pitch 60 (a white key), pitch 59 below.
    EXPECT_TRUE(sameColor(pixel(image, 105, 7), ThemePalette::well));
    EXPECT_TRUE(sameColor(pixel(image, 105, 21), ThemePalette::control));
    EXPECT_TRUE(sameColor(pixel(image, 105, 35), ThemePalette::control));
    // Right of the end line: the background without rows.
    EXPECT_TRUE(sameColor(pixel(image, 700, 21), ThemePalette::well));
    EXPECT_TRUE(sameColor(pixel(image, 700, 35), ThemePalette::well));
}

TEST_F(PianoRollPainterTest, CellLinesShowOnlyWhenCellsAreWideEnough)
{
    const QColor row = ThemePalette::control;
    const QColor cellLine = blended(ThemePalette::line, 0.35, row);
    const QColor beatLine = blended(ThemePalette::line, 0.7, row);
    struct Case {
        const char* what;
        double pointsPerBeat;
        MIDIGrid grid;
        std::vector<std::pair<int, QColor>> pixels; // x, colour in pitch 60's row
    };
    const MIDIGrid sixteenth { { -4, LFONoteKind::straight } };
    const MIDIGrid eighthTriplet { { -3, LFONoteKind::triplet } };
    for (const Case& c : std::vector<Case> {
             { "1/16 at 40", 40, sixteenth,
                 { { 10, cellLine }, { 15, row }, { 20, cellLine }, { 40, beatLine }, { 160, ThemePalette::line } } },
             { "1/16 at 16", 16, sixteenth, { { 4, row }, { 8, row }, { 16, beatLine }, { 64, ThemePalette::line } } },
             { "1/8T at 40", 40, eighthTriplet,
                 { { 13, cellLine }, { 40, beatLine }, { 53, cellLine }, { 80, beatLine }, { 93, cellLine } } },
         }) {
        MIDIEditorModel model(nullptr);
        model.viewport().setPointsPerBeat(c.pointsPerBeat);
        model.viewport().setGrid(c.grid);
        const QImage image = paintGrid(model, QRectF(0, c3Top, 200, 14));
        for (const auto& [x, colour] : c.pixels)
            EXPECT_TRUE(sameColor(pixel(image, x, 6), colour)) << c.what << " at x " << x;
    }
}

TEST_F(PianoRollPainterTest, TheEndLineIsTheAccentAtSixTenths)
{
    MIDIEditorModel model(nullptr);
    const QImage image = paintGrid(model, QRectF(600, c3Top, 100, 14));
    EXPECT_TRUE(sameColor(pixel(image, 39, 6), blended(accent, 0.6, ThemePalette::control)));
    EXPECT_TRUE(sameColor(pixel(image, 40, 6), blended(accent, 0.6, ThemePalette::line)));
    EXPECT_TRUE(sameColor(pixel(image, 45, 6), ThemePalette::well));
}

TEST_F(PianoRollPainterTest, NotesShowVelocitySelectionAndTheirGrip)
{
    MIDIEditorModel model(nullptr);
    model.viewport().setGrid(MIDIGrid::choices().front()); // one bar: no lines inside the notes
    const QUuid wide = addNote(model, { 1.25, 0.5, 60, 64 });     // 20 pt wide
    const QUuid narrow = addNote(model, { 2.25, 0.4, 60, 127 });  // 16 pt
    addNote(model, { 3.25, 0.5, 60, 64 }); // 20 pt, not selected
    model.setSelection({ wide, narrow });
    const QImage image = paintGrid(model, QRectF(0, c3Top, 200, 14));

    // Velocity 64: the accent at 0.35 + 0.65 × 64/127, a little under 0.68.
    const QColor fill64 = blended(accent, 0.35 + 0.65 * 64 / 127, ThemePalette::control);
    EXPECT_TRUE(sameColor(pixel(image, 56, 7), fill64));
    EXPECT_TRUE(sameColor(pixel(image, 136, 7), fill64));
    EXPECT_TRUE(sameColor(pixel(image, 96, 7), accent)) << "velocity 127 is opaque";

    // The grip: 2 × 6 at the right edge less 4, on a selected note wider than 16.
    const QColor grip = blended(QColor(Qt::white), 0.7, fill64);
    EXPECT_TRUE(sameColor(pixel(image, 66, 7), grip));
    EXPECT_TRUE(sameColor(pixel(image, 66, 3), fill64)) << "the grip is 6 high";
    EXPECT_TRUE(sameColor(pixel(image, 102, 7), accent)) << "no grip at 16 pt";
    EXPECT_TRUE(sameColor(pixel(image, 146, 7), fill64)) << "no grip unselected";

    // Outlines: white on selected notes, the accent half-way to black on the others.
    EXPECT_GT(pixel(image, 60, 1).lightness(), 200);
    const QColor outline = pixel(image, 140, 1);
    EXPECT_LT(outline.lightness(), fill64.lightness());
    EXPECT_GT(outline.blue(), outline.red());
}

TEST_F(PianoRollPainterTest, NotesFarPastTheBarsDrawNothing)
{
    MIDIEditorModel model(nullptr);
    model.viewport().setPointsPerBeat(200);
    const QRectF dirty(0, c3Top - 28, 800, 56);
    const QImage without = paintGrid(model, dirty);
    // A sparse file's note: its x in points overflows an int.
    addNote(model, { 1e8, 1, 60, 127 });
    addNote(model, { 1e8, 1e8, 59, 127 });
    EXPECT_TRUE(paintGrid(model, dirty) == without);
}

TEST_F(PianoRollPainterTest, MarqueeAndVelocityLabelDrawOverTheNotes)
{
    MIDIEditorModel model(nullptr);
    PianoRollOverlay overlay;
    overlay.marquee = QRectF(100, c3Top + 2, 60, 10);
    overlay.velocityLabel = PianoRollVelocityLabel { QStringLiteral("Velocity 64"), QPointF(20, c3Top + 14 * 2) };
    const QImage image = paintGrid(model, QRectF(0, c3Top - 28, 200, 70), overlay);
    EXPECT_TRUE(sameColor(pixel(image, 125, 28 + 7), blended(accent, 0.15, ThemePalette::control)));
    EXPECT_TRUE(sameColor(pixel(image, 100, 28 + 7), accent)) << "the marquee's outline";

    // The label's box ends 2 pt above its point; its text is white.
    const int pointY = 28 + 28;
    EXPECT_TRUE(sameColor(pixel(image, 35, pointY - 3), blended(ThemePalette::black, 0.75, ThemePalette::control)));
    EXPECT_TRUE(sameColor(pixel(image, 35, pointY), ThemePalette::well)) << "pitch 58's row, below the box";
    int brightest = 0;
    for (int x = 25; x < 80; ++x) {
        for (int y = pointY - 20; y < pointY - 4; ++y)
            brightest = std::max(brightest, pixel(image, x, y).lightness());
    }
    EXPECT_GT(brightest, 200);
}

TEST_F(PianoRollPainterTest, OnlyTheCKeysAreNamedFromCMinus2ToC8)
{
    const double width = PianoRollGeometry::keysWidth;
    struct Case {
        double rowHeight;
        int fontPixels;
    };
    for (const Case& c : std::vector<Case> { { 14, 10 }, { 6, 4 } }) {
        EXPECT_EQ(QFontInfo(PianoRollPainter::keyNameFont(c.rowHeight)).pixelSize(), c.fontPixels);
        const auto rowHeight = static_cast<int>(c.rowHeight);
        QImage image(static_cast<int>(width), 128 * rowHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        PianoRollPainter::paintKeys(painter, QRectF(image.rect()), c.rowHeight, 0, QSizeF(image.size()));
        painter.end();

        std::vector<int> named;
        int inkRows = 0;
        for (int row = 0; row < 128; ++row) {
            int rowsWithInk = 0;
            // The white part of every key, right of the black keys' 62 %.
            for (int y = row * rowHeight; y < (row + 1) * rowHeight - 1; ++y) {
                bool ink = false;
                for (int x = 40; x < static_cast<int>(width); ++x)
                    ink = ink || pixel(image, x, y).lightness() < 150;
                rowsWithInk += ink ? 1 : 0;
            }
            if (rowsWithInk > 0)
                named.push_back(127 - row);
            if (127 - row == 60)
                inkRows = rowsWithInk;
        }
        EXPECT_EQ(named, (std::vector<int> { 120, 108, 96, 84, 72, 60, 48, 36, 24, 12, 0 })) << c.rowHeight;
        EXPECT_GT(inkRows, 0);
        EXPECT_LE(inkRows, c.fontPixels) << c.rowHeight;
    }
}

TEST_F(PianoRollPainterTest, TheRulerNumbersFourBarsAndMarksTheEndWithAFifthLine)
{
    const QSize size(900, 22);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PianoRollPainter::paintRuler(painter, 40, 4, 0, QSizeF(size));
    painter.end();

    const auto hasNumber = [&image](int left) {
        for (int x = left; x < left + 14; ++x) {
            for (int y = 4; y < 18; ++y) {
                if (pixel(image, x, y).lightness() > 90)
                    return true;
            }
        }
        return false;
    };
    for (int bar = 0; bar <= 4; ++bar) {
        EXPECT_TRUE(sameColor(pixel(image, bar * 160, 10), ThemePalette::line)) << bar;
        EXPECT_EQ(hasNumber(bar * 160 + 4), bar < 4) << bar;
    }
    EXPECT_TRUE(sameColor(pixel(image, 800, 10), ThemePalette::control)) << "no line past the end";
    EXPECT_TRUE(sameColor(pixel(image, 850, 21), ThemePalette::line)) << "the bottom line runs across";

    // Scrolled by 1.5 bars: bar 2's line at 80, no numbers for bars out of view.
    image.fill(Qt::magenta);
    QPainter scrolled(&image);
    PianoRollPainter::paintRuler(scrolled, 40, 4, 240, QSizeF(size));
    scrolled.end();
    EXPECT_TRUE(sameColor(pixel(image, 80, 10), ThemePalette::line));
    EXPECT_TRUE(hasNumber(84));
}

// A long sequence paints only the notes near what is shown, yet a note held
// from the first beat still reaches into a rectangle far to its right, and
// notes out of order (as hand-made data may be) are all looked at.
TEST_F(PianoRollPainterTest, NotesFarAwayAreSkippedButAHeldNoteStillShows)
{
    for (const bool inOrder : { true, false }) {
        SCOPED_TRACE(inOrder ? "notes by start" : "notes out of order");
        MIDIEditorModel model(nullptr);
        addNote(model, { 0, 300, 62, 127 }); // held across everything
        for (int beat = 0; beat < 200; ++beat)
            addNote(model, { double(beat), 0.5, 60, 127 });
        addNote(model, { 250, 1, 60, 127 });
        if (!inOrder)
            addNote(model, { 1, 0.5, 64, 127 });
        const QRectF dirty(250 * 40 - 20, c3Top - 28, 120, 42);
        const QImage image = paintGrid(model, dirty);
        const QImage background = paintGrid(MIDIEditorModel(nullptr), dirty);
        // The held note's row (pitch 62) and the note at beat 250 (pitch 60).
        EXPECT_FALSE(sameColor(pixel(image, 60, 7), pixel(background, 60, 7)));
        EXPECT_FALSE(sameColor(pixel(image, 40, 35), pixel(background, 40, 35)));
        // Left of beat 250 in pitch 60's row: none of the short notes reach.
        EXPECT_TRUE(sameColor(pixel(image, 10, 35), pixel(background, 10, 35)));
    }
}
