/*
 * Holds the source panel's published values and carries out its loads, previews, drops, and MIDI
 * and preset commands. Setters compare before they store and signal, and the constructor's
 * connections turn those signals into keyboard moves and the export's source name. File reads run
 * on the render pool; the static coroutines awaiting them carry a guarded pointer and a token, so
 * a sound is used only if the panel still exists and no newer request has replaced it. A
 * successful load ends in setSource, which stops playback and resets what belonged to the previous
 * sample.
 */
#include "app/source/SourcePanelState.h"

#include "app/commands/CommandRegistry.h"

#include "app/chain/ChainPanelState.h"
#include "app/columns/RenderColumns.h"
#include "app/export/RenderExport.h"
#include "app/layout/PanelLayout.h"
#include "app/services/FailureNotices.h"
#include "app/services/FileDialogs.h"
#include "app/window/KeyboardFocus.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/RenderThreadPool.h"
#include "core/SetIfChanged.h"
#include "core/Tempo.h"
#include "engine/AudioFileImport.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <iostream>
#include <variant>

#include <sys/stat.h>

namespace {

bool sameSample(const std::optional<SourceSample>& a, const std::optional<SourceSample>& b)
{
    // With one side empty the two differ, with both empty they match; past this point both can be
    // dereferenced.
    if (!a || !b)
        return !a && !b;
    // The buffer is compared besides the sound's own equality, so a different buffer counts as a
    // change whatever that equality covers.
    return a->sound == b->sound && a->sound.buffer == b->sound.buffer && a->fileName == b->fileName
        && a->fileURL == b->fileURL && a->duration == b->duration && a->waveform == b->waveform;
}

bool isPitchModule(const PluginDescriptor& descriptor)
{
    // get_if yields null when the descriptor's source holds another alternative, so such a
    // descriptor is turned down before any type is read.
    const auto* type = std::get_if<ModuleType>(&descriptor.source);
    return type && *type == ModuleType::pitch;
}

// Every argument by value: the frame must not point into the window, which
// may go away while the module loads.
QCoro::Task<> loadUnlit(std::shared_ptr<PluginModuleInstance> slot, std::optional<PluginDescriptor> descriptor)
{
    if (!descriptor)
        co_return;
    // The frame's own shared pointer keeps the slot alive across the await, even if the panel that
    // passed it is gone by then.
    QCoro::Task<> loading = slot->load(std::move(*descriptor), false);
    co_await std::move(loading);
    // Evolve leaves the sampler's pitch alone until the user lights a parameter.
    std::vector<uint64_t> parameterIDs;
    // The identifiers are collected first so that no setIncluded call runs while trackedParameters
    // is still being walked.
    for (const TrackedParameter& parameter : slot->trackedParameters())
        parameterIDs.push_back(parameter.id);
    for (uint64_t parameterID : parameterIDs)
        slot->tracking().setIncluded(false, parameterID);
}

// A regular file, links followed. Looks at the file without opening it: opening
// a pipe waits for a writer.
bool isRegularFile(const QString& path)
{
    struct stat status {};
    // The mode is looked at only after stat has succeeded; a path that does not exist answers
    // false.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

// Members are initialised in the order the header declares them, and chainPanel_ comes before the
// two slots, so it is already bound when their initialisers ask it for sourceSlots().
SourcePanelState::SourcePanelState(Parts parts, AudioFileReader audioFileReader, Hooks hooks, QObject* parent)
    : QObject(parent)
    , audioEngine_(parts.audioEngine)
    , renderColumns_(parts.renderColumns)
    , renderExport_(parts.renderExport)
    , chainPanel_(parts.chainPanel)
    , layout_(parts.layout)
    , failureNotices_(parts.failureNotices)
    , runState_(parts.runState)
    , keyboardFocus_(parts.keyboardFocus)
    , audioFileReader_(audioFileReader ? std::move(audioFileReader) : AudioFileReader(readAudioFile))
    , hooks_(std::move(hooks))
    , instrument_(chainPanel_.sourceSlots().instrument)
    , samplerPitch_(chainPanel_.sourceSlots().samplerPitch)
    , browser_(std::make_unique<FileBrowserModel>(PreferenceStore::shared()))
{
    connect(this, &SourcePanelState::sourceModeChanged, this, &SourcePanelState::followSourceMode);
    // The exports name their subfolder after the source.
    for (auto signal : { &SourcePanelState::sourceModeChanged, &SourcePanelState::sourceChanged })
        connect(this, signal, this, &SourcePanelState::followSourceName);
    // The instrument can change while the mode and the sample stay as they are, so neither signal
    // above would pass its new name on.
    connect(instrument_.get(), &PluginModuleInstance::descriptorChanged, this, &SourcePanelState::followSourceName);
}

SourcePanelState::~SourcePanelState() = default;

// ---- Published state

void SourcePanelState::setSourceMode(SourceMode mode)
{
    if (setIfChanged(sourceMode_, mode))
        emit sourceModeChanged();
}

void SourcePanelState::setShowInstrumentPicker(bool show)
{
    if (setIfChanged(showInstrumentPicker_, show))
        emit showInstrumentPickerChanged();
}

void SourcePanelState::setSourceSample(std::optional<SourceSample> sample)
{
    if (sameSample(source_, sample))
        return;
    // Stored before the signal goes out, because followSourceName runs from that signal and reads
    // source_.
    source_ = std::move(sample);
    emit sourceChanged();
}

void SourcePanelState::setMissingSample(std::optional<SampleRef> sample)
{
    if (setIfChanged(missingSample_, std::move(sample)))
        emit missingSampleChanged();
}

void SourcePanelState::setSourcePanelLocked(bool locked)
{
    if (setIfChanged(isSourcePanelLocked_, locked))
        emit isSourcePanelLockedChanged();
}

void SourcePanelState::setSampleSettings(SampleSettings settings)
{
    if (setIfChanged(sampleSettings_, settings))
        emit sampleSettingsChanged();
}

void SourcePanelState::followSourceMode()
{
    // Focus moves only when it is already on the panel being left: going from sample to browser
    // with the source focused moves it to the browser, while focus on any other panel stays put.
    if (keyboardFocus_.is(FocusedPanel::source) && sourceMode_ == SourceMode::browser)
        keyboardFocus_.setPanel(FocusedPanel::browser);
    else if (keyboardFocus_.is(FocusedPanel::browser) && sourceMode_ != SourceMode::browser)
        keyboardFocus_.setPanel(FocusedPanel::source);
}

void SourcePanelState::followSourceName()
{
    renderExport_.setSourceName(sourceName());
}

QCoro::Task<> SourcePanelState::loadSamplerPitchModule()
{
    const std::vector<PluginDescriptor> descriptors = chainPanel_.sortedDescriptors(PluginDescriptor::Kind::effect);
    std::optional<PluginDescriptor> pitch;
    // Copied out of the local list, which is gone once this function returns while the loading
    // coroutine may still be waiting.
    if (const auto found = std::find_if(descriptors.begin(), descriptors.end(), isPitchModule); found != descriptors.end())
        pitch = *found;
    return loadUnlit(samplerPitch_, std::move(pitch));
}

void SourcePanelState::installBrowserActions()
{
    browser_->setOnPreview(guarded(&SourcePanelState::previewBrowserFile));
}

// ---- What the source is

bool SourcePanelState::hasSource() const
{
    if (sourceMode_ == SourceMode::instrument)
        return instrument_->descriptor().has_value();
    // Browser mode ends up here too and answers for the loaded sample, so this can be true while
    // canEvolveFromSource, which then asks for a selected sound file, is false.
    return source_.has_value();
}

bool SourcePanelState::canEvolveFromSource() const
{
    if (sourceMode_ == SourceMode::browser)
        return browserAudioSelection().has_value();
    return hasSource();
}

std::optional<QString> SourcePanelState::browserAudioSelection() const
{
    const std::optional<QString>& selection = browser_->selection();
    if (sourceMode_ != SourceMode::browser || !selection)
        return std::nullopt;
    // The selection is a bare path without a kind, so it is looked up in the listing; a selected
    // folder or document matches by path but not by kind and gives none.
    for (const FileBrowserModel::Entry& entry : browser_->entries()) {
        if (entry.url == *selection && entry.kind == FileBrowserModel::Kind::audio)
            return selection;
    }
    return std::nullopt;
}

std::optional<QString> SourcePanelState::sourceName() const
{
    if (sourceMode_ == SourceMode::instrument) {
        if (instrument_->descriptor())
            return QString::fromStdString(instrument_->descriptor()->name);
        // An empty instrument slot has no name even when a sample is loaded; the sample's name is
        // not used as a fallback in this mode.
        return std::nullopt;
    }
    if (source_)
        return RenderExport::withoutPathExtension(source_->fileName);
    return std::nullopt;
}

// ---- What the panel shows, and its drops, picks, loads and previews

SourcePanelState::UsedPart SourcePanelState::sampleUsedPart() const
{
    // Written as a negated comparison so that a NaN duration is caught along with zero and
    // negative ones, since the length is a divisor below. The default result is the whole file, 0
    // to 1.
    if (!source_ || !(source_->duration > 0))
        return {};
    const double duration = source_->duration;
    const SampleSettings clamped = sampleSettings_.clamped(duration);
    // If clamped leaves them alone, a start of 1 s and an end of 3 s in a 4 s sample give 0.25 and
    // 0.75.
    return { std::clamp(clamped.start / duration, 0.0, 1.0), std::clamp(clamped.end / duration, 0.0, 1.0) };
}

bool SourcePanelState::isOriginalPlaying() const
{
    if (sourceMode_ == SourceMode::instrument || !source_)
        return false;
    // The match is by identifier, not by file: a browser preview of the same file plays under its
    // own identifier and does not count.
    return audioEngine_.currentlyPlayingID() == source_->sound.id && !audioEngine_.isPaused();
}

bool SourcePanelState::showsSamplerSettings() const
{
    return keyboardFocus_.is(FocusedPanel::source) && sourceMode_ == SourceMode::sample && source_;
}

void SourcePanelState::dropSampleFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // Local regular files only: nothing remote is fetched, and a pipe or
        // device named like a sound file is passed over like a folder, so the
        // next file of the drop can load.
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        // The name is tested first, so stat runs only for files with a fitting extension, in
        // capitals or not.
        if (!supportedAudioExtensions().contains(file.suffix().toLower()) || !isRegularFile(file.filePath()))
            continue;
        startDetached(loadSample(file.filePath()), QStringLiteral("loading the dropped sample"), &failureNotices_);
        // The first acceptable file ends the search, even if its load fails later; the remaining
        // files are not tried then.
        return;
    }
}

