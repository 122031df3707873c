// The VST3 backend over the zam reverb and compressor: parameters, texts and
// state through the slot interface, editor audio and its settle, edit reports,
// parameter-list handlers and the preset file.

#include "Gate.h"
#include "HostBlocks.h"
#include "SimulatingVST3PluginHost.h"
#include "support/WaitForTask.h"

#include "chain/ModulationSetup.h"
#include "chain/PluginRenderJob.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3RenderPool.h"
#include "hosting/VST3StateBlob.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

// The backend gets the thread by address and uses it in later calls, so each test declares the
// thread before its backend: locals are destroyed in reverse order, and the thread goes last.
// `presetBlocksSeconds` limits the wait for a preset's silent blocks. The generous default keeps
// that limit out of the way of tests that are not about it.
std::shared_ptr<VST3PluginBackend> zamBackend(const std::string& name, EditorAudioThread& editorAudio,
    double presetBlocksSeconds = 10.0)
{
    return VST3PluginBackend::make(zamBundle(name), false, "", { &editorAudio, presetBlocksSeconds });
}

// Gives every operable parameter its own value and answers what the plug-in kept.
std::map<uint64_t, double> spreadValues(PluginBackend& backend)
{
    const std::vector<PluginParameterInfo> parameters = backend.parameters();
    std::map<uint64_t, double> values;
    // The values stay strictly between 0 and 1 and all differ: two parameters get 1/4 and 2/4,
    // eight get 0.1 to 0.8. A mix-up between two parameters or a fall-back to either end of the
    // range therefore shows.
    for (size_t i = 0; i < parameters.size(); ++i)
        backend.setNormalizedValue(parameters[i].id, static_cast<double>(i + 1) / static_cast<double>(parameters.size() + 2));
    // Reading back waits until every value is set, so a value the plug-in rounds, or one that
    // moves when another parameter is set, is recorded as it finally stands.
    for (const PluginParameterInfo& parameter : parameters)
        values[parameter.id] = *backend.normalizedValue(parameter.id);
    return values;
}

// Reads the same parameters as `like`, but straight from a host, so the result does not pass
// through a backend. Identifiers are narrowed to the 32 bits of a ParamID.
std::map<uint64_t, double> valuesOf(VST3PluginHost& host, const std::map<uint64_t, double>& like)
{
    std::map<uint64_t, double> values;
    for (const auto& entry : like)
        values[entry.first] = host.normalizedValueForParameter(static_cast<Steinberg::Vst::ParamID>(entry.first));
    return values;
}

// A size mismatch ends only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
// end the test as well. The tolerance leaves room for values that a plug-in stores as
// single-precision floats.
void expectNear(const std::map<uint64_t, double>& actual, const std::map<uint64_t, double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(actual.at(id), value, 1e-6) << "parameter " << id;
}

// A fresh instance of the class that loaded `blob`.
std::shared_ptr<VST3PluginHost> hostWithState(const std::string& bundle, const QByteArray& blob)
{
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(bundle, false, "", nullptr);
    // A fatal assertion needs a function that returns void, so a failed load is recorded here
    // without ending the test.
    EXPECT_TRUE(host && host->loadState(blob));
    return host;
}

// The component state alone, as a blob: what the processor holds.
QByteArray componentPart(const QByteArray& blob)
{
    const std::optional<VST3StateBlob> parts = VST3StateBlob::read(blob, nullptr);
    EXPECT_TRUE(parts);
    // The controller part is written back empty, so whatever a host shows after loading this blob
    // can only have come from the component's state.
    return *VST3StateBlob::write(parts->component, {}, nullptr);
}

// The chunks of a .vstpreset file, checked against its layout.
struct PresetChunks {
    std::string classID;
    QByteArray component;
    QByteArray controller;
};

