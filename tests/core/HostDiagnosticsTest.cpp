/*
 * Exercises the process-wide diagnostic record: timestamped log lines, a ring of the latest
 * plug-in calls, live instance counts, and the dump file that brings them together. Most tests
 * write through the static recording calls, read the record back as text, and parse that text with
 * parseCalls to check single fields. Since the tests of one process share the record, the fixture
 * resets the switches, lines and ring before each of its tests, while instance counts have to be
 * balanced by the test that raised them. Crash handling and the first reading of the switches need
 * a fresh process state, so those two tests run child processes and judge them by the file or
 * output they leave.
 */
#include "core/HostDiagnostics.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Hands out the mutex guarding the record, so that a test can hold it and see how a dump behaves
// when the lock cannot be had.
struct HostDiagnosticsTestAccess {
    static std::mutex& lock() { return HostDiagnostics::recordLock(); }
};

namespace {

// One parsed line of the ring's text. The call and plug-in names stay joined because the text
// parts them by a single space and either may itself contain spaces or be empty.
struct CallLine {
    double time = 0;
    uint64_t thread = 0;
    std::string callAndPlugin; // "<call> <plugin>"
    // Wider than the 32-bit results recorded, so INT32_MIN and INT32_MAX are compared without
    // narrowing.
    int64_t result = 0;
};

// Turns the ring's text into records, oldest first as the text lists them, checking the form of
// each line on the way. A line that does not match fails the test and ends the parse, so callers
// assert on the number of calls before they index into the result.
std::vector<CallLine> parseCalls(const std::string& text)
{
    // Three decimals are required exactly. The greedy name group runs to the last " -> " of the
    // line, so an arrow inside a plug-in name would stay part of the name, and the result may be
    // negative.
    static const QRegularExpression pattern(QStringLiteral(R"(^(-?\d+\.\d{3}) \[thread (\d+)\] (.*) -> (-?\d+)$)"));
    std::vector<CallLine> calls;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "the last line has no line feed";
        const std::string line = text.substr(start, end - start);
        const QRegularExpressionMatch match = pattern.match(QString::fromStdString(line));
        EXPECT_TRUE(match.hasMatch()) << line;
        if (!match.hasMatch())
            break;
        calls.push_back({ match.captured(1).toDouble(), match.captured(2).toULongLong(),
            match.captured(3).toStdString(), match.captured(4).toLongLong() });
        start = end + 1;
    }
    return calls;
}

double nowSinceReferenceDate()
{
    using namespace std::chrono;
    // The system clock counts from 1970, and 978307200 is the number of seconds from then to 1
    // January 2001: 31 years with 8 leap days make 11323 days of 86400 seconds.
    return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

// Gives the file's bytes unchanged. A file that cannot be opened fails the test but still yields
// an empty string, so the caller goes on to its own comparison.
std::string readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

// Decoding puts the replacement character in place of malformed bytes, so a name cut inside a
// character does not survive the round trip. Text that really contains U+FFFD is refused too,
// which none of the names here do.
bool isValidUtf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text);
    return decoded.toUtf8().toStdString() == text && !decoded.contains(QChar::ReplacementCharacter);
}

// Begins with a line feed of its own, which makes the blank line between the log lines and the
// ring in a dump.
const std::string separator = "\n--- last calls into plugins ---\n";

class HostDiagnosticsTest : public ::testing::Test {
protected:
    // Sets both switches outright so that neither the environment nor an earlier test that turned
    // the echo on decides the outcome. Clearing leaves the live instance counts alone.
    void SetUp() override
    {
        HostDiagnostics::setEnabled(true);
        HostDiagnostics::setEchoesToStandardError(false);
        HostDiagnostics::clear();
    }
};

