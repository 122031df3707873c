/*
 * Holds one process-wide function, made empty on first use, which toggle calls if set.
 */
#include "ui/midi/EditorPreviewBridge.h"

EditorPreviewBridge& EditorPreviewBridge::shared()
{
    static EditorPreviewBridge bridge;
    return bridge;
}

void EditorPreviewBridge::install(std::function<void()> toggle)
{
    toggle_ = std::move(toggle);
}

void EditorPreviewBridge::toggle() const
{
    if (toggle_)
        toggle_();
}
