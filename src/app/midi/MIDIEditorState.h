#pragma once

#include <QObject>

// Whether a MIDI editor window is open: true from the moment one is made until
// it closes. The instrument's note controls observe it. Published flag, its
// signal emitted only on a real change. Main thread only.
class MIDIEditorState : public QObject {
    Q_OBJECT
public:
    static MIDIEditorState& shared();

    bool isOpen() const { return isOpen_; }
    void setIsOpen(bool open);

signals:
    void isOpenChanged();

private:
    MIDIEditorState() = default;

    bool isOpen_ = false;
};
