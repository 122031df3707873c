// The host test matrix: its readers and buffer judgement in process, and the
// `--host-matrix` mode of our own executable run for real on the zam plug-ins and
// on test plug-ins that misbehave.

#include "catalogue/HelperProcess.h"
#include "catalogue/HostMatrix.h"
#include "catalogue/ProtocolLines.h"
#include "chain/NoteRenderJob.h"
#include "chain/PluginRenderJob.h"
#include "core/HostDiagnostics.h"
#include "core/RenderThreadPool.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace HostMatrixTest {

using namespace HostMatrix;

// The application itself, run as a child process, so that a plug-in that crashes or hangs takes
// down the child and not the tests.
const std::string executable = TIDEWHELK_EXECUTABLE;
const std::string zamCompX2 = TIDEWHELK_ZAM_VST3_DIR "/ZamCompX2.vst3";

// The path of one of the test plug-ins, given by its bundle name without the extension.
std::string testBundle(const std::string& name)
{
    return TIDEWHELK_TEST_VST3_DIR "/" + name + ".vst3";
}

// Puts the mode flag before the plug-in's fields and runs the application with a limit of 120,
// which leaves room for the full matrix. Settings go in through environment variables, which reach
// just this child.
HelperRun runMatrix(const std::vector<std::string>& arguments, const HelperEnvironment& environment = {})
{
    std::vector<std::string> withFlag { "--host-matrix" };
    withFlag.insert(withFlag.end(), arguments.begin(), arguments.end());
    return runHelperProgram(executable, withFlag, environment, 120);
}

// Copies each line into a string of its own, so the result stays valid when the run it came from
// is gone.
std::vector<std::string> lines(const HelperRun& run)
{
    std::vector<std::string> result;
    for (std::string_view line : ProtocolLines::split(run.output))
        result.emplace_back(line);
    return result;
}

// The lines that begin with `prefix`.
std::vector<std::string> linesStartingWith(const HelperRun& run, std::string_view prefix)
{
    std::vector<std::string> result;
    for (const std::string& line : lines(run))
        if (line.starts_with(prefix))
            result.push_back(line);
    return result;
}

// "STEP:n:name:result" of every STEP line, without the details.
std::vector<std::string> stepHeads(const HelperRun& run)
{
    std::vector<std::string> heads;
    for (const std::string& line : linesStartingWith(run, "STEP:")) {
        // Moves to the fourth colon and cuts there. In "STEP:1:load:ok:details" the colons are at
        // 4, 6, 11 and 14, so the first 14 characters stay: "STEP:1:load:ok". A line with fewer
        // colons ends the search at npos and is kept whole.
        size_t position = 0;
        for (int colon = 0; colon < 4 && position != std::string::npos; ++colon)
            position = line.find(':', position + 1);
        heads.push_back(line.substr(0, position));
    }
    return heads;
}

TEST(HostMatrix, CommandLineFieldsGiveDescriptors)
{
    // The fields are format, bundle path, class ID and kind. The identifier joins format and path,
    // and the name is the bundle's file name without its extension.
    const std::optional<PluginDescriptor> instrument = pluginDescriptorFromSpec({ "vst3", "/a/B.vst3", "-", "instrument" });
    ASSERT_TRUE(instrument);
    EXPECT_EQ(instrument->id, "vst3:/a/B.vst3");
    EXPECT_EQ(instrument->name, "B");
    EXPECT_EQ(instrument->manufacturer, "");
    EXPECT_EQ(instrument->format, PluginDescriptor::Format::vst3);
    EXPECT_EQ(instrument->kind, PluginDescriptor::Kind::instrument);
    const auto& source = std::get<PluginDescriptor::VST3Source>(instrument->source);
    EXPECT_EQ(source.bundleURL.toLocalFile().toStdString(), "/a/B.vst3");
    // A "-" in the third field stands for no class ID.
    EXPECT_FALSE(source.classID);

    // Only the exact word "instrument" makes an instrument: with a capital letter the kind becomes
    // effect, without an error. The fifth field is ignored.
    const std::optional<PluginDescriptor> effect
        = pluginDescriptorFromSpec({ "vst3", "/a/B.vst3", "0123456789ABCDEF0123456789ABCDEF", "Instrument", "x" });
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->kind, PluginDescriptor::Kind::effect);
    EXPECT_EQ(std::get<PluginDescriptor::VST3Source>(effect->source).classID, "0123456789ABCDEF0123456789ABCDEF");

    // Too short, unknown formats, unreadable codes and Audio Units that are not there.
    for (const PluginSpec& spec : std::vector<PluginSpec> { {}, { "vst3", "/a/B.vst3", "-" }, { "lv2", "a", "b", "c" },
             { "au", "1", "2", "3" }, { "au", "1", "x2", "3", "effect" }, { "au", "1", "2", "-3", "effect" },
             { "au", "1", "2", "3", "effect" } })
        EXPECT_FALSE(pluginDescriptorFromSpec(spec)) << ::testing::PrintToString(spec);
}

