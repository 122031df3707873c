// MainState: writing renders to audio files in the export folder, by the
// user's commands and for every new generation, and choosing the output folder.

#include "app/main/MainState.h"

#include "app/services/FileDialogs.h"
#include "core/AppSettings.h"
#include "core/RenderThreadPool.h"
#include "engine/AudioFileExport.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/qtconcurrenttask.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

// What one run wrote: the renders and the file of each, and the line of each
// render that could not be written.
struct ExportOutcome {
    std::set<QUuid> ids;
    std::map<QUuid, QString> urls;
    std::vector<std::string> failureLines;
};

// Called on a render thread. The preferences are read for each file, so a
// change during a run holds from the next file on.
ExportOutcome writeRenders(const std::vector<SoundItem>& renders, const QString& folder, bool manual)
{
    ExportOutcome outcome;
    for (const SoundItem& render : renders) {
        try {
            outcome.urls[render.id] = exportRender(render, folder, AppSettings::exportFormat(),
                AppSettings::exportBitDepth(), AppSettings::exportSubfolders());
            outcome.ids.insert(render.id);
        } catch (const std::exception& error) {
            const std::string line = std::string(manual ? "Failed to export " : "Auto export failed for ")
                + render.title().toStdString() + ": " + error.what();
            // Written at once, so the lines of runs in parallel never mix.
            std::cout << line + "\n" << std::flush;
            outcome.failureLines.push_back(line);
        }
    }
    return outcome;
}

} // namespace

void MainState::exportSounds(std::vector<SoundItem> renders)
{
    startExport(std::move(renders), true);
}

void MainState::exportSelected()
{
    exportSounds(renderColumns_->selectedRenders());
}

void MainState::exportColumn()
{
    if (std::optional<std::vector<SoundItem>> column = renderColumns_->selectedColumnRenders())
        exportSounds(std::move(*column));
}

void MainState::exportAll()
{
    std::vector<SoundItem> renders;
    for (const std::vector<SoundItem>& column : renderColumns_->columns())
        renders.insert(renders.end(), column.begin(), column.end());
    exportSounds(std::move(renders));
}

void MainState::autoExportGeneration(std::vector<SoundItem> renders)
{
    startExport(std::move(renders), false);
}

void MainState::startExport(std::vector<SoundItem> renders, bool manual)
{
    if (renders.empty())
        return;
    if (manual) {
        ++runningManualExports_;
        setIsExporting(true);
    }
    // The folder of this moment: moving the output folder later does not move the run.
    QCoro::Task<> running = runExport(QPointer<MainState>(this), std::move(renders), exportFolder(), manual);
}

QCoro::Task<> MainState::runExport(QPointer<MainState> state, std::vector<SoundItem> renders, QString folder, bool manual)
{
    // An automatic run yields to the renders of the next generation.
    QFuture<ExportOutcome> writing = QtConcurrent::task(&writeRenders)
                                         .withArguments(std::move(renders), std::move(folder), manual)
                                         .onThreadPool(RenderThreadPool::shared())
                                         .withPriority(manual ? 0 : -1)
                                         .spawn();
    const ExportOutcome outcome = co_await writing;
    if (!state)
        co_return;
    // A render deleted meanwhile is simply not found.
    state->renderColumns_->markExported(outcome.ids, outcome.urls);
    if (manual) {
        --state->runningManualExports_;
        state->setIsExporting(state->runningManualExports_ > 0);
    }
    // During a run the lines wait for its end, so that its exports say it once.
    state->failureNotices_.add(FailureNotices::exportHeading(), outcome.failureLines);
}

void MainState::chooseOutputFolder()
{
    const std::optional<QString> folder = chooseFolder(QStringLiteral("Output Folder"), outputFolderURL_);
    if (!folder)
        return;
    setOutputFolderURL(*folder);
    setHasCustomOutputFolder(true);
}