TEST_F(HostDiagnosticsTest, RingKeepsTheLastTwoHundredCallsOldestFirst)
{
    // Covers a ring partly filled, exactly full, one past full and well past full.
    for (int recorded : { 3, 200, 201, 250 }) {
        HostDiagnostics::clear();
        // Results run from -99 upwards, so negative, zero and positive values all pass through the
        // text.
        for (int i = 1; i <= recorded; ++i)
            HostDiagnostics::recordCall(("call" + std::to_string(i)).c_str(), "Plug", i - 100);
        const std::vector<CallLine> calls = parseCalls(HostDiagnostics::recentCallsText());
        // Number of the oldest call still held. With a ring of 200, 250 recorded calls leave 51 to
        // 250, 201 leave 2 to 201, and 3 leave all of them because the maximum holds the start at
        // 1.
        const int first = std::max(1, recorded - HostDiagnostics::ringSize + 1);
        ASSERT_EQ(calls.size(), static_cast<size_t>(recorded - first + 1)) << recorded << " recorded";
        for (size_t k = 0; k < calls.size(); ++k) {
            const int expected = first + static_cast<int>(k);
            EXPECT_EQ(calls[k].callAndPlugin, "call" + std::to_string(expected) + " Plug");
            EXPECT_EQ(calls[k].result, expected - 100);
        }
    }
}

TEST_F(HostDiagnosticsTest, CallRecordsCarryTimeThreadAndAbsentNames)
{
    const double before = nowSinceReferenceDate();
    // A null call name is shown as "?", while the empty one recorded next stays empty; the parsed
    // lines below tell the two apart.
    HostDiagnostics::recordCall(nullptr, {}, INT32_MIN);
    HostDiagnostics::recordCall("", "Plug", INT32_MAX);
    uint64_t otherThread = 0;
    std::thread([&] {
        // The kernel's thread identifier is taken inside the thread, as that is the number the
        // record is expected to show. The join below makes it readable here.
        otherThread = static_cast<uint64_t>(gettid());
        HostDiagnostics::recordCall("process(effect)", "ZamComp", 0);
    }).join();
    const double after = nowSinceReferenceDate();

    const std::vector<CallLine> calls = parseCalls(HostDiagnostics::recentCallsText());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].callAndPlugin, "? ");
    EXPECT_EQ(calls[0].result, INT32_MIN);
    EXPECT_EQ(calls[1].callAndPlugin, " Plug");
    EXPECT_EQ(calls[1].result, INT32_MAX);
    EXPECT_EQ(calls[2].callAndPlugin, "process(effect) ZamComp");
    EXPECT_EQ(calls[0].thread, static_cast<uint64_t>(gettid()));
    EXPECT_EQ(calls[2].thread, otherThread);
    EXPECT_NE(otherThread, calls[0].thread);
    // Seconds since 1 January 2001, shown to the millisecond.
    for (const CallLine& call : calls) {
        // The text carries only milliseconds, so a time may lie up to one millisecond outside the
        // two unrounded readings around it.
        EXPECT_GE(call.time, before - 0.001);
        EXPECT_LE(call.time, after + 0.001);
    }
}

