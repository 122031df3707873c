/*
 * Starts a small test program through runHelperProgram and checks the HelperRun it gives back:
 * output, exit status, ending signal, time-out, or the reason it could not start. The program's
 * first argument picks how it behaves, such as exiting, crashing, hanging or reporting its
 * surroundings. The fixture points TMPDIR at a folder of its own before a test runs, so that an
 * output file left behind can be found. Later tests look at effects outside the result: the limit
 * on helpers running together, the caller's memory pages, and the helper's end when its parent
 * ends.
 */
#include "catalogue/HelperProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string helperProgram = TIDEWHELK_TEST_HELPER_PROGRAM;

// A temporary folder of the test's own, so that it sees every helper file.
class HelperProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string, and
        // the path is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "helper-process-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // A folder apart from the test's own files, so that the gate folder and the pid file are
        // not counted as helper files.
        fs::create_directory(folder / "tmp");
        setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        // Unset before the folder goes, so that nothing run later in this process looks for
        // temporary files in a deleted folder.
        unsetenv("TMPDIR");
        fs::remove_all(folder);
    }

    std::vector<fs::path> helperFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder / "tmp"))
            files.push_back(entry.path());
        return files;
    }

    // The timeout comes before the environment here, the other way round from runHelperProgram, so
    // that a test can give just a time limit.
    HelperRun run(const std::vector<std::string>& arguments, double timeout = 60, const HelperEnvironment& environment = {})
    {
        return runHelperProgram(helperProgram, arguments, environment, timeout);
    }

    fs::path folder;
};

// One expected ending. A helper ended by a signal has exitStatus 0, so the two fields must be read
// together.
struct EndCase {
    std::vector<std::string> arguments;
    std::string output;
    int32_t exitStatus;
    std::optional<int32_t> crashSignal;
};

TEST_F(HelperProcessTest, ReportsHowTheHelperEndedAndWhatItPrinted)
{
    const std::vector<EndCase> cases {
        { { "exit", "0" }, "", 0, std::nullopt },
        { { "exit", "2" }, "", 2, std::nullopt },
        { { "print", "RESULT:[]", "MATRIX-DONE" }, "RESULT:[]\nMATRIX-DONE\n", 0, std::nullopt },
        // The output written before a crash is kept; the signal numbers are this
        // platform's (SIGBUS is 7 here).
        { { "signal", std::to_string(SIGSEGV) }, "before the signal\n", 0, SIGSEGV },
        { { "signal", std::to_string(SIGBUS) }, "before the signal\n", 0, SIGBUS },
        { { "signal", std::to_string(SIGABRT) }, "before the signal\n", 0, SIGABRT },
        // Not UTF-8: replaced, never rejected.
        { { "bytes" }, "a\uFFFDb\n", 0, std::nullopt },
    };
    for (const EndCase& expected : cases) {
        SCOPED_TRACE(expected.arguments.front() + " " + expected.arguments.back());
        const HelperRun result = run(expected.arguments);
        // Compares the whole result at once, so a time-out or a start error, expected in none of
        // these cases, fails the test as well.
        EXPECT_EQ(result, (HelperRun { expected.output, expected.crashSignal, false, expected.exitStatus, std::nullopt }));
    }
    EXPECT_TRUE(helperFiles().empty());
}

TEST_F(HelperProcessTest, AHangingHelperIsTerminatedAtItsTimeOut)
{
    const HelperRun result = run({ "hang" }, 0.2);
    EXPECT_TRUE(result.timedOut);
    // A time-out also shows as a crash signal, so timedOut is what tells it from a crash of the
    // helper's own.
    EXPECT_EQ(result.crashSignal, SIGTERM);
    EXPECT_FALSE(result.couldNotStart);
    EXPECT_TRUE(helperFiles().empty());
}

TEST_F(HelperProcessTest, AHelperThatIgnoresTerminationIsKilled)
{
    // On a busy machine the terminate request may come before the helper got to
    // ignore it; only a run in which it said so shows the kill.
    for (double timeout = 0.2; timeout < 60; timeout *= 4) {
        // The limit grows fourfold for each try: 0.2, 0.8, 3.2, 12.8, 51.2. The next would be
        // 204.8, which ends the loop, so the failure below is reached only after five runs without
        // output.
        const HelperRun result = run({ "ignore-term" }, timeout);
        EXPECT_TRUE(result.timedOut);
        if (result.output.empty())
            continue;
        EXPECT_EQ(result.output, "ignoring SIGTERM\n");
        EXPECT_EQ(result.crashSignal, SIGKILL);
        EXPECT_TRUE(helperFiles().empty());
        return;
    }
    ADD_FAILURE() << "the helper never got as far as ignoring SIGTERM";
}

TEST_F(HelperProcessTest, GivenVariablesJoinAndReplaceTheInheritedEnvironment)
{
    setenv("TIDEWHELK_HELPER_REPLACED", "inherited", 1);
    setenv("TIDEWHELK_HELPER_KEPT", "inherited", 1);
    // One variable of each kind: inherited but replaced, inherited and left alone, and given only
    // for this run. The helper prints them in the order asked.
    const HelperRun result = run({ "environment", "TIDEWHELK_HELPER_REPLACED", "TIDEWHELK_HELPER_KEPT", "MATRIX_QUICK" },
        60, { { "TIDEWHELK_HELPER_REPLACED", "given" }, { "MATRIX_QUICK", "1" } });
    EXPECT_EQ(result.output, "TIDEWHELK_HELPER_REPLACED=given\nTIDEWHELK_HELPER_KEPT=inherited\nMATRIX_QUICK=1\n");
}

