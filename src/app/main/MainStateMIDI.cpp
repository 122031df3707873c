// MainState: the File menu's MIDI import and export for the instrument slot,
// and the export of the selected slot's preset.

#include "app/main/MainState.h"

#include "app/layout/PanelLayout.h"
#include "app/services/FileDialogs.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/Tempo.h"

#include <QSaveFile>

void MainState::importMIDI()
{
    if (!instrument_->descriptor()) {
        runAlert({ Alert::Style::informational, QStringLiteral("No instrument loaded"),
            QStringLiteral("Set the Source to the instrument and choose a plugin first; then the MIDI file has "
                           "something to play it."),
            {} });
        return;
    }
    const std::optional<QString> path = chooseFileToOpen(QStringLiteral("Import MIDI File"), {},
        { QStringLiteral("MIDI Files (*.mid *.midi)") }, QStringLiteral("Import"));
    // The slot asks before replacing edited notes and reports a file it cannot use.
    if (!path || !instrument_->midi().importMIDIFile(*path))
        return;
    setSourceMode(SourceMode::instrument);
    setSelectedModuleID(instrument_->id());
    if (!layout_.visiblePanels().contains(Panel::parameters))
        layout_.setVisible(true, Panel::parameters);
}

void MainState::exportMIDI()
{
    const std::optional<MIDISequence>& current = instrument_->midiSequence();
    if (!current || current->notes.empty()) {
        runAlert({ Alert::Style::informational, QStringLiteral("There are no MIDI notes to export"),
            QStringLiteral("Write notes in the MIDI editor, or import a MIDI file, and try again."), {} });
        return;
    }
    const MIDISequence sequence = *current;
    // The sequence's name is the user's text: never a path.
    QString name = sequence.name;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QChar(0), QLatin1Char('-'));
    const std::optional<QString> path = chooseFileToSave(
        QStringLiteral("Export the notes of the MIDI editor as a MIDI file"), {},
        (name.isEmpty() ? QStringLiteral("Tidewhelk") : name) + QStringLiteral(".mid"),
        { QStringLiteral("MIDI Files (*.mid)") }, QStringLiteral("Export"));
    if (!path)
        return;

    // The tempo of the moment of export, not the one the file was imported at.
    const std::optional<QByteArray> bytes = sequence.midiFileData(Tempo::shared().bpm());
    QString failure;
    if (!bytes) {
        failure = QStringLiteral("These notes cannot be written as a standard MIDI file.");
    } else {
        // Replaced as a whole or not at all.
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            failure = file.errorString();
    }
    if (!failure.isEmpty())
        runAlert({ Alert::Style::warning, QStringLiteral("The MIDI file could not be saved."), failure, {} });
}

void MainState::exportPreset()
{
    const std::shared_ptr<PluginModuleInstance> slot = selectedSlot();
    if (slot && slot->presets().fileExtension() && hooks_.exportPluginPreset)
        hooks_.exportPluginPreset(slot);
}
