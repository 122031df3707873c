/*
 * Paints the piano keys beside the grid, asking for the grid's vertical origin and the model's row
 * height at each paint. It stores neither and schedules no repaint itself, so a scroll or zoom
 * shows once something updates it.
 */
#include "ui/midi/PianoKeysView.h"

#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollPainter.h"

#include <QPaintEvent>
#include <QPainter>

PianoKeysView::PianoKeysView(MIDIEditorModel& model, PianoRollContentView* content, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , content_(content)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PianoKeysView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const double offsetY = content_ ? content_->origin().y() : 0;
    PianoRollPainter::paintKeys(painter, QRectF(event->rect()), model_.viewport().rowHeight(), offsetY, QSizeF(size()));
}