TEST(HostMatrix, NumbersAreReadStrictly)
{
    // One leading sign is accepted, but the whole text must be the number: white space, a
    // fraction, a second sign or a hexadecimal prefix gives no value.
    EXPECT_EQ(wholeNumber("12"), 12);
    EXPECT_EQ(wholeNumber("+3"), 3);
    EXPECT_EQ(wholeNumber("-2"), -2);
    for (const char* text : { "", "abc", " 1", "1 ", "1.5", "+-1", "0x10" })
        EXPECT_FALSE(wholeNumber(text)) << text;
    // These can be compared exactly, since 0.25, -1 and 20 have exact binary forms. Exponents are
    // read, while a decimal comma is refused.
    EXPECT_EQ(decimalNumber("0.25"), 0.25);
    EXPECT_EQ(decimalNumber("-1"), -1.0);
    EXPECT_EQ(decimalNumber("2e1"), 20.0);
    for (const char* text : { "", "abc", " 1", "1s", "1,5", "+-1" })
        EXPECT_FALSE(decimalNumber(text)) << text;
}

TEST(HostMatrix, TestToneAndBufferJudgement)
{
    const AudioBufferPtr tone = makeTestToneBuffer(1.0, 44100);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->channelCount(), 2);
    EXPECT_EQ(tone->frameLength(), 44100);
    // Frame 25 is 440 * 25 / 44100 = 0.249 of a period in, almost at the crest, so a wrong level
    // or frequency shows clearly. Reading channel 1 shows that the second channel is filled too.
    EXPECT_FLOAT_EQ(tone->channel(1)[25], static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * 25 / 44100.0)));
    // Near and not equal, because no sample need fall exactly on the crest of the sine.
    EXPECT_NEAR(analyseBuffer(tone.get()).peak, 0.5F, 1e-4F);
    EXPECT_TRUE(analyseBuffer(tone.get()).finite);
    // A length that cannot be rendered, infinite or negative, gives a null buffer.
    EXPECT_FALSE(makeTestToneBuffer(std::numeric_limits<double>::infinity(), 44100));
    EXPECT_FALSE(makeTestToneBuffer(-1, 44100));

    // A NaN makes the buffer not finite and is left out of the peak.
    tone->channel(0)[10] = std::numeric_limits<float>::quiet_NaN();
    const BufferAnalysis withNaN = analyseBuffer(tone.get());
    EXPECT_FALSE(withNaN.finite);
    EXPECT_NEAR(withNaN.peak, 0.5F, 1e-4F);

    // A buffer without frames counts as finite with peak 0, so the finite flag alone does not show
    // that there was any sound.
    const BufferAnalysis empty = analyseBuffer(AudioBuffer::make(2, 0, 44100).get());
    EXPECT_TRUE(empty.finite);
    EXPECT_EQ(empty.peak, 0.0F);
}

// Render jobs that say when they are destroyed and echo their input (or a
// one-sample note), or throw.
struct RenderJobs {
    // The jobs hold a reference to this object and write to it from their destructors, so it has
    // to outlive them. The flags show whether a job was destroyed, and throws chooses how both
    // kinds of job end.
    bool noteJobDestroyed = false;
    bool effectJobDestroyed = false;
    bool throws = false;

