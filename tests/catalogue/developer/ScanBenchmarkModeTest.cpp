// The scan benchmark's summary over made-up reports.

#include "catalogue/developer/ScanBenchmarkMode.h"

#include <gtest/gtest.h>

namespace ScanBenchmarkModeTest {

ScanReport::Helper helper(int round, double seconds, std::string name = "X")
{
    return { std::move(name), round, seconds, "ok" };
}

TEST(ScanBenchmarkSummary, RoundStatisticsSlowestHelpersAndBrokenRecords)
{
    // The fields are the discovery time, the times of rounds 1 and 2, and the main thread's busy
    // time. 1.25 lies exactly between two one-decimal texts and is printed as 1.2.
    ScanReport report { 1.25, 10.0, 0, 0.5, {} };
    // The times are given out of order, so the list has to be sorted. They add up to 16 s, a mean
    // of 4; the median of 1, 2, 3, 10 is the upper middle value 3, not 2.5.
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
    // Comparing the whole vector also proves what is left out: no statistics line for round 2,
    // which had no helpers, and no line for the good record.
    EXPECT_EQ(lines, expected);
}

TEST(ScanBenchmarkSummary, AtMostTwentyFiveSlowestAndNothingForEmptyRounds)
{
    ScanReport report;
    // Times of 0 to 29 s add up to 435; the upper of the two middle values is 15.
    for (int index = 0; index < 30; ++index)
        report.helpers.push_back(helper(2, index));
    const std::vector<std::string> lines = scanBenchmarkSummary(1, report, {}, {});
    // Two summary lines, the round 2 statistics, a heading, 25 helpers and the broken heading. The
    // helpers fill indices 4 to 28, so the last one shown took 29 − 24 = 5 s.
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

} // namespace ScanBenchmarkModeTest
