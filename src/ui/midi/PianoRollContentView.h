#pragma once

#include "ui/midi/PianoRollGesture.h"
#include "ui/midi/PianoRollPainter.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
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
// It forwards the left button to its PianoRollGesture (in grid coordinates,
// with a click count of its own), pans with the middle button, scrolls while a
// drag is past its edge, and deletes or deselects with Backspace, Delete and
// Escape. Main thread only.
class PianoRollContentView : public QWidget {
    Q_OBJECT
public:
    PianoRollContentView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent = nullptr);

    MIDIEditorModel& model() const { return model_; }
    const PianoRollGesture& gesture() const { return gesture_; }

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

    bool isPanning() const { return isPanning_; }
    // Shows the cursor for the pointer's place when the pointer is over the grid
    // and no pan runs.
    void updateCursor();

signals:
    // The document size or the origin changed.
    void scrollGeometryChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void clampOrigin();
    // Presses within the double-click time and distance of the one before
    // count up; any other press is a first click.
    int clickCount(const QMouseEvent& event);
    // The gesture's drag step at a viewport point, after scrolling toward it
    // when it lies past the grid's visible edge.
    void dragStep(const QPointF& viewportPoint);
    void autoscrollTick();
    // Ends the left-button gesture, also one whose release never came.
    void endGesture();
    void showGestureOverlay();

    MIDIEditorModel& model_;
    const ThemeColors& colors_;
    QSizeF documentSize_ { 0, 0 };
    QPointF origin_ { 0, 0 };
    PianoRollOverlay overlay_;
    PianoRollGesture gesture_;

    // The press clock.
    ulong lastPressTime_ = 0;
    QPointF lastPressPosition_;
    Qt::MouseButton lastPressButton_ = Qt::NoButton;
    int lastClickCount_ = 0;

    // The middle-button pan: the pointer (global) and the origin at its press.
    bool isPanning_ = false;
    QPointF panStartPointer_;
    QPointF panStartOrigin_;

    // While a drag is past the edge, the grid keeps scrolling toward it.
    QTimer autoscroll_;
    QPointF lastDragPoint_; // in the viewport
};
