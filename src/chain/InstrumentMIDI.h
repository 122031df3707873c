#pragma once

#include "chain/LFOSyncValue.h"
#include "midi/MIDISequence.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class PluginModuleInstance;

// What an instrument slot plays: one note (pitch, velocity, length and whether
// Evolve varies them) or a MIDI sequence, with importing and clearing the
// sequence and the questions and alerts that go with them; and what the
// instrument note renderer has judged of the loaded instrument. Owned by its
// slot; every change of what a project document holds raises the slot's
// revision before the change signal goes out.
//
// Main thread only. Each setter emits its signal only on a real change.
class InstrumentMIDI : public QObject {
    Q_OBJECT
public:
    explicit InstrumentMIDI(PluginModuleInstance& slot);

    // The instrument's note: MIDI note number, velocity and length. Ranges are kept
    // by those who set them.
    double notePitch() const { return notePitch_; }
    void setNotePitch(double pitch);
    double noteVelocity() const { return noteVelocity_; }
    void setNoteVelocity(double velocity);
    bool evolvePitch() const { return evolvePitch_; }
    void setEvolvePitch(bool evolve);
    bool evolveVelocity() const { return evolveVelocity_; }
    void setEvolveVelocity(bool evolve);
    const LFOSyncValue& noteLength() const { return noteLength_; }
    void setNoteLength(LFOSyncValue length);

    // The instrument plays midiSequence instead of one note.
    bool playsMIDIFile() const { return playsMIDIFile_; }
    void setPlaysMIDIFile(bool plays);
    const std::optional<MIDISequence>& midiSequence() const { return *midiSequence_; }
    // The same value, shared: a sequence is replaced whole and never changed in
    // place, so another thread may read it while the slot moves on.
    std::shared_ptr<const std::optional<MIDISequence>> sharedMIDISequence() const { return midiSequence_; }
    // Posts "midiSequenceChanged" on the NotificationHub (naming the slot) once per
    // call, changed or not; midiSequenceChanged() is emitted on a real change only.
    void setMIDISequence(std::optional<MIDISequence> sequence);
    bool midiLoop() const { return midiLoop_; }
    void setMIDILoop(bool loop);
    // The sequence was made or changed in the MIDI editor since it was imported.
    bool midiIsEdited() const { return midiIsEdited_; }
    void setMIDIIsEdited(bool edited);
    // Semitones added to every note of the sequence.
    double midiTranspose() const { return midiTranspose_; }
    void setMIDITranspose(double semitones);

    bool usesMIDISequence() const;
    bool hasEditedMIDINotes() const;
    // Replaces the sequence with a standard MIDI file, asking first when that would
    // replace notes made in the MIDI editor; a file that cannot be used is
    // reported in an alert. True when the sequence was replaced.
    bool importMIDIFile(const QString& filePath);
    // Removes the sequence, asking first when it holds edited notes. True when it
    // was removed.
    bool clearMIDISequence();

    // The instrument note renderer has judged the first render of the loaded
    // instrument; cleared by every load.
    bool instrumentStartJudged() const { return instrumentStartJudged_; }
    void setInstrumentStartJudged(bool judged) { instrumentStartJudged_ = judged; }
    // The instrument note renderer has shown its silent-instrument notice; cleared
    // by every load.
    bool silentNoticeShown() const { return silentNoticeShown_; }
    void setSilentNoticeShown(bool shown) { silentNoticeShown_ = shown; }

signals:
    void notePitchChanged();
    void noteVelocityChanged();
    void evolvePitchChanged();
    void evolveVelocityChanged();
    void noteLengthChanged();
    void playsMIDIFileChanged();
    void midiSequenceChanged();
    void midiLoopChanged();
    void midiIsEditedChanged();
    void midiTransposeChanged();

private:
    PluginModuleInstance& slot_;
    double notePitch_ = 60.0;
    double noteVelocity_ = 100.0;
    bool evolvePitch_ = false;
    bool evolveVelocity_ = false;
    LFOSyncValue noteLength_ { -2, LFONoteKind::straight };
    bool playsMIDIFile_ = false;
    // Never null.
    std::shared_ptr<const std::optional<MIDISequence>> midiSequence_
        = std::make_shared<const std::optional<MIDISequence>>();
    bool midiLoop_ = false;
    bool midiIsEdited_ = false;
    double midiTranspose_ = 0.0;
    bool instrumentStartJudged_ = false;
    bool silentNoticeShown_ = false;
};
