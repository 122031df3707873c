#include "ui/midi/PianoRollPainter.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "midi/MIDINoteName.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/midi/PianoRollGeometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The keyboard column's own greys: a piano's keys rather than interface panels.
constexpr QColor blackKey = themeGrey(0.1);
constexpr QColor whiteKey = themeGrey(0.86);
constexpr QColor keySeparator = themeGrey(0.5);
constexpr QColor white = themeGrey(1.0);

bool isBlackKey(int64_t pitch)
{
    static constexpr std::array<bool, 12> black { false, true, false, true, false, false, true, false, true, false,
        true, false };
    return black[static_cast<size_t>(((pitch % 12) + 12) % 12)];
}

// Half-way from `color` to black.
QColor darkened(const QColor& color)
{
    return QColor::fromRgbF(color.redF() * 0.5f, color.greenF() * 0.5f, color.blueF() * 0.5f, color.alphaF());
}

// Text with monospaced digits: every digit takes the widest digit's advance,
// so numbers keep their width while they change. The theme family's own digits
// are proportional.
class TabularText {
public:
    TabularText(const QFont& font, QString text)
        : metrics_(font)
        , text_(std::move(text))
    {
        for (char digit = '0'; digit <= '9'; ++digit)
            digitWidth_ = std::max(digitWidth_, metrics_.horizontalAdvance(QLatin1Char(digit)));
    }

    double width() const
    {
        double width = 0;
        for (const QChar character : text_)
            width += advance(character);
        return width;
    }
    double height() const { return metrics_.height(); }

    // Draws the text with its top left corner at `topLeft`; the painter's
    // font must be the one measured.
    void draw(QPainter& painter, QPointF topLeft) const
    {
        const double baseline = topLeft.y() + metrics_.ascent();
        double x = topLeft.x();
        for (const QChar character : text_) {
            const double width = advance(character);
            // A digit is centred in its cell.
            const double inset = character.isDigit() ? (width - metrics_.horizontalAdvance(character)) * 0.5 : 0;
            painter.drawText(QPointF(x + inset, baseline), QString(character));
            x += width;
        }
    }

private:
    double advance(QChar character) const
    {
        return character.isDigit() ? digitWidth_ : metrics_.horizontalAdvance(character);
    }

    QFontMetricsF metrics_;
    QString text_;
    double digitWidth_ = 0;
};

void paintRows(QPainter& painter, const QRectF& dirty, const PianoRollGeometry& geometry)
{
    const double rh = geometry.rowHeight;
    const QRectF sequence(0, 0, geometry.sequenceWidth(), PianoRollGeometry::pitchRows * rh);
    const PianoRollGeometry::Rows rows = geometry.rowsMeeting(dirty.top(), dirty.bottom());
    for (int row = rows.first; row <= rows.last; ++row) {
        const int pitch = 127 - row;
        const QRectF rowRect = QRectF(0, row * rh, sequence.width(), rh).intersected(dirty);
        if (!rowRect.isEmpty())
            painter.fillRect(rowRect, isBlackKey(pitch) ? ThemePalette::well : ThemePalette::control);
        // Octave lines run across the whole area, past the end of the sequence too.
        if (pitch % 12 == 0)
            painter.fillRect(QRectF(dirty.left(), (row + 1) * rh - 1, dirty.width(), 1), ThemePalette::line);
    }
}

// Fills a tall translucent rectangle in bands of 64 pixel rows. Qt's raster
// engine hands every blend of more than about 96 rows to its thread pool, and
// for a grid of thin lines the handing over costs more than the drawing:
// banded, a frame of 1/16 lines takes a third of the time.
void fillTranslucentColumn(QPainter& painter, const QRectF& rect, const QColor& color)
{
    constexpr double band = 64;
    for (double top = rect.top(); top < rect.bottom(); top += band)
        painter.fillRect(QRectF(rect.left(), top, rect.width(), std::min(band, rect.bottom() - top)), color);
}

void paintLines(QPainter& painter, const QRectF& dirty, const PianoRollGeometry& geometry, double cellBeats)
{
    for (const PianoRollGeometry::Line& line : geometry.linesMeeting(dirty.left(), dirty.right(), cellBeats)) {
        double width = 1;
        double alpha = 0.35;
        if (line.kind == PianoRollGeometry::LineKind::bar) {
            width = 1.5;
            alpha = 1;
        } else if (line.kind == PianoRollGeometry::LineKind::beat) {
            alpha = 0.7;
        }
        fillTranslucentColumn(painter, QRectF(line.beat * geometry.pointsPerBeat, dirty.top(), width, dirty.height()),
            withAlpha(ThemePalette::line, alpha));
    }
}