    struct Note : NoteRenderJob {
        RenderJobs& jobs;
        explicit Note(RenderJobs& owner) : jobs(owner) { }
        ~Note() override { jobs.noteJobDestroyed = true; }
        std::map<uint64_t, double> startingValues() const override { return {}; }
        AudioBufferPtr renderEvents(const std::vector<NoteEvent>&, double, double, double sampleRate) override
        {
            if (jobs.throws)
                throw std::runtime_error("no note");
            return AudioBuffer::make(2, 1, sampleRate);
        }
    };
    struct Effect : PluginRenderJob {
        RenderJobs& jobs;
        explicit Effect(RenderJobs& owner) : jobs(owner) { }
        ~Effect() override { jobs.effectJobDestroyed = true; }
        AudioBufferPtr render(const AudioBufferPtr& input) override
        {
            if (jobs.throws)
                throw std::runtime_error("no render");
            // Hands back the same shared buffer and no copy, which lets the test compare pointers
            // and count references.
            return input;
        }
        std::map<uint64_t, double> normalizedValues() const override { return {}; }
        void mutate(const std::vector<uint64_t>&, double) override { }
    };
};

// The detached renders hold their job and input until they end and let go of
// them exactly once: the caller's references stay intact after the await.
TEST(HostMatrix, DetachedRendersKeepTheCallersReferences)
{
    // Both ways out of a render are checked, since a reference could be lost or kept on either the
    // normal path or the exception path.
    for (const bool throws : { false, true }) {
        // Declared before the jobs, so that it is still there when their destructors set its
        // flags.
        RenderJobs jobs;
        jobs.throws = throws;
        auto noteJob = std::make_shared<RenderJobs::Note>(jobs);
        auto effectJob = std::make_shared<RenderJobs::Effect>(jobs);
        const AudioBufferPtr input = makeTestToneBuffer(0.01, 44100);

        const AudioBufferPtr note = waitForTask(renderNoteDetached(noteJob, 60, 100, 0.5));
        const AudioBufferPtr output = waitForTask(renderInputDetached(effectJob, input));
        // A pool thread drops the render's own copies of the job and the input
        // after it has handed back the result: count once the pool is idle.
        RenderThreadPool::shared().waitForDone();
        // Lets events still queued for this thread run as well before the references are counted.
        QCoreApplication::processEvents();
        // A job that throws gives a null result; the exception does not come out of the wait.
        EXPECT_EQ(note == nullptr, throws);
        EXPECT_EQ(output == nullptr, throws);
        EXPECT_EQ(output, throws ? nullptr : input);
        // The test still holds both jobs here, so a flag already set would mean that a render
        // released a reference it did not own.
        EXPECT_FALSE(jobs.noteJobDestroyed);
        EXPECT_FALSE(jobs.effectJobDestroyed);
        EXPECT_EQ(noteJob.use_count(), 1);
        EXPECT_EQ(effectJob.use_count(), 1);
        // On success output is the same buffer as input, which makes two owners. After a throw
        // output is null and only input is left.
        EXPECT_EQ(input.use_count(), throws ? 1 : 2);
    }
}

TEST(HostMatrix, FullRunOfARealEffectReportsEveryStep)
{
    // The default 50 load-unload cycles: a fault that corrupts the heap shows at
    // the end of a run this long, not of a short one.
    const HelperRun run = runMatrix({ "vst3", zamCompX2, "-", "effect" },
        { { "MATRIX_LIST_PARAMS", "2" }, { "MATRIX_STATE_MODE", "full" } });
    // The signal is checked besides the status, because a crashed child also reports exit status
    // 0.
    EXPECT_FALSE(run.crashSignal);
    EXPECT_EQ(run.exitStatus, 0);
    // The window step is listed as skipped in this run, which does not pass "--with-windows"; the
    // other six must succeed in this order.
    const std::vector<std::string> expected { "STEP:1:load:ok", "STEP:2:prepare:ok", "STEP:3:state:ok",
        "STEP:4:parameter:ok", "STEP:5:process:ok", "STEP:6:load-unload:ok", "STEP:7:window:skip" };
    EXPECT_EQ(stepHeads(run), expected) << run.output;
    // MATRIX_LIST_PARAMS is 2, so two parameters are listed, however many the plug-in has.
    EXPECT_EQ(linesStartingWith(run, "PARAM:").size(), 2u) << run.output;
    // The closing line tells a run that reached its end from one that stopped on the way.
    EXPECT_EQ(lines(run).back(), "MATRIX-DONE");
    EXPECT_EQ(linesStartingWith(run, "COUNTERS:").size(), 1u) << run.output;
    const std::string loadUnload = linesStartingWith(run, "STEP:6:").front();
    // The number before the multiplication sign is the count of load-unload cycles, here the
    // default of 50 as no setting changes it.
    EXPECT_TRUE(loadUnload.starts_with("STEP:6:load-unload:ok:50\u00d7 in ")) << loadUnload;
    // The run's own backend is still alive during step 6.
    EXPECT_NE(loadUnload.find("live instances: [\"ZamCompX2\": "), std::string::npos) << loadUnload;
}

