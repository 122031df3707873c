/*
 * Starts a separate probe program for each row of arguments and checks what it prints and how it
 * ends, so every choice of mode is made in a fresh process.
 */
#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(CommandLineModes, TheFirstModeInTheTableRunsAloneBeforeAnyApplication)
{
    // The order on the command line does not count: --loop --probe --benchmark runs probe, while
    // --benchmark --loop runs loop and passes on its exit code 3.
    const struct {
        QStringList arguments;
        QString output;
        int exitCode;
    } rows[] = {
        { {}, "window\n", 0 },
        { { "Song.evosys" }, "window\n", 0 },
        { { "--benchmark" }, "benchmark no-application\n", 0 },
        { { "--benchmark", "--probe" }, "probe no-application\n", 0 },
        { { "--benchmark", "--loop" }, "loop no-application\nloop ran\n", 3 },
        { { "--loop", "--probe", "--benchmark" }, "probe no-application\n", 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        QProcess probe;
        probe.start(TIDEWHELK_MODE_DISPATCH_PROBE, row.arguments);
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), row.exitCode);
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()), row.output);
    }
}

} // namespace
