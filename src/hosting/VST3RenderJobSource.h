#pragma once

#include "chain/RenderJobSource.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NoteRenderJob;
class VST3PluginBackend;
class VST3RenderPool;

// The editor instance's settings as its renders take them: its component state
// and the value of every touched parameter, read on the main thread after the
// backend settled, with the project tempo of that moment. Jobs made from it load
// them into render instances of the backend's pool, on whatever thread makes the
// job, so the editor instance is never touched off the main thread.
class VST3RenderJobSource final : public RenderJobSource {
public:
    // Settles the backend and reads its editor instance. Main thread.
    static std::shared_ptr<const VST3RenderJobSource> take(VST3PluginBackend& backend);

    // A VST3PluginRenderJob; none when the editor instance gave no state, no
    // render instance can be had or it refuses the state. Any thread.
    std::shared_ptr<PluginRenderJob> makeRenderJob(const std::vector<uint64_t>& parameterIDs, double deviation,
        const ModulationSetup& modulation) const override;
    // A VST3NoteRenderJob, or none with a line in the "instrument-render"
    // diagnostics saying why. Any thread.
    std::shared_ptr<NoteRenderJob> makeNoteRenderJob(const std::vector<uint64_t>& parameterIDs, double deviation,
        const ModulationSetup& modulation) const;

    const std::shared_ptr<VST3RenderPool>& pool() const { return pool_; }
    // None when the editor instance gave nothing.
    const std::optional<QByteArray>& componentState() const { return componentState_; }
    // Every touched parameter with the editor instance's value of it (32-bit
    // identifiers, as the bridge takes them).
    const std::vector<std::pair<uint32_t, double>>& touchedValues() const { return touchedValues_; }
    double tempo() const { return tempo_; }
    bool isInstrument() const { return isInstrument_; }
    const std::string& pluginName() const { return pluginName_; }

    VST3RenderJobSource(std::shared_ptr<VST3RenderPool> pool, std::optional<QByteArray> componentState,
        std::vector<std::pair<uint32_t, double>> touchedValues, double tempo, bool isInstrument, std::string pluginName);

private:
    const std::shared_ptr<VST3RenderPool> pool_;
    const std::optional<QByteArray> componentState_;
    const std::vector<std::pair<uint32_t, double>> touchedValues_;
    const double tempo_;
    const bool isInstrument_;
    const std::string pluginName_;
};
