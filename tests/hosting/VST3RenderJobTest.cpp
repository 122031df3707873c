// VST3 render jobs on pooled render instances: the tail rule through a real
// delay, latency and modulation points through our test effect, notes, clamps
// and pre-roll through the test instrument, the pool's reuse and waits, and the
// moves around the job's starting values.

#include "Gate.h"
#include "HostBlocks.h"
#include "support/WaitForTask.h"

#include "chain/ModulationRuntime.h"
#include "chain/NoteRenderJob.h"
#include "core/HostDiagnostics.h"
#include "core/PreferenceStore.h"
#include "core/RenderContext.h"
#include "core/RenderThreadPool.h"
#include "engine/OfflinePluginRendering.h"
#include "hosting/VST3NoteRenderJob.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginRenderJob.h"
#include "hosting/VST3RenderInstance.h"
#include "hosting/VST3RenderPool.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

// Frame counts in these tests come from this rate: 0.2 s of input is 8820 frames, and the 0.05 s
// fade-out covers 2205.
constexpr double rate = 44100.0;
constexpr uint64_t levelID = 1;

// The second argument of make() separates the two kinds of backend: false here, true in
// sineBackend(). A backend made here gives plug-in render jobs but no note job.
std::shared_ptr<VST3PluginBackend> effectBackend(const std::string& bundle, const std::string& classID = "")
{
    return VST3PluginBackend::make(bundle, false, classID);
}

std::shared_ptr<VST3PluginBackend> sineBackend()
{
    return VST3PluginBackend::make(testBundle("TestInstrument"), true, testClassID(testInstrumentBundle, 1));
}

// Prepares the job on the calling thread, so that the later render does not have to do it and log
// a line about it. A failed creation is recorded as a test failure and null is returned, so
// callers still check the result before they use it.
std::shared_ptr<PluginRenderJob> preparedJob(VST3PluginBackend& backend, const std::vector<uint64_t>& ids,
    double deviation, const ModulationSetup& modulation = {})
{
    std::shared_ptr<PluginRenderJob> job = backend.makeRenderJob(ids, deviation, modulation);
    EXPECT_TRUE(job);
    if (job)
        job->prepareToRender(rate);
    return job;
}

// The last frame louder than about −85 dBFS, or −1.
int64_t lastSoundingFrame(const AudioBuffer& buffer)
{
    // Scans backwards, so the first hit in any channel is the answer. The threshold is 10^(−85/20)
    // ≈ 5.6234e-5. An empty buffer starts the loop at −1 and falls through to the −1 result.
    for (int64_t frame = buffer.frameLength() - 1; frame >= 0; --frame)
        for (int channel = 0; channel < buffer.channelCount(); ++channel)
            if (std::fabs(buffer.channel(channel)[frame]) > 5.6234134e-5f)
                return frame;
    return -1;
}

bool hasLine(const std::string& text)
{
    const std::vector<std::string> lines = HostDiagnostics::lines();
    // Matches part of a line, so a test can look for the telling words without knowing what the
    // line starts with.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Collects host diagnostics for one test. Clearing comes before enabling, so hasLine() cannot
// match a line left by an earlier test, and the destructor switches collecting off even when a
// failed ASSERT returns early.
struct Diagnostics {
    Diagnostics()
    {
        HostDiagnostics::clear();
        HostDiagnostics::setEnabled(true);
    }
    ~Diagnostics() { HostDiagnostics::setEnabled(false); }
};

} // namespace

TEST(VST3PluginRenderJob, ADelaysEchoRingsPastTheInputAndTheTailIsCutWhereItFallsSilent)
{
    ScopedPreferenceStore preferences;
    // This limit is the upper bound checked below: 6 s × 44100 = 264600 frames. An echo that rings
    // on must not carry the result past it.
    PreferenceStore::shared().setValue("maxFileSeconds", 6);
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamDelay"));
    ASSERT_TRUE(backend);
    const std::shared_ptr<PluginRenderJob> job = preparedJob(*backend, {}, 0);
    ASSERT_TRUE(job);
    const AudioBufferPtr input = TestSignals::sine(2, static_cast<int64_t>(0.2 * rate), rate, 440.0);
    const AudioBufferPtr output = job->render(input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->channelCount(), 2);
    // The input ends at frame 8820 and the margin is 2205 frames, so something must still sound
    // after frame 11025. A render that merely covered the input would fail here.
    EXPECT_GT(lastSoundingFrame(*output), input->frameLength() + static_cast<int64_t>(0.05 * rate))
        << "the echo is heard after the input ended";
    EXPECT_LE(output->frameLength(), static_cast<int64_t>(6 * rate));
    EXPECT_LT(std::fabs(output->channel(0)[output->frameLength() - 1]), 1e-3f) << "faded at its end";
    EXPECT_TRUE(TestSignals::allFinite(*output));
}

