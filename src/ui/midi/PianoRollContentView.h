#pragma once

#include "ui/midi/PianoRollPainter.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

struct EditorNote;
class MIDIEditorModel;
class ThemeColors;

// The piano roll's grid: the viewport of a scroll area over a virtual document
// (the whole grid, never a widget of its size). `origin` is the grid point at
// the viewport's top left, in points; it is the scroll position's truth, which
// the scroll bars only show rounded.
//
// Main thread only.
class PianoRollContentView : public QWidget {
    Q_OBJECT
public:
    PianoRollContentView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent = nullptr);

    MIDIEditorModel& model() const { return model_; }

    // The scroll area's viewport size (both bars take their own room), or zero
    // outside a scroll area.
    QSizeF visibleSize() const;
    QSizeF documentSize() const { return documentSize_; }
    QPointF origin() const { return origin_; }
    // The grid's area on screen, in grid coordinates.
    QRectF visibleRect() const { return QRectF(origin_, visibleSize()); }

    // The document becomes the sequence by 128 rows at the model's zoom, at
    // least the visible size; the origin stays inside it.
    void updateDocumentSize();
    // Moves the visible area to begin at `origin`, kept inside the document.
    void scrollTo(const QPointF& origin);

    int pitchAt(double y) const;
    QRectF noteRect(const EditorNote& note) const;

    // What the gestures draw over the notes (grid coordinates).
    const std::optional<QRectF>& marquee() const { return overlay_.marquee; }
    void setMarquee(const std::optional<QRectF>& marquee);
    const std::optional<PianoRollVelocityLabel>& velocityLabel() const { return overlay_.velocityLabel; }
    void setVelocityLabel(const std::optional<PianoRollVelocityLabel>& label);

signals:
    // The document size or the origin changed.
    void scrollGeometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clampOrigin();

    MIDIEditorModel& model_;
    const ThemeColors& colors_;
    QSizeF documentSize_ { 0, 0 };
    QPointF origin_ { 0, 0 };
    PianoRollOverlay overlay_;
};
