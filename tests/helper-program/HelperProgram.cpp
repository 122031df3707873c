// Started by the helper-process tests as a helper. Modes:
//   print LINE…           prints each LINE on its own line
//   exit N                ends with status N
//   signal N              prints "before the signal", then dies by signal N
//   hang                  waits for ever
//   ignore-term           ignores SIGTERM, says so, then waits for ever
//   environment NAME…     prints NAME=<value> or NAME unset, per NAME
//   descriptors           prints where standard input, output and error lead
//   bytes                 prints a line that is not valid UTF-8
//   gate FOLDER           runs beside others: prints "most running: N", the most
//                         helpers of this mode it saw running at once (see below)
//   orphan FILE           starts a copy of itself as its own helper ("hang-with-pid
//                         FILE"), waits until that copy wrote its process
//                         identifier to FILE, and ends without waiting for it
//   hang-with-pid FILE    writes its process identifier to FILE, then waits for ever

#include "catalogue/HelperProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include <time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void waitBriefly()
{
    const timespec millisecond { 0, 1'000'000 };
    nanosleep(&millisecond, nullptr);
}

[[noreturn]] void waitForEver()
{
    for (;;)
        pause();
}

int countEntries(const fs::path& folder, std::string_view prefix)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
    return count;
}

void touch(const fs::path& path)
{
    std::ofstream { path };
}

// Each helper marks itself running, waits until four helpers have started, and
// counts the running ones before and after that wait. With at most four at once
// the first helper to count after the wait sees all four, and nobody more; the
// fifth and later find four started already and do not wait.
int gate(const fs::path& folder)
{
    const std::string pid = std::to_string(getpid());
    touch(folder / ("running-" + pid));
    touch(folder / ("started-" + pid));
    int most = countEntries(folder, "running-");
    while (countEntries(folder, "started-") < 4)
        waitBriefly();
    most = std::max(most, countEntries(folder, "running-"));
    fs::remove(folder / ("running-" + pid));
    std::printf("most running: %d\n", most);
    return 0;
}

int orphan(const std::string& pidFile)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::thread([self, pidFile] { runHelperProgram(self, { "hang-with-pid", pidFile }, {}, 600); }).detach();
    while (!fs::exists(pidFile))
        waitBriefly();
    std::fflush(stdout);
    _exit(0);
}

[[noreturn]] void hangWithPid(const std::string& pidFile)
{
    const std::string written = pidFile + ".part";
    std::ofstream(written) << getpid() << '\n';
    fs::rename(written, pidFile);
    waitForEver();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string_view mode = argv[1];
    const auto argument = [&](int index) { return std::string(index < argc ? argv[index] : ""); };
    if (mode == "print") {
        for (int index = 2; index < argc; ++index)
            std::printf("%s\n", argv[index]);
        return 0;
    }
    if (mode == "exit")
        return std::atoi(argument(2).c_str());
    if (mode == "signal") {
        std::printf("before the signal\n");
        std::fflush(stdout);
        std::raise(std::atoi(argument(2).c_str()));
        return 100;
    }
    if (mode == "hang")
        waitForEver();
    if (mode == "ignore-term") {
        std::signal(SIGTERM, SIG_IGN);
        std::printf("ignoring SIGTERM\n");
        std::fflush(stdout);
        waitForEver();
    }
    if (mode == "environment") {
        for (int index = 2; index < argc; ++index) {
            const char* value = std::getenv(argv[index]);
            std::printf(value ? "%s=%s\n" : "%s unset\n", argv[index], value);
        }
        return 0;
    }
    if (mode == "descriptors") {
        for (const char* descriptor : { "0", "1", "2" }) {
            std::error_code error;
            std::printf("%s\n", fs::read_symlink(fs::path("/proc/self/fd") / descriptor, error).c_str());
        }
        return 0;
    }
    if (mode == "bytes") {
        std::printf("a\xFF"
                    "b\n");
        return 0;
    }
    if (mode == "gate")
        return gate(argument(2));
    if (mode == "orphan")
        return orphan(argument(2));
    if (mode == "hang-with-pid")
        hangWithPid(argument(2));
    return 64;
}