TEST(HostMatrix, QuickRunEndsAfterTheLoadUnloadSkip)
{
    // The state mode is "full", as in the complete run, yet the quick check still leaves the state
    // step out.
    const HelperRun run = runMatrix({ "vst3", zamCompX2, "-", "effect" }, { { "MATRIX_QUICK", "1" }, { "MATRIX_STATE_MODE", "full" } });
    EXPECT_EQ(run.exitStatus, 0);
    // These are beginnings of lines, as the details after them vary. No line for step 7 follows: a
    // quick run stops after the sixth.
    const std::vector<std::string> expected { "STEP:1:load:ok:", "STEP:2:prepare:ok:",
        "STEP:3:state:skip:left out (MATRIX_STATE_MODE)", "STEP:4:parameter:skip:quick check", "STEP:5:process:ok:",
        "STEP:6:load-unload:skip:quick check", "MATRIX-DONE" };
    // An empty prefix matches each line, so this is the whole output in order; the COUNTERS lines
    // are then left out of the comparison.
    const std::vector<std::string> output = linesStartingWith(run, "");
    std::vector<std::string> relevant;
    for (const std::string& line : output)
        if (!line.starts_with("COUNTERS:"))
            relevant.push_back(line);
    // An assertion and not an expectation, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(relevant.size(), expected.size()) << run.output;
    for (size_t index = 0; index < expected.size(); ++index)
        EXPECT_TRUE(relevant[index].starts_with(expected[index])) << relevant[index];
}

TEST(HostMatrix, TheTestInstrumentPassesItsNoteSeries)
{
    const HelperRun run = runMatrix({ "vst3", testBundle("TestInstrument"), "-", "instrument" },
        { { "MATRIX_QUICK", "1" }, { "MATRIX_NOTE_COUNT", "4" } });
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> process = linesStartingWith(run, "STEP:5:process:");
    ASSERT_EQ(process.size(), 1u) << run.output;
    EXPECT_TRUE(process.front().starts_with("STEP:5:process:ok:1.00 s of audio in ")) << process.front();
    // The note series has a line of its own under step 5, next to the one for the process step.
    const std::vector<std::string> notes = linesStartingWith(run, "STEP:5:notes:");
    ASSERT_EQ(notes.size(), 1u) << run.output;
    EXPECT_TRUE(notes.front().starts_with("STEP:5:notes:ok:4 notes, peaks: ")) << notes.front();
    // Starts after the 7 characters of "peaks: " and reads numbers until one cannot be read. The
    // count of four therefore also checks that nothing but white space stands between them.
    std::istringstream peaks(notes.front().substr(notes.front().find("peaks: ") + 7));
    int count = 0;
    for (double peak = 0; peaks >> peak; ++count)
        EXPECT_GT(peak, 0.0);
    EXPECT_EQ(count, 4);
}

