// Headless Evolves through real VST3 effects around built-in modules, as the
// window runs them: the generation runner renders the sample through
// [ZamVerb, Filter, ZamDelay] with lit parameters; a seeded run renders the
// same on one, two or eight render threads; and no plug-in is made, loaded or
// activated on the main thread, whether a slot loads it or a render uses it.

#include "HostBlocks.h"
#include "support/RenderThreadLimit.h"
#include "support/SeededRandomSource.h"
#include "support/WaitForTask.h"

#include "chain/NoteRenderJob.h"
#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "engine/ChainRender.h"
#include "engine/GenerationRunner.h"
#include "engine/InstrumentNoteRenderer.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3StateBlob.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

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

std::shared_ptr<PluginModuleInstance> testSlot(const std::string& bundle, uint32_t bundleNumber, uint32_t classNumber,
    PluginDescriptor::Kind kind)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + bundle + std::to_string(classNumber);
    descriptor.name = bundle;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.kind = kind;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(testBundle(bundle))),
        testClassID(bundleNumber, classNumber) };
    return loaded(descriptor);
}

// Makes VST3 backends through the application's own maker while it lives.
struct HostedVST3 {
    HostedVST3()
    {
        registerVST3BackendMaker();
        setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    }
    ~HostedVST3()
    {
        setHostedPluginCheck({});
        registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    }
};

// The renders a run handed over, all generations in order.
std::vector<SoundItem> evolve(const EvolveRequest& request)
{
    std::vector<SoundItem> renders;
    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    GenerationRunner runner { &progress,
        { [] { return std::vector<std::vector<SoundItem>>(1); }, [] { return true; },
            [&renders](EvolvedGeneration generation) {
                renders.insert(renders.end(), generation.sounds.begin(), generation.sounds.end());
            } } };
    waitForTask(runner.run(request));
    return renders;
}

// The test plug-ins' record of the threads they were made, loaded and activated
// on (see tests/fixtures/vst3/README.md), kept in a folder of the test's own.
class LifecycleLog {
public:
    struct Entry {
        std::string call;
        std::string className;
        std::string instance;
        long thread = 0;
    };

    LifecycleLog() { qputenv(variable, path().toLocal8Bit()); }
    ~LifecycleLog() { qunsetenv(variable); }

    std::vector<Entry> entries() const
    {
        QFile file(path());
        std::vector<Entry> entries;
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        std::istringstream lines(file.readAll().toStdString());
        for (std::string line; std::getline(lines, line);) {
            // "CALL CLASS INSTANCE THREAD"; the class name may hold spaces.
            const size_t first = line.find(' ');
            const size_t last = line.rfind(' ');
            const size_t instance = last == std::string::npos || last == 0 ? std::string::npos : line.rfind(' ', last - 1);
            if (first == std::string::npos || instance == std::string::npos || instance <= first)
                continue;
            entries.push_back({ line.substr(0, first), line.substr(first + 1, instance - first - 1),
                line.substr(instance + 1, last - instance - 1), std::stol(line.substr(last + 1)) });
        }
        return entries;
    }

private:
    static constexpr const char* variable = "TIDEWHELK_TEST_PLUGIN_THREAD_LOG";
    QString path() const { return folder_.filePath("threads.log"); }
    QTemporaryDir folder_;
};

// A state blob for the test plug-ins that sets one parameter (their component
// state: "TWPS", a count, then identifier and value pairs).
QByteArray testPluginState(uint32_t parameterID, double value)
{
    QByteArray component;
    const auto append = [&component](const auto& field) {
        component.append(reinterpret_cast<const char*>(&field), sizeof field);
    };
    append(uint32_t { 0x54575053 });
    append(uint32_t { 1 });
    append(parameterID);
    append(value);
    return VST3StateBlob::write(component, {}, nullptr).value_or(QByteArray());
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
    slot.tracking().setTrackedParameters(tracked);
    return ids;
}

} // namespace

