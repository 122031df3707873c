// The scan helper, idle and scan benchmark modes of our own executable, run as
// real processes; and the benchmark's summary over made-up reports.

#include "catalogue/HelperProcess.h"
#include "catalogue/PluginProbe.h"
#include "catalogue/ProtocolLines.h"
#include "catalogue/ScanBenchmarkMode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace ScanModesTest {

const std::string executable = TIDEWHELK_EXECUTABLE;
const std::string zamComp = TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3";

std::string testBundle(const std::string& name)
{
    return TIDEWHELK_TEST_VST3_DIR "/" + name + ".vst3";
}

std::vector<std::string> linesOf(const HelperRun& run)
{
    std::vector<std::string> lines;
    for (std::string_view line : ProtocolLines::split(run.output))
        lines.emplace_back(line);
    return lines;
}

// The keys of the CLASS lines, each of which must be closed by CLASS-DONE before
// the next begins and hold only the matrix's lines, the whole ended by MATRIX-DONE.
std::vector<std::string> testedClasses(const std::vector<std::string>& lines)
{
    std::vector<std::string> keys;
    bool inClass = false;
    for (const std::string& line : lines) {
        if (line.starts_with("CLASS:")) {
            EXPECT_FALSE(inClass) << line;
            keys.push_back(line.substr(6));
            inClass = true;
        } else if (line == "CLASS-DONE") {
            EXPECT_TRUE(inClass);
            inClass = false;
        } else if (inClass) {
            EXPECT_TRUE(line.starts_with("STEP:") || line.starts_with("COUNTERS:")) << line;
        }
    }
    EXPECT_FALSE(inClass);
    EXPECT_EQ(lines.back(), "MATRIX-DONE");
    return keys;
}

// The first class of each kind goes through the matrix, every other class gets
// a check of its own after them.
TEST(ScanHelperMode, TestsEveryClassOfABundle)
{
    const HelperRun run = runHelperProgram(executable, { "--scan-vst3", testBundle("TestMultiClass") }, { { "MATRIX_QUICK", "1" } }, 60);
    EXPECT_EQ(run.crashSignal, std::nullopt);
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> lines = linesOf(run);
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.front().starts_with("RESULT:[")) << lines.front();
    const auto classes = PluginProbe::classesFromOutput(lines.front());
    ASSERT_TRUE(classes);
    std::vector<std::string> expected;
    for (const auto& [key, kindWord] : PluginProbe::classesToCheck(*classes))
        expected.push_back(key);
    EXPECT_GE(expected.size(), 2u);
    for (const auto& [key, kindWord] : PluginProbe::followingClasses(*classes))
        expected.push_back(key);
    EXPECT_EQ(expected.size(), classes->size());
    EXPECT_EQ(testedClasses(lines), expected);
    // The parent reads each block as one class's check.
    const PluginProbe::BundleScan scan = PluginProbe::parseBundleScan(run.output, std::nullopt, false);
    EXPECT_EQ(scan.checks.size(), expected.size());
}

// Creating the second class crashes the helper: the first keeps its pass, the
// second is the one that crashed.
TEST(ScanHelperMode, AClassThatCrashesWhenMadeIsJudgedApartFromItsSibling)
{
    const HelperRun run
        = runHelperProgram(executable, { "--scan-vst3", testBundle("SecondClassCrashes") }, { { "MATRIX_QUICK", "1" } }, 60);
    EXPECT_EQ(run.crashSignal, SIGSEGV);
    const PluginProbe::BundleScan scan = PluginProbe::parseBundleScan(run.output, run.crashSignal, false);
    ASSERT_TRUE(scan.classes);
    ASSERT_EQ(scan.classes->size(), 2u);
    EXPECT_EQ(scan.checks.at(scan.classes->at(0).classID), PluginCheckOutcome {});
    EXPECT_EQ(scan.checks.at(scan.classes->at(1).classID),
        (PluginCheckOutcome { "Crashes while it is checked (at the step load): SIGSEGV", "load" }));
}

// A class name and vendor in Latin-1 come back as valid JSON with the characters meant.
TEST(ScanHelperMode, ALatin1PluginGivesAValidResultLine)
{
    const HelperRun run
        = runHelperProgram(executable, { "--scan-vst3", testBundle("Latin1Texts") }, { { "MATRIX_QUICK", "1" } }, 60);
    EXPECT_EQ(run.exitStatus, 0);
    const std::optional<std::vector<PluginProbe::ProbedClass>> classes = PluginProbe::classesFromOutput(run.output);
    ASSERT_TRUE(classes) << run.output;
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ(classes->front().name, "Caf\u00e9 Cr\u00e8me");
    EXPECT_EQ(classes->front().vendor, "M\u00fcller Klangwerkst\u00e4tte");
    EXPECT_EQ(PluginProbe::parseBundleScan(run.output, std::nullopt, false).checks.at("-"), PluginCheckOutcome {});
}

// The modes are asked in their fixed order: idle, then the scan helper, then the
// matrix, whatever order the flags come in.
TEST(HelperModes, AreAskedIdleThenScanThenMatrix)
{
    const std::string bundle = testBundle("TestEffects");
    const HelperRun scanFirst = runHelperProgram(executable,
        { "--host-matrix", "vst3", bundle, "-", "effect", "--scan-vst3", bundle }, { { "MATRIX_QUICK", "1" } }, 60);
    const std::vector<std::string> lines = linesOf(scanFirst);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("RESULT:[")) << lines.front();

    const HelperRun idleFirst = runHelperProgram(
        executable, { "--scan-vst3", bundle, "--host-idle", "vst3|/nowhere/Missing.vst3|-|effect", "0" }, {}, 60);
    ASSERT_FALSE(linesOf(idleFirst).empty());
    EXPECT_EQ(linesOf(idleFirst).front(), "IDLE:skipped:vst3|/nowhere/Missing.vst3|-|effect");
}

