// A stand-in for the program's entry: three fake command-line modes asked in
// their order before anything else, as `main` asks the real ones. Each mode
// reports whether an application object existed when it ran; the second
// needs an event loop and makes its own.

#include "app/services/CommandLineModes.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool hasFlag(int argc, char** argv, const char* flag)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], flag) == 0)
            return true;
    }
    return false;
}

void report(const char* mode)
{
    std::printf("%s %s\n", mode, QCoreApplication::instance() ? "with-application" : "no-application");
}

void probeMode(int argc, char** argv)
{
    if (!hasFlag(argc, argv, "--probe"))
        return;
    report("probe");
    std::exit(0);
}

void loopMode(int argc, char** argv)
{
    if (!hasFlag(argc, argv, "--loop"))
        return;
    report("loop");
    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, [] {
        std::puts("loop ran");
        QCoreApplication::exit(3);
    });
    std::exit(QCoreApplication::exec());
}

void benchmarkMode(int argc, char** argv)
{
    if (!hasFlag(argc, argv, "--benchmark"))
        return;
    report("benchmark");
    std::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    runModeChecks({ probeMode, loopMode, benchmarkMode }, argc, argv);
    std::puts("window");
    return 0;
}