TEST(VST3Evolve, AGenerationThroughZamEffectsDiffersHoldsTheirValuesAndRingsOut)
{
    ScopedPreferenceStore preferences;
    PreferenceStore::shared().setValue("maxFileSeconds", 3);
    // Two render threads: each needs a reverb instance of its own, and a reverb
    // takes a while to make.
    const RenderThreadLimit threads(2);
    const HostedVST3 hosted;

    const std::shared_ptr<PluginModuleInstance> reverb = zamSlot("ZamVerb");
    const std::shared_ptr<PluginModuleInstance> filter = moduleSlot(ModuleType::filter, "Filter");
    const std::shared_ptr<PluginModuleInstance> delay = zamSlot("ZamDelay");
    const std::shared_ptr<PluginModuleInstance> pitch = moduleSlot(ModuleType::pitch, "Pitch");
    ASSERT_TRUE(reverb->backend() && delay->backend() && filter->backend());
    const std::vector<uint64_t> reverbIDs = lightFirst(*reverb, 3);
    const std::vector<uint64_t> delayIDs = lightFirst(*delay, 2);
    // A lit sampler pitch may play the source several times faster, leaving
    // less than the echo this test listens for.
    pitch->tracking().setTrackedParameters({});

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
    GenerationRunner runner { &progress,
        { [] { return std::vector<std::vector<SoundItem>> {}; }, [] { return true; },
            [&applied](EvolvedGeneration generation) { applied.push_back(std::move(generation)); } } };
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
            const auto slotID = slot->id();
            const auto entry = std::find_if(renders[i].dna.slotEntries.begin(), renders[i].dna.slotEntries.end(),
                [&](const DNA::Slot& s) { return s.slotID == slotID; });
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
}

// The renders take their seeds in the order their variations start, so every
// thread count gives the same sequence of draws to the same variation; the zam
// compressor's instances are reused differently on each (one instance for all
// on one thread, a state load each on eight), which must not show either.
TEST(VST3Evolve, ASeededRunRendersTheSameOnOneTwoOrEightThreads)
{
    ScopedPreferenceStore preferences;
    PreferenceStore::shared().setValue("maxFileSeconds", 2);
    const HostedVST3 hosted;
    const std::shared_ptr<PluginModuleInstance> filter = moduleSlot(ModuleType::filter, "Filter");
    const std::shared_ptr<PluginModuleInstance> compressor = zamSlot("ZamCompX2");
    const std::shared_ptr<PluginModuleInstance> delay = moduleSlot(ModuleType::delay, "Delay");
    const std::shared_ptr<PluginModuleInstance> pitch = moduleSlot(ModuleType::pitch, "Pitch");
    ASSERT_TRUE(compressor->backend());
    lightFirst(*compressor, 3);
    // A second pass of the compressor and a loop back over the whole chain move
    // its job between passes and visits.
    compressor->setFeedbackIterations(2);
    delay->setLoopBackTo(1);

    SoundItem source;
    source.rootTitle = "source";
    source.buffer = TestSignals::sine(2, static_cast<int64_t>(0.25 * 44100), 44100, 220.0);
    EvolveRequest request;
    request.options.generations = 2;
    request.options.samples = 3;
    request.options.pick = EvolveOptions::Pick::last;
    request.deviation = 0.3;
    request.plugins = { filter, compressor, delay };
    request.startingSound = source;
    request.inputs = { std::make_shared<SampleInput>(pitch), std::make_shared<ParentRenderInput>() };

    const auto runOn = [&request](int threads) {
        const RenderThreadLimit limit(threads);
        SeededRandomSource random(74);
        const ScopedRandomSource seeded(random);
        return evolve(request);
    };
    const std::vector<SoundItem> one = runOn(1);
    ASSERT_EQ(one.size(), 6u);
    EXPECT_NE(TestSignals::channelsOf(*one[0].buffer), TestSignals::channelsOf(*one[1].buffer))
        << "the variations differ";
    for (const int threads : { 2, 8 }) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const std::vector<SoundItem> other = runOn(threads);
        ASSERT_EQ(other.size(), one.size());
        for (size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "render " << i);
            EXPECT_EQ(other[i].dna, one[i].dna);
            EXPECT_EQ(other[i].variation, one[i].variation);
            EXPECT_TRUE(TestSignals::channelsOf(*other[i].buffer) == TestSignals::channelsOf(*one[i].buffer));
        }
    }
}

