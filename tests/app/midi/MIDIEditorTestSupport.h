#pragma once

#include "app/midi/MIDIEditorModel.h"

#include <vector>

// The editor's notes without their identifiers, in the editor's order.
inline std::vector<MIDINote> noteValues(const MIDIEditorModel& model)
{
    std::vector<MIDINote> result;
    for (const EditorNote& note : model.notes())
        result.push_back(note.note);
    return result;
}
