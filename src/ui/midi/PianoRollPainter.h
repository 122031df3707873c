#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class MIDIEditorModel;
class QPainter;

// A text shown while a gesture changes velocities; its box ends 2 points above
// `point`, so anchored at a note's top left corner it sits just above the note.
struct PianoRollVelocityLabel {
    QString text;
    QPointF point;

    bool operator==(const PianoRollVelocityLabel&) const = default;
};

// What a gesture draws over the notes, in grid coordinates.
struct PianoRollOverlay {
    std::optional<QRectF> marquee;
    std::optional<PianoRollVelocityLabel> velocityLabel;
};

// Paints the piano roll's grid, keyboard column and bar ruler into any painter.
// Nothing is kept between calls: each reads the model and the accent colour it
// is given afresh (only the pencil cursor is made once). Main thread only
// (fonts).
class PianoRollPainter {
public:
    // The grid's part `dirty` (grid coordinates; the painter is translated so
    // they land where they show): rows, grid lines, the end of the sequence,
    // the notes meeting `dirty`, then the overlay.
    static void paintGrid(QPainter& painter, const QRectF& dirty, const MIDIEditorModel& model, const QColor& accent,
        const PianoRollOverlay& overlay);

    // The keyboard column of `size`, its rows scrolled up by `offsetY`; only the
    // rows meeting `dirty` (view coordinates).
    static void paintKeys(QPainter& painter, const QRectF& dirty, double rowHeight, double offsetY, const QSizeF& size);

    // The bar ruler of `size`, scrolled left by `offsetX`.
    static void paintRuler(
        QPainter& painter, double pointsPerBeat, int bars, double offsetX, const QSizeF& size);

    // The font of the C keys' names: 10, or 2 less than the row height when
    // rows are lower than 12.
    static QFont keyNameFont(double rowHeight);

    // The grid's pencil: the pencil symbol outlined in black, white inside,
    // 26 × 26 with its tip, the hot spot, at (3, 23). Made once, sharp on
    // screens of ratio 2.
    static const QCursor& pencilCursor();
};
