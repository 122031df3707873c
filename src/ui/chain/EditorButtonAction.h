#pragma once

class PluginModuleInstance;

// What the editor window button of a slot's row does, decided by the window's
// state when it is pressed rather than by the toggle's new value.
enum class EditorButtonAction {
    open,
    // An Audio Unit's window is hidden and kept.
    hideAudioUnitWindow,
    // A VST3 window is hidden and torn down a moment later unless reopened.
    closeForReuse,
};

EditorButtonAction editorButtonAction(bool isEditorWindowOpen, bool isAudioUnit);
EditorButtonAction editorButtonAction(const PluginModuleInstance& slot);

// Whether the button can be pressed: the slot holds a plug-in with an editor.
bool editorButtonEnabled(const PluginModuleInstance& slot);

// Carries the action out on the slot. Main thread only.
void performEditorButtonAction(PluginModuleInstance& slot, EditorButtonAction action);
