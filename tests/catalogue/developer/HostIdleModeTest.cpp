// The idle mode of our own executable, run as a real process on a zam plug-in.

#include "catalogue/HelperProcess.h"
#include "catalogue/ProtocolLines.h"

#include <gtest/gtest.h>

#include <regex>

namespace HostIdleModeTest {

const std::string zamComp = TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3";

// Copies each piece of the output into its own string, so the result does not depend on the run's
// text staying alive.
std::vector<std::string> linesOf(const HelperRun& run)
{
    std::vector<std::string> lines;
    for (std::string_view line : ProtocolLines::split(run.output))
        lines.emplace_back(line);
    return lines;
}

TEST(HostIdleMode, MeasuresWhatLoadedAndSkipsTheRest)
{
    // The empty entries around the semicolons give no line of their own. The loadable bundle
    // stands first in the list, yet the lines for the two skipped entries come before the
    // measurement, which counts one plug-in.
    const HelperRun run = runHelperProgram(TIDEWHELK_EXECUTABLE,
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
    // Counter lines may be absent, but nothing else may follow the measurement.
    for (size_t index = 3; index < lines.size(); ++index)
        EXPECT_TRUE(lines[index].starts_with("IDLE-COUNTERS:")) << lines[index];
}

} // namespace HostIdleModeTest
