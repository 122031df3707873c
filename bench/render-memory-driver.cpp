// Resident memory per kept render over a long session: generation after
// generation of renders through a chain of built-in modules (and, with --zam, a
// zam plug-in between them), every render kept as the window keeps its columns.
// Prints the resident memory after every few generations and, at the end, the
// memory gained per render beside the bytes of audio a render holds.
//
//   build/bench/tidewhelk_render_memory_driver --generations 40 --renders 16 --seconds 8
//   build/bench/tidewhelk_render_memory_driver --zam

#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "core/MemoryTrimmer.h"
#include "core/SampleMemoryPool.h"
#include "engine/EvolutionTestSupport.h"
#include "engine/GenerationRunner.h"
#include "hosting/VST3BackendMaker.h"
#include "support/ProcessStatus.h"
#include "support/WaitForTask.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Resident memory in MB, from /proc.
double residentMB()
{
    const std::optional<long> kib = processStatusKiB("VmRSS:");
    return kib ? static_cast<double>(*kib) / 1024 : -1;
}

using EvolutionTest::moduleSlot;

std::shared_ptr<PluginModuleInstance> zamSlot(const std::string& name)
{
    registerVST3BackendMaker();
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + name;
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source {
        QUrl::fromLocalFile(QString::fromStdString(std::string(TIDEWHELK_ZAM_VST3_DIR) + "/" + name + ".vst3")),
        std::nullopt };
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(descriptor, false));
    return slot;
}

// A sine on the left, a slow sweep on the right.
AudioBufferPtr stereoSource(double seconds, double rate)
{
    const auto frames = static_cast<int64_t>(seconds * rate);
    AudioBufferPtr buffer = AudioBuffer::make(2, frames, rate);
    double phase = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        buffer->channel(0)[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220 * t));
        phase += 2 * std::numbers::pi * (100 + 50 * t) / rate;
        buffer->channel(1)[i] = static_cast<float>(0.4 * std::sin(phase));
    }
    return buffer;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        { "generations", "Generations made one after another.", "n", "40" },
        { "renders", "Renders per generation.", "n", "16" },
        { "seconds", "Length of the source.", "s", "8" },
        { "zam", "Put ZamDelay between the modules." },
    });
    parser.process(application);
    const int generations = parser.value("generations").toInt();
    const int renders = parser.value("renders").toInt();

    ModuleStore::Slots chain { moduleSlot(ModuleType::filter, "Filter"), moduleSlot(ModuleType::chorus, "Chorus") };
    if (parser.isSet("zam"))
        chain.push_back(zamSlot("ZamDelay"));
    chain.push_back(moduleSlot(ModuleType::delay, "Delay"));
    chain.push_back(moduleSlot(ModuleType::reverb, "Reverb"));

    SoundItem source;
    source.rootTitle = "memory";
    source.buffer = stereoSource(parser.value("seconds").toDouble(), 44100);

    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = renders;
    request.deviation = 0.1;
    request.plugins = chain;
    request.startingSound = source;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };

    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    std::vector<SoundItem> kept;
    double audioBytes = 0;
    // One generation first, so that the figures leave out what the first run sets up.
    const auto generate = [&] {
        // One empty column: the runner hands a generation over only when its column exists.
        GenerationRunner runner { &progress, { [] { return std::vector<std::vector<SoundItem>>(1); }, [] { return true; },
                                                 [&](EvolvedGeneration generation) {
                                                     for (SoundItem& sound : generation.sounds) {
                                                         if (sound.buffer)
                                                             audioBytes += static_cast<double>(sound.buffer->channelCount())
                                                                 * static_cast<double>(sound.buffer->frameLength()) * sizeof(float);
                                                         kept.push_back(std::move(sound));
                                                     }
                                                 } } };
        waitForTask(runner.run(request));
    };
    generate();
    // Both ends are measured with the memory kept for reuse given back: the
    // sample memory pool holds a bounded amount (printed below), not some per
    // render, and renders taking its warm blocks would hide their own cost.
    MemoryTrimmer::trimNow();
    const double startMB = residentMB();
    const size_t startRenders = kept.size();
    const double startAudio = audioBytes;
    std::printf("resident MB after the first generation and a trim: %.0f\n", startMB);
    for (int generation = 1; generation <= generations; ++generation) {
        generate();
        if (generation % 10 == 0 || generation == generations)
            std::printf("after %d generations: %.0f MB resident, %zu renders kept\n", generation, residentMB(), kept.size());
    }
    // What the allocators hold free: memory no render uses that the process keeps.
    const struct mallinfo2 heap = mallinfo2();
    std::printf("allocator: %.0f MB in use, %.0f MB held free, %.0f MB mapped apart\n",
        static_cast<double>(heap.uordblks) / (1024 * 1024), static_cast<double>(heap.fordblks) / (1024 * 1024),
        static_cast<double>(heap.hblkhd) / (1024 * 1024));
    std::printf("sample memory pool: %.0f MB kept in %zu blocks\n",
        static_cast<double>(SampleMemoryPool::shared().keptBytes()) / (1024 * 1024),
        SampleMemoryPool::shared().keptBlocks());
    MemoryTrimmer::trimNow();
    const double endMB = residentMB();
    std::printf("resident MB after a trim: %.0f\n", endMB);
    const auto added = static_cast<double>(kept.size() - startRenders);
    const double perRender = (endMB - startMB) / added;
    const double audioPerRender = (audioBytes - startAudio) / added / (1024 * 1024);
    std::printf("per render: %.2f MB resident, %.2f MB of audio (%.2f x)\n", perRender, audioPerRender,
        perRender / audioPerRender);
    return 0;
}
