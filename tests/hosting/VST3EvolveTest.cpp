// A headless Evolve through real VST3 effects around a built-in module: the
// generation runner renders the sample through [ZamVerb, Filter, ZamDelay] with
// lit parameters, as the window would.

#include "HostBlocks.h"
#include "support/WaitForTask.h"

#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "engine/GenerationRunner.h"
#include "hosting/VST3BackendMaker.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

std::shared_ptr<PluginModuleInstance> loaded(PluginDescriptor descriptor)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(std::move(descriptor), false));
    EXPECT_TRUE(slot->backend()) << slot->loadError().value_or("");
    return slot;
}

std::shared_ptr<PluginModuleInstance> zamSlot(const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + name;
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source
        = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(zamBundle(name))), {} };
    return loaded(descriptor);
}

std::shared_ptr<PluginModuleInstance> moduleSlot(ModuleType type, const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = name;
    descriptor.name = name;
    descriptor.source = type;
    return loaded(descriptor);
}

// Lights the slot's first `count` parameters.
std::vector<uint64_t> lightFirst(PluginModuleInstance& slot, size_t count)
{
    std::vector<TrackedParameter> tracked;
    std::vector<uint64_t> ids;
    for (const PluginParameterInfo& parameter : slot.backend()->parameters()) {
        if (tracked.size() == count)
            break;
        tracked.push_back(newTrackedParameter(parameter.id, parameter.name, true));
        ids.push_back(parameter.id);
    }
    slot.setTrackedParameters(tracked);
    return ids;
}

} // namespace

TEST(VST3Evolve, AGenerationThroughZamEffectsDiffersHoldsTheirValuesAndRingsOut)
{
    ScopedPreferenceStore preferences;
    PreferenceStore::shared().setValue("maxFileSeconds", 3);
    registerVST3BackendMaker();
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });

    const std::shared_ptr<PluginModuleInstance> reverb = zamSlot("ZamVerb");
    const std::shared_ptr<PluginModuleInstance> filter = moduleSlot(ModuleType::filter, "Filter");
    const std::shared_ptr<PluginModuleInstance> delay = zamSlot("ZamDelay");
    const std::shared_ptr<PluginModuleInstance> pitch = moduleSlot(ModuleType::pitch, "Pitch");
    ASSERT_TRUE(reverb->backend() && delay->backend() && filter->backend());
    const std::vector<uint64_t> reverbIDs = lightFirst(*reverb, 3);
    const std::vector<uint64_t> delayIDs = lightFirst(*delay, 2);
    // A lit sampler pitch may play the source several times faster, leaving
    // less than the echo this test listens for.
    pitch->setTrackedParameters({});

    SoundItem source;
    source.buffer = TestSignals::sine(2, static_cast<int64_t>(0.3 * 44100), 44100, 330.0);
    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = 4;
    request.options.input = EvolveOptions::Input::renderChild;
    request.options.inheritDNA = false;
    request.deviation = 0.3;
    request.plugins = { reverb, filter, delay };
    request.startingSound = source;
    request.inputs = { std::make_shared<SampleInput>(pitch), std::make_shared<ParentRenderInput>() };

    std::vector<EvolvedGeneration> applied;
    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    GenerationRunner runner(&progress,
        { [] { return std::vector<std::vector<SoundItem>> {}; }, [] { return true; },
            [&applied](EvolvedGeneration generation) { applied.push_back(std::move(generation)); } });
    waitForTask(runner.run(request));

    ASSERT_EQ(applied.size(), 1u);
    const std::vector<SoundItem>& renders = applied[0].sounds;
    ASSERT_EQ(renders.size(), 4u);
    for (size_t i = 0; i < renders.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "render " << i);
        const AudioBuffer& audio = *renders[i].buffer;
        EXPECT_GT(audio.frameLength(), source.buffer->frameLength() + 4410) << "the echo survives the input";
        EXPECT_LE(audio.durationSeconds(), 3.0 + 1e-9);
        for (const auto& [slot, ids] : { std::pair { reverb, reverbIDs }, std::pair { delay, delayIDs } }) {
            const auto entry = std::find_if(renders[i].dna.slotEntries.begin(), renders[i].dna.slotEntries.end(),
                [&](const DNA::Slot& s) { return s.slotID == slot->id(); });
            ASSERT_NE(entry, renders[i].dna.slotEntries.end());
            ASSERT_EQ(entry->values.size(), ids.size());
            for (size_t k = 0; k < ids.size(); ++k) {
                EXPECT_EQ(entry->values[k].parameterID, ids[k]);
                EXPECT_GE(entry->values[k].value, 0.0);
                EXPECT_LE(entry->values[k].value, 1.0);
            }
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(TestSignals::channelsOf(audio), TestSignals::channelsOf(*renders[j].buffer))
                << "renders " << j << " and " << i << " differ";
    }

    setHostedPluginCheck({});
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
}
