/*
 * Measures how much CPU time a process uses while its loaded plug-ins have nothing to do. The
 * entry point turns the command line into a list of specs, sets up Qt, the backend makers and the
 * check on which plug-ins may be hosted, then queues a coroutine on the event loop. The coroutine
 * loads the entries one after another, lets them settle, may move some parameters, and compares
 * process CPU time with wall time over the measuring span. Its exit call ends the loop, and the
 * entry point then ends the process with the loop's status.
 */
#include "catalogue/developer/HostIdleMode.h"

#include "catalogue/HostMatrix.h"
#include "catalogue/ProtocolLines.h"
#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "core/DetachedTask.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/audiounit/AudioUnitBackendMaker.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double defaultMeasuringSeconds = 5.0;
constexpr std::chrono::seconds settleTime { 2 };

// Splits at ";" and then at "|", so "a|b;;c|" gives {a, b} and {c, ""}: the empty item is dropped,
// the empty last field is kept.
std::vector<HostMatrix::PluginSpec> idleList(const std::string& text)
{
    std::vector<HostMatrix::PluginSpec> list;
    size_t start = 0;
    while (start <= text.size()) {
        // With no further ";" the search gives npos, which min turns into the end of the text. The
        // start then becomes size + 1, which ends the loop.
        const size_t end = std::min(text.find(';', start), text.size());
        if (end > start) {
            HostMatrix::PluginSpec spec;
            const std::string item = text.substr(start, end - start);
            for (size_t field = 0;;) {
                const size_t bar = item.find('|', field);
                spec.push_back(item.substr(field, bar == std::string::npos ? std::string::npos : bar - field));
                if (bar == std::string::npos)
                    break;
                field = bar + 1;
            }
            list.push_back(std::move(spec));
        }
        start = end + 1;
    }
    return list;
}

std::string joined(const HostMatrix::PluginSpec& spec)
{
    std::string text;
    for (size_t index = 0; index < spec.size(); ++index)
        text += (index ? "|" : "") + spec[index];
    return text;
}

// Rounds to the nearest millisecond; a negative length becomes 0. The value must be finite, which
// the command line parsing sees to.
std::chrono::milliseconds milliseconds(double seconds)
{
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::max(seconds, 0.0) * 1000.0)));
}