// A plug-in that leaves a thread running after its release: the full matrix
// (which loads and releases it again and again) ends the normal way, its
// clean-up included, with status 0.
TEST(HostMatrixMode, APluginThreadThatOutlivesItsPluginEndsWithTheHelper)
{
    const HelperRun run = runHelperProgram(executable,
        { "--host-matrix", "vst3", testBundle("ThreadOutlivesRelease"), "-", "effect" },
        { { "MATRIX_LOAD_COUNT", "3" }, { "MATRIX_STATE_MODE", "skip" } }, 60);
    EXPECT_EQ(run.crashSignal, std::nullopt) << run.output;
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(linesOf(run).back(), "MATRIX-DONE");
}

TEST(ScanHelperMode, ABundleWithOneClassIsTestedAsItsDefaultClass)
{
    const HelperRun run = runHelperProgram(executable, { "--scan-vst3", zamComp }, { { "MATRIX_QUICK", "1" } }, 60);
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> lines = linesOf(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(testedClasses(lines), std::vector<std::string> { "-" });
    EXPECT_EQ(PluginProbe::parseBundleScan(run.output, std::nullopt, false).checks.at("-"), PluginCheckOutcome {});
}

TEST(ScanHelperMode, ABundleThatCannotBeOpenedGivesTwoLinesAndStatusTwo)
{
    const HelperRun run = runHelperProgram(executable, { "--scan-vst3", testBundle("NoBinary") }, {}, 60);
    EXPECT_EQ(run.exitStatus, 2);
    const std::vector<std::string> lines = linesOf(run);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_TRUE(lines[0].starts_with("ERROR:"));
    EXPECT_EQ(lines[1], "RESULT:failed");
}

TEST(HostIdleMode, MeasuresWhatLoadedAndSkipsTheRest)
{
    const HelperRun run = runHelperProgram(executable,
        { "--host-idle", ";;vst3|" + zamComp + "|-|effect;vst3|/nowhere/Missing.vst3|-|effect;bogus||x;", "0.5" },
        { { "IDLE_SET_PARAMS", "3" } }, 60);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.crashSignal, std::nullopt);
    const std::vector<std::string> lines = linesOf(run);
    ASSERT_GE(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[0], "IDLE:skipped:vst3|/nowhere/Missing.vst3|-|effect");
    EXPECT_EQ(lines[1], "IDLE:skipped:bogus||x");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(IDLE:cpu=\d+\.\d% of one core:plugins=1:threads=\d+)")))
        << lines[2];
    for (size_t index = 3; index < lines.size(); ++index)
        EXPECT_TRUE(lines[index].starts_with("IDLE-COUNTERS:")) << lines[index];
}

ScanReport::Helper helper(int round, double seconds, std::string name = "X")
{
    return { std::move(name), round, seconds, "ok" };
}

TEST(ScanBenchmarkSummary, RoundStatisticsSlowestHelpersAndBrokenRecords)
{
    ScanReport report { 1.25, 10.0, 0, 0.5, {} };
    for (double seconds : { 3.0, 1.0, 10.0, 2.0 })
        report.helpers.push_back(helper(1, seconds, "B" + std::to_string(static_cast<int>(seconds))));
    PluginRecord broken;
    broken.name = "Bad";
    broken.status = PluginRecord::Status::broken;
    broken.reason = "Could not be loaded";
    PluginRecord good;
    good.name = "Good";
    good.status = PluginRecord::Status::ok;
    const std::vector<std::string> lines = scanBenchmarkSummary(12.04, report, { good, broken }, { 2, 4 });
    const std::vector<std::string> expected {
        "SCAN-DONE total 12.0 s; discover 1.2 s, round 1 10.0 s, round 2 0.0 s; main thread busy 0.5 s",
        "records 2; new 2; looked at 4; helpers round 1: 4, round 2: 0",
        "round 1: helper time in all 16 s, average 4.00 s, median 3.00 s, longest 10.0 s",
        "slowest helpers:",
        "    10.0 s  round 1  B10  -> ok",
        "     3.0 s  round 1  B3  -> ok",
        "     2.0 s  round 1  B2  -> ok",
        "     1.0 s  round 1  B1  -> ok",
        "broken 1:",
        "  Bad (VST3): Could not be loaded",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ScanBenchmarkSummary, AtMostTwentyFiveSlowestAndNothingForEmptyRounds)
{
    ScanReport report;
    for (int index = 0; index < 30; ++index)
        report.helpers.push_back(helper(2, index));
    const std::vector<std::string> lines = scanBenchmarkSummary(1, report, {}, {});
    ASSERT_EQ(lines.size(), 2u + 1 + 1 + 25 + 1);
    EXPECT_EQ(lines[2], "round 2: helper time in all 435 s, average 14.50 s, median 15.00 s, longest 29.0 s");
    EXPECT_EQ(lines[3], "slowest helpers:");
    EXPECT_EQ(lines[4], "    29.0 s  round 2  X  -> ok");
    EXPECT_EQ(lines[28], "     5.0 s  round 2  X  -> ok");
    EXPECT_EQ(lines.back(), "broken 0:");

    const std::vector<std::string> empty = scanBenchmarkSummary(0, {}, {}, {});
    EXPECT_EQ(empty, (std::vector<std::string> {
        "SCAN-DONE total 0.0 s; discover 0.0 s, round 1 0.0 s, round 2 0.0 s; main thread busy 0.0 s",
        "records 0; new 0; looked at 0; helpers round 1: 0, round 2: 0", "slowest helpers:", "broken 0:" }));
}

} // namespace ScanModesTest
