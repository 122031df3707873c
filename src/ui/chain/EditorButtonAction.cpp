/*
 * Maps the state of a slot's editor window to one of three actions and carries a given action out
 * on the slot. Choosing and performing are separate calls: performEditorButtonAction follows the
 * action it is handed and does not check the window's state again.
 */
#include "ui/chain/EditorButtonAction.h"

#include "chain/PluginModuleInstance.h"

EditorButtonAction editorButtonAction(bool isEditorWindowOpen, bool isAudioUnit)
{
    if (!isEditorWindowOpen)
        return EditorButtonAction::open;
    return isAudioUnit ? EditorButtonAction::hideAudioUnitWindow : EditorButtonAction::closeForReuse;
}

EditorButtonAction editorButtonAction(const PluginModuleInstance& slot)
{
    return editorButtonAction(slot.isEditorWindowOpen(), slot.isAudioUnit());
}

bool editorButtonEnabled(const PluginModuleInstance& slot)
{
    // The descriptor is tested first, so a slot without one is not asked about an editor.
    return slot.descriptor() && slot.hasPluginEditor();
}

void performEditorButtonAction(PluginModuleInstance& slot, EditorButtonAction action)
{
    switch (action) {
    case EditorButtonAction::open:
        slot.openEditorWindow();
        break;
    case EditorButtonAction::hideAudioUnitWindow:
        // Hidden, not closed: only the flag goes off, which stops the editor
        // audio.
        slot.setEditorWindowOpen(false);
        break;
    case EditorButtonAction::closeForReuse:
        slot.closeEditorWindow(true);
        break;
    }
}
