#pragma once

// Shared pieces of the evolution tests: slots holding real built-in modules or
// scripted hosted plug-ins, a scripted effect job, and a short generated WAV.

#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "engine/AudioFileImport.h"
#include "engine/SoundItem.h"
#include "support/TestSignals.h"

#include "support/WaitForTask.h"

#include <QString>
#include <QTemporaryDir>

#include <sndfile.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace EvolutionTest {

// An effect job whose render the test scripts; records its mutations. Thread-safe
// enough for one render at a time plus main-thread reads after it ended.
class ScriptedEffectJob final : public PluginRenderJob {
public:
    using Render = std::function<AudioBufferPtr(const AudioBufferPtr& input)>;
    ScriptedEffectJob(Render render, std::map<uint64_t, double> values)
        : render_(std::move(render))
        , values_(std::move(values))
    {
    }
    AudioBufferPtr render(const AudioBufferPtr& input) override
    {
        {
            std::lock_guard lock(mutex_);
            ++renders_;
        }
        return render_ ? render_(input) : input;
    }
    std::map<uint64_t, double> normalizedValues() const override { return values_; }
    void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) override
    {
        mutations.emplace_back(parameterIDs, deviation);
    }
    int renders() const
    {
        std::lock_guard lock(mutex_);
        return renders_;
    }

    std::vector<std::pair<std::vector<uint64_t>, double>> mutations;

private:
    Render render_;
    std::map<uint64_t, double> values_;
    mutable std::mutex mutex_;
    int renders_ = 0;
};

// A hosted plug-in's backend whose jobs the test makes: two parameters, both lit.
// Jobs are made on render threads, several at a time; the maker and the record
// of deviations are guarded.
class JobBackend final : public PluginBackend {
public:
    using MakeJob = std::function<std::shared_ptr<PluginRenderJob>(const std::vector<uint64_t>& parameterIDs, double deviation)>;
    explicit JobBackend(MakeJob jobMaker) : makeJob(std::move(jobMaker)) { }

    QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() override
    {
        co_return std::shared_ptr<PluginEditorView>();
    }
    bool attachPreparedEditor() override { return false; }
    void closeEditor() override { }
    bool setParameterEditHandler(ParameterEditHandler) override { return false; }
    void removeParameterEditHandler() override { }
    std::shared_ptr<const RenderJobSource> renderJobSource() override
    {
        return std::make_shared<FunctionRenderJobSource>(
            [this](const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup&) {
                std::lock_guard lock(mutex);
                deviations.push_back(deviation);
                return makeJob ? makeJob(parameterIDs, deviation) : nullptr;
            });
    }
    std::optional<double> defaultNormalizedValue(uint64_t) const override { return 0.5; }
    std::optional<double> normalizedValue(uint64_t) const override { return 0.5; }
    void setNormalizedValue(uint64_t, double) override { }
    std::optional<std::string> displayString(uint64_t) const override { return std::nullopt; }
    std::optional<QByteArray> saveState() const override { return std::nullopt; }
    bool loadState(const QByteArray&) override { return false; }
    std::vector<PluginParameterInfo> genericEditorParameters() const override { return numberedParameters(2, 2); }
    std::vector<PluginParameterInfo> parameters() const override { return numberedParameters(2, 2); }
    bool hasEditor() const override { return false; }
    bool isModulatable(uint64_t) const override { return true; }
    void setEditorAudioRunning(bool) override { }
    bool editorIsRunning() const override { return false; }
    void setParameterListHandlers(ParameterListHandler) override { }

    MakeJob makeJob;
    std::vector<double> deviations;
    std::mutex mutex;
};

// A job maker giving scripted jobs that report values {0: a, 1: b}.
inline JobBackend::MakeJob scriptedJobs(ScriptedEffectJob::Render render, double a = 0.25, double b = 0.75,
    std::vector<std::shared_ptr<ScriptedEffectJob>>* made = nullptr)
{
    return [render, a, b, made](const std::vector<uint64_t>&, double) {
        auto job = std::make_shared<ScriptedEffectJob>(render, std::map<uint64_t, double> { { 0, a }, { 1, b } });
        if (made)
            made->push_back(job);
        return job;
    };
}

// Hands out the backends registered by name for VST3 descriptors while it lives.
class HostedPlugins {
public:
    HostedPlugins()
        : maker_(PluginDescriptor::Format::vst3, makerGiving([this](const PluginDescriptor& descriptor) {
            return backends_.at(descriptor.name);
        }))
    {
    }
    std::shared_ptr<PluginModuleInstance> slot(const std::string& name, std::shared_ptr<PluginBackend> backend)
    {
        backends_[name] = std::move(backend);
        auto slot = std::make_shared<PluginModuleInstance>();
        waitForTask(slot->load(vst3Descriptor(name), false));
        return slot;
    }

private:
    std::map<std::string, std::shared_ptr<PluginBackend>> backends_;
    ScopedHostedMaker maker_;
};

inline std::shared_ptr<PluginModuleInstance> moduleSlot(ModuleType type, const std::string& name)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(type, name), false));
    return slot;
}

// Writes a stereo 16-bit WAV of a 440 Hz sine at half scale. True on success.
inline bool writeSineWAV(const QString& path, double seconds, int sampleRate)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto frames = static_cast<sf_count_t>(seconds * sampleRate);
    const AudioBufferPtr tone = TestSignals::sine(2, frames, sampleRate, 440, 0.5f);
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = tone->channel(static_cast<int>(i % 2))[i / 2];
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

// The sound of a loaded sample: a generated WAV read back through the importer.
inline SoundItem sourceSound(const QTemporaryDir& folder, double seconds = 0.2, int sampleRate = 8000)
{
    const QString path = folder.filePath("source.wav");
    SoundItem sound;
    if (!writeSineWAV(path, seconds, sampleRate))
        return sound;
    sound.buffer = readAudioFile(path, 60);
    sound.plainTitle = "source";
    sound.rootTitle = "source";
    return sound;
}

} // namespace EvolutionTest
