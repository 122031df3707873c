#pragma once

// Shared pieces of the slot and chain tests: a backend whose parameters and
// answers a test sets, a counter of the application's notifications, and
// descriptors.

#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginDescriptor.h"
#include "chain/PluginRenderJob.h"
#include "core/NotificationHub.h"

#include <QObject>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Counts the notifications posted while it lives.
struct NotificationCounter {
    NotificationCounter()
    {
        QObject::connect(&NotificationHub::shared(), &NotificationHub::lfoConnectionsMayHaveChanged, &context,
            [this] { ++lfoConnections; });
        QObject::connect(&NotificationHub::shared(), &NotificationHub::midiSequenceChanged, &context,
            [this](QObject* slot) { midiSequenceObjects.push_back(slot); });
    }
    int lfoConnections = 0;
    std::vector<QObject*> midiSequenceObjects;
    QObject context;
};

// A job that renders its input unchanged and remembers the values it was made with.
class PassThroughJob final : public PluginRenderJob {
public:
    PassThroughJob(std::vector<uint64_t> madeWithIDs, double madeWithDeviation, ModulationSetup madeWithModulation)
        : parameterIDs(std::move(madeWithIDs))
        , deviation(madeWithDeviation)
        , modulation(std::move(madeWithModulation))
    {
    }
    AudioBufferPtr render(const AudioBufferPtr& input) override { return input; }
    std::map<uint64_t, double> normalizedValues() const override { return {}; }
    void mutate(const std::vector<uint64_t>&, double) override { }

    std::vector<uint64_t> parameterIDs;
    double deviation;
    ModulationSetup modulation;
};

// A hosted plug-in's backend as far as a slot sees it: parameters, values, texts
// and answers as the test sets them.
class ScriptedBackend final : public PluginBackend {
public:
    explicit ScriptedBackend(std::vector<PluginParameterInfo> offeredParameters = {}, bool* destroyed = nullptr)
        : offered(std::move(offeredParameters))
        , destroyed_(destroyed)
    {
    }
    ~ScriptedBackend() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() override
    {
        ++viewsMade;
        if (!makeView)
            co_return std::shared_ptr<PluginEditorView>();
        co_return co_await makeView();
    }
    bool attachPreparedEditor() override
    {
        ++attachCalls;
        return attaches;
    }
    void closeEditor() override { ++closeEditorCalls; }
    bool setParameterEditHandler(ParameterEditHandler handler) override
    {
        editHandler = std::move(handler);
        return reportsEdits;
    }
    void removeParameterEditHandler() override { ++editHandlerRemovals; }
    std::shared_ptr<const RenderJobSource> renderJobSource() override
    {
        return std::make_shared<FunctionRenderJobSource>(
            [makesJobs = makesJobs](const std::vector<uint64_t>& parameterIDs, double deviation,
                const ModulationSetup& modulation) -> std::shared_ptr<PluginRenderJob> {
                if (!makesJobs)
                    return nullptr;
                return std::make_shared<PassThroughJob>(parameterIDs, deviation, modulation);
            });
    }
    std::optional<double> defaultNormalizedValue(uint64_t) const override { return 0.5; }
    std::optional<double> normalizedValue(uint64_t parameterID) const override
    {
        ++valueReads;
        const auto found = values.find(parameterID);
        return found == values.end() ? std::nullopt : std::optional<double>(found->second);
    }
    void setNormalizedValue(uint64_t parameterID, double value) override { values[parameterID] = value; }
    std::optional<std::string> displayString(uint64_t parameterID) const override
    {
        const auto found = texts.find(parameterID);
        return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<QByteArray> saveState() const override { return savedState; }
    bool loadState(const QByteArray&) override { return false; }
    std::optional<std::string> classID() const override
    {
        if (!scriptedClassID)
            return std::nullopt;
        return *scriptedClassID;
    }
    std::vector<PluginParameterInfo> genericEditorParameters() const override { return offered; }
    std::vector<PluginParameterInfo> parameters() const override { return offered; }
    bool hasEditor() const override { return true; }
    bool isModulatable(uint64_t parameterID) const override { return !notModulatable.contains(parameterID); }
    QCoro::Task<std::optional<QByteArray>> vstPresetData() override { co_return presetBytes; }
    void setEditorAudioRunning(bool running) override { editorAudioCalls.push_back(running); }
    bool editorIsRunning() const override { return false; }
    void setParameterListHandlers(ParameterListHandler handler) override { listHandler = std::move(handler); }

    std::vector<PluginParameterInfo> offered;
    std::optional<std::string> scriptedClassID;
    std::set<uint64_t> notModulatable;
    std::map<uint64_t, double> values;
    std::map<uint64_t, std::string> texts;
    bool makesJobs = true;
    // What vstPresetData gives.
    std::optional<QByteArray> presetBytes = QByteArray("vst3 preset");
    // What saveState gives.
    std::optional<QByteArray> savedState;
    int editHandlerRemovals = 0;
    mutable int valueReads = 0;
    std::vector<bool> editorAudioCalls;
    ParameterListHandler listHandler;
    // The editor: the view makeEditorViewController gives (none without), the
    // answer of attachPreparedEditor, and the calls.
    std::function<QCoro::Task<std::shared_ptr<PluginEditorView>>()> makeView;
    bool attaches = true;
    int viewsMade = 0;
    int attachCalls = 0;
    int closeEditorCalls = 0;
    // Whether it reports edits in its editor, and the handler it was given.
    bool reportsEdits = false;
    ParameterEditHandler editHandler;

private:
    bool* destroyed_;
};

inline PluginDescriptor moduleDescriptor(ModuleType type, std::string name = "Module")
{
    PluginDescriptor descriptor;
    descriptor.id = "mod:" + name;
    descriptor.name = std::move(name);
    descriptor.format = PluginDescriptor::Format::module;
    descriptor.source = type;
    return descriptor;
}

inline PluginDescriptor vst3Descriptor(std::string name, std::optional<std::string> classID = "ABC",
    PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect, const QString& bundlePath = "/usr/lib/vst3/Test.vst3")
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + name;
    descriptor.name = std::move(name);
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(bundlePath), std::move(classID) };
    descriptor.kind = kind;
    return descriptor;
}

