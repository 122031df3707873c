#pragma once

#include <QWidget>

#include <memory>

class KnobCard;
class MIDIEditorState;
class MIDIFileView;
class PillButton;
class PluginModuleInstance;
class Tempo;
class ThemeColors;

// What an instrument slot plays for each render, in the Parameters panel. A
// row of pills (Note or MIDI mode; in MIDI mode the MIDI Editor), then in Note
// mode the Pitch, Velocity and Note length knobs, in MIDI mode the MIDI file
// box and the BPM, Transpose and Playback controls. The values are the slot's
// and the shared tempo's; the editor pill follows the shared editor state.
// Main thread only.
class InstrumentNoteControls : public QWidget {
    Q_OBJECT
public:
    InstrumentNoteControls(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, Tempo& tempo,
        MIDIEditorState& editor, QWidget* parent = nullptr);
    ~InstrumentNoteControls() override;

    // Flips the mode; back in Note mode, an open MIDI editor closes, whichever
    // instrument it edits.
    void toggleMIDIMode();
    // Closes the MIDI editor when it edits this slot, else opens it for this
    // slot (closing one of another slot first).
    void toggleMIDIEditor();
    void toggleLoop();

    // Parts, for tests and pictures.
    PillButton* modeButton() const { return mode_; }
    PillButton* editorButton() const { return editorPill_; }
    PillButton* loopButton() const { return loop_; }
    KnobCard* pitchCard() const { return pitch_; }
    KnobCard* velocityCard() const { return velocity_; }
    KnobCard* noteLengthCard() const { return length_; }
    KnobCard* bpmCard() const { return bpm_; }
    KnobCard* transposeCard() const { return transpose_; }
    QWidget* noteRow() const { return noteRow_; }
    MIDIFileView* midiFileView() const { return fileView_; }
    QWidget* midiRow() const { return midiRow_; }

private:
    void buildNoteRow(const ThemeColors& colors);
    void buildMIDIRows(const ThemeColors& colors);
    // Reads the slot, the tempo and the editor state into the widgets.
    void showState();
    // Gives the file box the slot's sequence, apart from showState: a long
    // sequence is copied and indexed only when it or its edited flag changes.
    void showSequence();

    const ThemeColors& colors_;
    std::shared_ptr<PluginModuleInstance> slot_;
    Tempo& tempo_;
    MIDIEditorState& editor_;
    PillButton* mode_;
    PillButton* editorPill_;
    QWidget* noteRow_ = nullptr;
    KnobCard* pitch_ = nullptr;
    KnobCard* velocity_ = nullptr;
    KnobCard* length_ = nullptr;
    MIDIFileView* fileView_ = nullptr;
    QWidget* midiRow_ = nullptr;
    KnobCard* bpm_ = nullptr;
    KnobCard* transpose_ = nullptr;
    PillButton* loop_ = nullptr;
};
