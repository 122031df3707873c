#pragma once

#include <QObject>
#include <QVariantMap>

// Application-wide announcements that several unrelated parts listen for.
// Posted and delivered on the main thread.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    static NotificationHub& shared();

    void postMidiSequenceChanged(QObject* slot) { emit midiSequenceChanged(slot); }
    void postLfoConnectionsMayHaveChanged() { emit lfoConnectionsMayHaveChanged(); }
    void postSoundFileWritten(const QVariantMap& userInfo) { emit soundFileWritten(userInfo); }

signals:
    // A slot's MIDI sequence was imported, edited or removed; the slot is the sender object.
    void midiSequenceChanged(QObject* slot);
    // The chain or its tracked parameters changed.
    void lfoConnectionsMayHaveChanged();
    // Someone wrote a render's file; the render's identifier (a QUuid) is under "id".
    void soundFileWritten(const QVariantMap& userInfo);

private:
    NotificationHub() = default;
};