// Follows the offsets by hand, independently of the code that wrote the file. Bytes 0 to 3 hold
// the file mark, 8 to 39 the class identifier and 40 to 47 the little-endian position of the chunk
// list. The list starts with its own mark and a 32-bit count of entries.
PresetChunks readPreset(const QByteArray& file)
{
    PresetChunks chunks;
    EXPECT_EQ(file.left(4), QByteArray("VST3"));
    chunks.classID = file.mid(8, 32).toStdString();
    const auto list = static_cast<qsizetype>(qFromLittleEndian<int64_t>(file.constData() + 40));
    EXPECT_EQ(file.mid(list, 4), QByteArray("List"));
    const int32_t entries = qFromLittleEndian<int32_t>(file.constData() + list + 4);
    // The list has to be the last thing in the file, with nothing behind it. With two entries it
    // takes 8 + 2 * 20 = 48 bytes, so the file ends 48 bytes after the start of the list.
    EXPECT_EQ(file.size(), list + 8 + 20 * entries);
    for (int32_t entry = 0; entry < entries; ++entry) {
        // An entry is 20 bytes long: a four-character name, then the chunk's offset from the start
        // of the file at byte 4 and its size at byte 12, both 64-bit.
        const char* at = file.constData() + list + 8 + 20 * entry;
        const auto offset = static_cast<qsizetype>(qFromLittleEndian<int64_t>(at + 4));
        // Only the name decides where a chunk goes: "Comp" fills the component and any other name
        // fills the controller.
        const auto size = static_cast<qsizetype>(qFromLittleEndian<int64_t>(at + 12));
        (QByteArray(at, 4) == "Comp" ? chunks.component : chunks.controller) = file.mid(offset, size);
    }
    return chunks;
}

} // namespace

TEST(VST3PluginBackend, ParametersValuesAndTexts)
{
    EditorAudioThread editorAudio;
    for (const char* name : { "ZamVerb", "ZamCompX2" }) {
        SCOPED_TRACE(name);
        const std::shared_ptr<VST3PluginBackend> backend = zamBackend(name, editorAudio);
        const std::vector<PluginParameterInfo> parameters = backend->parameters();
        ASSERT_FALSE(parameters.empty());
        const std::vector<VST3ParameterRecord> records = backend->editorHost()->operableParameters();
        ASSERT_EQ(parameters.size(), records.size());
        // The order counts too: the slot lists the parameters in the same order as the host's own
        // records.
        for (size_t i = 0; i < parameters.size(); ++i) {
            EXPECT_EQ(parameters[i], (PluginParameterInfo { records[i].id, records[i].title, false }));
        }
        // Their own editors show the parameters, so the generic panel offers none.
        EXPECT_TRUE(backend->hasEditor());
        EXPECT_TRUE(backend->genericEditorParameters().empty());
        EXPECT_EQ(backend->classID()->size(), 32u);
        EXPECT_TRUE(backend->isModulatable(parameters[0].id));

        const uint64_t id = parameters[0].id;
        const std::optional<double> defaultValue = backend->defaultNormalizedValue(id);
        ASSERT_TRUE(defaultValue);
        EXPECT_GE(*defaultValue, 0.0);
        EXPECT_LE(*defaultValue, 1.0);
        // An identifier the plug-in does not have gives an empty optional, which a caller can tell
        // apart from a default of 0.
        EXPECT_FALSE(backend->defaultNormalizedValue(0xFFFFFF));

        backend->setNormalizedValue(id, 0.0);
        // The text is taken before the value moves to the other end. Two different texts show that
        // displayString follows the current value.
        const std::optional<std::string> lowest = backend->displayString(id);
        backend->setNormalizedValue(id, 1.0);
        ASSERT_TRUE(lowest && backend->displayString(id));
        EXPECT_NE(*lowest, *backend->displayString(id));

        // An identifier above 32 bits reaches the plug-in as its low half.
        const uint64_t wide = id | (uint64_t(1) << 32);
        backend->setNormalizedValue(wide, 0.25);
        // The value was set through the wide identifier and is read through the plain one. For an
        // identifier of 5 the wide one is 4294967301, and both reach parameter 5.
        EXPECT_NEAR(*backend->normalizedValue(id), 0.25, 1e-6);
        // The touched set keeps identifiers as the caller gave them, without narrowing, so the one
        // parameter appears in it under both.
        EXPECT_EQ(backend->touchedParameterIDs(), (std::set<uint64_t> { id, wide }));
        EXPECT_FALSE(backend->settleIsScheduled()) << "idle: nothing to settle";
        // Editor audio never ran in this test, so the zero shows that setting values and reading
        // texts do not run the processor by themselves.
        EXPECT_NE(backend->diagnostics().find("process calls 0, performEdit calls from the plugin "), std::string::npos);
    }
}

