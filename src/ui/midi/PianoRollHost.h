#pragma once

#include <QWidget>

class MIDIEditorModel;
class PianoKeysView;
class PianoRollContentView;
class PianoRulerView;
class QAbstractScrollArea;
class ThemeColors;

// The piano roll: the keyboard column, the bar ruler and a scroll area whose
// viewport is the grid. It lays them out, reports the grid's visible size to
// the model, scrolls to the notes when first shown, and keeps the visible
// area's top-left corner on the same beat and row when the zoom changes. The
// wheel zooms with Ctrl or Alt over the grid, the keys and the ruler alike, and
// scrolls the grid otherwise; a pinch zooms time.
//
// The model and the colours must outlive the host. Main thread only.
class PianoRollHost : public QWidget {
    Q_OBJECT
public:
    // Installs itself as the model's change hook (held weakly).
    PianoRollHost(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent = nullptr);

    PianoRollContentView* content() const { return content_; }
    PianoKeysView* keys() const { return keys_; }
    PianoRulerView* ruler() const { return ruler_; }
    QAbstractScrollArea* scrollArea() const { return scrollArea_; }

    // The model's change hook: a new zoom re-anchors the scroll position; then
    // the document size follows the model, every view redraws and the cursor
    // shows what lies under the pointer now.
    void modelDidChange();
    // The first view: beat 0 at the left edge and the middle of the notes'
    // pitches (60 without notes) in the middle of the height.
    void scrollToStart();

    // The wheel with Ctrl zooms time, with Alt (and not Ctrl) pitches, around
    // `viewportPoint` (in the grid's viewport), which keeps its grid point as
    // far as the grid's edges allow. `delta` is one wheel event's zoom amount
    // (wheelZoomDelta); the factor is 1 + delta, at least 0.5. False, with
    // nothing done, without either key: the wheel then scrolls.
    bool zoomWithScrollWheel(const QPointF& viewportPoint, Qt::KeyboardModifiers modifiers, double delta);
    // A wheel event's zoom amount: 0.01 per point of a precise (pixel) delta,
    // else 0.06 per wheel notch of 120, read on the axis that moved (X11 turns
    // an Alt-wheel sideways), up first.
    static double wheelZoomDelta(const QPoint& pixelDelta, const QPoint& angleDelta);
    // A pinch: time only, by 1 + `amount`; the left edge keeps its beat.
    void zoomWithPinch(double amount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The layout pass: frames, the visible-size report, the first scroll.
    void layoutViews();
    // The bars show the origin rounded; their ranges follow the document.
    void showScrollPosition();
    void scrollBarMoved(Qt::Orientation orientation, int value);
    void redrawEdges();

    MIDIEditorModel& model_;
    QAbstractScrollArea* scrollArea_ = nullptr;
    PianoRollContentView* content_ = nullptr;
    PianoKeysView* keys_ = nullptr;
    PianoRulerView* ruler_ = nullptr;
    // The zoom the current scroll position was computed for.
    double lastPointsPerBeat_ = 0;
    double lastRowHeight_ = 0;
    bool didScrollToStart_ = false;
    // Set while the bars are moved to show the origin, so they do not write
    // their rounded values back.
    bool showingScrollPosition_ = false;
};
