#pragma once

#include <functional>

// The hand-over through which the MIDI editor starts and stops an Evolve
// Preview that only the main window can run. The main window installs its
// preview toggle when it is first shown:
//     EditorPreviewBridge::shared().install([&state] { state.evolveSession().toggleEditorPreview(); });
// Until then toggling does nothing. The editor's Preview button and its Space
// key call toggle(). Main thread only.
class EditorPreviewBridge {
public:
    static EditorPreviewBridge& shared();

    // Replaces the toggle; an empty function makes toggling do nothing again.
    void install(std::function<void()> toggle);
    // Stops the sound or the preview render under way, else starts a preview.
    void toggle() const;

private:
    std::function<void()> toggle_;
};
