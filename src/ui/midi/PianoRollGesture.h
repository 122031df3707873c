#pragma once

#include "app/midi/EditorNote.h"
#include "ui/midi/PianoRollPainter.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <qnamespace.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

class MIDIEditorModel;

// What the left mouse button does in the piano roll's grid, without a widget:
// the view forwards a press, its drag steps and its release in grid
// coordinates, and this decides the model calls, the undo step the gesture
// ends in, and what the grid draws over the notes (marquee, velocity label).
//
// Ctrl is the command key of the gestures (velocity drag), Alt the option key
// (copying drag), Shift adds to or takes from the selection.
//
// Every drag step recomputes the change from the press and the starting notes
// (copies of the notes selected at the press), never from the previous step,
// so a drag ends where the pointer ends whatever way it took. One press opens
// at most one model gesture, closed at the release under `actionName`.
//
// The model must outlive the gesture. Main thread only.
class PianoRollGesture {
public:
    struct Move {
        QUuid primary; // the pressed note, whose start snaps to the grid
        std::vector<EditorNote> original;
        double startBeat = 0;
        int64_t startPitch = 0;
    };
    struct Resize {
        QUuid primary;
        std::vector<EditorNote> original;
    };
    struct Velocity {
        std::vector<EditorNote> original;
        double startY = 0;
    };
    struct Marquee {
        QPointF start;
        QSet<QUuid> base; // selected before the drag, kept (with Shift)
    };
    struct Paint {
        int64_t lastCell = 0;
        int64_t lastPitch = 0;
    };
    // An Alt-press on a note: the copies are made once the pointer has
    // travelled more than copyDistance, then it moves them.
    struct CopyPending {
        QUuid primary;
        std::vector<EditorNote> original;
        QPointF startPoint;
        double startBeat = 0;
        int64_t startPitch = 0;
    };
    using Drag = std::variant<Move, Resize, Velocity, Marquee, Paint, CopyPending>;

    enum class Cursor { arrow, resize, pencil };

    // Points of straight-line travel an Alt-drag must exceed before it copies.
    static constexpr double copyDistance = 3;
    // Velocity per point of upward drag.
    static constexpr double velocityPerPoint = 0.6;
    // The widest a note's resize grip is, at its right end (at most half the note).
    static constexpr double gripWidth = 7;

    // The undo names of a pencil stroke and of a copying drag.
    static const QString paintActionName;
    static const QString copyActionName;

    explicit PianoRollGesture(MIDIEditorModel& model);

    // A button press at `point` (grid coordinates). Only the left button starts
    // a gesture; `clickCount` is 2 for the second press of a double click.
    void press(const QPointF& point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int clickCount);
    // A drag step with the pointer at `point`; nothing between gestures.
    void dragTo(const QPointF& point);
    // Ends the gesture: its model gesture closes under `actionName` (one undo
    // step when something changed), the overlay goes. Also the end of a drag
    // whose release never came. Nothing between gestures.
    void release();

    const std::optional<Drag>& drag() const { return drag_; }
    bool isActive() const { return drag_.has_value(); }
    const QString& actionName() const { return actionName_; }
    const std::optional<QRectF>& marquee() const { return marquee_; }
    const std::optional<PianoRollVelocityLabel>& velocityLabel() const { return velocityLabel_; }

    // The topmost note whose rectangle holds `point`: the last in the model's
    // order, as the last is drawn on top.
    std::optional<EditorNote> noteAt(const QPointF& point) const;
    // Resize over a note's grip, else the pencil with the pencil tool, else the arrow.
    Cursor cursorFor(const QPointF& point) const;

private:
    // The left edge of a note's grip, in grid x.
    static double gripLeft(const QRectF& noteRect);
    // The model's notes that are selected, in the model's order.
    std::vector<EditorNote> selectedNotes() const;
    void pressNote(const EditorNote& hit, const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount);

    void moveStep(const Move& move, const QPointF& point);
    void resizeStep(const Resize& resize, const QPointF& point);
    void velocityStep(const Velocity& velocity, const QPointF& point);
    void marqueeStep(const Marquee& marquee, const QPointF& point);
    void paintStep(const Paint& paint, const QPointF& point);
    void copyStep(const CopyPending& copy, const QPointF& point);

    MIDIEditorModel& model_;
    std::optional<Drag> drag_;
    QString actionName_;
    std::optional<QRectF> marquee_;
    std::optional<PianoRollVelocityLabel> velocityLabel_;
};
