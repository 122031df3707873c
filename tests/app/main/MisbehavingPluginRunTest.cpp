// Runs through real test plug-ins that misbehave: a plug-in whose sound is NaN
// in the chain of an Evolve and an Export All, a plug-in that leaves a thread
// running when the window goes and the program ends, one that stops answering
// in the middle of an Evolve or a Preview, one that hangs while its slot loads,
// and one that is merely slow, which a cancel must not take for a hung one.

#include "MainStateTestSupport.h"

#include "app/services/FailureNotices.h"
#include "core/DetachedTask.h"
#include "core/RenderThreadPool.h"
#include "hosting/DeathTestSupport.h"
#include "hosting/HostingTestSupport.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3RenderPool.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RenderThreadLimit.h"
#include "support/VST3TestInstrument.h"

#include <QDirIterator>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <thread>

using namespace MainStateTest;

namespace {

// The effect class of one of our test bundles, as a slot loads it.
PluginDescriptor testEffect(const std::string& bundle, const std::string& name)
{
    PluginDescriptor descriptor = vst3InstrumentDescriptor(testBundle(bundle), name);
    descriptor.kind = PluginDescriptor::Kind::effect;
    return descriptor;
}

// Every sample finite and at most full scale.
::testing::AssertionResult playable(const AudioBuffer& buffer)
{
    for (int channel = 0; channel < buffer.channelCount(); ++channel) {
        for (int64_t frame = 0; frame < buffer.frameLength(); ++frame) {
            const float sample = buffer.channel(channel)[frame];
            if (!std::isfinite(sample) || std::fabs(sample) > 1.0f)
                return ::testing::AssertionFailure() << "sample " << sample << " at frame " << frame;
        }
    }
    return ::testing::AssertionSuccess();
}

// An exported file read back with libsndfile.
AudioBufferPtr readBack(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    AudioBufferPtr buffer = AudioBuffer::make(info.channels, info.frames, info.samplerate);
    for (sf_count_t frame = 0; frame < info.frames; ++frame) {
        for (int channel = 0; channel < info.channels; ++channel)
            buffer->channel(channel)[frame] = interleaved[static_cast<size_t>(frame * info.channels + channel)];
    }
    return buffer;
}

class MisbehavingPluginRunTest : public MainStateFixture {
protected:
    ScopedVST3Makers makers;

    void SetUp() override
    {
        MainStateFixture::SetUp();
        preferences.store().setValue("maxFileSeconds", 1);
        makeState();
        state->appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
        const QString wav = temporary.filePath("Kick.wav");
        ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 0.2, 8000));
        ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
        state->evolveSession().setDeviation(0);
        state->evolveSession().setEvolveOptions({ .generations = 2, .pick = EvolveOptions::Pick::first, .samples = 4,
            .input = EvolveOptions::Input::renderChild, .inheritDNA = false });
        state->renderExport().setOutputFolderURL(temporary.filePath("Exports"));
        state->renderExport().setHasCustomOutputFolder(true);
    }

    std::shared_ptr<PluginModuleInstance> addPlugin(const PluginDescriptor& descriptor)
    {
        const std::shared_ptr<PluginModuleInstance> slot = state->moduleStore().addSlot();
        waitForTask(slot->load(descriptor, false));
        EXPECT_TRUE(slot->backend()) << slot->loadError().value_or("");
        return slot;
    }

    std::vector<AudioBufferPtr> evolveOnce()
    {
        state->renderColumns().setColumns({});
        state->evolveSession().evolve();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 60000));
        std::vector<AudioBufferPtr> renders;
        for (const std::vector<SoundItem>& column : state->renderColumns().columns()) {
            for (const SoundItem& render : column)
                renders.push_back(render.buffer);
        }
        return renders;
    }
};

} // namespace