// A plug-in without parameters saves a one-byte state that it then refuses to
// read back; its render instance already holds that state and renders.
TEST(VST3PluginRenderJob, APluginWithoutParametersRenders)
{
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamAutoSat"));
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->parameters().empty());
    const std::optional<QByteArray> state = backend->editorHost()->saveComponentState();
    ASSERT_TRUE(state);
    // Loading has to report success although the plug-in's own reader turns the byte down;
    // otherwise a plug-in without parameters would look like one whose state cannot be restored.
    EXPECT_TRUE(backend->editorHost()->loadComponentState(*state));

    const std::shared_ptr<PluginRenderJob> job = preparedJob(*backend, {}, 0);
    ASSERT_TRUE(job);
    const AudioBufferPtr input = TestSignals::sine(2, static_cast<int64_t>(0.2 * rate), rate, 440.0);
    const AudioBufferPtr output = job->render(input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->channelCount(), 2);
    EXPECT_GE(output->frameLength(), input->frameLength());
    EXPECT_TRUE(TestSignals::allFinite(*output));
    // Half of the input is frame 4410. The check asks only for an audible tone well into the
    // render, because the effect may change its shape.
    EXPECT_GT(lastSoundingFrame(*output), input->frameLength() / 2) << "the tone comes through";
}

TEST(VST3PluginRenderJob, LatencyIsDroppedAndModulatedValuesReachThePluginEvery128Frames)
{
    const std::shared_ptr<VST3PluginBackend> backend
        = effectBackend(testBundle("TestEffects"), testClassID(testEffectsBundle, 1));
    ASSERT_TRUE(backend);
    // A constant input turns each output sample into a direct reading of the gain at that frame:
    // output = 0.25 × gain.
    const AudioBufferPtr input = TestSignals::constant(2, 12000, rate, 0.25f);
    // Frames before the closing 0.05 s fade-out.
    const std::vector<int64_t> frames { 0, 1, 127, 128, 200, 640, 1000, 2047, 5000, 9000 };

    // Without modulation: the test effect delays by 100 frames at unity gain.
    const std::shared_ptr<PluginRenderJob> plain = preparedJob(*backend, {}, 0);
    ASSERT_TRUE(plain);
    const AudioBufferPtr unmodulated = plain->render(input);
    // The 100 frames of latency must not lengthen the result, and a constant input through a pure
    // delay leaves no tail to keep.
    ASSERT_EQ(unmodulated->frameLength(), 12000) << "cut where the input ends";
    // With the latency left in, this frame would hold the silence that comes out before the
    // delayed input arrives.
    EXPECT_FLOAT_EQ(unmodulated->channel(0)[0], 0.25f) << "result frame 0 answers input frame 0";
    EXPECT_FLOAT_EQ(unmodulated->channel(1)[2000], 0.25f);

    // A fast ramp on Level: each 128-frame piece plays at the value of its first frame.
    ParameterModulation item;
    item.parameterID = levelID;
    item.curve.rateMode = LFORateMode::hz;
    // One period lasts 44100 / 20 = 2205 frames, so the input spans more than five periods and
    // neighbouring 128-frame pieces get clearly different levels.
    item.curve.hz = 20.0;
    item.amount = 0.4;
    ModulationSetup setup { { item }, 0.5 };
    const std::shared_ptr<PluginRenderJob> modulated = preparedJob(*backend, {}, 0, setup);
    ASSERT_TRUE(modulated);
    const AudioBufferPtr output = modulated->render(input);
    // The expected levels come from the same setup and from the editor's value as the base. The
    // test therefore checks when each value reaches the plug-in, not whether the curve has the
    // right shape.
    const ModulationRuntime expected(setup, { { levelID, *backend->normalizedValue(levelID) } });
    bool varies = false;
    for (const int64_t frame : frames) {
        // Integer division rounds down to the start of the piece: frame 200 gives 128, frame 1000
        // gives 896.
        const int64_t pieceStart = frame / 128 * 128;
        const double level = expected.values(pieceStart, rate).front().second;
        // Level 0.5 is unity gain, hence the factor 2: a level of 0.5 gives 0.25, a level of 0.75
        // gives 0.375.
        EXPECT_NEAR(output->channel(0)[frame], 0.25 * 2 * level, 1e-5) << "frame " << frame;
        // Guards against an empty success: if the curve stood still, the comparisons above would
        // pass even with modulation applied only once.
        varies = varies || std::fabs(level - expected.values(0, rate).front().second) > 0.01;
    }
    EXPECT_TRUE(varies) << "the curve moves within the input";
}

