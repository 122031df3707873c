/*
 * Gives the answers of a backend that does not override the optional requests: no class
 * identifier, no note render job, no preset bytes, empty diagnostics. An effect render job is
 * instead made from the backend's current settings source, and none results without a source.
 */
#include "chain/PluginBackend.h"

#include "chain/NoteRenderJob.h"
#include "chain/PluginRenderJob.h"

std::shared_ptr<PluginRenderJob> PluginBackend::makeRenderJob(const std::vector<uint64_t>& parameterIDs,
    double deviation, const ModulationSetup& modulation)
{
    const std::shared_ptr<const RenderJobSource> source = renderJobSource();
    return source ? source->makeRenderJob(parameterIDs, deviation, modulation) : nullptr;
}

std::optional<std::string> PluginBackend::classID() const
{
    return std::nullopt;
}

QCoro::Task<std::shared_ptr<NoteRenderJob>> PluginBackend::makeNoteRenderJob(std::vector<uint64_t>, double,
    ModulationSetup)
{
    co_return std::shared_ptr<NoteRenderJob>();
}

QCoro::Task<std::optional<QByteArray>> PluginBackend::vstPresetData()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> PluginBackend::auPresetData()
{
    co_return std::nullopt;
}

std::string PluginBackend::diagnostics() const
{
    return {};
}

void PluginEditorView::setPreferredContentSize(QSizeF size)
{
    if (size == preferredContentSize_)
        return;
    // Stored before the observer runs, so the observer reads the new size, and setting that same
    // size again from inside it returns early.
    preferredContentSize_ = size;
    if (preferredSizeObserver_) {
        // A copy: the observer may replace itself.
        const std::function<void()> observer = preferredSizeObserver_;
        observer();
    }
}