TEST(HostMatrix, MisbehavingPluginsFailAtTheirStep)
{
    struct Case {
        std::string bundle;
        std::string kind;
        // The beginning of the line that must appear somewhere in the output. For the latency case
        // it includes the largest signed 32-bit value, which the plug-in reports as its latency.
        std::string failingLine;
    };
    for (const Case& test : std::vector<Case> {
             { "NaNOutput", "effect", "STEP:5:process:fail:unusable sound: NaN or Inf in the output; " },
             { "InfiniteOutput", "instrument", "STEP:5:process:fail:unusable sound: NaN or Inf in the output; " },
             { "HugeLatency", "effect",
                 "STEP:5:process:fail:unusable sound: it reports a latency of 2147483647 samples, longer than any render" },
             { "SilentOutput", "instrument", "STEP:5:process:fail:completely silent; " },
             { "NoBinary", "effect", "STEP:1:load:fail:" },
         }) {
        const HelperRun run = runMatrix({ "vst3", testBundle(test.bundle), "-", test.kind }, { { "MATRIX_QUICK", "1" } });
        // A failed step does not change the exit status: the verdict is in the STEP lines, and the
        // run still closes with MATRIX-DONE.
        EXPECT_EQ(run.exitStatus, 0) << test.bundle;
        EXPECT_FALSE(linesStartingWith(run, test.failingLine).empty()) << test.bundle << "\n" << run.output;
        EXPECT_EQ(lines(run).back(), "MATRIX-DONE") << test.bundle;
    }

    // No plug-in named at all, and Audio Units, which this platform has none of.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "--with-windows" }, { "au", "1635083896", "1", "2", "effect" } }) {
        const HelperRun run = runMatrix(arguments);
        // The message repeats the plug-in's fields, each after a space, and leaves the window flag
        // out. With the flag alone nothing is added and the text still ends in a colon, so the
        // comparison below appends the one space the program prints there.
        std::string expected = "STEP:1:load:fail:no such plugin:";
        for (const std::string& argument : arguments)
            if (argument != "--with-windows")
                expected += " " + argument;
        EXPECT_EQ(lines(run), (std::vector<std::string> { expected.back() == ':' ? expected + " " : expected, "MATRIX-DONE" }))
            << run.output;
    }
}

// Plug-ins that end or stop the helper while their bundle opens: no STEP line
// gets out, so the parent judges them at the step "load".
TEST(HostMatrix, LoadFaultsEndTheRunBeforeItsFirstLine)
{
    // How the child is expected to end. ExitOnLoad has neither a signal nor a time-out.
    struct Case {
        std::string bundle;
        std::optional<int32_t> crashSignal;
        bool timedOut;
    };
    for (const Case& test : std::vector<Case> {
             { "CrashOnLoad", SIGSEGV, false }, { "ExitOnLoad", std::nullopt, false }, { "HangOnLoad", SIGTERM, true } }) {
        SCOPED_TRACE(test.bundle);
        std::vector<std::string> arguments { "--host-matrix", "vst3", testBundle(test.bundle), "-", "effect" };
        // Calls runHelperProgram directly because runMatrix has a fixed limit of 120. The hanging
        // plug-in gets 1, so the test does not wait long for it; the others get 60, so that a slow
        // start is not taken for a hang.
        const HelperRun run = runHelperProgram(executable, arguments, {}, test.timedOut ? 1 : 60);
        EXPECT_EQ(run.crashSignal, test.crashSignal);
        EXPECT_EQ(run.timedOut, test.timedOut);
        // The status is 0 in all three cases. For ExitOnLoad only the empty output, without
        // MATRIX-DONE, tells the run from a good one.
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, "");
    }
}

// Counts matches that may overlap, as each search starts one character after the last find: "aa"
// is found twice in "aaa".
size_t occurrences(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (size_t position = text.find(part); position != std::string::npos; position = text.find(part, position + 1))
        ++count;
    return count;
}

// The experiment replaces the matrix: two lines of its own, then the end.
TEST(HostMatrix, InstanceExperimentsReplaceTheMatrix)
{
    const HelperRun run = runMatrix(
        { "vst3", testBundle("TestInstrument"), "-", "instrument" }, { { "MATRIX_EXPERIMENT", "keep" } });
    EXPECT_EQ(run.exitStatus, 0);
    // Compares the complete output, so a line from the ordinary matrix steps would fail the test.
    EXPECT_EQ(lines(run),
        (std::vector<std::string> { "STEP:1:experiment:ok:first value set before the second instance (keep)",
            "STEP:2:experiment:ok:the second value was set on the first instance without a crash", "MATRIX-DONE" }))
        << run.output;
    // A bundle that gives no instance ends the experiment with a failure at the load step, and the
    // closing line still comes.
    const HelperRun missing
        = runMatrix({ "vst3", testBundle("NoBinary"), "-", "effect" }, { { "MATRIX_EXPERIMENT", "create" } });
    EXPECT_EQ(lines(missing), (std::vector<std::string> { "STEP:1:load:fail:no instance", "MATRIX-DONE" }))
        << missing.output;
}

