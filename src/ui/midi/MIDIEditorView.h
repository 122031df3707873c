#pragma once

#include <QWidget>

class MIDIEditorModel;
class PianoRollHost;
class QComboBox;
class QKeyEvent;
class QLabel;
class ThemeColors;
class ToolRowButton;

// The MIDI editor window's content: the tool row (pencil, Grid, Bars, Preview,
// undo and redo, zoom) over the piano roll, on the dark panel colour.
//
// It holds the editor's one key road: Space, B and Ctrl with Z, Shift+Z, A,
// C, V, 1, 2 and 3 are decided here when the key's shortcut override arrives,
// whatever has the focus, and accepted only when handled, so no shortcut of
// another window acts on them and each acts once. Ctrl+V with nothing to paste
// goes on.
//
// It reloads the notes when a "midiSequenceChanged" post finds the slot's
// sequence differing from the editor's own (an import, a removal, a restored
// document, a slot gone), never for the editor's own commits.
//
// The model and the colours must outlive the view. Main thread only.
class MIDIEditorView : public QWidget {
    Q_OBJECT
public:
    // The content's size when a window first opens, and the least it takes.
    static constexpr QSize openingSize { 960, 560 };
    static constexpr QSize minimumContentSize { 560, 320 };

    MIDIEditorView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent = nullptr);

    MIDIEditorModel& model() const { return model_; }
    PianoRollHost* pianoRoll() const { return pianoRoll_; }
    ToolRowButton* pencilButton() const { return pencil_; }
    QComboBox* gridPicker() const { return grid_; }
    QLabel* barsLabel() const { return barsLabel_; }
    ToolRowButton* fewerBarsButton() const { return fewerBars_; }
    ToolRowButton* moreBarsButton() const { return moreBars_; }
    ToolRowButton* previewButton() const { return preview_; }
    ToolRowButton* undoButton() const { return undo_; }
    ToolRowButton* redoButton() const { return redo_; }

    // The road's decision for one key: true when it acted (or, for Ctrl+Z
    // and Ctrl+Shift+Z, when it had nothing to undo or redo).
    bool handleKey(const QKeyEvent& event);

    // A zoom control's step: time (pointsPerBeat) or pitches (rowHeight)
    // times 0.8 out or 1.25 in, fitted, announced.
    void zoom(bool time, bool in);

signals:
    // The window is closing (its close event was accepted).
    void closing();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeToolRow();
    void showTool();
    void showGrid();
    void showBars();
    void reloadIfChanged();

    MIDIEditorModel& model_;
    const ThemeColors& colors_;
    PianoRollHost* pianoRoll_ = nullptr;
    ToolRowButton* pencil_ = nullptr;
    QComboBox* grid_ = nullptr;
    QLabel* barsLabel_ = nullptr;
    ToolRowButton* fewerBars_ = nullptr;
    ToolRowButton* moreBars_ = nullptr;
    ToolRowButton* preview_ = nullptr;
    ToolRowButton* undo_ = nullptr;
    ToolRowButton* redo_ = nullptr;
};