// Names are limited by bytes, 31 for the call and 47 for the plug-in, but a cut never leaves part
// of a UTF-8 character. For example, 45 letters and a three-byte character make 48 bytes; a cut at
// 47 would keep two bytes of the character, so it goes whole and 45 remain.
TEST_F(HostDiagnosticsTest, LongNamesAreCutAtTheLastWholeCharacter)
{
    struct Case {
        const char* what;
        std::string call, plugin;
        std::string expectedCall, expectedPlugin;
    };
    // The digits in these names give the byte length, so each row can be added up against the
    // limits of 31 and 47. A row of 43 letters and a four-byte character comes to exactly 47 and
    // is kept whole.
    const std::string a31(31, 'a'), a30(30, 'a'), a29(29, 'a'), a28(28, 'a');
    const std::string b47(47, 'b'), b46(46, 'b'), b45(45, 'b'), b44(44, 'b'), b43(43, 'b');
    const std::string e = "\xC3\xA9"; // é, two bytes
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // four bytes
    const Case cases[] = {
        { "40 ASCII characters keep 31", std::string(40, 'a'), "p", a31, "p" },
        { "60 ASCII bytes keep 47", "c", std::string(60, 'b'), "c", b47 },
        { "exactly at the limit", a31, b47, a31, b47 },
        { "two-byte character across the call limit", a30 + e, "p", a30, "p" },
        { "two-byte character ending at the call limit", a29 + e + "z", "p", a29 + e, "p" },
        { "three-byte character across the plug-in limit", "c", b45 + euro, "c", b45 },
        { "three-byte character ending at the plug-in limit", "c", b44 + euro + "z", "c", b44 + euro },
        { "four-byte character cut after its first byte", "c", b46 + smile, "c", b46 },
        { "four-byte character cut after three bytes", "c", b44 + smile, "c", b44 },
        { "four-byte character ending at the plug-in limit", "c", b43 + smile, "c", b43 + smile },
        { "four-byte character across the call limit", a28 + smile, "p", a28, "p" },
        { "all multi-byte", std::string(), [&] {
             // Twenty three-byte characters make 60 bytes. Fifteen of them take 45, and a
             // sixteenth would end at 48, past the limit of 47, so fifteen are expected.
             std::string s;
             for (int i = 0; i < 20; ++i)
                 s += euro;
             return s;
         }(),
            std::string(), [&] {
                std::string s;
                for (int i = 0; i < 15; ++i)
                    s += euro;
                return s;
            }() },
    };
    for (const Case& c : cases) {
        HostDiagnostics::clear();
        // The call name goes in as a null-terminated string and the plug-in name as a string
        // object; both have to be cut by the same rule.
        HostDiagnostics::recordCall(c.call.c_str(), c.plugin, 1);
        const std::vector<CallLine> calls = parseCalls(HostDiagnostics::recentCallsText());
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].callAndPlugin, c.expectedCall + " " + c.expectedPlugin) << c.what;
        EXPECT_TRUE(isValidUtf8(calls[0].callAndPlugin)) << c.what;
    }
}

