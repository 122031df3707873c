/*
 * Turns left-button presses, drags and releases into calls on the model. A press chooses one drag
 * state from the note hit, the modifiers, the tool and the click count, and stores it in `drag_`;
 * each drag step is then dispatched on that state, and the release closes the model's gesture and
 * clears everything. The states hold what was true at the press, except that painting advances its
 * last cell and a copying drag turns into a move. The marquee and the velocity label are kept here
 * for the caller to read and draw.
 */
#include "ui/midi/PianoRollGesture.h"

#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const QString PianoRollGesture::paintActionName = QStringLiteral("Paint Notes");
const QString PianoRollGesture::copyActionName = QStringLiteral("Copy Notes");

namespace {

const EditorNote* findNote(const std::vector<EditorNote>& notes, const QUuid& id)
{
    // The pointer refers into `notes`, so it holds only as long as that vector is unchanged.
    const auto found = std::find_if(notes.begin(), notes.end(), [&id](const EditorNote& note) { return note.id == id; });
    return found == notes.end() ? nullptr : &*found;
}

// Half-open, as pitchAt: a point on a row's lower edge belongs to the row below.
bool holds(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
        && point.y() < rect.bottom();
}

} // namespace

PianoRollGesture::PianoRollGesture(MIDIEditorModel& model)
    : model_(model)
{
}

double PianoRollGesture::gripLeft(const QRectF& noteRect)
{
    // A note 40 points wide has a 7-point grip; one 10 points wide has 5, leaving its left half
    // free for moving.
    return noteRect.right() - std::min(noteRect.width() / 2, gripWidth);
}

std::optional<EditorNote> PianoRollGesture::noteAt(const QPointF& point) const
{
    const PianoRollGeometry geometry = PianoRollGeometry::of(model_);
    const std::vector<EditorNote>& notes = model_.notes();
    for (auto note = notes.rbegin(); note != notes.rend(); ++note) {
        // Returned as a copy, so the caller can go on using it after changing the model's notes.
        if (holds(geometry.noteRect(*note), point))
            return *note;
    }
    return std::nullopt;
}

PianoRollGesture::Cursor PianoRollGesture::cursorFor(const QPointF& point) const
{
    if (const std::optional<EditorNote> note = noteAt(point)) {
        // The same edge test as in pressNote; the two must agree for the cursor to match where a
        // resize begins.
        if (point.x() >= gripLeft(PianoRollGeometry::of(model_).noteRect(*note)))
            return Cursor::resize;
    }
    return model_.tool() == MIDIEditorTool::pencil ? Cursor::pencil : Cursor::arrow;
}

std::vector<EditorNote> PianoRollGesture::selectedNotes() const
{
    std::vector<EditorNote> selected;
    for (const EditorNote& note : model_.notes()) {
        if (model_.selection().contains(note.id))
            selected.push_back(note);
    }
    return selected;
}

// ---- Press

void PianoRollGesture::press(
    const QPointF& point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int clickCount)
{
    // Tested before release(), so another button does not end a left-button gesture that is still
    // open.
    if (button != Qt::LeftButton)
        return;
    // A press while a gesture is open means its release never came.
    release();

    const double pointsPerBeat = model_.viewport().pointsPerBeat();
    const int64_t cell = model_.viewport().gridCellIndex(point.x() / pointsPerBeat);
    // This happens on every left press, also one that goes on to delete a note. With quarter-beat
    // cells, index 5 puts the insert beat at 1.25.
    model_.setInsertBeat(static_cast<double>(cell) * model_.viewport().grid().beats());

    if (const std::optional<EditorNote> hit = noteAt(point)) {
        pressNote(*hit, point, modifiers, clickCount);
        return;
    }
    if (model_.tool() == MIDIEditorTool::pencil) {
        // The gesture opens before the selection and the first note change, so both fall inside
        // it. The note is drawn at the press already, so a click without a drag still paints one.
        model_.beginGesture();
        model_.setSelection({});
        const int64_t pitch = PianoRollGeometry::of(model_).pitchAt(point.y());
        model_.drawNote(cell, pitch);
        drag_ = Paint { cell, pitch };
        actionName_ = paintActionName;
        return;
    }
    const bool adding = modifiers.testFlag(Qt::ShiftModifier);
    // A marquee opens no model gesture and leaves `actionName_` empty, which tells release() not
    // to close one.
    drag_ = Marquee { point, adding ? model_.selection() : QSet<QUuid> {} };
    if (!adding)
        model_.setSelection({});
}