void SourcePanelState::loadDroppedAudioFile(const QUrl& url)
{
    // Only a file on this machine: nothing remote is fetched. The reader itself
    // refuses what is not a regular file.
    if (runState_.isEvolving() || !url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (!supportedAudioExtensions().contains(QFileInfo(path).suffix().toLower()))
        return;
    startDetached(loadSampleAndShow(path), QStringLiteral("loading the sample"), &failureNotices_);
}

void SourcePanelState::useRenderAsSample(const QUuid& renderID)
{
    if (runState_.isEvolving() || runState_.isApplyingDocument())
        return;
    const std::optional<std::pair<SoundItem, int>> found = renderColumns_.renderWithColumn(renderID);
    if (!found)
        return;
    std::optional<SourceSample> sample = SourceSample::fromRender(found->first);
    if (!sample)
        return;
    // The drag that carried the render then does not count as an export.
    renderExport_.setDroppedInternally(true);
    // The source is in place before the tab changes, so whatever reacts to the mode signal already
    // finds the new sample. The explicit focus call afterwards covers focus that was on neither
    // the source nor the browser.
    setSource(std::move(*sample));
    setSourceMode(SourceMode::sample);
    keyboardFocus_.setPanel(FocusedPanel::source);
}

void SourcePanelState::selectInstrumentSlot()
{
    chainPanel_.setSelectedModuleID(instrument_->id());
    keyboardFocus_.setPanel(FocusedPanel::source);
}

void SourcePanelState::pickInstrument(PluginDescriptor descriptor)
{
    setShowInstrumentPicker(false);
    // The name has to be read here, before the descriptor is moved into load below.
    renderExport_.followSource(QString::fromStdString(descriptor.name));
    chainPanel_.setSelectedModuleID(instrument_->id());
    startDetached(instrument_->load(std::move(descriptor), true), QStringLiteral("loading the instrument"),
        &failureNotices_);
}

QCoro::Task<bool> SourcePanelState::loadSample(QString path)
{
    // Two loads may overlap; a slow older one must not replace the newer sample.
    sampleLoadToken_ = QUuid::createUuid();
    // This is a plain function, not a coroutine, so no frame keeps a raw `this`; the static
    // coroutine gets a guarded pointer and its own copy of the token.
    return loadSampleFile(QPointer<SourcePanelState>(this), std::move(path), sampleLoadToken_);
}

void SourcePanelState::dropPendingSampleLoads()
{
    // No load holds the fresh token, so each pending one fails its comparison in loadSampleFile.
    // The reads themselves still run to their end.
    sampleLoadToken_ = QUuid::createUuid();
}

QFuture<SourcePanelState::FileRead> SourcePanelState::readOnRenderPool(const QString& path) const
{
    // Called on a render thread.
    const auto read = [](const AudioFileReader& reader, const QString& file, double maxSeconds) -> FileRead {
        // A standard exception becomes an empty buffer with its text, so the awaiting coroutines
        // test a value instead of catching.
        try {
            return { reader(file, maxSeconds), {} };
        } catch (const std::exception& error) {
            return { nullptr, QString::fromUtf8(error.what()) };
        }
    };
    // The length limit is fetched here, by the caller, when the read is requested, not later on
    // the render thread.
    return RenderThreadPool::run(read, audioFileReader_, path, AppSettings::maxFileSeconds());
}

QCoro::Task<bool> SourcePanelState::loadSampleFile(QPointer<SourcePanelState> self, QString path, QUuid token)
{
    // Up to the co_await the pointer needs no test, because the task starts at once inside the
    // caller's own call. After it the panel may be gone.
    const QString fileName = QFileInfo(path).fileName();
    // A document being opened restores its own sample.
    if (self->runState_.isApplyingDocument()) {
        self->failureNotices_.add(FailureNotices::sampleNotLoadedHeading(), { sampleRefusedLine(fileName) });
        co_return false;
    }
    QFuture<FileRead> reading = self->readOnRenderPool(path);
    const FileRead outcome = co_await reading;
    // This comes before the token test, so an unreadable file is reported even when a newer load
    // has started. The line is printed even without a panel; only the notice needs one.
    if (!outcome.buffer) {
        const std::string line = audioFileFailureLine(fileName, outcome.error);
        std::cout << line << std::endl;
        if (self)
            self->failureNotices_.add(FailureNotices::audioFileHeading(), { line });
        co_return false;
    }
    // The pointer is tested before the token is read through it. If load A takes a token and then
    // load B another, A ending last finds B's token and leaves B's sample alone.
    if (!self || self->sampleLoadToken_ != token)
        co_return false;
    self->setSource(SourceSample::make(outcome.buffer, fileName, path));
    self->renderExport_.followSource(fileName);
    co_return true;
}

QCoro::Task<> SourcePanelState::loadSampleAndShow(QString path)
{
    return showLoadedSample(QPointer<SourcePanelState>(this), std::move(path));
}

QCoro::Task<> SourcePanelState::showLoadedSample(QPointer<SourcePanelState> self, QString path)
{
    QCoro::Task<bool> loading = self->loadSample(std::move(path));
    const bool loaded = co_await std::move(loading);
    // False covers refused, unreadable and overtaken loads alike, so only the load that really set
    // the source moves the tab and the keyboard.
    if (!loaded || !self)
        co_return;
    self->setSourceMode(SourceMode::sample);
    self->keyboardFocus_.setPanel(FocusedPanel::source);
}

void SourcePanelState::setSource(SourceSample sample)
{
    audioEngine_.stop();
    // Taken before the sample is moved away, as the neutral settings need it afterwards.
    const double duration = sample.duration;
    // An identical sample emits no sourceChanged here, yet the settings, the missing sample and
    // the selection below are still reset.
    setSourceSample(std::move(sample));
    setSampleSettings(SampleSettings::neutral(duration));
    setMissingSample(std::nullopt);
    // The next Evolve starts from the new source.
    renderColumns_.setSelectedSoundID(std::nullopt);
    renderColumns_.setSelectedSoundIDs({});
}

void SourcePanelState::previewBrowserFile(const QString& path)
{
    // A new token also makes a pending instrument note render stale.
    const QUuid token = QUuid::createUuid();
    // Set before the read begins, so that playBrowserFile compares its copy with this request or a
    // later one.
    runState_.setNoteRenderToken(token);
    startDetached(playBrowserFile(QPointer<SourcePanelState>(this), path, token), QStringLiteral("playing the file"),
        &failureNotices_);
}

QCoro::Task<> SourcePanelState::playBrowserFile(QPointer<SourcePanelState> self, QString path, QUuid token)
{
    QFuture<FileRead> reading = self->readOnRenderPool(path);
    const FileRead outcome = co_await reading;
    // Of three files previewed before the first read ends, only the third plays, in whatever order
    // the reads finish.
    if (!outcome.buffer || !self || self->runState_.noteRenderToken() != token)
        co_return;
    // The sound the file would be as the source, with an identifier of its own.
    self->audioEngine_.play(SourceSample::make(outcome.buffer, QFileInfo(path).fileName(), path).sound);
}

void SourcePanelState::openDocument(const QString& path)
{
    // Calling an empty std::function throws, so a hook that was not given is skipped.
    if (hooks_.openDocument)
        hooks_.openDocument(path);
}

// ---- MIDI files and plug-in presets

void SourcePanelState::importMIDI()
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
    // Reached only after a successful import, so a cancelled panel or a refused file leaves the
    // tab and the selected slot as they were.
    setSourceMode(SourceMode::instrument);
    chainPanel_.setSelectedModuleID(instrument_->id());
    if (!layout_.visiblePanels().contains(Panel::parameters))
        layout_.setVisible(true, Panel::parameters);
}