TEST_F(HostDiagnosticsTest, LogLinesAndTheirEcho)
{
    const double before = nowSinceReferenceDate();
    testing::internal::CaptureStderr();
    HostDiagnostics::logCategory("render-peak", "peak 0.5: block 3");
    // The echo is still off here, so the line is recorded without reaching standard error. Reading
    // the captured text also ends the capture, which is why a second one is started below.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    HostDiagnostics::setEchoesToStandardError(true);
    EXPECT_TRUE(HostDiagnostics::echoesToStandardError());
    testing::internal::CaptureStderr();
    HostDiagnostics::logCategory("buses", "in 1 × 2 ch, out 1 × 2 ch");
    const std::string echoed = testing::internal::GetCapturedStderr();
    const double after = nowSinceReferenceDate();

    const std::vector<std::string> lines = HostDiagnostics::lines();
    ASSERT_EQ(lines.size(), 2u);
    // The category ends at the first colon, so the colon inside "peak 0.5: block 3" stays in the
    // message. The dot option lets a message hold line feeds.
    const QRegularExpression pattern(
        QStringLiteral(R"(^(\d+\.\d{3}) \[thread (\d+)\] ([^:]+): (.*)$)"), QRegularExpression::DotMatchesEverythingOption);
    const std::pair<std::string, std::string> expected[] = {
        { "render-peak", "peak 0.5: block 3" },
        { "buses", "in 1 × 2 ch, out 1 × 2 ch" },
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(QString::fromStdString(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i];
        EXPECT_GE(match.captured(1).toDouble(), before - 0.001);
        EXPECT_LE(match.captured(1).toDouble(), after + 0.001);
        EXPECT_EQ(match.captured(2).toULongLong(), static_cast<uint64_t>(gettid()));
        EXPECT_EQ(match.captured(3).toStdString(), expected[i].first);
        EXPECT_EQ(match.captured(4).toStdString(), expected[i].second);
    }
    // Only the line logged after the echo was turned on appears, with the prefix and the same time
    // and thread as the stored line.
    EXPECT_EQ(echoed, "[host-diag] " + lines[1] + "\n");
}

TEST_F(HostDiagnosticsTest, DisabledRecordsNothingButStillCountsInstances)
{
    HostDiagnostics::setEnabled(false);
    EXPECT_FALSE(HostDiagnostics::isEnabled());
    // The echo is on so that the silence checked below comes from the main switch alone.
    HostDiagnostics::setEchoesToStandardError(true);
    testing::internal::CaptureStderr();
    HostDiagnostics::logCategory("buses", "ignored");
    HostDiagnostics::recordCall("process(effect)", "Off", 0);
    HostDiagnostics::instanceCreated("CountedWhileOff");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(HostDiagnostics::lines().empty());
    EXPECT_EQ(HostDiagnostics::recentCallsText(), "");
    // Counting goes on while recording is off; otherwise an instance made before diagnostics were
    // switched on would be missing from the counts later.
    EXPECT_EQ(HostDiagnostics::liveInstances().at("CountedWhileOff"), 1);
    HostDiagnostics::instanceDestroyed("CountedWhileOff");

    HostDiagnostics::setEnabled(true);
    EXPECT_TRUE(HostDiagnostics::isEnabled());
    HostDiagnostics::recordCall("process(effect)", "On", 0);
    EXPECT_EQ(parseCalls(HostDiagnostics::recentCallsText()).size(), 1u);
}

TEST_F(HostDiagnosticsTest, LiveInstanceCounts)
{
    const HostDiagnostics::LiveCounts before = HostDiagnostics::liveInstances();
    // Destroying a name that was never counted must add no entry, neither a zero nor a negative
    // one.
    HostDiagnostics::instanceDestroyed("NeverCreated");
    EXPECT_EQ(HostDiagnostics::liveInstances(), before);

    HostDiagnostics::instanceCreated("Twice");
    HostDiagnostics::instanceCreated("Twice");
    HostDiagnostics::instanceCreated("Once");
    EXPECT_EQ(HostDiagnostics::liveInstances().at("Twice"), 2);
    HostDiagnostics::instanceDestroyed("Twice");
    EXPECT_EQ(HostDiagnostics::liveInstances().at("Twice"), 1);
    HostDiagnostics::instanceDestroyed("Twice");
    // The entry disappears when its count reaches zero, which is what lets the final comparison
    // with the starting counts hold.
    EXPECT_EQ(HostDiagnostics::liveInstances().count("Twice"), 0u);

    // clear empties lines and ring but leaves the counts.
    HostDiagnostics::logCategory("buses", "x");
    HostDiagnostics::recordCall("process(effect)", "Once", 0);
    HostDiagnostics::clear();
    EXPECT_TRUE(HostDiagnostics::lines().empty());
    EXPECT_EQ(HostDiagnostics::recentCallsText(), "");
    EXPECT_EQ(HostDiagnostics::liveInstances().at("Once"), 1);
    HostDiagnostics::instanceDestroyed("Once");
    EXPECT_EQ(HostDiagnostics::liveInstances(), before);
}

// Four threads write calls and log lines at once; afterwards no log line may be lost and no ring
// entry may mix the fields of two writers.
TEST_F(HostDiagnosticsTest, ConcurrentWritersLeaveAWellFormedRecord)
{
    constexpr int threadCount = 4;
    constexpr int callsPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            const std::string plugin = "Plugin" + std::to_string(t);
            for (int i = 0; i < callsPerThread; ++i) {
                HostDiagnostics::recordCall("process(effect)", plugin, i);
                // Every tenth call also logs, which gives 50 lines a thread and 200 in all, and
                // has the threads contend for both parts of the record.
                if (i % 10 == 0)
                    HostDiagnostics::logCategory("threading", plugin);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(HostDiagnostics::lines().size(), static_cast<size_t>(threadCount * callsPerThread / 10));
    const std::vector<CallLine> calls = parseCalls(HostDiagnostics::recentCallsText());
    // The 2000 calls far exceed the ring, so it must be exactly full. Which thread's calls remain
    // depends on scheduling, so only the form of each entry is checked.
    ASSERT_EQ(calls.size(), static_cast<size_t>(HostDiagnostics::ringSize));
    const QRegularExpression expected(QStringLiteral(R"(^process\(effect\) Plugin[0-3]$)"));
    for (const CallLine& call : calls)
        EXPECT_TRUE(expected.match(QString::fromStdString(call.callAndPlugin)).hasMatch()) << call.callAndPlugin;
}

TEST_F(HostDiagnosticsTest, DumpOfAnEmptyRecord)
{
    // The dump includes the counts, and clearing does not reset them, so an instance left over
    // from another test would change the expected text.
    ASSERT_TRUE(HostDiagnostics::liveInstances().empty()) << "an earlier test left live instances";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dump.txt"));
    ASSERT_TRUE(HostDiagnostics::dumpToPath(QFile::encodeName(path).constData()));
    EXPECT_EQ(readFile(path), "live instances: {}\n\n" + separator);
}

TEST_F(HostDiagnosticsTest, DumpWritesTheWholeRecordAndReplacesAnOlderFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("diag dump.txt"));
    {
        // The inner scope closes the older file, and so flushes it, before the dump replaces it.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older dump that is much longer than the new one will be, so leftovers would show\n");
    }
    // Holds what needs care inside a quoted name: quotation marks, a backslash, a control
    // character and a non-ASCII letter. The dump escapes the first three and writes the letter as
    // it is.
    const std::string quoted = "Zam \"Comp\" \\ \x01 é";
    HostDiagnostics::instanceCreated(quoted);
    HostDiagnostics::instanceCreated(quoted);
    HostDiagnostics::instanceCreated("ZamDelay");
    HostDiagnostics::logCategory("buses", "in 1 × 2 ch");
    // The line feed in the message is written out as it stands, so this one log entry takes up two
    // lines of the dump.
    HostDiagnostics::logCategory("restartComponent", "flags 0x1\nsecond line of the message");
    HostDiagnostics::recordCall("component.getState", "ZamDelay", 0);
    HostDiagnostics::recordCall("process(effect)", quoted, -1);

    ASSERT_TRUE(HostDiagnostics::dumpToPath(QFile::encodeName(path).constData()));

    // Names come in byte order: the space after "Zam" sorts before the "D" of "ZamDelay".
    std::string expected = "live instances: {\"Zam \\\"Comp\\\" \\\\ \\u0001 é\": 2, \"ZamDelay\": 1}\n\n";
    // Built from the in-memory getters, so the test demands that the file and the getters agree to
    // the byte, times included.
    for (const std::string& line : HostDiagnostics::lines())
        expected += line + "\n";
    expected += separator + HostDiagnostics::recentCallsText();
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(parseCalls(HostDiagnostics::recentCallsText()).size(), 2u);
    // Written beside and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("diag dump.txt") });

    // Two calls match the two creations above; leftover counts would fail the test that expects an
    // empty record.
    HostDiagnostics::instanceDestroyed(quoted);
    HostDiagnostics::instanceDestroyed(quoted);
    HostDiagnostics::instanceDestroyed("ZamDelay");
}

TEST_F(HostDiagnosticsTest, DumpReportsFailureAndLeavesNothingBehind)
{
    QTemporaryDir folder;
    const QString missingFolder = folder.filePath(QStringLiteral("missing/dump.txt"));
    EXPECT_FALSE(HostDiagnostics::dumpToPath(QFile::encodeName(missingFolder).constData()));
    EXPECT_FALSE(HostDiagnostics::dumpToPath(nullptr));
    EXPECT_FALSE(HostDiagnostics::dumpToPath(""));
    // A folder in the way: the rename fails and the partial file goes.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken")));
    EXPECT_FALSE(HostDiagnostics::dumpToPath(QFile::encodeName(folder.filePath(QStringLiteral("taken"))).constData()));
    // Lists files only, so the folder made above does not count and just a leftover partial dump
    // would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {});
    const std::string tooLong(PATH_MAX + 10, 'x');
    EXPECT_FALSE(HostDiagnostics::dumpToPath(tooLong.c_str()));
}

TEST_F(HostDiagnosticsTest, DumpDoesNotWaitForeverForABusyRecord)
{
    HostDiagnostics::logCategory("buses", "not in the dump");
    HostDiagnostics::recordCall("process(instrument)", "Busy", 7);
    // Read before the lock is taken below, so that this thread does not go into the record while
    // holding its mutex.
    const std::string ring = HostDiagnostics::recentCallsText();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dump.txt"));
    bool written = false;
    {
        std::lock_guard held(HostDiagnosticsTestAccess::lock());
        // The dump runs on another thread because the holder of a std::mutex may not try to lock
        // it again. The join comes before the lock is released, so the dump has to finish while
        // the record is still busy.
        std::thread([&] { written = HostDiagnostics::dumpToPath(QFile::encodeName(path).constData()); }).join();
    }
    ASSERT_TRUE(written);
    // Counts and log lines are each replaced by a note, yet the ring is there in full: it does not
    // depend on the lock.
    EXPECT_EQ(readFile(path),
        "live instances: (not read: diagnostics were busy)\n\n(log lines not read: diagnostics were busy)\n" + separator
            + ring);
}

// The crash handler of a helper process: dump, then end by the same signal.
char crashDumpPath[PATH_MAX];

// A signal handler receives only the signal number, so the path has to be waiting in a global
// array. The default action is restored before raising; otherwise the signal would come back to
// this handler instead of ending the process.
void dumpAndReraise(int signalNumber)
{
    HostDiagnostics::dumpToPath(crashDumpPath);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

TEST(HostDiagnosticsDeathTest, DumpFromACrashHandlerLeavesTheFileAndTheSignal)
{
    // Recorded here first, so the child would inherit this thread's identifier if it kept it.
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::recordCall("before the fork", {}, 0);
    // The second round crashes with the record's lock held by the crashing thread itself, where a
    // handler that waited for the lock would hang.
    for (const bool crashWhileHoldingTheLock : { false, true }) {
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("crash.txt")));
        // Copied before the child starts, so that the child inherits it. At most PATH_MAX - 1
        // bytes are written into a zero-initialised array, which keeps the last byte a terminator,
        // and the copy pads with zeros, clearing the previous round's path.
        std::strncpy(crashDumpPath, path.constData(), sizeof crashDumpPath - 1);
        // The block runs in the child process, and its ending by SIGSEGV shows that the handler
        // passed the signal on. The empty pattern accepts whatever is on standard error.
        EXPECT_EXIT(
            {
                HostDiagnostics::setEnabled(true);
                HostDiagnostics::recordCall("process(effect)", "Crashy", 3);
                std::signal(SIGSEGV, dumpAndReraise);
                if (crashWhileHoldingTheLock)
                    HostDiagnosticsTestAccess::lock().lock();
                std::raise(SIGSEGV);
            },
            testing::KilledBySignal(SIGSEGV), "");
        const std::string dump = readFile(QFile::decodeName(path));
        const std::string busy = "live instances: (not read: diagnostics were busy)";
        // The search is tied to position 0, so this asks whether the dump starts with the busy
        // note, which must be so exactly when the lock was held.
        EXPECT_EQ(dump.rfind(busy, 0) == 0, crashWhileHoldingTheLock) << dump;
        EXPECT_NE(dump.find(separator), std::string::npos) << crashWhileHoldingTheLock;
        const std::vector<CallLine> calls = parseCalls(dump.substr(dump.find(separator) + separator.size()));
        ASSERT_FALSE(calls.empty()) << crashWhileHoldingTheLock;
        // The child starts with the ring inherited from this process, so its own call is the last
        // entry and not the only one.
        EXPECT_EQ(calls.back().callAndPlugin, "process(effect) Crashy");
        EXPECT_EQ(calls.back().result, 3);
        EXPECT_NE(calls.back().thread, static_cast<uint64_t>(gettid())) << "the forked child's own thread";
    }
}

