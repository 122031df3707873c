// The scan helper and matrix modes of our own executable, run as real processes,
// and the order in which main asks the modes.

#include "catalogue/HelperProcess.h"
#include "catalogue/PluginProbe.h"
#include "catalogue/ProtocolLines.h"

#include <gtest/gtest.h>

#include <csignal>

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

} // namespace ScanModesTest