// The NaN plug-in fails in every render and its input passes on: every render,
// its playback and its exported file are finite, at most full scale, and the
// same as the chain without it. The window says why, once for the run.
TEST_F(MisbehavingPluginRunTest, AnEvolveAndExportAllThroughANaNPluginSoundAsTheChainWithoutIt)
{
    const std::shared_ptr<PluginModuleInstance> nan = addPlugin(testEffect("NaNOutput", "NaN Effect"));
    addModule(ModuleType::amplitude, "Amplitude");
    RecordingAlertPresenter alerts;
    testing::internal::CaptureStdout();
    const std::vector<AudioBufferPtr> throughNaN = evolveOnce();
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::string line
        = "Plugin render failed for NaN Effect; passing audio through unchanged (NaN or Inf in the output)";
    ASSERT_EQ(alerts.alerts.size(), 1u) << "one message for the run, not one per render";
    EXPECT_EQ(alerts.alerts[0].message, FailureNotices::renderHeading());
    EXPECT_EQ(alerts.alerts[0].informativeText.toStdString(), line);
    EXPECT_NE(printed.find(line + "\n"), std::string::npos) << printed;
    ASSERT_EQ(throughNaN.size(), 8u);
    for (const AudioBufferPtr& render : throughNaN) {
        ASSERT_TRUE(render);
        EXPECT_TRUE(playable(*render));
    }

    // Playback of a render plays it as it is.
    state->evolveSession().playSound(state->renderColumns().columns()[0][0]);
    ASSERT_FALSE(output->scheduled.empty());
    EXPECT_TRUE(playable(*output->scheduled.back().buffer));

    state->renderExport().exportAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->renderExport().isExporting(); }, 60000));
    int files = 0;
    for (QDirIterator found(temporary.filePath("Exports"), QDir::Files, QDirIterator::Subdirectories); found.hasNext();) {
        const QString path = found.next();
        SCOPED_TRACE(path.toStdString());
        const AudioBufferPtr written = readBack(path);
        ASSERT_TRUE(written);
        EXPECT_TRUE(playable(*written));
        ++files;
    }
    EXPECT_EQ(files, 8);
    EXPECT_EQ(alerts.alerts.size(), 1u) << "the export wrote everything";

    // The same chain without the NaN plug-in.
    state->moduleStore().removeSlot(*nan);
    const std::vector<AudioBufferPtr> without = evolveOnce();
    ASSERT_EQ(without.size(), throughNaN.size());
    for (size_t index = 0; index < without.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(without[index]->frameLength(), throughNaN[index]->frameLength());
        for (int channel = 0; channel < without[index]->channelCount(); ++channel)
            EXPECT_TRUE(std::equal(without[index]->channel(channel),
                without[index]->channel(channel) + without[index]->frameLength(), throughNaN[index]->channel(channel)));
    }
    EXPECT_EQ(alerts.alerts.size(), 1u) << "a run without failures says nothing";
}