// A parameter whose controller reports NaN as its value and its default reads as
// 0 everywhere: its card, its text, and the values a render job moves and reports.
TEST(VST3PluginBackend, AParameterThatReportsNaNReadsAsItsDefaultOrZero)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend
        = VST3PluginBackend::make(testBundle("NaNParameter"), false, "", { &editorAudio, 10.0 });
    ASSERT_TRUE(backend);
    constexpr uint64_t broken = 2;
    constexpr uint64_t level = 1;
    EXPECT_EQ(backend->normalizedValue(broken), 0.0);
    EXPECT_EQ(backend->defaultNormalizedValue(broken), 0.0);
    EXPECT_EQ(backend->displayString(broken), "0.000");
    backend->setNormalizedValue(broken, 0.7);
    // Setting a value does not cure the parameter: its controller still reports NaN, so the
    // reading stays 0 instead of becoming 0.7.
    EXPECT_EQ(backend->normalizedValue(broken), 0.0);
    EXPECT_EQ(backend->normalizedValue(level), 0.5) << "the other parameters read as they are";

    const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({ broken, level }, 0.5, ModulationSetup {});
    ASSERT_TRUE(job);
    // Finiteness is checked on its own so that a NaN is named as such. The range checks would fail
    // on it as well, because every ordered comparison with NaN is false.
    for (const auto& [id, value] : job->normalizedValues()) {
        EXPECT_TRUE(std::isfinite(value)) << "parameter " << id;
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}

TEST(VST3PluginBackend, ASavedStateLoadsIntoAnotherBackend)
{
    EditorAudioThread editorAudio;
    for (const char* name : { "ZamVerb", "ZamCompX2" }) {
        SCOPED_TRACE(name);
        const std::shared_ptr<VST3PluginBackend> backend = zamBackend(name, editorAudio);
        // Once its window has been open, the editor instance's processor takes in
        // the values before the state is saved. (Before that, the slot puts its
        // values back itself after loading a state.)
        backend->setEditorAudioRunning(true);
        backend->setEditorAudioRunning(false);
        const std::map<uint64_t, double> values = spreadValues(*backend);
        const std::optional<QByteArray> state = backend->saveState();
        ASSERT_TRUE(state);

        const std::shared_ptr<VST3PluginBackend> other = zamBackend(name, editorAudio);
        // A refused blob must leave the backend usable, as the same one has to accept the real
        // state next.
        EXPECT_FALSE(other->loadState("not a state"));
        ASSERT_TRUE(other->loadState(*state));
        // The values are read from the editor host itself, so the check sees what the plug-in took
        // from the state and not what the slot remembers.
        ASSERT_NO_FATAL_FAILURE(expectNear(valuesOf(*other->editorHost(), values), values));
    }
}

TEST(VST3PluginBackend, EditorAudioPreparesOnceAndFlushesWhenStopped)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamCompX2", editorAudio);
    const VST3PluginHost& host = *backend->editorHost();

    // Stopping editor audio that never started does nothing.
    backend->setEditorAudioRunning(false);
    EXPECT_FALSE(backend->editorIsRunning());
    EXPECT_EQ(host.processCallCount(), 0);

    backend->setEditorAudioRunning(true);
    // The second start must change nothing. A repeated registration would show below as two
    // clients of the audio thread.
    backend->setEditorAudioRunning(true);
    EXPECT_TRUE(backend->editorIsRunning());
    EXPECT_TRUE(backend->isPumping());
    EXPECT_EQ(editorAudio.clientCount(), 1u);
    EXPECT_TRUE(host.isPrepared());

    backend->setEditorAudioRunning(false);
    const int64_t afterFlush = host.processCallCount();
    // Stopping runs a last few blocks so that pending values reach the processor. The count is
    // only a lower bound because the pump may have run any number of blocks before the stop.
    EXPECT_GE(afterFlush, 4);
    EXPECT_EQ(editorAudio.clientCount(), 0u);
    EXPECT_FALSE(backend->isPumping());
    // Running and pumping are separate conditions: after a stop the instance stays prepared and
    // counts as running, although no audio thread drives it any more.
    EXPECT_TRUE(backend->editorIsRunning());
    EXPECT_TRUE(host.isPrepared());
    // Nothing pumps any more.
    editorAudio.performAndWait([] { }, 10.0);
    // The empty job before this line returns once the audio thread has reached it, so a block
    // still pending there would have been counted by now.
    EXPECT_EQ(host.processCallCount(), afterFlush);
}

