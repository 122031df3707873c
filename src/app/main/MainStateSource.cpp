// MainState: what the source panel shows and what its drops, picks, loads and
// the file browser's previews do.

#include "app/main/MainState.h"

#include "audio/AudioPlaybackEngine.h"
#include "chain/PluginModuleInstance.h"
#include "core/AppSettings.h"
#include "core/RenderThreadPool.h"
#include "engine/AudioFileImport.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <iostream>

#include <sys/stat.h>

namespace {

// A regular file, links followed. Looks at the file without opening it: opening
// a pipe waits for a writer.
bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

MainState::UsedPart MainState::sampleUsedPart() const
{
    if (!source_ || !(source_->duration > 0))
        return {};
    const double duration = source_->duration;
    const SampleSettings clamped = sampleSettings_.clamped(duration);
    return { std::clamp(clamped.start / duration, 0.0, 1.0), std::clamp(clamped.end / duration, 0.0, 1.0) };
}

bool MainState::isOriginalPlaying() const
{
    if (sourceMode_ == SourceMode::instrument || !source_)
        return false;
    return audioEngine_->currentlyPlayingID() == source_->sound.id && !audioEngine_->isPaused();
}

bool MainState::showsSamplerSettings() const
{
    return keyFocus_ == KeyboardFocus::source && sourceMode_ == SourceMode::sample && source_;
}

void MainState::dropSampleFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // Local regular files only: nothing remote is fetched, and a pipe or
        // device named like a sound file is passed over like a folder, so the
        // next file of the drop can load.
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        if (!supportedAudioExtensions().contains(file.suffix().toLower()) || !isRegularFile(file.filePath()))
            continue;
        QCoro::Task<bool> loading = loadSample(file.filePath());
        return;
    }
}