// The stretch of `notes` that a paint of `dirty` needs to look at. Notes are
// usually kept by start: then only those starting before the rectangle's
// right edge, and late enough for the longest note to reach into it, can
// meet it, and the rest (most of a long sequence) are passed over unseen.
// Otherwise, or with a start or length that is not a number, all of them.
std::pair<std::size_t, std::size_t> notesNear(
    const std::vector<EditorNote>& notes, const QRectF& dirty, const PianoRollGeometry& geometry)
{
    const std::pair<std::size_t, std::size_t> all { 0, notes.size() };
    const double pointsPerBeat = geometry.pointsPerBeat;
    if (!(pointsPerBeat > 0) || !std::isfinite(pointsPerBeat))
        return all;
    double longest = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const MIDINote& note = notes[i].note;
        if (!std::isfinite(note.start) || !std::isfinite(note.duration) || (i > 0 && note.start < notes[i - 1].note.start))
            return all;
        longest = std::max(longest, note.duration);
    }
    // A little slack each way: the exact test is the rectangles' own.
    const double slack = 1;
    const double reach = std::max(longest * pointsPerBeat, PianoRollGeometry::smallestNoteWidth);
    const double fromBeat = (dirty.left() - reach - slack) / pointsPerBeat;
    const double toBeat = (dirty.right() + slack) / pointsPerBeat;
    const auto first = std::lower_bound(notes.begin(), notes.end(), fromBeat,
        [](const EditorNote& note, double beat) { return note.note.start < beat; });
    const auto last = std::upper_bound(
        first, notes.end(), toBeat, [](double beat, const EditorNote& note) { return beat < note.note.start; });
    return { static_cast<std::size_t>(first - notes.begin()), static_cast<std::size_t>(last - notes.begin()) };
}