// A render's DNA fixes its sound: whatever a kept render instance rendered
// before, and whether a job gets a new instance or a kept one, every job starts
// from the editor's state with nothing of an earlier job left (the test
// instrument changes its latency; ZamTube, whose running state no reset clears,
// gets a new instance for every job from the quirk table). Each zam effect
// alone, then the test instrument before a Filter, run from one seed twice on
// one thread (the second run's jobs on instances the first left behind), then
// on two and on eight threads.
TEST(VST3Evolve, EveryZamEffectAndTheTestInstrumentRenderTheSameFromOneSeedOnAnyThreads)
{
    ScopedPreferenceStore preferences;
    PreferenceStore::shared().setValue("maxFileSeconds", 1);
    const HostedVST3 hosted;
    SoundItem source;
    source.rootTitle = "source";
    source.buffer = TestSignals::sine(2, static_cast<int64_t>(0.2 * 44100), 44100, 220.0);

    const auto compareRuns = [&source](EvolveRequest request) -> ::testing::AssertionResult {
        request.options.generations = 2;
        request.options.samples = 3;
        request.options.pick = EvolveOptions::Pick::last;
        request.deviation = 0.4;
        request.startingSound = source;
        std::vector<SoundItem> first;
        for (const int threads : { 1, 1, 2, 8 }) {
            const RenderThreadLimit limit(threads);
            SeededRandomSource random(86);
            const ScopedRandomSource seeded(random);
            const std::vector<SoundItem> renders = evolve(request);
            if (renders.size() != 6)
                return ::testing::AssertionFailure() << renders.size() << " renders on " << threads << " threads";
            if (first.empty()) {
                first = renders;
                continue;
            }
            for (size_t i = 0; i < renders.size(); ++i) {
                if (!(renders[i].dna == first[i].dna))
                    return ::testing::AssertionFailure() << "render " << i << " on " << threads << " threads: other DNA";
                if (!(TestSignals::channelsOf(*renders[i].buffer) == TestSignals::channelsOf(*first[i].buffer)))
                    return ::testing::AssertionFailure() << "render " << i << " on " << threads << " threads differs";
            }
        }
        return ::testing::AssertionSuccess();
    };

    std::vector<std::string> effects;
    for (const auto& entry : std::filesystem::directory_iterator(TIDEWHELK_ZAM_VST3_DIR))
        if (entry.path().extension() == ".vst3")
            effects.push_back(entry.path().stem().string());
    std::sort(effects.begin(), effects.end());
    ASSERT_GE(effects.size(), 10u);
    for (const std::string& name : effects) {
        SCOPED_TRACE(name);
        const std::shared_ptr<PluginModuleInstance> effect = zamSlot(name);
        ASSERT_TRUE(effect->backend());
        lightFirst(*effect, 4);
        EvolveRequest request;
        request.plugins = { effect };
        request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
        EXPECT_TRUE(compareRuns(request));
    }

    const std::shared_ptr<PluginModuleInstance> instrument
        = testSlot("TestInstrument", testInstrumentBundle, 1, PluginDescriptor::Kind::instrument);
    ASSERT_TRUE(instrument->backend());
    // Level and Latency.
    lightFirst(*instrument, 2);
    auto renderer = std::make_shared<InstrumentNoteRenderer>();
    const auto notes = std::make_shared<InstrumentInput>(
        [renderer, instrument](SoundItem) { return renderer->render(instrument, {}, true, 0.4); });
    EvolveRequest request;
    request.plugins = { moduleSlot(ModuleType::filter, "Filter") };
    request.inputs = { notes, notes };
    EXPECT_TRUE(compareRuns(request)) << "Test Sine";
}

