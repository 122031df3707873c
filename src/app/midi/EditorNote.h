#pragma once

#include "midi/MIDINote.h"

#include <QUuid>

// One note in the MIDI editor. Every note that enters the editor (loaded,
// drawn, duplicated, pasted) gets a fresh identifier; undo and redo keep them.
struct EditorNote {
    QUuid id;
    MIDINote note;

    // In beats.
    double end() const { return note.start + note.duration; }

    bool operator==(const EditorNote&) const = default;
};