TEST(VST3PluginRenderJob, MovesStayAroundTheStartingValues)
{
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamCompX2"));
    ASSERT_TRUE(backend);
    const std::vector<PluginParameterInfo> parameters = backend->parameters();
    ASSERT_GE(parameters.size(), 2u);
    const uint64_t first = parameters[0].id;
    const uint64_t second = parameters[1].id;
    // The middle of the range leaves room on both sides: a deviation of 0.3 can reach from 0.2 to
    // 0.8 without meeting the limits 0 and 1.
    backend->setNormalizedValue(first, 0.5);
    const double editorSecond = *backend->normalizedValue(second);

    // Deviation 0 keeps the editor's values; the DNA holds them.
    const std::shared_ptr<PluginRenderJob> still = preparedJob(*backend, { first, second }, 0);
    ASSERT_TRUE(still);
    EXPECT_NEAR(still->normalizedValues().at(first), 0.5, 1e-6);
    EXPECT_NEAR(still->normalizedValues().at(second), editorSecond, 1e-6);
    const VST3PluginHost& stillHost = static_cast<VST3PluginRenderJob&>(*still).instance().host();
    EXPECT_NE(&stillHost, backend->editorHost().get()) << "renders never use the editor instance";

    const std::shared_ptr<PluginRenderJob> job = preparedJob(*backend, { first }, 0.3);
    ASSERT_TRUE(job);
    // The value drawn when the job was made. The later passes are measured against this one, not
    // against the editor's 0.5.
    const double base = job->normalizedValues().at(first);
    EXPECT_NEAR(base, 0.5, 0.3 + 1e-9);
    VST3PluginHost& host = const_cast<VST3PluginHost&>(static_cast<VST3PluginRenderJob&>(*job).instance().host());
    // Twenty passes tell moves around a fixed base from moves that add up: steps of 0.1 taken from
    // the previous value could drift far beyond the 0.1 allowed here.
    for (int pass = 0; pass < 20; ++pass) {
        // The job was made without the ID 12345. Asking to move it must do no harm, and the size
        // check below shows that it does not enter the job's values.
        job->mutate({ first, 12345 }, 0.1);
        EXPECT_NEAR(host.normalizedValueForParameter(static_cast<Steinberg::Vst::ParamID>(first)), base, 0.1 + 1e-6)
            << "every pass varies around the first pass's value";
    }
    // With deviation 0 a pass lands on the base again, whatever the pass before it left in the
    // instance.
    job->mutate({ first }, 0);
    EXPECT_NEAR(host.normalizedValueForParameter(static_cast<Steinberg::Vst::ParamID>(first)), base, 1e-6);
    EXPECT_EQ(job->normalizedValues().size(), 1u);
    EXPECT_NEAR(*backend->normalizedValue(first), 0.5, 1e-6) << "the editor instance is untouched";
}