inline PluginDescriptor audioUnitDescriptor(std::string name)
{
    PluginDescriptor descriptor;
    descriptor.id = "au:" + name;
    descriptor.name = std::move(name);
    descriptor.format = PluginDescriptor::Format::au;
    descriptor.source = PluginDescriptor::AudioUnitSource {};
    return descriptor;
}

// Parameters 0…count−1 named "P0", "P1" …, the first `lit` of them lit.
inline std::vector<PluginParameterInfo> numberedParameters(int count, int lit = 0)
{
    std::vector<PluginParameterInfo> parameters;
    for (int index = 0; index < count; ++index)
        // Appended rather than "P" + …, over which g++ 12 at -O3 warns falsely (-Wrestrict).
        parameters.push_back({ static_cast<uint64_t>(index), std::string("P").append(std::to_string(index)), index < lit });
    return parameters;
}

// Registers a maker for a hosted format and a check that vouches for every
// descriptor while it lives; removes both when it goes away.
class ScopedHostedMaker {
public:
    ScopedHostedMaker(PluginDescriptor::Format format, PluginBackendMaker maker,
        HostedPluginCheck check = [](const PluginDescriptor&) { return true; })
        : format_(format)
    {
        registerPluginBackendMaker(format, std::move(maker));
        setHostedPluginCheck(std::move(check));
    }
    ~ScopedHostedMaker()
    {
        registerPluginBackendMaker(format_, {});
        setHostedPluginCheck({});
    }
    ScopedHostedMaker(const ScopedHostedMaker&) = delete;
    ScopedHostedMaker& operator=(const ScopedHostedMaker&) = delete;

private:
    PluginDescriptor::Format format_;
};

inline QCoro::Task<std::shared_ptr<PluginBackend>> readyBackend(std::shared_ptr<PluginBackend> backend)
{
    co_return backend;
}

// A maker that hands out whatever `make` gives for each descriptor.
inline PluginBackendMaker makerGiving(std::function<std::shared_ptr<PluginBackend>(const PluginDescriptor&)> make)
{
    return [make = std::move(make)](PluginDescriptor descriptor) { return readyBackend(make(descriptor)); };
}
