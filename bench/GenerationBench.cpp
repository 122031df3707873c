// Evolution runs: x real time per render of a generation through built-in
// modules; one generation of 4 or 16 renders of a minute of stereo on one render
// thread or on all of them, with the longest stall of the main thread meanwhile;
// and the chain walk's own cost per plug-in pass.

#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "chain/PluginRenderJob.h"
#include "core/RenderThreadPool.h"
#include "engine/ChainRender.h"
#include "engine/GenerationRunner.h"
#include "hosting/VST3BackendMaker.h"
#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <numbers>

namespace {

// TIDEWHELK_RENDER_THREAD_CLASS (normal, batch, lowered or idle) puts the render
// threads of this run into that class, for bench/measure-render-priority.
void chooseRenderThreadClass()
{
    const QByteArray name = qgetenv("TIDEWHELK_RENDER_THREAD_CLASS");
    const std::map<QByteArray, RenderThreadPool::ThreadClass> classes { { "normal", RenderThreadPool::ThreadClass::normal },
        { "batch", RenderThreadPool::ThreadClass::batch }, { "lowered", RenderThreadPool::ThreadClass::lowered },
        { "idle", RenderThreadPool::ThreadClass::idle } };
    if (const auto found = classes.find(name); found != classes.end())
        RenderThreadPool::setThreadClass(found->second);
}

QCoreApplication& application()
{
    static const bool chosen = (chooseRenderThreadClass(), true);
    Q_UNUSED(chosen);
    static int argc = 1;
    static char name[] = "tidewhelk_bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QCoro::Task<> loadSlot(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor)
{
    co_await slot->load(std::move(descriptor), false);
}

std::shared_ptr<PluginModuleInstance> moduleSlot(ModuleType type, const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = "mod:" + name;
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::module;
    descriptor.source = type;
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(loadSlot(slot, descriptor));
    return slot;
}

void generationOfFour(benchmark::State& state)
{
    application();
    const double seconds = 10;
    const double rate = 48000;
    SoundItem source;
    source.rootTitle = "bench";
    source.buffer = AudioBuffer::make(2, static_cast<int64_t>(seconds * rate), rate);
    for (int channel = 0; channel < 2; ++channel) {
        for (int64_t i = 0; i < source.buffer->frameLength(); ++i)
            source.buffer->channel(channel)[i]
                = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i) / rate));
    }

    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = 4;
    request.deviation = 0.07;
    request.plugins = { moduleSlot(ModuleType::filter, "Filter"), moduleSlot(ModuleType::chorus, "Chorus"),
        moduleSlot(ModuleType::delay, "Delay"), moduleSlot(ModuleType::reverb, "Reverb") };
    request.startingSound = source;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };

    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    size_t renders = 0;
    for (auto _ : state) {
        GenerationRunner runner { &progress, { [] { return std::vector<std::vector<SoundItem>> {}; }, [] { return true; },
                                                 [&renders](EvolvedGeneration generation) { renders += generation.sounds.size(); } } };
        waitForTask(runner.run(request));
    }
    state.counters["x real time per render"] = benchmark::Counter(
        static_cast<double>(renders) * seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(generationOfFour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// A minute of stereo at 48 kHz: a sine on the left, a slow sweep on the right.
AudioBufferPtr minuteOfStereo()
{
    const double rate = 48000;
    const auto frames = static_cast<int64_t>(60 * rate);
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

std::shared_ptr<PluginModuleInstance> zamSlot(const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + name;
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source {
        QUrl::fromLocalFile(QString::fromStdString(std::string(TIDEWHELK_ZAM_VST3_DIR) + "/" + name + ".vst3")),
        std::nullopt };
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(loadSlot(slot, descriptor));
    // Every offered parameter takes part, as a user lighting them all would.
    std::vector<TrackedParameter> tracked = slot->trackedParameters();
    if (tracked.empty() && slot->backend()) {
        for (const PluginParameterInfo& parameter : slot->backend()->parameters())
            tracked.push_back(newTrackedParameter(parameter.id, parameter.name, true));
    }
    for (TrackedParameter& parameter : tracked)
        parameter.isIncluded = true;
    slot->tracking().setTrackedParameters(std::move(tracked));
    return slot;
}

// The two chains of the generation benchmark: six built-in modules, and a zam
// reverb between two of them. Made once and kept, as a window keeps its chain, so
// that the render instances a run makes serve the runs after it (the first
// repetition of a run on more threads than before makes the ones it lacks).
ModuleStore::Slots benchChain(int64_t which)
{
    static std::map<int64_t, ModuleStore::Slots> made;
    if (const auto found = made.find(which); found != made.end())
        return found->second;
    if (which == 0) {
        return made[which] = { moduleSlot(ModuleType::filter, "Filter"), moduleSlot(ModuleType::eq, "EQ"),
                   moduleSlot(ModuleType::chorus, "Chorus"), moduleSlot(ModuleType::phaser, "Phaser"),
                   moduleSlot(ModuleType::delay, "Delay"), moduleSlot(ModuleType::reverb, "Reverb") };
    }
    static bool registered = false;
    if (!registered) {
        registerVST3BackendMaker();
        setHostedPluginCheck([](const PluginDescriptor&) { return true; });
        registered = true;
    }
    return made[which]
        = { moduleSlot(ModuleType::filter, "Filter"), zamSlot("ZamVerb"), moduleSlot(ModuleType::delay, "Delay") };
}

struct GenerationFigures {
    double wallMs = 0;
    double longestStallMs = 0;
};

// One generation of `renders` renders of `source` through `chain` with the
// render pool held to `threads` threads, the renders kept as the window keeps
// them until the generation is measured. A 1 ms timer on the main thread
// measures the longest time the main thread's event loop went unserved.
GenerationFigures runGeneration(const ModuleStore::Slots& chain, const AudioBufferPtr& source, int renders, int threads)
{
    const int previousThreads = RenderThreadPool::shared().maxThreadCount();
    RenderThreadPool::shared().setMaxThreadCount(threads);
    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = renders;
    request.deviation = 0.1;
    request.plugins = chain;
    request.startingSound.rootTitle = "bench";
    request.startingSound.buffer = source;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    std::vector<EvolvedGeneration> kept;
    GenerationRunner runner { &progress, { [] { return std::vector<std::vector<SoundItem>> {}; }, [] { return true; },
                                             [&kept](EvolvedGeneration generation) { kept.push_back(std::move(generation)); } } };
    clock.start();
    ticker.start(1);
    waitForTask(runner.run(request));
    ticker.stop();
    const qint64 wall = clock.nsecsElapsed();
    longest = std::max(longest, wall - last);
    RenderThreadPool::shared().setMaxThreadCount(previousThreads);
    return { static_cast<double>(wall) / 1e6, static_cast<double>(longest) / 1e6 };
}

// One generation of range(1) renders of a minute of stereo through chain
// range(0) (0: six built-in modules, 1: Filter, ZamVerb, Delay) with the render
// pool held to range(2) threads (0: one per core), and the main thread's longest
// stall meanwhile.
void generationOnThreads(benchmark::State& state)
{
    application();
    const ModuleStore::Slots chain = benchChain(state.range(0));
    const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : QThread::idealThreadCount();
    const AudioBufferPtr source = minuteOfStereo();
    double longestStall = 0;
    for (auto _ : state) {
        const GenerationFigures figures = runGeneration(chain, source, static_cast<int>(state.range(1)), threads);
        state.SetIterationTime(figures.wallMs / 1000);
        longestStall = std::max(longestStall, figures.longestStallMs);
    }
    state.counters["threads"] = threads;
    state.counters["longest main-thread stall ms"] = longestStall;
}
BENCHMARK(generationOnThreads)
    ->ArgNames({ "chain", "renders", "threads" })
    ->ArgsProduct({ { 0, 1 }, { 4, 16 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// For bench/check: one render of a minute of stereo through the six built-in
// modules alone on one render thread, then a generation of 16 on a render
// thread per core, after a generation of one render per thread that makes the
// chain's render instances and warms the memory renders reuse. The counters
// give both times, the generation's against one render's × 16 ÷ threads (1 for
// renders that share the cores perfectly) and the main thread's longest stall
// during the generation.
void generationAgainstOneRender(benchmark::State& state)
{
    application();
    const ModuleStore::Slots chain = benchChain(0);
    const int threads = QThread::idealThreadCount();
    constexpr int renders = 16;
    const AudioBufferPtr source = minuteOfStereo();
    runGeneration(chain, source, threads, threads);
    GenerationFigures one;
    GenerationFigures all;
    for (auto _ : state) {
        one = runGeneration(chain, source, 1, 1);
        all = runGeneration(chain, source, renders, threads);
        state.SetIterationTime((one.wallMs + all.wallMs) / 1000);
    }
    state.counters["threads"] = threads;
    state.counters["one render ms"] = one.wallMs;
    state.counters["generation ms"] = all.wallMs;
    state.counters["generation vs one render x renders / threads"] = all.wallMs / (one.wallMs * renders / threads);
    state.counters["longest main-thread stall ms"] = all.longestStallMs;
}
BENCHMARK(generationAgainstOneRender)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The longest gap between ticks of the same 1 ms timer while the main thread has
// nothing to do for two seconds: what the machine itself costs the stall figures
// above (a loaded machine delays a waking thread by itself).
void mainThreadIdle(benchmark::State& state)
{
    application();
    double longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        clock.start();
        ticker.start(1);
        loop.exec();
        longestGap = std::max(longestGap, static_cast<double>(longest) / 1e6);
    }
    state.counters["longest main-thread gap ms"] = longestGap;
}
BENCHMARK(mainThreadIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

class NothingJob final : public PluginRenderJob {
public:
    AudioBufferPtr render(const AudioBufferPtr& input) override { return input; }
    std::map<uint64_t, double> normalizedValues() const override { return {}; }
    void mutate(const std::vector<uint64_t>&, double) override { }
};

class NothingBackend final : public PluginBackend {
public:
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
            [](const std::vector<uint64_t>&, double, const ModulationSetup&) { return std::make_shared<NothingJob>(); });
    }
    std::optional<double> defaultNormalizedValue(uint64_t) const override { return 0.5; }
    std::optional<double> normalizedValue(uint64_t) const override { return 0.5; }
    void setNormalizedValue(uint64_t, double) override { }
    std::optional<std::string> displayString(uint64_t) const override { return std::nullopt; }
    std::optional<QByteArray> saveState() const override { return std::nullopt; }
    bool loadState(const QByteArray&) override { return false; }
    std::vector<PluginParameterInfo> genericEditorParameters() const override { return {}; }
    std::vector<PluginParameterInfo> parameters() const override { return {}; }
    bool hasEditor() const override { return false; }
    bool isModulatable(uint64_t) const override { return false; }
    void setEditorAudioRunning(bool) override { }
    bool editorIsRunning() const override { return false; }
    void setParameterListHandlers(ParameterListHandler) override { }
};

QCoro::Task<std::shared_ptr<PluginBackend>> nothingBackend(PluginDescriptor)
{
    co_return std::make_shared<NothingBackend>();
}

QCoro::Task<> walk(AudioBufferPtr input, ModuleStore::Slots chain, EvolveProgress* progress)
{
    co_await renderThroughChain(std::move(input), std::move(chain), 0.1, {}, false, progress, progress->token());
}

void chainWalkPerPass(benchmark::State& state)
{
    application();
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, nothingBackend);
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    ModuleStore::Slots chain;
    for (int i = 0; i < 10; ++i) {
        PluginDescriptor descriptor;
        descriptor.id = "vst3:Nothing" + std::to_string(i);
        descriptor.name = "Nothing";
        descriptor.format = PluginDescriptor::Format::vst3;
        descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile("/nothing.vst3"), "ABC" };
        auto slot = std::make_shared<PluginModuleInstance>();
        waitForTask(loadSlot(slot, descriptor));
        slot->setFeedbackIterations(10);
        chain.push_back(slot);
    }
    const AudioBufferPtr input = AudioBuffer::make(2, 64, 48000);
    std::fill(input->channel(0), input->channel(0) + 64, 0.5f);
    std::fill(input->channel(1), input->channel(1) + 64, 0.5f);
    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    progress.start(1'000'000'000);
    for (auto _ : state)
        waitForTask(walk(input, chain, &progress));
    state.counters["us per pass"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    setHostedPluginCheck({});
}
BENCHMARK(chainWalkPerPass)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
