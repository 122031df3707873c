#include "hosting/audiounit/AUPluginRenderJob.h"

#include "core/ParameterMutation.h"
#include "hosting/audiounit/AudioUnit.h"
#include "hosting/audiounit/AudioUnitOfflineRendering.h"

AUPluginRenderJob::AUPluginRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit,
    std::map<uint64_t, AUParameterBase> parameterBases, std::optional<AUModulationContext> modulation, double tempo)
    : renderAudioUnit_(std::move(renderAudioUnit))
    , parameterBases_(std::move(parameterBases))
    , modulation_(std::move(modulation))
    , tempo_(tempo)
{
}

AudioBufferPtr AUPluginRenderJob::render(const AudioBufferPtr& input)
{
    return renderAudioUnitOffline(*renderAudioUnit_, input, modulation_ ? &*modulation_ : nullptr, tempo_);
}

std::map<uint64_t, double> AUPluginRenderJob::normalizedValues() const
{
    std::map<uint64_t, double> values;
    for (const auto& [id, base] : parameterBases_)
        values[id] = base.scale.normalize(base.value);
    return values;
}

QCoro::Task<> AUPluginRenderJob::mutate(std::vector<uint64_t> parameterIDs, double deviation)
{
    const std::shared_ptr<AudioUnitParameterTree> tree = renderAudioUnit_->parameterTree();
    if (!tree)
        co_return;
    for (const uint64_t id : parameterIDs) {
        const auto base = parameterBases_.find(id);
        AudioUnitParameter* parameter = tree->parameterWithAddress(id);
        if (base == parameterBases_.end() || !parameter)
            continue;
        const AUParameterScale& scale = base->second.scale;
        const double plain = scale.denormalize(mutateValue(scale.normalize(base->second.value), deviation, 0, 1));
        parameter->setValue(static_cast<float>(plain));
        if (modulation_ && modulation_->scales.contains(id))
            modulation_->runtime->setBase(id, modulation_->scales.at(id).normalize(plain));
    }
}