void paintNotes(QPainter& painter, const QRectF& dirty, const MIDIEditorModel& model,
    const PianoRollGeometry& geometry, const QColor& accent)
{
    const QPen plainPen(darkened(accent), 1);
    const QPen selectedPen(white, 1.5);
    const QSet<QUuid>& selection = model.selection();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<EditorNote>& notes = model.notes();
    const auto [first, last] = notesNear(notes, dirty, geometry);
    for (std::size_t index = first; index < last; ++index) {
        const EditorNote& note = notes[index];
        // Tested in doubles before anything becomes a pixel: far-off notes
        // would overflow an int.
        const QRectF rect = geometry.noteRect(note);
        if (!rect.intersects(dirty))
            continue;
        const bool selected = selection.contains(note.id);
        const double velocity = double(note.note.velocity) / 127.0;
        const QRectF shape = rect.adjusted(0.5, 1, -0.5, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.35 + 0.65 * velocity));
        painter.drawRoundedRect(shape, 2, 2);
        // Drawn, not stroked as a path: a one-pixel pen takes the painter's fast line path.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(selected ? selectedPen : plainPen);
        painter.drawRoundedRect(shape, 2, 2);
        if (selected && rect.width() > 16)
            painter.fillRect(QRectF(rect.right() - 4, rect.center().y() - 3, 2, 6), withAlpha(white, 0.7));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void paintOverlay(QPainter& painter, const PianoRollOverlay& overlay, const QColor& accent)
{
    if (overlay.marquee) {
        // Aliased: a one-point outline on whole pixels stays sharp.
        painter.fillRect(*overlay.marquee, withAlpha(accent, 0.15));
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*overlay.marquee);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (overlay.velocityLabel) {
        const PianoRollVelocityLabel& label = *overlay.velocityLabel;
        const QFont font = themeFont(ThemeFontWeight::medium, 11);
        const TabularText text(font, label.text);
        const double w = text.width();
        const double h = text.height();
        const QPointF p = label.point;
        QPainterPath box;
        box.addRoundedRect(QRectF(p.x(), p.y() - h - 6, w + 10, h + 4), 4, 4);
        painter.fillPath(box, withAlpha(ThemePalette::black, 0.75));
        painter.setFont(font);
        painter.setPen(white);
        text.draw(painter, QPointF(p.x() + 5, p.y() - h - 4));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

void PianoRollPainter::paintGrid(QPainter& painter, const QRectF& dirty, const MIDIEditorModel& model,
    const QColor& accent, const PianoRollOverlay& overlay)
{
    const PianoRollGeometry geometry = PianoRollGeometry::of(model);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(dirty, ThemePalette::well);
    paintRows(painter, dirty, geometry);
    paintLines(painter, dirty, geometry, model.viewport().grid().beats());
    const double end = geometry.sequenceWidth();
    fillTranslucentColumn(painter, QRectF(end - 1, dirty.top(), 2, dirty.height()), withAlpha(accent, 0.6));
    paintNotes(painter, dirty, model, geometry, accent);
    paintOverlay(painter, overlay, accent);
    painter.restore();
}

QFont PianoRollPainter::keyNameFont(double rowHeight)
{
    // Half-point steps keep the theme's font cache small while the rows zoom.
    const double size = std::max(1.0, std::round(std::min(10.0, rowHeight - 2) * 2) / 2);
    return themeFont(ThemeFontWeight::emphasis, size);
}

void PianoRollPainter::paintKeys(
    QPainter& painter, const QRectF& dirty, double rowHeight, double offsetY, const QSizeF& size)
{
    painter.save();
    // Antialiased, so the half-point key separators show at any pixel ratio.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), size), ThemePalette::well);
    const PianoRollGeometry geometry { 1, rowHeight, 1 };
    const PianoRollGeometry::Rows rows = geometry.rowsMeeting(dirty.top() + offsetY, dirty.bottom() + offsetY);
    if (rows.empty()) {
        painter.restore();
        return;
    }
    const double width = size.width();
    const QFont font = keyNameFont(rowHeight);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(ThemePalette::black);
    for (int row = rows.first; row <= rows.last; ++row) {
        const int pitch = 127 - row;
        const double y = row * rowHeight - offsetY;
        if (isBlackKey(pitch)) {
            painter.fillRect(QRectF(0, y, width * 0.62, rowHeight), blackKey);
            painter.fillRect(QRectF(width * 0.62, y, width * 0.38, rowHeight), whiteKey);
        } else {
            painter.fillRect(QRectF(0, y, width, rowHeight), whiteKey);
        }
        painter.fillRect(QRectF(0, y + rowHeight - 0.5, width, 0.5), keySeparator);
        if (pitch % 12 == 0) {
            const QString name = QString::fromStdString(midiNoteName(pitch));
            const double textWidth = metrics.horizontalAdvance(name);
            const double textHeight = metrics.height();
            painter.drawText(QRectF(width - textWidth - 4, y + (rowHeight - textHeight) * 0.5, textWidth + 1, textHeight),
                Qt::AlignLeft | Qt::AlignTop, name);
        }
    }
    painter.restore();
}

void PianoRollPainter::paintRuler(QPainter& painter, double pointsPerBeat, int bars, double offsetX, const QSizeF& size)
{
    painter.save();
    const double width = size.width();
    const double height = size.height();
    painter.fillRect(QRectF(QPointF(0, 0), size), ThemePalette::control);
    const PianoRollGeometry geometry { pointsPerBeat, 1, bars };
    const double bar = pointsPerBeat * PianoRollGeometry::beatsPerBar;
    const PianoRollGeometry::BarLines lines = geometry.barLinesMeeting(offsetX, width + offsetX);
    const QFont font = themeFont(ThemeFontWeight::emphasis, 10);
    painter.setFont(font);
    painter.setPen(ThemePalette::secondaryText);
    for (int i = lines.first; i <= lines.last; ++i) {
        const double x = i * bar - offsetX;
        painter.fillRect(QRectF(x, 0, 1, height), ThemePalette::line);
        if (i < bars)
            TabularText(font, QString::number(i + 1)).draw(painter, QPointF(x + 4, 4));
    }
    painter.fillRect(QRectF(0, height - 1, width, 1), ThemePalette::line);
    painter.restore();
}

const QCursor& PianoRollPainter::pencilCursor()
{
    static const QCursor cursor = [] {
        constexpr int side = 26;
        constexpr int ratio = 2;
        QPixmap pixmap(side * ratio, side * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QRectF symbol = QRectF(0, 0, side, side).adjusted(2, 2, -2, -2);
        // Four black copies a point off in each direction outline the white one.
        for (const QPointF offset : { QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1) })
            paintSymbol(painter, QStringLiteral("pencil"), symbol.translated(offset), Qt::black);
        paintSymbol(painter, QStringLiteral("pencil"), symbol, Qt::white);
        painter.end();
        return QCursor(pixmap, 3, 23);
    }();
    return cursor;
}