TEST(VST3PluginBackend, APluginThatCannotPrepareGetsNoPump)
{
    EditorAudioThread editorAudio;
    // The 5.1-only test effect refuses a stereo preparation.
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(testBundle("TestEffects"), false,
        testClassID(testEffectsBundle, 4), { &editorAudio });
    // The second attempt shows that a failed start leaves nothing behind: the backend neither
    // takes itself for running nor stays registered with the audio thread.
    for (int attempt = 0; attempt < 2; ++attempt) {
        backend->setEditorAudioRunning(true);
        EXPECT_FALSE(backend->editorIsRunning());
        EXPECT_FALSE(backend->isPumping());
        EXPECT_EQ(editorAudio.clientCount(), 0u);
    }
    backend->setEditorAudioRunning(false);
    // Stopping after a failed start must skip the flush, since the plug-in was never prepared to
    // process anything.
    EXPECT_EQ(backend->editorHost()->processCallCount(), 0);
}

TEST(VST3PluginBackend, SettlingLetsTheProcessorTakeInTheLatestValue)
{
    EditorAudioThread editorAudio;
    // Both ways of settling are covered: with the window open the pump is running, and with it
    // closed the instance is prepared but idle.
    for (const bool pumping : { true, false }) {
        SCOPED_TRACE(pumping ? "window open" : "window closed");
        const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamCompX2", editorAudio);
        backend->setEditorAudioRunning(true);
        if (!pumping)
            backend->setEditorAudioRunning(false);
        const std::map<uint64_t, double> values = spreadValues(*backend);

        const int64_t before = backend->editorHost()->processCallCount();
        const std::optional<QByteArray> state = backend->saveState();
        ASSERT_TRUE(state);
        // Saving has to let blocks run before it reads the state, or the component's part would
        // still hold the values from before spreadValues. With the window open, blocks of the pump
        // count here too.
        EXPECT_GE(backend->editorHost()->processCallCount(), before + 2);
        // The component's part alone is what the processor took in.
        const std::shared_ptr<VST3PluginHost> other = hostWithState(zamBundle("ZamCompX2"), componentPart(*state));
        ASSERT_NO_FATAL_FAILURE(expectNear(valuesOf(*other, values), values));
    }
}

TEST(VST3PluginBackend, ValuesSetWhileTheWindowIsClosedAreFlushedOncePerBurst)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamVerb", editorAudio);
    backend->setEditorAudioRunning(true);
    backend->setEditorAudioRunning(false);
    const uint64_t id = backend->parameters().at(0).id;
    const int64_t before = backend->editorHost()->processCallCount();
    for (int step = 0; step < 10; ++step)
        backend->setNormalizedValue(id, step / 10.0);
    EXPECT_TRUE(backend->settleIsScheduled());
    // Setting a value only schedules the settle. No block runs until the main thread gets to its
    // queue.
    EXPECT_EQ(backend->editorHost()->processCallCount(), before);
    runMainThreadQueue();
    EXPECT_FALSE(backend->settleIsScheduled());
    // Ten values cost one flush of four blocks, not forty: the first one schedules the settle and
    // the others find it already scheduled.
    EXPECT_EQ(backend->editorHost()->processCallCount(), before + 4);

    // While pumping, the pump carries values along: nothing is queued.
    backend->setEditorAudioRunning(true);
    backend->setNormalizedValue(id, 0.5);
    EXPECT_FALSE(backend->settleIsScheduled());
}

TEST(VST3PluginBackend, EditReportsMarkParametersTouchedBeforeTheHandlerHears)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamVerb", editorAudio);
    const std::vector<PluginParameterInfo> parameters = backend->parameters();
    ASSERT_GE(parameters.size(), 2u);
    std::vector<std::pair<uint64_t, std::string>> heard;
    // The check sits inside the handler because order is the point: a parameter marked touched
    // only after the call would pass a check made later.
    EXPECT_TRUE(backend->setParameterEditHandler([&](uint64_t id, const std::string& name) {
        EXPECT_TRUE(backend->touchedParameterIDs().contains(id));
        heard.emplace_back(id, name);
    }));
    VST3PluginHost& host = *backend->editorHost();
    const auto first = static_cast<Steinberg::Vst::ParamID>(parameters[0].id);
    const auto second = static_cast<Steinberg::Vst::ParamID>(parameters[1].id);

    SimulatingVST3PluginHost::beginEdit(host, first);
    // The edit report reaches the handler by way of the main thread's queue, so the queue has to
    // run before `heard` is looked at.
    runMainThreadQueue();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::pair(parameters[0].id, parameters[0].name));

    // A parameter that moves along with the touched one is reported too.
    SimulatingVST3PluginHost::beginEdit(host, second);
    runMainThreadQueue();
    // Exactly two entries: the second edit adds its own report and does not repeat the first
    // parameter.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::pair(parameters[1].id, parameters[1].name));

    backend->removeParameterEditHandler();
    SimulatingVST3PluginHost::beginEdit(host, first);
    runMainThreadQueue();
    EXPECT_EQ(heard.size(), 2u);
}