// Main thread. Ends the event loop when done; the backends stay loaded until the
// process ends.
QCoro::Task<> runHostIdle(std::vector<HostMatrix::PluginSpec> list, double seconds)
{
    std::vector<std::shared_ptr<PluginBackend>> loaded;
    for (const HostMatrix::PluginSpec& spec : list) {
        const std::optional<PluginDescriptor> descriptor = HostMatrix::pluginDescriptorFromSpec(spec);
        std::shared_ptr<PluginBackend> backend;
        if (descriptor) {
            // A load that throws ends like an entry without a descriptor: the backend is null, the
            // entry is reported as skipped and the next one is tried.
            try {
                // Named before it is awaited: g++ 12 destroys the temporaries of a
                // co_await expression (here the copied descriptor) twice.
                QCoro::Task<std::shared_ptr<PluginBackend>> making = makePluginBackend(*descriptor);
                backend = co_await std::move(making);
            } catch (const std::exception&) {
                backend.reset();
            }
        }
        if (!backend) {
            ProtocolLines::writeLine("IDLE:skipped:" + joined(spec));
            continue;
        }
        backend->setEditorAudioRunning(true);
        loaded.push_back(std::move(backend));
    }

    // Keeps work that follows loading, up to this length, out of the measured span.
    co_await QCoro::sleepFor(settleTime);
    const char* setParams = std::getenv("IDLE_SET_PARAMS");
    const std::optional<long long> count = setParams ? HostMatrix::wholeNumber(setParams) : std::nullopt;
    // The test for at least 1 comes before the cast to size_t, where a negative count would become
    // a huge one.
    if (count && *count >= 1) {
        for (const std::shared_ptr<PluginBackend>& backend : loaded) {
            const std::vector<PluginParameterInfo> parameters = backend->parameters();
            const size_t moved = std::min(parameters.size(), static_cast<size_t>(*count));
            for (size_t index = 0; index < moved; ++index) {
                // Each readable value moves by at least 0.3, whatever it was: 0.3 goes to 0.8, and
                // 0.5 goes to 0.2. A parameter without a value is left alone but still uses up one
                // of the count.
                if (const std::optional<double> value = backend->normalizedValue(parameters[index].id))
                    backend->setNormalizedValue(parameters[index].id, *value < 0.5 ? 0.8 : 0.2);
            }
        }
    }

    const double cpuBefore = HostMatrix::processCPUSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    // Waiting here hands control back to the event loop, so main-thread timers and events keep
    // running and their cost is part of the figure.
    co_await QCoro::sleepFor(milliseconds(seconds));
    const double cpuUsed = HostMatrix::processCPUSeconds() - cpuBefore;
    // The load is divided by the time that really passed, as the timer may fire late. For example,
    // 0.5 s of CPU time over 5.0 s gives 10.0%; several busy threads can take it above 100%.
    const double wallPassed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    char line[128];
    std::snprintf(line, sizeof line, "IDLE:cpu=%.1f%% of one core:plugins=%d:threads=%d",
        wallPassed > 0 ? cpuUsed / wallPassed * 100.0 : 0.0, static_cast<int>(loaded.size()),
        HostMatrix::currentThreadCount());
    ProtocolLines::writeLine(line);
    // The counters are read after the CPU figure is taken, so collecting and printing them does
    // not add to it.
    for (const std::shared_ptr<PluginBackend>& backend : loaded) {
        if (const std::string counters = backend->diagnostics(); !counters.empty())
            ProtocolLines::writeLine("IDLE-COUNTERS:" + counters);
    }
    for (const std::shared_ptr<PluginBackend>& backend : loaded)
        backend->setEditorAudioRunning(false);
    QCoreApplication::exit(0);
}

} // namespace

void handleHostIdleMode(int argc, char** argv)
{
    int flag = 1;
    while (flag < argc && std::string_view(argv[flag]) != "--host-idle")
        ++flag;
    // One test covers both ways out: without the flag the search stops at argc, and with the flag
    // last no list follows it.
    if (flag + 1 >= argc)
        return;
    std::vector<HostMatrix::PluginSpec> list = idleList(argv[flag + 1]);
    double seconds = defaultMeasuringSeconds;
    if (flag + 2 < argc) {
        if (const std::optional<double> given = HostMatrix::decimalNumber(argv[flag + 2]); given && std::isfinite(*given))
            seconds = *given;
    }

    ProtocolLines::takeStandardOutput();
    QCoreApplication application(argc, argv);
    registerVST3BackendMaker();
    registerAudioUnitBackendMaker();
    // The ids are gathered before the list is moved into the coroutine, and the check below keeps
    // its own copy of the set.
    std::set<std::string> named;
    for (const HostMatrix::PluginSpec& spec : list) {
        if (const std::optional<PluginDescriptor> descriptor = HostMatrix::pluginDescriptorFromSpec(spec))
            named.insert(descriptor->id);
    }
    // The plug-ins named on the command line are the ones this process was asked to load.
    setHostedPluginCheck([named](const PluginDescriptor& descriptor) { return named.contains(descriptor.id); });
    // Starts the work once exec is running, since an exit call made before that would not end the
    // loop. Capturing by reference works because this function stays inside exec meanwhile.
    QTimer::singleShot(0, &application, [&] {
        startDetached(runHostIdle(std::move(list), seconds), QStringLiteral("the idle host"), exitEventLoopWithFailure);
    });
    const int status = QCoreApplication::exec();
    std::fflush(stdout);
    std::exit(status);
}