TEST(VST3RenderPool, JobsReuseTheirInstanceAndOneLetGoOnARenderThreadComesBack)
{
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamVerb"));
    ASSERT_TRUE(backend);
    std::shared_ptr<PluginRenderJob> first = preparedJob(*backend, {}, 0);
    ASSERT_TRUE(first);
    // Only the address is kept, for comparison. The job itself moves into the render task below,
    // and from then on this pointer keeps nothing alive.
    const VST3PluginHost* instance = &static_cast<VST3PluginRenderJob&>(*first).instance().host();
    // The render task drops the job: a kept instance goes back to the pool there.
    RenderThreadPool::run([job = std::move(first)]() mutable { job.reset(); }).waitForFinished();
    EXPECT_EQ(backend->renderPool()->spareCount(), 1u);

    // Left unprepared, because the instance is taken from the pool when the job is made: the spare
    // count is already back to 0 below.
    const std::shared_ptr<PluginRenderJob> second = backend->makeRenderJob({}, 0, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(&static_cast<VST3PluginRenderJob&>(*second).instance().host(), instance);
    EXPECT_EQ(backend->renderPool()->spareCount(), 0u);

    // Two jobs alive at once need two instances.
    const std::shared_ptr<PluginRenderJob> third = backend->makeRenderJob({}, 0, {});
    ASSERT_TRUE(third);
    // The second job still holds the first instance, so the pool has no spare to give and must
    // make another.
    EXPECT_NE(&static_cast<VST3PluginRenderJob&>(*third).instance().host(), instance);
    runMainThreadQueue();
}

// One render makes an instance (its plug-in takes its time) while a second
// waits for it: the second's wait ends at its own render's cancel, and the
// making counts as a call into the plug-in on the first render's clock for as
// long as it lasts.
TEST(VST3RenderPool, AWaitForAnInstanceEndsAtTheCancelAndMakingOneIsAPluginCall)
{
    // Holds the maker inside the factory until the test opens it, which stretches the making for
    // as long as the checks need.
    Gate making;
    std::atomic<bool> isMaking = false;
    // The factory gives back a null host on purpose: the test is about how long the making lasts
    // and who waits for it, so no real plug-in is loaded.
    VST3RenderPool pool(
        [&] {
            // Set before the gate, so once the test sees it, the maker is known to be inside the
            // factory.
            isMaking = true;
            making.pass();
            return std::shared_ptr<VST3PluginHost>();
        },
        true);
    RenderContext::PluginCallClock makerCalls;
    const CancelToken makerRun;
    std::thread maker([&] {
        // checkOut() takes no arguments: the cancel token and the call clock reach it through the
        // context set up on the same thread. Each thread therefore builds its own.
        const RenderContext context(&makerRun, &makerCalls);
        pool.checkOut();
    });
    // The second thread starts only after this, so it is the one that waits and cannot become the
    // maker itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isMaking.load(); }, 60000));
    EXPECT_TRUE(makerCalls.callStart()) << "the making is not timed as a call";

    CancelToken waiterRun;
    std::promise<bool> cancelled;
    std::thread waiter([&] {
        // No clock here: only the maker's time inside the factory is measured.
        const RenderContext context(&waiterRun, nullptr);
        try {
            pool.checkOut();
            cancelled.set_value(false);
        } catch (const RenderCancelled&) {
            cancelled.set_value(true);
        }
    });
    // The cancel may come before the waiter has reached checkOut() or while it is already waiting.
    // Both orders must end in RenderCancelled.
    waiterRun.cancel();
    std::future<bool> outcome = cancelled.get_future();
    // Read while the gate is still closed, so a ready outcome can only come from the cancel and
    // not from the maker finishing.
    const bool ended = outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Opening the gate and joining both threads comes before the ASSERT on the outcome. Returning
    // early with a joinable std::thread would terminate the whole test program.
    making.open();
    maker.join();
    waiter.join();
    ASSERT_TRUE(ended) << "the wait outlived its render's cancel";
    EXPECT_TRUE(outcome.get());
    EXPECT_FALSE(makerCalls.callStart()) << "the call is over";
}

// ZamAutoSat saves a lone zero byte as its state, which its own reader rejects
// with a line on standard error. Every job reloads its instance with the
// editor's state; for such a state, which the instance holds already, nothing
// is handed over, so a job on a kept instance prints nothing, and renders.
TEST(VST3PluginRenderJob, AStateThatCarriesNothingIsNotHandedBackAtEveryJob)
{
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamAutoSat"));
    ASSERT_TRUE(backend);
    // The job is a temporary that dies within this statement, which puts its instance back into
    // the pool. The next line confirms that one is there to be reused.
    ASSERT_TRUE(preparedJob(*backend, {}, 0));
    ASSERT_EQ(backend->renderPool()->spareCount(), 1u);

    // Capturing starts after the first job, so anything printed while its instance was made and
    // loaded does not count. The claim concerns the kept instance.
    testing::internal::CaptureStderr();
    const std::shared_ptr<PluginRenderJob> job = preparedJob(*backend, {}, 0);
    AudioBufferPtr rendered;
    // A plain test in place of an ASSERT: returning between the start and the end of the capture
    // would leave standard error redirected for the tests that follow.
    if (job)
        rendered = job->render(TestSignals::sine(2, 4410, rate, 440, 0.5f));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rendered);
    EXPECT_EQ(printed.find("assertion failure"), std::string::npos) << printed;
    runMainThreadQueue();
}