TEST(VST3PluginBackend, ParameterListHandlersHearValueAndTitleChanges)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamCompX2", editorAudio);
    std::vector<bool> heard;
    backend->setParameterListHandlers([&](bool titlesChanged) { heard.push_back(titlesChanged); });
    VST3PluginHost& host = *backend->editorHost();
    SimulatingVST3PluginHost::restartComponent(host, Steinberg::Vst::kParamValuesChanged);
    runMainThreadQueue();
    SimulatingVST3PluginHost::restartComponent(host, Steinberg::Vst::kParamTitlesChanged);
    runMainThreadQueue();
    // One handler serves both kinds of change, and its flag tells them apart: false for values,
    // true for titles.
    EXPECT_EQ(heard, (std::vector<bool> { false, true }));

    backend->setParameterListHandlers({});
    // Passing an empty function clears both handlers on the host, so the host is not left calling
    // a wrapper around nothing.
    EXPECT_FALSE(host.parameterValuesChangedHandler());
    EXPECT_FALSE(host.parameterTitlesChangedHandler());
    SimulatingVST3PluginHost::restartComponent(
        host, Steinberg::Vst::kParamValuesChanged | Steinberg::Vst::kParamTitlesChanged);
    runMainThreadQueue();
    EXPECT_EQ(heard.size(), 2u);
}

TEST(VST3PluginBackend, APresetHoldsTheEditorSettings)
{
    EditorAudioThread editorAudio;
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamVerb", editorAudio);
    backend->setEditorAudioRunning(true);
    const std::map<uint64_t, double> values = spreadValues(*backend);

    const std::optional<QByteArray> file = waitForTask(backend->vstPresetData());
    ASSERT_TRUE(file);
    const PresetChunks chunks = readPreset(*file);
    EXPECT_EQ(chunks.classID, *backend->classID());
    ASSERT_FALSE(chunks.component.isEmpty());
    // The chunks are wrapped as a state blob again because a host loads that format and not the
    // preset file. A fresh host then proves that the file alone carries the settings.
    const std::shared_ptr<VST3PluginHost> reader = hostWithState(zamBundle("ZamVerb"),
        *VST3StateBlob::write(chunks.component, chunks.controller, nullptr));
    ASSERT_NO_FATAL_FAILURE(expectNear(valuesOf(*reader, values), values));
    // The render instance went back to the pool, and is used again.
    EXPECT_EQ(backend->renderPool()->spareCount(), 1u);
    EXPECT_TRUE(backend->renderPool()->keepsInstances());

    // The same settings give the same bytes.
    EXPECT_EQ(waitForTask(backend->vstPresetData()), file);
    // Still one spare: the second preset took the kept instance and handed it back. Had it made
    // another, there would be two.
    EXPECT_EQ(backend->renderPool()->spareCount(), 1u);
}

TEST(VST3PluginBackend, ARenderInstanceStillInUseIsNotHandedBack)
{
    EditorAudioThread editorAudio;
    // The editor audio thread is held up, so the preset's silent blocks wait past
    // the (short) limit and run later.
    const std::shared_ptr<VST3PluginBackend> backend = zamBackend("ZamVerb", editorAudio, 0.05);
    Gate gate;
    // With a limit of zero this queues the job and returns at once, leaving the audio thread
    // waiting at the gate. The job holds the gate by reference, so the gate has to be opened
    // before this test ends.
    editorAudio.performAndWait([&gate] { gate.pass(); }, 0.0);

    // Running past the limit does not fail the preset: the data still comes. Only the instance is
    // held back, since the queued blocks are going to use it.
    EXPECT_TRUE(waitForTask(backend->vstPresetData()));
    EXPECT_EQ(backend->renderPool()->spareCount(), 0u);

    gate.open();
    // This empty job queues up behind the late blocks. Once it is done they have run, and the
    // instance has been free to return to the pool.
    editorAudio.performAndWait([] { }, 10.0);
    EXPECT_EQ(backend->renderPool()->spareCount(), 1u);
}