// A plug-in in the chain that leaves a thread running its code after release:
// the window goes, the thread is seen running on, and the program ends with
// status 0 through its normal clean-up, as at quit.
TEST_F(MisbehavingPluginRunTest, QuittingWithAPluginThreadStillRunningEndsWithStatusZero)
{
    useFreshProcessForDeathTests();
    EXPECT_EXIT(
        {
            addPlugin(testEffect("ThreadOutlivesRelease", "Leftover Thread Effect"));
            state->evolveSession().evolve();
            if (!QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 60000) || state->renderColumns().columns().empty())
                std::_Exit(2);
            state.reset();
            QCoreApplication::sendPostedEvents();
            const auto beats = fixtureFunction<long()>("ThreadOutlivesRelease", "TidewhelkFixtureLeftoverThreadBeats");
            if (!beats)
                std::_Exit(3); // the library was unloaded
            const long released = beats();
            while (beats() < released + 3)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Late Hang stops answering once it has processed ten seconds of sound, on
// both threads of a two-thread pool. Cancel ends the run: each hung render is
// given up three seconds after the cancel and named, and Evolve is available
// again. Without the plug-in, the next Evolve renders on the same two threads,
// which the pool gained in place of the hung ones.
TEST_F(MisbehavingPluginRunTest, ARunWhosePluginStopsAnsweringEndsAfterCancelAndTheNextEvolveRuns)
{
    const RenderThreadLimit twoThreads(2);
    const std::shared_ptr<PluginModuleInstance> hang = addPlugin(testEffect("LateHang", "Late Hang Effect"));
    const QString wav = temporary.filePath("Long.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 1.5, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    RecordingAlertPresenter alerts;
    state->evolveSession().setEvolveOptions({ .generations = 1, .pick = EvolveOptions::Pick::first, .samples = 16,
        .input = EvolveOptions::Input::renderChild, .inheritDNA = false });
    state->evolveSession().evolve();
    const auto hanging = fixtureFunction<int()>("LateHang", "TidewhelkFixtureHangingCalls");
    ASSERT_TRUE(hanging);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging() == 2; }, 60000)) << hanging() << " calls hang";

    state->evolveProgress().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)) << "the run never ended";
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, FailureNotices::renderHeading());
    EXPECT_EQ(alerts.alerts[0].informativeText,
        QStringLiteral("Plugin render failed for Late Hang Effect (it stopped answering)"));
    EXPECT_EQ(hanging(), 2) << "the hung calls are still where they were";

    const std::shared_ptr<VST3RenderPool> instances
        = std::static_pointer_cast<VST3PluginBackend>(hang->backend())->renderPool();
    state->moduleStore().removeSlot(*hang);
    state->evolveSession().setEvolveOptions({ .generations = 2, .pick = EvolveOptions::Pick::first, .samples = 4,
        .input = EvolveOptions::Input::renderChild, .inheritDNA = false });
    EXPECT_EQ(evolveOnce().size(), 8u);

    fixtureFunction<void()>("LateHang", "TidewhelkFixtureEndHangs")();
    EXPECT_TRUE(RenderThreadPool::shared().waitForDone(60000));
    EXPECT_EQ(RenderThreadPool::shared().activeThreadCount(), 0) << "the threads given back were taken back";
    EXPECT_EQ(instances->spareCount(), 0u) << "an instance that stopped answering is never used again";
}

// Slow Effect works through about 60 ms of arithmetic per block and never
// hangs in a call, so one pass over a minute of sound at 8 kHz (about 120
// blocks) takes about seven seconds. A cancel stops both renders of a
// two-thread pool within the block each is in: nobody is named, no call into
// the plug-in begins after the cancel but the one each render had under way,
// and both instances go back to the pool.
TEST_F(MisbehavingPluginRunTest, ACancelledRunOfASlowPluginStopsWithinABlockAndNamesNobody)
{
    const RenderThreadLimit twoThreads(2);
    preferences.store().setValue("maxFileSeconds", 60);
    const QString wav = temporary.filePath("Long.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 60, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    const std::shared_ptr<PluginModuleInstance> slow = addPlugin(testEffect("SlowProcess", "Slow Effect"));
    state->evolveSession().setEvolveOptions({ .generations = 1, .pick = EvolveOptions::Pick::first, .samples = 2,
        .input = EvolveOptions::Input::renderChild, .inheritDNA = false });
    const auto calls = fixtureFunction<long()>("SlowProcess", "TidewhelkFixtureProcessCalls");
    ASSERT_TRUE(calls);
    RecordingAlertPresenter alerts;
    const long before = calls();
    state->evolveSession().evolve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls() >= before + 4; }, 60000)) << "the renders never began";

    const long atCancel = calls();
    state->evolveProgress().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)) << "the run never ended";
    EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts.front().informativeText.toStdString();
    EXPECT_LE(calls(), atCancel + 2) << "the renders went on after the cancel";
    EXPECT_EQ(std::static_pointer_cast<VST3PluginBackend>(slow->backend())->renderPool()->spareCount(), 2u)
        << "an instance that answers is never given up";
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
}

