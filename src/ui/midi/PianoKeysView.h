#pragma once

#include <QPointer>
#include <QWidget>

class MIDIEditorModel;
class PianoRollContentView;

// The keyboard column left of the grid, following the grid's vertical scroll
// (none once the grid is gone). Main thread only.
class PianoKeysView : public QWidget {
    Q_OBJECT
public:
    PianoKeysView(MIDIEditorModel& model, PianoRollContentView* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MIDIEditorModel& model_;
    QPointer<PianoRollContentView> content_;
};
