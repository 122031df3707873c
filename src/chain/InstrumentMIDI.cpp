#include "chain/InstrumentMIDI.h"

#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/NotificationHub.h"
#include "core/SetIfChanged.h"
#include "midi/MIDIFileError.h"

#include <QFile>
#include <QFileInfo>

#include <variant>

namespace {

// The bytes of a file the user chose, or the reason it cannot be used. The file is
// read whole only when it is a plain file whose first bytes are those of a
// standard MIDI file and that lies within the reader's size limit.
std::variant<QByteArray, QString> readMIDIFileBytes(const QString& filePath)
{
    const QString unreadable = QStringLiteral("The file could not be read.");
    const QFileInfo info(filePath);
    if (!info.isFile())
        return unreadable;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    // What the file is comes before how large it is: a large sound file is "not
    // a MIDI file", not "too large".
    if (file.read(4) != QByteArrayLiteral("MThd"))
        return MIDIFileError(MIDIFileError::Kind::notAMIDIFile).message();
    if (info.size() > MIDISequence::maxFileBytes)
        return MIDIFileError(MIDIFileError::Kind::tooLarge).message();
    if (!file.seek(0))
        return unreadable;
    // One byte beyond the limit shows a file that grew since it was measured.
    QByteArray bytes = file.read(MIDISequence::maxFileBytes + 1);
    if (bytes.size() > MIDISequence::maxFileBytes)
        return MIDIFileError(MIDIFileError::Kind::tooLarge).message();
    if (file.error() != QFileDevice::NoError)
        return unreadable;
    return bytes;
}

} // namespace

InstrumentMIDI::InstrumentMIDI(PluginModuleInstance& slot)
    : slot_(slot)
{
}

void InstrumentMIDI::setNotePitch(double pitch)
{
    if (setIfChanged(notePitch_, pitch)) {
        slot_.markRevised();
        emit notePitchChanged();
    }
}

void InstrumentMIDI::setNoteVelocity(double velocity)
{
    if (setIfChanged(noteVelocity_, velocity)) {
        slot_.markRevised();
        emit noteVelocityChanged();
    }
}

void InstrumentMIDI::setEvolvePitch(bool evolve)
{
    if (setIfChanged(evolvePitch_, evolve)) {
        slot_.markRevised();
        emit evolvePitchChanged();
    }
}

void InstrumentMIDI::setEvolveVelocity(bool evolve)
{
    if (setIfChanged(evolveVelocity_, evolve)) {
        slot_.markRevised();
        emit evolveVelocityChanged();
    }
}

void InstrumentMIDI::setNoteLength(LFOSyncValue length)
{
    if (setIfChanged(noteLength_, length)) {
        slot_.markRevised();
        emit noteLengthChanged();
    }
}

void InstrumentMIDI::setPlaysMIDIFile(bool plays)
{
    if (setIfChanged(playsMIDIFile_, plays)) {
        slot_.markRevised();
        emit playsMIDIFileChanged();
    }
}

void InstrumentMIDI::setMIDISequence(std::optional<MIDISequence> sequence)
{
    if (*midiSequence_ != sequence) {
        midiSequence_ = std::make_shared<const std::optional<MIDISequence>>(std::move(sequence));
        slot_.markRevised();
        emit midiSequenceChanged();
    }
    // Every write is announced, also one that changes nothing: whoever wrote
    // (an import, a restored document, the editor) decides nothing here, and
    // the editor compares the sequences itself before it reloads.
    NotificationHub::shared().postMidiSequenceChanged(&slot_);
}

void InstrumentMIDI::setMIDILoop(bool loop)
{
    if (setIfChanged(midiLoop_, loop)) {
        slot_.markRevised();
        emit midiLoopChanged();
    }
}

void InstrumentMIDI::setMIDIIsEdited(bool edited)
{
    if (setIfChanged(midiIsEdited_, edited)) {
        slot_.markRevised();
        emit midiIsEditedChanged();
    }
}

void InstrumentMIDI::setMIDITranspose(double semitones)
{
    if (setIfChanged(midiTranspose_, semitones)) {
        slot_.markRevised();
        emit midiTransposeChanged();
    }
}

bool InstrumentMIDI::usesMIDISequence() const
{
    return playsMIDIFile_ && midiSequence_->has_value();
}

bool InstrumentMIDI::hasEditedMIDINotes() const
{
    return midiIsEdited_ && *midiSequence_ && !(*midiSequence_)->notes.empty();
}

bool InstrumentMIDI::importMIDIFile(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString fileName = info.fileName();
    if (hasEditedMIDINotes()) {
        const Alert question { Alert::Style::warning, QStringLiteral("Replace your MIDI notes?"),
            QStringLiteral("The notes of this instrument were made or changed in the MIDI editor. Importing ")
                + fileName + QStringLiteral(" replaces them."),
            { QStringLiteral("Replace"), QStringLiteral("Cancel") } };
        if (runAlert(question) != 0)
            return false;
    }

    // The name drops the last extension only, as "Groove.take2.mid" → "Groove.take2".
    QString name = info.completeBaseName();
    if (name.isEmpty())
        name = fileName;

    QString failure;
    std::variant<QByteArray, QString> bytes = readMIDIFileBytes(filePath);
    std::optional<MIDISequence> sequence;
    if (const auto* reason = std::get_if<QString>(&bytes)) {
        failure = *reason;
    } else {
        try {
            sequence = MIDISequence::readMIDIFile(std::get<QByteArray>(bytes), name);
        } catch (const MIDIFileError& error) {
            failure = error.message();
        }
    }
    if (!sequence) {
        runAlert({ Alert::Style::warning, QStringLiteral("Can't use ") + fileName, failure, {} });
        return false;
    }

    setMIDISequence(std::move(sequence));
    setMIDIIsEdited(false);
    setPlaysMIDIFile(true);
    return true;
}

bool InstrumentMIDI::clearMIDISequence()
{
    if (hasEditedMIDINotes()) {
        const Alert question { Alert::Style::warning, QStringLiteral("Remove all MIDI notes?"),
            QStringLiteral("These notes were made or changed in the MIDI editor and exist nowhere else. Removing them "
                           "cannot be undone. To keep them, cancel and use File > Export MIDI File… first."),
            { QStringLiteral("Remove"), QStringLiteral("Cancel") } };
        if (runAlert(question) != 0)
            return false;
    }
    setMIDISequence(std::nullopt);
    setMIDIIsEdited(false);
    return true;
}