// Late Hang stops answering in an Evolve Preview of the sample, once it has
// processed ten seconds of it. Cancel gives the preview up as it gives up a
// run's render, with the same line, and Evolve is available again.
TEST_F(MisbehavingPluginRunTest, APreviewWhosePluginStopsAnsweringEndsAfterCancel)
{
    preferences.store().setValue("maxFileSeconds", 15);
    const QString wav = temporary.filePath("Long.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 12, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    addPlugin(testEffect("LateHang", "Late Hang Effect"));
    // The hung call returns when the test ends, however it ends, so that its
    // process can.
    const struct EndHangs {
        ~EndHangs() { fixtureFunction<void()>("LateHang", "TidewhelkFixtureEndHangs")(); }
    } endHangs;
    RecordingAlertPresenter alerts;
    const size_t played = output->scheduled.size();
    commands.run(CommandID::evolvePreview);
    ASSERT_TRUE(state->evolveProgress().isPreview());
    const auto hanging = fixtureFunction<int()>("LateHang", "TidewhelkFixtureHangingCalls");
    ASSERT_TRUE(hanging);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging() == 1; }, 60000)) << "the preview never hung";

    state->evolveProgress().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)) << "still cancelling";
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, FailureNotices::renderHeading());
    EXPECT_EQ(alerts.alerts[0].informativeText,
        QStringLiteral("Plugin render failed for Late Hang Effect (it stopped answering)"));
    EXPECT_EQ(output->scheduled.size(), played) << "a preview given up plays nothing";
}

// Late Hang in the sampler's pitch slot stops answering while the preview's
// input plays the sample through it. The input renders watched as the chain
// does: Cancel gives it up with the line a generation's input gets.
TEST_F(MisbehavingPluginRunTest, APreviewWhoseInputStopsAnsweringEndsAfterCancel)
{
    preferences.store().setValue("maxFileSeconds", 15);
    const QString wav = temporary.filePath("Long.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 12, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    const std::shared_ptr<PluginModuleInstance> pitch = state->sourcePanel().samplerPitch();
    waitForTask(pitch->load(testEffect("LateHang", "Late Hang Effect"), false));
    ASSERT_TRUE(pitch->backend()) << pitch->loadError().value_or("");
    const struct EndHangs {
        ~EndHangs() { fixtureFunction<void()>("LateHang", "TidewhelkFixtureEndHangs")(); }
    } endHangs;
    RecordingAlertPresenter alerts;
    commands.run(CommandID::evolvePreview);
    ASSERT_TRUE(state->evolveProgress().isPreview());
    const auto hanging = fixtureFunction<int()>("LateHang", "TidewhelkFixtureHangingCalls");
    ASSERT_TRUE(hanging);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging() == 1; }, 60000)) << "the preview never hung";

    state->evolveProgress().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)) << "still cancelling";
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].informativeText,
        QStringLiteral("Plugin render failed for the sound's input (it stopped answering)"));
}

// A slot still loading (its plug-in hangs while it is made) when Evolve is
// pressed: the run renders without it and says so.
TEST_F(MisbehavingPluginRunTest, AnEvolveThatMeetsASlotStillLoadingSaysSo)
{
    const std::shared_ptr<PluginModuleInstance> loading = state->moduleStore().addSlot();
    startDetached(loading->load(testEffect("HangWhenMade", "Hang When Made Effect"), false), QStringLiteral("loading"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto hanging = fixtureFunction<int()>("HangWhenMade", "TidewhelkFixtureHangingCalls");
            return hanging && hanging() == 1;
        },
        60000));
    ASSERT_TRUE(loading->isLoading());
    addModule(ModuleType::amplitude, "Amplitude");

    RecordingAlertPresenter alerts;
    EXPECT_EQ(evolveOnce().size(), 8u);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("A plugin was still loading"));
    EXPECT_EQ(alerts.alerts[0].informativeText,
        QStringLiteral("The plugin in slot 1 was still loading, so this Evolve rendered without it."));
    fixtureFunction<void()>("HangWhenMade", "TidewhelkFixtureEndHangs")();
}
