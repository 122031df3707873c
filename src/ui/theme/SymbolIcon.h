#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QStringList>

class QPainter;

// The interface's few symbols, painted rather than shipped as pictures so they
// are crisp at every size and take any colour: "checkmark", "folder", "lock",
// "lock.fill", "gearshape", "arrow.uturn.backward.circle", and the MIDI editor's "pencil",
// "play.fill", "arrow.uturn.backward", "arrow.uturn.forward",
// "arrow.left.and.right", "arrow.up.and.down", "minus.magnifyingglass",
// "plus.magnifyingglass", "chevron.up" and "chevron.down", and the source
// panel's "waveform.path", "waveform.badge.plus", "music.note.list",
// "pause.fill" and "stop.fill", the effect chain's "wrench.adjustable.fill",
// "xmark.circle.fill", "line.3.horizontal", "square.and.arrow.up" and
// "plus.circle", the Evolve controls' "waveform" and "dna", the note
// controls' "pianokeys", the LFO panel's "trash", "3.lane" and
// "circle.fill", and the file browser's "folder.fill", "arrow.up.folder",
// "folder.fill.badge.plus" and "fish.fill"; then the drawn set of the
// manual, one SVG each under resources/symbols, named as the manual writes
// them.
const QStringList& symbolNames();

// Paints `name` centred in the largest square inside `rect`, in `color`.
// Returns false, painting nothing, for a name it does not know.
bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

// `name` as an icon of `size` logical pixels, sharp on normal and high-density
// screens; an empty icon for a name it does not know.
QIcon symbolIcon(const QString& name, int size, const QColor& color);
