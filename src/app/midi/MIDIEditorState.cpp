/*
 * Keeps one process-wide open flag and signals observers only when its value flips.
 */
#include "app/midi/MIDIEditorState.h"

#include "core/SetIfChanged.h"

MIDIEditorState& MIDIEditorState::shared()
{
    static MIDIEditorState state;
    return state;
}

void MIDIEditorState::setIsOpen(bool open)
{
    if (setIfChanged(isOpen_, open))
        emit isOpenChanged();
}