// The second job finds the instance holding the editor's state and loads none:
// what the first job moved, or swung through its modulation, is put back, so it
// renders exactly as a freshly loaded instance would.
TEST(VST3PluginRenderJob, AReusedInstancePutsBackWhatTheJobBeforeChanged)
{
    const std::shared_ptr<VST3PluginBackend> backend
        = effectBackend(testBundle("TestEffects"), testClassID(testEffectsBundle, 1));
    ASSERT_TRUE(backend);
    ParameterModulation swing;
    swing.parameterID = levelID;
    swing.curve.rateMode = LFORateMode::hz;
    swing.curve.hz = 20.0;
    swing.amount = 0.4;
    // The two ways a job changes its instance: by moving the listed parameters, or by modulation
    // while it renders. The modulated case lists no parameter, so the deviation of 1.0 has nothing
    // to move there.
    struct Case {
        const char* name;
        std::vector<uint64_t> moved;
        ModulationSetup modulation;
    };
    const Case cases[] = { { "moved", { levelID }, {} }, { "modulated", {}, { { swing }, 0.5 } } };
    const AudioBufferPtr input = TestSignals::constant(2, 12000, rate, 0.25f);
    // A second backend supplies the reference, so the expected audio comes from an instance that
    // neither case has touched.
    const std::shared_ptr<VST3PluginBackend> fresh
        = effectBackend(testBundle("TestEffects"), testClassID(testEffectsBundle, 1));
    ASSERT_TRUE(fresh);
    const AudioBufferPtr expected = preparedJob(*fresh, {}, 0)->render(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VST3PluginHost* instance = nullptr;
        {
            // Lives in an inner scope: the job has to be gone before the second one is made, or
            // its instance would still be in use and the pool would make a new one.
            const std::shared_ptr<PluginRenderJob> first = preparedJob(*backend, c.moved, 1.0, c.modulation);
            ASSERT_TRUE(first);
            instance = &static_cast<VST3PluginRenderJob&>(*first).instance().host();
            first->render(input);
        }
        const std::shared_ptr<PluginRenderJob> second = preparedJob(*backend, {}, 0);
        ASSERT_TRUE(second);
        // Without this check the test could pass on a fresh instance and prove nothing about
        // putting values back.
        ASSERT_EQ(&static_cast<VST3PluginRenderJob&>(*second).instance().host(), instance) << "the instance is reused";
        const AudioBufferPtr output = second->render(input);
        EXPECT_FLOAT_EQ(output->channel(0)[2000], 0.25f) << "the editor's level plays the input at unity gain";
        // Compares the samples for equality, without a tolerance, so even a small remainder of the
        // first job's level would show.
        EXPECT_TRUE(TestSignals::channelsOf(*output) == TestSignals::channelsOf(*expected));
    }
}