// The test plug-ins log every call that makes, loads or activates one of their
// instances with the thread it came on: a slot load makes the editor instance,
// and the renders make, load and activate render instances, an instrument's
// included, all away from the main thread. The editor instance itself lives on
// the main thread once made, and takes a state there.
TEST(VST3Evolve, PlugInsAreMadeLoadedAndActivatedOffTheMainThread)
{
    ScopedPreferenceStore preferences;
    const LifecycleLog log;
    const HostedVST3 hosted;
    const long mainThread = gettid();
    const std::string effect = "Test Latency";
    const std::shared_ptr<PluginModuleInstance> slot
        = testSlot("TestEffects", testEffectsBundle, 1, PluginDescriptor::Kind::effect);
    ASSERT_TRUE(slot->backend());
    ASSERT_EQ(log.entries().size(), 1u);
    const LifecycleLog::Entry made = log.entries()[0];
    EXPECT_EQ(made.call, "initialize");
    EXPECT_EQ(made.className, effect);
    EXPECT_NE(made.thread, mainThread) << "the slot's load made its editor instance on the main thread";
    // A state of the editor's own, so that render instances load it.
    ASSERT_TRUE(slot->backend()->loadState(testPluginState(1, 0.3)));
    slot->tracking().setTrackedParameters({ newTrackedParameter(1, "Level", true) });

    const RenderThreadLimit threads(2);
    SoundItem source;
    source.rootTitle = "source";
    source.buffer = TestSignals::sine(2, 4410, 44100, 440.0);
    EvolveRequest request;
    request.options.samples = 4;
    request.deviation = 0.2;
    request.plugins = { slot };
    request.startingSound = source;
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    EXPECT_EQ(evolve(request).size(), 4u);
    EXPECT_TRUE(waitForTask(renderThroughChain(source.buffer, { slot }, 0, {}, true, nullptr, nullptr)).buffer);

    const std::shared_ptr<PluginModuleInstance> instrument
        = testSlot("TestInstrument", testInstrumentBundle, 1, PluginDescriptor::Kind::instrument);
    ASSERT_TRUE(instrument->backend());
    const std::shared_ptr<NoteRenderJob> noteJob = waitForTask(instrument->backend()->makeNoteRenderJob({}, 0, {}));
    ASSERT_TRUE(noteJob);
    waitForTask(noteJob->prepareToRender(44100, 120));

    std::map<std::string, int> loadsPerRenderInstance;
    std::set<std::string> instrumentInstances;
    for (const LifecycleLog::Entry& entry : log.entries()) {
        if (entry.instance == made.instance)
            continue;
        EXPECT_NE(entry.thread, mainThread) << entry.call << " of " << entry.className << " on the main thread";
        if (entry.className == effect)
            loadsPerRenderInstance[entry.instance] += entry.call == "setState" ? 1 : 0;
        else
            instrumentInstances.insert(entry.instance);
    }
    // Five renders on two threads need at most two render instances, and every
    // render loads the editor's state into the instance it runs on.
    EXPECT_GE(loadsPerRenderInstance.size(), 1u);
    EXPECT_LE(loadsPerRenderInstance.size(), 2u);
    int loads = 0;
    for (const auto& [instance, instanceLoads] : loadsPerRenderInstance)
        loads += instanceLoads;
    EXPECT_EQ(loads, 5);
    EXPECT_EQ(instrumentInstances.size(), 2u) << "the instrument's editor and render instances";
}

// A saved state handed to a slot's load (as a document restores it) is read
// and loaded on the thread that makes the editor instance, before the main
// thread sees it; the load says whether the plug-in took it.
TEST(VST3Evolve, ASavedStateIsLoadedWhereTheSlotsInstanceIsMade)
{
    ScopedPreferenceStore preferences;
    const HostedVST3 hosted;
    const long mainThread = gettid();
    PluginDescriptor descriptor;
    descriptor.id = "vst3:TestEffects1";
    descriptor.name = "Test Latency";
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(testBundle("TestEffects"))),
        testClassID(testEffectsBundle, 1) };

    struct Case {
        const char* name;
        QByteArray state;
        std::optional<bool> accepted;
    };
    for (const Case& test : { Case { "a state of its own", testPluginState(1, 0.3), true },
             Case { "bytes it cannot read", QByteArray("not a state"), false } }) {
        SCOPED_TRACE(test.name);
        const LifecycleLog log;
        std::atomic<long> readOn = 0;
        const QByteArray state = test.state;
        auto slot = std::make_shared<PluginModuleInstance>();
        const std::optional<bool> accepted
            = waitForTask(slot->load(descriptor, false, [state, &readOn]() -> std::optional<QByteArray> {
                  readOn = gettid();
                  return state;
              })).stateAccepted;
        ASSERT_TRUE(slot->backend());
        EXPECT_EQ(accepted, test.accepted);
        const std::vector<LifecycleLog::Entry> entries = log.entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].call, "initialize");
        EXPECT_NE(entries[0].thread, mainThread);
        EXPECT_EQ(readOn.load(), entries[0].thread) << "the state was read on another thread than the instance's";
        const auto loadedState = std::find_if(entries.begin(), entries.end(),
            [&](const LifecycleLog::Entry& entry) { return entry.call == "setState" && entry.instance == entries[0].instance; });
        if (test.accepted == true) {
            ASSERT_NE(loadedState, entries.end());
            EXPECT_EQ(loadedState->thread, entries[0].thread);
            EXPECT_NEAR(slot->backend()->normalizedValue(1).value_or(-1), 0.3, 1e-6);
        }
    }
}