// What the second instance goes through, by the experiment's name, read from the
// calls the host bridge records: the first instance processes four blocks, the
// second takes its state unless the name is "create" and processes four blocks
// of its own for "process" and "keep".
TEST(HostMatrix, InstanceExperimentsByName)
{
    struct Case {
        const char* name;
        size_t stateLoads;
        size_t blocks;
    };
    // The matrix runs inside this process here, not in a child, so that the recorded calls can be
    // read directly. Recording is switched off again at the end of the test.
    HostDiagnostics::setEnabled(true);
    for (const Case& test : { Case { "create", 0, 4 }, Case { "process", 1, 8 }, Case { "keep", 1, 8 },
             Case { "anything else", 1, 4 } }) {
        // Starts each case with an empty record, so that the counts below belong to one
        // experiment.
        HostDiagnostics::clear();
        ::setenv("MATRIX_EXPERIMENT", test.name, 1);
        // Waits for the whole run before the variable is removed, so the experiment's name stays
        // in place throughout.
        waitForTask(runHostMatrix({ "vst3", testBundle("TestInstrument"), "-", "instrument" }, false));
        ::unsetenv("MATRIX_EXPERIMENT");
        const std::string calls = HostDiagnostics::recentCallsText();
        EXPECT_EQ(occurrences(calls, "component.setState"), test.stateLoads) << test.name << "\n" << calls;
        EXPECT_EQ(occurrences(calls, "process(instrument)"), test.blocks) << test.name << "\n" << calls;
        // Both instances must be gone once the run is over; one still listed would have been kept
        // alive by something.
        EXPECT_TRUE(HostDiagnostics::liveInstances().empty()) << test.name;
    }
    HostDiagnostics::setEnabled(false);
    // Takes no run as an argument, so it answers from state kept in this process, where the four
    // experiments ran.
    EXPECT_FALSE(anyStepFailed());
}

TEST(HostMatrix, FailuresAndCrashesLeaveTheDiagnosticsDump)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string failedDump = folder.filePath("failed.txt").toStdString();
    // The variable names the file for the dump. This run fails a step but ends in the ordinary
    // way, with status 0, and has to leave the dump all the same.
    const HelperRun failed = runMatrix(
        { "vst3", testBundle("NaNOutput"), "-", "effect" }, { { "MATRIX_QUICK", "1" }, { "TIDEWHELK_HOST_DIAG_DUMP", failedDump } });
    EXPECT_EQ(failed.exitStatus, 0);
    std::ifstream failedFile(failedDump);
    std::stringstream failedText;
    failedText << failedFile.rdbuf();
    // The live instances come first in the dump, and the heading of the recorded calls follows
    // further down.
    EXPECT_TRUE(failedText.str().starts_with("live instances: ")) << failedText.str();
    EXPECT_NE(failedText.str().find("--- last calls into plugins ---"), std::string::npos);

    const std::string crashDump = folder.filePath("crash.txt").toStdString();
    // Without MATRIX_QUICK, unlike the run above. This plug-in loads properly and brings the child
    // down afterwards.
    const HelperRun crashed = runMatrix(
        { "vst3", testBundle("CrashInProcess"), "-", "effect" }, { { "TIDEWHELK_HOST_DIAG_DUMP", crashDump } });
    // The child still ends by the original signal, so writing the dump does not hide the crash
    // from the parent.
    EXPECT_EQ(crashed.crashSignal, SIGSEGV) << crashed.output;
    // Lines printed before the crash reach the parent, which can tell from them how far the run
    // came; the missing MATRIX-DONE shows that it did not finish.
    EXPECT_FALSE(linesStartingWith(crashed, "STEP:1:load:ok").empty()) << crashed.output;
    EXPECT_TRUE(linesStartingWith(crashed, "MATRIX-DONE").empty());
    std::ifstream crashFile(crashDump);
    std::stringstream crashText;
    crashText << crashFile.rdbuf();
    EXPECT_TRUE(crashText.str().starts_with("live instances: ")) << crashText.str();
    // Matches the beginning of the test bundle's name, so a dump without any mention of the
    // plug-in fails.
    EXPECT_NE(crashText.str().find("Crash"), std::string::npos) << crashText.str();
}

} // namespace HostMatrixTest
