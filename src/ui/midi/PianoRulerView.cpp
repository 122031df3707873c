/*
 * Draws the ruler from the model's zoom and bar count and the grid's origin, all read afresh at
 * each paint, so a change to them shows only after an update().
 */
#include "ui/midi/PianoRulerView.h"

#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollPainter.h"

#include <QPainter>

PianoRulerView::PianoRulerView(MIDIEditorModel& model, PianoRollContentView* content, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , content_(content)
{
    // Qt then skips erasing the background, which holds because paintRuler fills the whole widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PianoRulerView::paintEvent(QPaintEvent*)
{
    // Short enough to draw whole on every paint.
    QPainter painter(this);
    const double offsetX = content_ ? content_->origin().x() : 0;
    PianoRollPainter::paintRuler(painter, model_.viewport().pointsPerBeat(), model_.bars(), offsetX, QSizeF(size()));
}