// The switches are read once per process, so each row runs in a child process
// that is this test executable running this test with the row's environment.
TEST(HostDiagnosticsSwitches, FirstUseReadsEnvironmentAndPreferences)
{
    // With this variable set, the process is a child: it prepares the preferences, prints the two
    // switches and returns. Without it, the test goes on as the parent that starts one child for
    // each row.
    if (const char* probe = std::getenv("TIDEWHELK_TEST_SWITCH_PROBE")) {
        ScopedPreferenceStore preferences;
        // Each variable carries a preference as JSON text. They are stored before anything asks
        // for a switch, since the first question settles the answer for the whole process.
        for (const auto& [variable, key] : { std::pair { "TIDEWHELK_TEST_DIAG_PREFERENCE", "hostDiagnostics" },
                 std::pair { "TIDEWHELK_TEST_ECHO_PREFERENCE", "hostDiagnosticsEcho" } }) {
            // An unset variable leaves the key absent, which is a different case from a stored
            // false.
            if (const char* json = std::getenv(variable))
                preferences.store().setValue(key, nlohmann::json::parse(json));
        }
        // Sets both switches before they are first read, to show that a later first read does not
        // overwrite them with the environment or the preferences.
        if (std::strcmp(probe, "setters first") == 0) {
            HostDiagnostics::setEnabled(false);
            HostDiagnostics::setEchoesToStandardError(false);
        }
        std::printf("SWITCHES enabled=%d echo=%d\n", HostDiagnostics::isEnabled(),
            HostDiagnostics::echoesToStandardError());
        std::fflush(stdout);
        return;
    }

    struct Row {
        const char* diag; // environment values; nullptr = not set
        const char* echo;
        const char* diagPreference; // JSON text; nullptr = absent
        const char* echoPreference;
        const char* probe;
        bool enabled, echoes;
    };
    // The two switches follow different rules. For diagnostics, "1" or "yes" turns them on over a
    // false preference, while "0" leaves the choice to the preference, so "0" with true is still
    // on. The echo variable turns the echo on by being set, even to "0". A preference counts only
    // as the JSON value true, not as the string "true" or the number 1.
    const Row rows[] = {
        { nullptr, nullptr, nullptr, nullptr, "read", false, false },
        { "1", nullptr, "false", nullptr, "read", true, false },
        { "yes", nullptr, "false", nullptr, "read", true, false },
        { "0", nullptr, "true", nullptr, "read", true, false },
        { "0", nullptr, nullptr, nullptr, "read", false, false },
        { "", nullptr, "true", nullptr, "read", true, false },
        { "", nullptr, nullptr, nullptr, "read", false, false },
        { nullptr, nullptr, "\"true\"", nullptr, "read", false, false },
        { nullptr, nullptr, "1", nullptr, "read", false, false },
        { nullptr, "0", nullptr, nullptr, "read", false, true },
        { nullptr, "", nullptr, "false", "read", false, true },
        { nullptr, nullptr, nullptr, "true", "read", false, true },
        { nullptr, nullptr, nullptr, "\"yes\"", "read", false, false },
        { "1", "1", "true", "true", "setters first", false, false },
    };
    for (const Row& row : rows) {
        // Starts from the parent's environment so that the child finds what it needs to run, then
        // replaces only the variables under test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TIDEWHELK_TEST_SWITCH_PROBE"), QString::fromUtf8(row.probe));
        const std::pair<const char*, const char*> settings[] = {
            { "TIDEWHELK_HOST_DIAG", row.diag },
            { "TIDEWHELK_HOST_DIAG_ECHO", row.echo },
            { "TIDEWHELK_TEST_DIAG_PREFERENCE", row.diagPreference },
            { "TIDEWHELK_TEST_ECHO_PREFERENCE", row.echoPreference },
        };
        std::string description;
        for (const auto& [name, value] : settings) {
            // Removed first, so that a value set in the caller's shell cannot leak into a row that
            // wants the variable unset.
            environment.remove(QString::fromUtf8(name));
            if (value) {
                environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
                description += std::string(name) + "='" + value + "' ";
            }
        }
        description += row.probe;

        QProcess child;
        child.setProcessEnvironment(environment);
        // The filter limits the child to this one test, where the probe variable leads it into the
        // printing branch.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=HostDiagnosticsSwitches.FirstUseReadsEnvironmentAndPreferences") });
        ASSERT_TRUE(child.waitForFinished(60000)) << description;
        EXPECT_EQ(child.exitCode(), 0) << description;
        const std::string output = child.readAllStandardOutput().toStdString();
        const std::string expected = "SWITCHES enabled=" + std::to_string(row.enabled) + " echo=" + std::to_string(row.echoes);
        // Searched for and not compared whole, because the test framework prints its own lines
        // around it.
        EXPECT_NE(output.find(expected), std::string::npos) << description << "\n" << output;
    }
}

} // namespace
