#pragma once

#include <QObject>

#include <memory>

class MIDIEditorModel;
class MIDIEditorView;
class PluginModuleInstance;
class ThemeColors;

// The controller of the one MIDI editor window: it owns the window and the
// editor's model, made for one instrument slot. `current()` is the open
// editor's controller and its only owner; closing the window lets it go, with
// the window and the model. The window's frame is kept in the preferences
// under "MIDIEditorWindow" and taken by the next editor window, also after a
// restart.
//
// The instrument's note controls open it, read `current()` (its model's
// instrument says which slot it shows) and close its window. Main thread only.
class MIDIEditorWindow : public QObject {
    Q_OBJECT
public:
    // The preference key of the window's frame.
    static constexpr const char* frameKey = "MIDIEditorWindow";

    // Shows the editor for `instrument`: the open editor of that slot reloads
    // its notes and comes to the front; an editor of another slot (or of one
    // that is gone) closes first, then a new one opens. `colors` must outlive
    // the window.
    static MIDIEditorWindow* open(PluginModuleInstance& instrument, const ThemeColors& colors);
    // The open editor's controller; none while no editor is open.
    static MIDIEditorWindow* current();

    ~MIDIEditorWindow() override;

    MIDIEditorView* window() const { return window_.get(); }
    MIDIEditorModel& model() const { return *model_; }

private:
    MIDIEditorWindow(PluginModuleInstance& instrument, const ThemeColors& colors);

    // The frame stored under frameKey, else the opening size centred on the screen.
    void placeWindow();
    void saveFrame() const;
    // When this is the current editor: no editor is open any more.
    void windowWillClose();

    // The model outlives the window that shows it.
    std::unique_ptr<MIDIEditorModel> model_;
    std::unique_ptr<MIDIEditorView> window_;
};