void SourcePanelState::exportMIDI()
{
    const std::optional<MIDISequence>& current = instrument_->midiSequence();
    if (!current || current->notes.empty()) {
        runAlert({ Alert::Style::informational, QStringLiteral("There are no MIDI notes to export"),
            QStringLiteral("Write notes in the MIDI editor, or import a MIDI file, and try again."), {} });
        return;
    }
    // `current` refers into the instrument, whose notes could change while the save panel is open;
    // the copy fixes what gets written.
    const MIDISequence sequence = *current;
    // The sequence's name is the user's text: never a path.
    QString name = sequence.name;
    // A sequence named "Take 5/4" is offered as "Take 5-4.mid".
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
        // The chain stops at the first failure, a short write included, so commit runs only after
        // every byte was accepted. Without a commit, QSaveFile discards its temporary file and an
        // existing file keeps its contents.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            failure = file.errorString();
    }
    if (!failure.isEmpty())
        runAlert({ Alert::Style::warning, QStringLiteral("The MIDI file could not be saved."), failure, {} });
}

void SourcePanelState::exportPreset()
{
    const std::shared_ptr<PluginModuleInstance> slot = chainPanel_.selectedSlot();
    // Repeats the condition registered for the command, so a direct call without a suitable slot
    // does nothing.
    if (slot && slot->presets().fileExtension())
        if (hooks_.exportPluginPreset)
            hooks_.exportPluginPreset(slot);
}

void SourcePanelState::registerCommands(CommandRegistry& commands)
{
    commands.add(CommandID::importMIDI, guarded(&SourcePanelState::importMIDI));
    commands.add(CommandID::exportMIDI, guarded(&SourcePanelState::exportMIDI));
    // The condition looks up the selected slot each time it is called instead of capturing one at
    // registration, so it follows the selection.
    commands.add(CommandID::exportPreset, guarded(&SourcePanelState::exportPreset), guarded([](SourcePanelState& live) {
        const std::shared_ptr<PluginModuleInstance> slot = live.chainPanel_.selectedSlot();
        return slot && slot->presets().fileExtension().has_value();
    }));
}
