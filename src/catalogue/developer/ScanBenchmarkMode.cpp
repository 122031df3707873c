/*
 * Times one complete plug-in scan and prints its statistics. The entry point builds a registry on
 * a throwaway preference file, queues the scan coroutine on the event loop and, once the loop
 * ends, removes the file and ends the process. The coroutine prints progress from a timer while it
 * waits for the scan, then hands the registry's report, records and counts to the summary builder.
 * That builder works only on its arguments and needs no event loop.
 */
#include "catalogue/developer/ScanBenchmarkMode.h"

#include "catalogue/ModeArguments.h"
#include "core/DetachedTask.h"
#include "core/PreferenceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds progressInterval { 15 };
constexpr size_t slowestShown = 25;

// Formats in two passes: the first only measures, the second writes. The string has one extra
// place for the terminator snprintf adds, which is then dropped: 42 with "%d" measures 2, uses 3
// and ends as 2 characters. A failed measurement gives an empty string. Strings must be passed as
// C strings, since the values go through variable arguments.
std::string formatted(const char* format, auto... values)
{
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}

// Flushes after each line so that progress shows up at once even when standard output is a pipe or
// a file, which is normally buffered in blocks.
void printLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double secondsElapsed(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Main thread. Scans, prints and leaves the event loop.
QCoro::Task<> runScanBenchmark(PluginRegistry* registry, Clock::time_point start)
{
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // Runs from the event loop while the coroutine is suspended in the scan, so it reads the
    // registry on the main thread between the scan's steps there.
    QObject::connect(&ticker, &QTimer::timeout, [registry, start] {
        printLine(formatted(
            "PROGRESS %.0f s: %d of %d left", secondsElapsed(start), registry->remaining(), registry->total()));
    });
    ticker.start(progressInterval);
    // Named before it is awaited: g++ 12 destroys the temporaries of a co_await
    // expression (here the scan's default setup) twice.
    QCoro::Task<ScanCounts> scanning = registry->scan();
    const ScanCounts counts = co_await std::move(scanning);
    ticker.stop();
    for (const std::string& line :
        scanBenchmarkSummary(secondsElapsed(start), registry->lastScanReport(), registry->records(), counts))
        printLine(line);
    QCoreApplication::exit(0);
}

} // namespace

std::vector<std::string> scanBenchmarkSummary(
    double totalSeconds, const ScanReport& report, const std::vector<PluginRecord>& records, ScanCounts counts)
{
    std::vector<std::string> lines;
    lines.push_back(formatted("SCAN-DONE total %.1f s; discover %.1f s, round 1 %.1f s, round 2 %.1f s; main thread busy %.1f s",
        totalSeconds, report.discoverSeconds, report.round1Seconds, report.round2Seconds, report.mainThreadSeconds));
    const auto inRound = [&report](int round) {
        std::vector<double> seconds;
        for (const ScanReport::Helper& helper : report.helpers) {
            if (helper.round == round)
                seconds.push_back(helper.seconds);
        }
        // The statistics below rely on this ascending order: the median is read by position and
        // the longest time from the back.
        std::sort(seconds.begin(), seconds.end());
        return seconds;
    };
    const std::vector<double> roundOne = inRound(1);
    const std::vector<double> roundTwo = inRound(2);
    lines.push_back("records " + std::to_string(records.size()) + "; new " + std::to_string(counts.added)
        + "; looked at " + std::to_string(counts.checked) + "; helpers round 1: " + std::to_string(roundOne.size())
        + ", round 2: " + std::to_string(roundTwo.size()));
    for (const auto& [round, seconds] : { std::pair { 1, &roundOne }, std::pair { 2, &roundTwo } }) {
        // A round without helpers gets no line; the average would divide by zero and there would
        // be no last element to read.
        if (seconds->empty())
            continue;
        double sum = 0;
        for (double value : *seconds)
            sum += value;
        // The median is the element at size / 2, the upper of the two middle ones for an even
        // count. Times of 1, 2, 3 and 10 s give a sum of 16, an average of 4.00, a median of 3.00
        // and a longest of 10.0.
        lines.push_back(formatted("round %d: helper time in all %.0f s, average %.2f s, median %.2f s, longest %.1f s",
            round, sum, sum / static_cast<double>(seconds->size()), (*seconds)[seconds->size() / 2], seconds->back()));
    }
    lines.push_back("slowest helpers:");
    std::vector<ScanReport::Helper> slowest = report.helpers;
    // Being stable, the sort leaves helpers with equal times in the report's order.
    std::stable_sort(slowest.begin(), slowest.end(),
        [](const ScanReport::Helper& a, const ScanReport::Helper& b) { return a.seconds > b.seconds; });
    // Taking the smaller size means a short list is never padded with empty helpers.
    slowest.resize(std::min(slowest.size(), slowestShown));
    for (const ScanReport::Helper& helper : slowest) {
        lines.push_back(formatted(
            "  %6.1f s  round %d  %s  -> %s", helper.seconds, helper.round, helper.name.c_str(), helper.outcome.c_str()));
    }
    const auto broken = [](const PluginRecord& record) { return record.status == PluginRecord::Status::broken; };
    lines.push_back("broken " + std::to_string(std::count_if(records.begin(), records.end(), broken)) + ":");
    // Broken records are listed in full, in the order given, unlike the capped list of helpers;
    // one without a reason ends after the colon.
    for (const PluginRecord& record : records) {
        if (broken(record)) {
            lines.push_back("  " + record.name + " (" + record.formatLabel().toStdString()
                + "): " + record.reason.value_or(""));
        }
    }
    return lines;
}

void handleScanBenchmarkMode(int argc, char** argv)
{
    if (!hasArgument(argc, argv, "--scan-benchmark"))
        return;

    QCoreApplication application(argc, argv);
    // A store of its own, new every run, so that every plug-in is new to it and
    // the user's registry is never touched; a run that is killed leaves it behind.
    const QString storePath = QDir(QDir::tempPath())
                                  .filePath(QStringLiteral("com.kelpworks.tidewhelk.scan-benchmark.")
                                      + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                      + QStringLiteral(".json"));
    if (!QFileInfo(QDir::tempPath()).isWritable())
        endProcessAtOnce(2);
    int status = 0;
    {
        // The block makes the registry go before the store it points to, and both before the file
        // is removed, so whatever they write while closing cannot leave a file behind. Without it
        // they would not be destroyed at all, as std::exit skips the destructors of locals.
        PreferenceStore store(storePath);
        PluginRegistry registry(&store);
        // Taken after the store and registry are built, so the total leaves out their construction
        // but includes starting the event loop.
        const Clock::time_point start = Clock::now();
        QTimer::singleShot(0, &application, [&] {
            startDetached(
                runScanBenchmark(&registry, start), QStringLiteral("the scan benchmark"), exitEventLoopWithFailure);
        });
        status = QCoreApplication::exec();
    }
    QFile::remove(storePath);
    std::fflush(stdout);
    std::exit(status);
}
