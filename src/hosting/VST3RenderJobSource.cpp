/*
 * Captures the editor instance's settings once, in an object whose fields are const, so that jobs
 * can be built from it later on other threads. Both job factories just pass this object on; the
 * state is loaded and the touched values applied when a render instance is made.
 */
#include "hosting/VST3RenderJobSource.h"

#include "core/Tempo.h"
#include "hosting/VST3NoteRenderJob.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3PluginRenderJob.h"

std::shared_ptr<const VST3RenderJobSource> VST3RenderJobSource::take(VST3PluginBackend& backend)
{
    backend.settle();
    const VST3PluginHost& editor = *backend.editorHost();
    std::vector<std::pair<uint32_t, double>> touched;
    for (const uint64_t id : backend.touchedParameterIDs()) {
        // Narrowed here because the stored pairs go to the host as they are: 0x100000005 is kept
        // as 5.
        const auto bridgeID = static_cast<uint32_t>(id & 0xFFFFFFFFu);
        touched.emplace_back(bridgeID, editor.normalizedValueForParameter(bridgeID));
    }
    // A missing component state does not fail here; it is stored as an empty optional and surfaces
    // as noComponentState when an instance is made.
    return std::make_shared<const VST3RenderJobSource>(backend.renderPool(), editor.saveComponentState(),
        std::move(touched), Tempo::shared().bpm(), backend.isInstrument(), editor.pluginName());
}

VST3RenderJobSource::VST3RenderJobSource(std::shared_ptr<VST3RenderPool> pool, std::optional<QByteArray> componentState,
    std::vector<std::pair<uint32_t, double>> touchedValues, double tempo, bool isInstrument, std::string pluginName)
    : pool_(std::move(pool))
    , componentState_(std::move(componentState))
    , touchedValues_(std::move(touchedValues))
    , tempo_(tempo)
    , isInstrument_(isInstrument)
    , pluginName_(std::move(pluginName))
{
}

std::shared_ptr<PluginRenderJob> VST3RenderJobSource::makeRenderJob(const std::vector<uint64_t>& parameterIDs,
    double deviation, const ModulationSetup& modulation) const
{
    return VST3PluginRenderJob::make(*this, parameterIDs, deviation, modulation);
}

std::shared_ptr<NoteRenderJob> VST3RenderJobSource::makeNoteRenderJob(const std::vector<uint64_t>& parameterIDs,
    double deviation, const ModulationSetup& modulation) const
{
    return VST3NoteRenderJob::make(*this, parameterIDs, deviation, modulation);
}