void PianoRollGesture::pressNote(
    const EditorNote& hit, const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount)
{
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // Deleting sets no drag state, so the drag steps and the release that follow do nothing. Only
    // a count of exactly 2 deletes with the other tool; a third quick press acts as a plain press
    // again.
    if (!shift && !option && !command && (model_.tool() == MIDIEditorTool::pencil || clickCount == 2)) {
        model_.deleteNote(hit.id);
        return;
    }
    if (shift && !option && !command) {
        QSet<QUuid> selection = model_.selection();
        // QSet::remove returns false when the note was not selected, and then it is added instead.
        if (!selection.remove(hit.id))
            selection.insert(hit.id);
        const bool nowSelected = selection.contains(hit.id);
        model_.setSelection(selection);
        // A note just deselected would be missing from the starting notes, so it cannot lead a
        // drag.
        if (!nowSelected)
            return;
    } else if (!model_.selection().contains(hit.id)) {
        // Reached only for an unselected note: pressing one that is already selected keeps the
        // whole selection, so the drag acts on all of it.
        model_.setSelection({ hit.id });
    }

    model_.beginGesture();
    // Taken once the selection is settled, so the pressed note is among these copies and the steps
    // can find it by its id.
    std::vector<EditorNote> original = selectedNotes();
    const double startBeat = point.x() / model_.viewport().pointsPerBeat();
    const int64_t startPitch = PianoRollGeometry::of(model_).pitchAt(point.y());
    // The order sets the precedence: Alt wins over Ctrl, and either wins over the grip, so an
    // Alt-press on a note's right end copies rather than resizes.
    if (option) {
        drag_ = CopyPending { hit.id, std::move(original), point, startBeat, startPitch };
        actionName_ = copyActionName;
    } else if (command) {
        drag_ = Velocity { std::move(original), point.y() };
        actionName_ = QStringLiteral("Change Velocity");
    } else if (point.x() >= gripLeft(PianoRollGeometry::of(model_).noteRect(hit))) {
        drag_ = Resize { hit.id, std::move(original) };
        actionName_ = QStringLiteral("Resize Notes");
    } else {
        drag_ = Move { hit.id, std::move(original), startBeat, startPitch };
        actionName_ = QStringLiteral("Move Notes");
    }
}

// ---- Drag

void PianoRollGesture::dragTo(const QPointF& point)
{
    if (!drag_)
        return;
    // A copy of the case: a step may replace drag_ (paint, copy).
    const Drag step = *drag_;
    // The last branch takes whatever the others do not, here CopyPending. A new alternative in
    // Drag needs its own branch above it.
    std::visit(
        [this, &point](const auto& state) {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, Move>)
                moveStep(state, point);
            else if constexpr (std::is_same_v<State, Resize>)
                resizeStep(state, point);
            else if constexpr (std::is_same_v<State, Velocity>)
                velocityStep(state, point);
            else if constexpr (std::is_same_v<State, Marquee>)
                marqueeStep(state, point);
            else if constexpr (std::is_same_v<State, Paint>)
                paintStep(state, point);
            else
                copyStep(state, point);
        },
        step);
}

void PianoRollGesture::moveStep(const Move& move, const QPointF& point)
{
    const EditorNote* primary = findNote(move.original, move.primary);
    if (!primary)
        return;
    const double cell = model_.viewport().grid().beats();
    // Pressed at beat 2.3 on a note starting at 2.1, with the pointer now at 3.0, this gives 2.8.
    // Quarter-beat cells snap it to 2.75, so the offset passed for all the notes is 0.65.
    const double start = point.x() / model_.viewport().pointsPerBeat() - move.startBeat + primary->note.start;
    // The pressed note's start snaps, not the pointer: an off-grid note jumps
    // to the nearest cell boundary at the first step.
    const double snapped = std::round(start / cell) * cell;
    const int64_t pitchOffset = PianoRollGeometry::of(model_).pitchAt(point.y()) - move.startPitch;
    model_.moveNotes(move.original, pitchOffset, snapped - primary->note.start);
}

void PianoRollGesture::resizeStep(const Resize& resize, const QPointF& point)
{
    const EditorNote* primary = findNote(resize.original, resize.primary);
    if (!primary)
        return;
    const double cell = model_.viewport().grid().beats();
    // Here the pointer itself snaps and becomes the pressed note's new end: with half-beat cells,
    // beat 4.6 gives 4.5, and a note that ended at 4 passes +0.5 for all the notes. The change can
    // be negative, even beyond the note's length.
    const double end = std::round(point.x() / model_.viewport().pointsPerBeat() / cell) * cell;
    model_.resizeNotes(resize.original, end - primary->end());
}

