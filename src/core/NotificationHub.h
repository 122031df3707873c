#pragma once

#include <QObject>

// Application-wide announcements that several unrelated parts listen for.
// Posted and delivered on the main thread.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    static NotificationHub& shared();

    void postMidiSequenceChanged(QObject* slot) { emit midiSequenceChanged(slot); }
    void postLfoConnectionsMayHaveChanged() { emit lfoConnectionsMayHaveChanged(); }

signals:
    // A slot's MIDI sequence was imported, edited or removed; the slot is the sender object.
    void midiSequenceChanged(QObject* slot);
    // The chain or its tracked parameters changed.
    void lfoConnectionsMayHaveChanged();

private:
    NotificationHub() = default;
};
