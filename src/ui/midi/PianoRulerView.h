#pragma once

#include <QPointer>
#include <QWidget>

class MIDIEditorModel;
class PianoRollContentView;

// The bar ruler above the grid, following the grid's horizontal scroll (none
// once the grid is gone). Main thread only.
class PianoRulerView : public QWidget {
    Q_OBJECT
public:
    PianoRulerView(MIDIEditorModel& model, PianoRollContentView* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MIDIEditorModel& model_;
    QPointer<PianoRollContentView> content_;
};