TEST(VST3PluginRenderJob, AJobNeverPreparedPreparesOnItsRenderThreadAndSaysSo)
{
    const Diagnostics diagnostics;
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamCompX2"));
    ASSERT_TRUE(backend);
    // Calls makeRenderJob() directly because preparedJob() would do the step that this test leaves
    // out.
    const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({}, 0, {});
    ASSERT_TRUE(job);
    // Mono and at 48000 Hz, unlike the other inputs: with no earlier preparation the job has only
    // the input to take its sample rate from.
    const AudioBufferPtr input = TestSignals::sine(1, 2000, 48000.0, 220.0);
    const AudioBufferPtr output = RenderThreadPool::run([job, input] { return job->render(input); }).result();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->channelCount(), 2) << "a mono input is rendered in stereo";
    EXPECT_EQ(output->sampleRate(), 48000.0);
    EXPECT_TRUE(hasLine(": prepared on a render thread (the caller did not call prepareToRender)"));
}

TEST(VST3NoteRenderJob, NotesSoundFromTheirFrameAfterThePreRollAndAreClamped)
{
    ScopedPreferenceStore preferences;
    // Two seconds are 88200 frames, longer than each of the renders below, so the limit does not
    // decide where they end.
    PreferenceStore::shared().setValue("maxFileSeconds", 2);
    const std::shared_ptr<VST3PluginBackend> backend = sineBackend();
    ASSERT_TRUE(backend);
    const std::shared_ptr<NoteRenderJob> job = waitForTask(backend->makeNoteRenderJob({}, 0, {}));
    ASSERT_TRUE(job);
    waitForTask(job->prepareToRender(rate, 120));

    const AudioBufferPtr note = job->renderNote(69, 127, 0.5, 120, rate);
    ASSERT_TRUE(note);
    EXPECT_NE(note->channel(0)[0], 0.0f) << "the note starts at frame 0, after the silent pre-roll";
    EXPECT_NEAR(TestSignals::peak(*note), 0.25, 1e-3);
    // 0.5 s × 44100 = 22050 frames: the note's own length, with neither the pre-roll nor a silent
    // tail added.
    EXPECT_EQ(note->frameLength(), 22050) << "cut where the tail after the note-off falls silent";
    // Frame 19750 lies just before the 2205-frame fade, which starts at 19845, so the note is
    // still at its full level there.
    EXPECT_GT(std::fabs(note->channel(0)[22050 - 2300]), 0.0f) << "sounding until the fade-out";

    struct Case {
        int pitch;
        int velocity;
        double peak;
    };
    // Pitches 200 and −5 lie outside the MIDI range 0 to 127 and must still sound. Velocity scales
    // the peak, so 100 gives 0.25 × 100 / 127 ≈ 0.197, while 400 counts as 127 and gives 0.25
    // instead of 0.79.
    for (const Case& c : { Case { 200, 100, 0.25 * 100 / 127.0 }, Case { -5, 100, 0.25 * 100 / 127.0 },
             Case { 60, 400, 0.25 } }) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", velocity " << c.velocity);
        // A low note needs a long enough render to reach its peak.
        const AudioBufferPtr clamped = job->renderNote(c.pitch, c.velocity, 1.0, 120, rate);
        EXPECT_NEAR(TestSignals::peak(*clamped), c.peak, 2e-3);
    }

    // Sequence events: an event before 0 plays at frame 0.
    const AudioBufferPtr events = job->renderEvents({ { -0.1, 72, 127 }, { 0.25, 72, 0 } }, 0.5, 120, rate);
    EXPECT_NE(events->channel(0)[0], 0.0f);
    // The event with velocity 0 acts as the note-off: sound stops near 0.25 × 44100 = 11025,
    // within two frames, and does not run on to the 0.5 s asked for.
    EXPECT_NEAR(static_cast<double>(lastSoundingFrame(*events)), 0.25 * rate, 2.0);
}

TEST(VST3NoteRenderJob, AnEffectBackendGivesNoNoteJobAndSaysWhy)
{
    const Diagnostics diagnostics;
    const std::shared_ptr<VST3PluginBackend> backend = effectBackend(zamBundle("ZamCompX2"));
    ASSERT_TRUE(backend);
    // The refusal arrives as an empty result of the task, so a caller has to check the job before
    // using it. The reason is found only in the diagnostics.
    EXPECT_FALSE(waitForTask(backend->makeNoteRenderJob({}, 0, {})));
    EXPECT_TRUE(hasLine(backend->editorHost()->pluginName() + " (VST3): not an instrument backend"));
}