TEST(VST3PluginBackend, APresetWithoutARenderInstanceGivesNothing)
{
    EditorAudioThread editorAudio;
    // The bundle goes away after the editor instance was loaded from it, so no
    // render instance can be made.
    QTemporaryDir folder;
    // The backend is made through a symbolic link, so the bundle can vanish from that path without
    // harm to the real one, which other tests load.
    const QString link = folder.filePath(QStringLiteral("ZamVerb.vst3"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(zamBundle("ZamVerb")), link));
    const std::shared_ptr<VST3PluginBackend> backend
        = VST3PluginBackend::make(link.toStdString(), false, "", { &editorAudio });
    // Removing a symbolic link deletes the link and leaves its target alone.
    ASSERT_TRUE(QFile::remove(link));

    EXPECT_FALSE(waitForTask(backend->vstPresetData()));
    EXPECT_EQ(backend->renderPool()->spareCount(), 0u);
    EXPECT_TRUE(backend->saveState()) << "the editor instance is untouched";
}

TEST(VST3RenderPool, KeptInstancesComeBackAsTheyWereHandedInAndFreshOnesAreMadeEachTime)
{
    for (const bool keeps : { true, false }) {
        SCOPED_TRACE(keeps ? "keeps instances" : "fresh instances");
        int made = 0;
        VST3RenderPool pool(
            [&made] {
                ++made;
                return VST3PluginHost::hostWithBundlePath(
                    testBundle("TestEffects"), false, testClassID(testEffectsBundle, 1), nullptr);
            },
            keeps);
        VST3RenderPool::Instance first = pool.checkOut();
        // Preparing the instance leaves a mark on it, which shows later whether the pool hands it
        // out untouched.
        ASSERT_TRUE(first.host && first.host->prepareWithSampleRate(44100.0, 4096, nullptr));
        // The address is noted now because checking in moves the instance away and leaves `first`
        // without its host.
        VST3PluginHost* const firstAddress = first.host.get();
        pool.checkIn(std::move(first));
        EXPECT_EQ(pool.spareCount(), keeps ? 1u : 0u);

        const VST3RenderPool::Instance second = pool.checkOut();
        ASSERT_TRUE(second.host);
        // Two check-outs cost one instance when the pool keeps them and two when it does not. For
        // fresh instances the count is the proof, as a new host may happen to get the address of a
        // released one.
        EXPECT_EQ(made, keeps ? 1 : 2);
        if (keeps) {
            EXPECT_EQ(second.host.get(), firstAddress);
            EXPECT_TRUE(second.host->isPrepared()) << "a kept instance is neither stopped nor reset here";
        }
        EXPECT_EQ(pool.spareCount(), 0u);
        runMainThreadQueue();
    }
}

TEST(VST3RenderPool, TheLastInstanceHandedBackComesFirst)
{
    VST3RenderPool pool(
        [] {
            return VST3PluginHost::hostWithBundlePath(
                testBundle("TestEffects"), false, testClassID(testEffectsBundle, 1), nullptr);
        },
        true);
    std::vector<VST3RenderPool::Instance> taken;
    // Nothing is handed back during this loop, so the empty pool has to make three separate hosts.
    for (int i = 0; i < 3; ++i) {
        taken.push_back(pool.checkOut());
        ASSERT_TRUE(taken.back().host);
    }
    std::vector<const VST3PluginHost*> handedBack;
    for (VST3RenderPool::Instance& instance : taken) {
        handedBack.push_back(instance.host.get());
        pool.checkIn(std::move(instance));
    }
    // Handed in as A, B, C, the instances have to come out as C, B, A. Each one taken here is
    // dropped and not checked in again, so the next round reaches the one handed in before it.
    for (auto last = handedBack.rbegin(); last != handedBack.rend(); ++last)
        EXPECT_EQ(pool.checkOut().host.get(), *last);
    runMainThreadQueue();
}