void PianoRollGesture::velocityStep(const Velocity& velocity, const QPointF& point)
{
    // Grid y grows downward, so an upward drag gives a positive offset: 10 points up is +6.
    const auto offset = static_cast<int64_t>(std::round((velocity.startY - point.y()) * velocityPerPoint));
    model_.changeVelocity(velocity.original, offset);
    if (velocity.original.empty())
        return;
    const QUuid& first = velocity.original.front().id;
    if (const std::optional<int64_t> index = model_.indexOfNote(first)) {
        // Read back from the model, since the starting copies still hold the velocity from the
        // press. The label thus shows what the first note has after the change.
        const EditorNote note = *model_.noteAtIndex(*index);
        velocityLabel_ = PianoRollVelocityLabel { QStringLiteral("Velocity %1").arg(note.note.velocity),
            PianoRollGeometry::of(model_).noteRect(note).topLeft() };
    }
}

void PianoRollGesture::marqueeStep(const Marquee& marquee, const QPointF& point)
{
    // Normalized so that a drag up or to the left also gives a rectangle with left below right and
    // top above bottom.
    const QRectF rect = QRectF(marquee.start, point).normalized();
    marquee_ = rect;
    const PianoRollGeometry geometry = PianoRollGeometry::of(model_);
    const double pointsPerBeat = model_.viewport().pointsPerBeat();
    // Starting from the base at each step drops notes the rectangle no longer touches, while those
    // held with Shift stay.
    QSet<QUuid> selection = marquee.base;
    // The bottom edge comes first because a larger y means a lower pitch.
    selection.unite(model_.notesInRect(geometry.pitchAt(rect.bottom()), geometry.pitchAt(rect.top()),
        rect.left() / pointsPerBeat, rect.right() / pointsPerBeat));
    model_.setSelection(selection);
}

void PianoRollGesture::paintStep(const Paint& paint, const QPointF& point)
{
    const int64_t cell = model_.viewport().gridCellIndex(point.x() / model_.viewport().pointsPerBeat());
    const int64_t pitch = PianoRollGeometry::of(model_).pitchAt(point.y());
    if (cell == paint.lastCell && pitch == paint.lastPitch)
        return;
    // Every cell the stroke crossed gets a note, the pitch on a straight line,
    // so a fast stroke leaves no gaps.
    const int64_t cells = cell - paint.lastCell;
    const int64_t pitches = pitch - paint.lastPitch;
    // At least one step, so a purely vertical stroke does not divide by zero; it draws only the
    // pitch it ends on.
    const int64_t steps = std::max<int64_t>(std::llabs(cells), 1);
    // Starts at 1 because the last cell has its note already. From cell 4, pitch 60 to cell 7,
    // pitch 62 this draws 5 at 61, 6 at 61 and 7 at 62.
    for (int64_t i = 1; i <= steps; ++i) {
        const auto stepPitch = static_cast<int64_t>(std::round(double(i) * double(pitches) / double(steps)));
        model_.drawNote(paint.lastCell + cells * i / steps, paint.lastPitch + stepPitch);
    }
    // The next step continues the line from here instead of from the press.
    drag_ = Paint { cell, pitch };
}

void PianoRollGesture::copyStep(const CopyPending& copy, const QPointF& point)
{
    const QPointF travel = point - copy.startPoint;
    // Travel of exactly 3 points does not copy yet, so a small slip during an Alt-click makes no
    // duplicates.
    if (std::hypot(travel.x(), travel.y()) <= copyDistance)
        return;
    const std::vector<EditorNote> copies = model_.duplicateNotes(copy.original);
    size_t index = 0;
    // Finds the pressed note's position, then takes the copy at the same position as the one to
    // snap. This relies on the copies coming in the order of the originals.
    for (size_t i = 0; i < copy.original.size(); ++i) {
        if (copy.original[i].id == copy.primary)
            index = i;
    }
    if (index >= copies.size())
        return;
    // The copies move from here on; the name stays, so copy and move undo as one.
    const Move move { copies[index].id, copies, copy.startBeat, copy.startPitch };
    drag_ = move;
    moveStep(move, point);
}

// ---- Release

void PianoRollGesture::release()
{
    if (!drag_)
        return;
    // The name is set exactly where a model gesture was begun, so begin and end stay paired. It
    // must be passed on before it is cleared below.
    if (!actionName_.isEmpty())
        model_.endGesture(actionName_);
    drag_.reset();
    actionName_.clear();
    marquee_.reset();
    velocityLabel_.reset();
}
