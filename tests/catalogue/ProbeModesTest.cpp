// The probe modes of our own executable, run as real helper processes on the zam
// bundles and on test plug-ins that misbehave while they are opened.

#include "catalogue/HelperProcess.h"
#include "catalogue/PluginProbe.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using PluginProbe::ProbedClass;

const std::string executable = TIDEWHELK_EXECUTABLE;
// The directory macro must expand to a string literal, because it is joined to the file name by
// literal concatenation at compile time.
const std::string zamComp = TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3";

std::string testBundle(const std::string& name)
{
    return TIDEWHELK_TEST_VST3_DIR "/" + name + ".vst3";
}

// The empty braces are the environment argument, so these runs pass none of the variables that the
// registry scan gives its helpers, such as MATRIX_QUICK.
HelperRun runOurExecutable(const std::vector<std::string>& arguments, double timeout = 60)
{
    return runHelperProgram(executable, arguments, {}, timeout);
}

// A helper stopped at its time-out also carries the signal that stopped it. That signal is
// withheld here, so HangOnLoad, with SIGTERM and timedOut both set, is judged as a time-out and
// not as a crash.
PluginProbe::BundleScan parsed(const HelperRun& run)
{
    return PluginProbe::parseBundleScan(run.output, run.timedOut ? std::nullopt : run.crashSignal, run.timedOut);
}

TEST(ProbeModes, ProbeListsTheClassesOfARealBundle)
{
    const HelperRun run = runOurExecutable({ "--probe-vst3", zamComp });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(run.crashSignal);
    ASSERT_TRUE(run.output.starts_with("RESULT:[")) << run.output;
    // Together with the prefix above, a single line feed means that no other complete line stands
    // before or after the answer.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1);
    const std::optional<std::vector<ProbedClass>> classes = PluginProbe::classesFromOutput(run.output);
    ASSERT_TRUE(classes);
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ(classes->front().name, "ZamComp");
    EXPECT_EQ(classes->front().kind, PluginRecord::Kind::effect);
    EXPECT_TRUE(PluginProbe::isClassIdentifier(classes->front().classID));
    // The full scan parser must read the same classes from a plain probe, whose output has no
    // per-class check lines.
    EXPECT_EQ(parsed(run).classes, classes);
}

TEST(ProbeModes, DescribeTellsTheFactoryAndItsClasses)
{
    const HelperRun run = runOurExecutable({ "--describe-vst3", zamComp });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.output.starts_with("factory vendor: ")) << run.output;
    EXPECT_NE(run.output.find("  class 'ZamComp' category=Audio Module Class"), std::string::npos) << run.output;

    // Describing a bundle that cannot be opened still ends with status 0 and tells the failure as
    // text. The probe mode ends with status 2 for the same bundle.
    const HelperRun failed = runOurExecutable({ "--describe-vst3", testBundle("NoBinary") });
    EXPECT_EQ(failed.exitStatus, 0);
    EXPECT_TRUE(failed.output.starts_with("FAILED to open module: The bundle has no binary")) << failed.output;
}

TEST(ProbeModes, TheFirstModeWithABundleAfterItRuns)
{
    // "--describe-vst3" as the last argument does nothing; the probe runs.
    const HelperRun run = runOurExecutable({ "--probe-vst3", zamComp, "--describe-vst3" });
    EXPECT_TRUE(run.output.starts_with("RESULT:[")) << run.output;
}

// One test bundle with the raw outcome of its helper process and the reason the parser must make
// of it.
struct MisbehavingCase {
    std::string bundle;
    std::optional<int32_t> crashSignal;
    bool timedOut;
    // Zero does not mean success here: ExitOnLoad ends with 0 and still counts as not loaded.
    // Status 2 goes with the bundles whose failure the helper lived to report.
    int32_t exitStatus;
    std::string reason;
};

TEST(ProbeModes, BundlesThatMisbehaveGiveTheirReasonsThroughRealHelpers)
{
    const std::string noBinary = testBundle("NoBinary") + "/Contents/x86_64-linux/NoBinary.so";
    const std::string builtForAArch64 = std::string(noLinuxBinaryPrefix) + ": this plugin is built for aarch64";
    const std::vector<MisbehavingCase> cases {
        { "CrashOnLoad", SIGSEGV, false, 0, "Crashes while it is opened (signal 11)" },
        // Stopped at its time-out by SIGTERM; the time-out is what counts.
        { "HangOnLoad", SIGTERM, true, 0, "Does not answer while it is opened (time-out)" },
        { "ExitOnLoad", std::nullopt, false, 0, "Could not be loaded" },
        { "NoBinary", std::nullopt, false, 2, "Could not be loaded: The bundle has no binary: " + noBinary + " does not exist" },
        { "ForeignArchitecture", std::nullopt, false, 2, builtForAArch64 },
        { "MislabelledArchitecture", std::nullopt, false, 2, builtForAArch64 },
        { "NoEntryPoints", std::nullopt, false, 2,
            "Could not be loaded: The binary does not export the required function 'ModuleEntry'" },
        { "TestControllerOnly", std::nullopt, false, 0, "It holds no audio plugin" },
    };
    for (const MisbehavingCase& test : cases) {
        SCOPED_TRACE(test.bundle);
        // Only the hanging bundle gets the short limit, which it is bound to use up. The others
        // keep 60, so that a slow start is not taken for a hang.
        const HelperRun run = runOurExecutable({ "--probe-vst3", testBundle(test.bundle) }, test.timedOut ? 1 : 60);
        EXPECT_EQ(run.crashSignal, test.crashSignal);
        EXPECT_EQ(run.timedOut, test.timedOut);
        EXPECT_EQ(run.exitStatus, test.exitStatus);
        // The whole result is compared, so a failed bundle must also give no class list and no
        // checks.
        EXPECT_EQ(parsed(run), (PluginProbe::BundleScan { std::nullopt, test.reason, {} })) << run.output;
    }
}

TEST(ProbeModes, APluginCannotForgeTheHelpersLines)
{
    // The bundle prints its own RESULT, ERROR and MATRIX-DONE lines while it is
    // opened, and its class name holds a line separator before "RESULT:failed".
    const HelperRun run = runOurExecutable({ "--probe-vst3", testBundle("ForgesHelperLines") });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(PluginProbe::errorFromOutput(run.output), std::nullopt) << run.output;
    const PluginProbe::BundleScan scan = parsed(run);
    ASSERT_TRUE(scan.classes) << run.output;
    ASSERT_EQ(scan.classes->size(), 1u);
    // The line separator inside the name has become one blank, so the forged text stays part of
    // the name and starts no line of its own.
    EXPECT_EQ(scan.classes->front().name, "Forged RESULT:failed");
    EXPECT_EQ(scan.classes->front().kind, PluginRecord::Kind::effect);
    // The forged lines must not add a class verdict either.
    EXPECT_TRUE(scan.checks.empty());
}

} // namespace