void MainState::loadDroppedAudioFile(const QUrl& url)
{
    // Only a file on this machine: nothing remote is fetched. The reader itself
    // refuses what is not a regular file.
    if (evolveSession_->isEvolving() || !url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (!supportedAudioExtensions().contains(QFileInfo(path).suffix().toLower()))
        return;
    QCoro::Task<> loading = loadSampleAndShow(path);
}

void MainState::useRenderAsSample(const QUuid& renderID)
{
    if (evolveSession_->isEvolving() || isApplyingDocument_)
        return;
    const std::optional<std::pair<SoundItem, int>> found = renderColumns_->renderWithColumn(renderID);
    if (!found)
        return;
    std::optional<SourceSample> sample = SourceSample::fromRender(found->first);
    if (!sample)
        return;
    // The drag that carried the render then does not count as an export.
    renderExport_->setDroppedInternally(true);
    setSource(std::move(*sample));
    setSourceMode(SourceMode::sample);
    setKeyFocus(KeyboardFocus::source);
}

void MainState::selectInstrumentSlot()
{
    setSelectedModuleID(instrument_->id());
    setKeyFocus(KeyboardFocus::source);
}

void MainState::pickInstrument(PluginDescriptor descriptor)
{
    setShowInstrumentPicker(false);
    renderExport_->followSource(QString::fromStdString(descriptor.name));
    setSelectedModuleID(instrument_->id());
    QCoro::Task<> loading = instrument_->load(std::move(descriptor), true);
}

QCoro::Task<bool> MainState::loadSample(QString path)
{
    // Two loads may overlap; a slow older one must not replace the newer sample.
    sampleLoadToken_ = QUuid::createUuid();
    return loadSampleFile(QPointer<MainState>(this), std::move(path), sampleLoadToken_);
}

QFuture<MainState::FileRead> MainState::readOnRenderPool(const QString& path) const
{
    // Called on a render thread.
    const auto read = [](const AudioFileReader& reader, const QString& file, double maxSeconds) -> FileRead {
        try {
            return { reader(file, maxSeconds), {} };
        } catch (const std::exception& error) {
            return { nullptr, QString::fromUtf8(error.what()) };
        }
    };
    return RenderThreadPool::run(read, audioFileReader_, path, AppSettings::maxFileSeconds());
}

QCoro::Task<bool> MainState::loadSampleFile(QPointer<MainState> state, QString path, QUuid token)
{
    // A document being applied restores its own sample.
    if (state->isApplyingDocument_)
        co_return false;
    const QString fileName = QFileInfo(path).fileName();
    QFuture<FileRead> reading = state->readOnRenderPool(path);
    const FileRead outcome = co_await reading;
    if (!outcome.buffer) {
        const std::string line = audioFileFailureLine(fileName, outcome.error);
        std::cout << line << std::endl;
        if (state)
            state->failureNotices_.add(FailureNotices::audioFileHeading(), { line });
        co_return false;
    }
    if (!state || state->sampleLoadToken_ != token)
        co_return false;
    state->setSource(SourceSample::make(outcome.buffer, fileName, path));
    state->renderExport_->followSource(fileName);
    co_return true;
}

QCoro::Task<> MainState::loadSampleAndShow(QString path)
{
    return loadSampleThen(QPointer<MainState>(this), std::move(path), false);
}

QCoro::Task<> MainState::loadSampleAndEvolve(QString path)
{
    return loadSampleThen(QPointer<MainState>(this), std::move(path), true);
}

QCoro::Task<> MainState::loadSampleThen(QPointer<MainState> state, QString path, bool evolve)
{
    QCoro::Task<bool> loading = state->loadSample(std::move(path));
    const bool loaded = co_await std::move(loading);
    if (!loaded || !state)
        co_return;
    if (evolve) {
        // The load cleared the selection, so the Evolve starts from the new source.
        state->evolveSession_->evolve();
    } else {
        state->setSourceMode(SourceMode::sample);
        state->setKeyFocus(KeyboardFocus::source);
    }
}

void MainState::setSource(SourceSample sample)
{
    audioEngine_->stop();
    const double duration = sample.duration;
    setSourceSample(std::move(sample));
    setSampleSettings(SampleSettings::neutral(duration));
    setMissingSample(std::nullopt);
    // The next Evolve starts from the new source.
    renderColumns_->setSelectedSoundID(std::nullopt);
    renderColumns_->setSelectedSoundIDs({});
    syncEvolveMenu();
}

void MainState::previewBrowserFile(const QString& path)
{
    // A new token also makes a pending instrument note render stale.
    const QUuid token = QUuid::createUuid();
    evolveSession_->setNoteRenderToken(token);
    QCoro::Task<> previewing = playBrowserFile(QPointer<MainState>(this), path, token);
}

QCoro::Task<> MainState::playBrowserFile(QPointer<MainState> state, QString path, QUuid token)
{
    QFuture<FileRead> reading = state->readOnRenderPool(path);
    const FileRead outcome = co_await reading;
    if (!outcome.buffer || !state || state->evolveSession_->noteRenderToken() != token)
        co_return;
    // The sound the file would be as the source, with an identifier of its own.
    state->audioEngine_->play(SourceSample::make(outcome.buffer, QFileInfo(path).fileName(), path).sound);
}

void MainState::activateBrowserEntry(const FileBrowserModel::Entry& entry)
{
    switch (entry.kind) {
    case FileBrowserModel::Kind::folder:
        return;
    case FileBrowserModel::Kind::audio:
        if (!evolveSession_->isEvolving()) {
            QCoro::Task<> loading = loadSampleAndEvolve(entry.url);
        }
        return;
    case FileBrowserModel::Kind::project:
        if (hooks_.openDocument)
            hooks_.openDocument(entry.url);
        return;
    }
}

void MainState::installBrowserActions()
{
    browser_->setOnPreview(guarded(&MainState::previewBrowserFile));
    browser_->setOnActivate(guarded(&MainState::activateBrowserEntry));
}