TEST_F(HelperProcessTest, OutputGoesToAnOwnTemporaryFileThatIsRemovedAfterwards)
{
    const HelperRun result = run({ "descriptors" });
    // Built by a lambda called on the spot, so that the list itself can be const.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> split;
        std::istringstream stream(result.output);
        for (std::string line; std::getline(stream, line);)
            split.push_back(line);
        return split;
    }();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(lines[2], "/dev/null");
    // The path is known only from the helper's own answer, since the file is already gone when the
    // run returns.
    const fs::path output(lines[1]);
    EXPECT_EQ(output.parent_path(), folder / "tmp");
    EXPECT_TRUE(output.filename().string().starts_with("Tidewhelk-helper-"));
    EXPECT_EQ(output.extension(), ".txt");
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(helperFiles().empty());
}

TEST_F(HelperProcessTest, SaysWhyAHelperCouldNotStart)
{
    const HelperRun missing = runHelperProgram((folder / "no-such-program").string(), {}, {}, 60);
    EXPECT_EQ(missing.couldNotStart, "No such file or directory");
    // A helper that never started also has exit status 0 and no signal, so couldNotStart has to be
    // checked before the status is taken as success.
    EXPECT_EQ(missing.exitStatus, 0);
    EXPECT_FALSE(missing.crashSignal);
    EXPECT_TRUE(helperFiles().empty());

    // With no folder to create the output file in, the run ends with a reason of its own, although
    // the program itself exists. TearDown clears the variable.
    setenv("TMPDIR", (folder / "no-such-folder").c_str(), 1);
    EXPECT_EQ(run({ "exit", "0" }).couldNotStart, "no room for its answer");
}

TEST_F(HelperProcessTest, AtMostFourHelpersRunAtOnce)
{
    const fs::path gate = folder / "gate";
    fs::create_directory(gate);
    // Declared after gate, which the threads use by reference. A future from std::async waits for
    // its thread when destroyed, so a failed assertion that leaves the loop early still lets them
    // finish before gate goes.
    std::vector<std::future<HelperRun>> runs;
    for (int helper = 0; helper < 6; ++helper)
        runs.push_back(std::async(std::launch::async, [&] { return run({ "gate", gate.string() }); }));
    int most = 0;
    for (std::future<HelperRun>& pending : runs) {
        const HelperRun result = pending.get();
        ASSERT_FALSE(result.timedOut);
        ASSERT_TRUE(result.output.starts_with("most running: ")) << result.output;
        // Skips the 14 characters of "most running: " to read the number after them.
        most = std::max(most, std::stoi(result.output.substr(14)));
    }
    // Exactly four out of six: a higher number means the limit does not hold, a lower one that
    // helpers wait for each other without need.
    EXPECT_EQ(most, 4);
    EXPECT_TRUE(helperFiles().empty());
}

// Starting a helper leaves the application's memory as it was: with a fork,
// every page written afterwards (the window's, a render's) faulted once more,
// which in a process holding a large document froze the window for a frame.
TEST_F(HelperProcessTest, StartingAHelperLeavesTheApplicationsPagesWritable)
{
    constexpr size_t pageCount = 4096;
    const size_t pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* const mapped = mmap(nullptr, pageCount * pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Page by page, so that each write is counted alone.
    madvise(mapped, pageCount * pageBytes, MADV_NOHUGEPAGE);
    // Volatile, so that the compiler cannot drop writes whose values are not read.
    auto* const bytes = static_cast<volatile char*>(mapped);
    // Writes one byte in each page and returns the minor page faults this thread took meanwhile.
    // RUSAGE_THREAD leaves out faults of other threads, which would blur the count.
    const auto faultsWritingEachPage = [&] {
        rusage before {};
        getrusage(RUSAGE_THREAD, &before);
        for (size_t page = 0; page < pageCount; ++page)
            bytes[page * pageBytes] = static_cast<char>(page);
        rusage after {};
        getrusage(RUSAGE_THREAD, &after);
        return after.ru_minflt - before.ru_minflt;
    };
    ASSERT_GE(faultsWritingEachPage(), static_cast<long>(pageCount) / 2) << "the first writes map the pages";

    ASSERT_EQ(run({ "exit", "0" }).exitStatus, 0);
    // Fewer than 512 faults for 4096 pages. A fork would have marked the pages copy-on-write and
    // brought the count back to about one a page; the margin allows for a few stray ones.
    EXPECT_LT(faultsWritingEachPage(), static_cast<long>(pageCount) / 8);
    munmap(mapped, pageCount * pageBytes);
}

TEST_F(HelperProcessTest, AHelperEndsWithTheProcessThatStartedIt)
{
    const fs::path pidFile = folder / "helper.pid";
    const HelperRun parent = run({ "orphan", pidFile.string() });
    ASSERT_EQ(parent.exitStatus, 0);
    // Stays 0 if the file is missing or empty, which the assertion below catches before the number
    // is used as a process.
    pid_t helper = 0;
    std::ifstream(pidFile) >> helper;
    ASSERT_GT(helper, 0);
    // A pidfd stays tied to this one process, so the wait and the kill below cannot hit another
    // that was given the same number later.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
    if (pidfd < 0) {
        EXPECT_EQ(errno, ESRCH); // already gone
        return;
    }
    pollfd watch { pidfd, POLLIN, 0 };
    // A pidfd becomes readable when its process ends, so poll returns 1 then, and 0 after 30
    // seconds without an end.
    const bool ended = poll(&watch, 1, 30'000) == 1;
    if (!ended)
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); // the test leaves no helper behind
    EXPECT_TRUE(ended) << "the helper still runs after its parent ended";
    close(pidfd);
}

} // namespace
