// How long a click waits before it is heard: the preview engine plays a tone
// the way a click on a render does, while parec records the output device's
// monitor; the tone's first millisecond in the recording, placed on the clock
// by when parec delivered it, against the moment of the call. The recorder's
// own latency (asked for 5 ms) counts in, so the figures are upper bounds.
// Every gap inside a tone (a millisecond without it) is counted too. Beside
// it, how long the click keeps the main thread: the play call itself, and
// the click to the next turn of the main loop, where a window draws the
// selection (its own painting, a few milliseconds, not counted).
//
//   bench/measure-click-latency build/bench/tidewhelk_click_latency_driver [PLAYS] [pulse|qt] [LEAD_MS] [QUEUE_MS]
//
// "pulse" (the default) measures the application's own output, PulseOutput,
// with its usual lead and queue or LEAD_MS and QUEUE_MS; "qt" the Qt
// Multimedia sink it falls back to, AudioSinkOutput.
//
// RECORDER_SECONDS (default 3) is how long the recorder runs before the
// output opens, SETTLE_SECONDS (default 1) how long the output runs before
// the first play; 0 measures plays that start as soon as it has opened.
// RENDER_SECONDS (default 0.3) is the length of the stereo render each click
// plays, RENDER_RATE (default 44100) its rate: at another rate than the
// device's it is converted as it plays (SINK_RATE=48000 for the script gives
// the device 48 kHz). A render longer than the 0.45 s a click listens is
// stopped before the next click. EVOLVE=1 runs generations of 16 renders of
// 30 s through four built-in modules on the render threads, one after the
// other, while the clicks are made, as an Evolve would. IDLE_SECONDS (default
// 0) is how long the output then stays open with nothing playing, measuring
// the processor time its stream thread and the whole process take meanwhile.
//
// Needs a PulseAudio server (PULSE_SERVER) whose default sink is a null sink.

#include "audio/AudioDevices.h"
#include "audio/AudioPlaybackEngine.h"
#include "audio/AudioSinkOutput.h"
#include "audio/MediaDevicesSource.h"
#include "audio/PulseOutput.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "engine/EvolutionInput.h"
#include "engine/GenerationRunner.h"
#include "engine/EvolutionTestSupport.h"
#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

struct Delivery {
    size_t endSample; // samples recorded once this chunk arrived
    double time; // seconds on the clock
};

// Over one millisecond of `cycle` samples.
double rms(const std::vector<float>& samples, size_t from, size_t cycle)
{
    double sum = 0;
    for (size_t i = from; i < from + cycle; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(cycle));
}

void serve(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor seconds taken so far by the thread named `name` (the first of that
// name), or by the whole process for none; -1 if there is no such thread.
double processorSeconds(const char* name)
{
    const auto ticks = [](const QString& statPath) {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        // utime and stime: the 12th and 13th fields after the name's closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1.0;
        return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    if (!name)
        return ticks(QStringLiteral("/proc/self/stat"));
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return ticks(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    }
    return -1;
}

double environmentNumber(const char* name, double fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).toDouble() : fallback;
}

using EvolutionTest::moduleSlot;

// A stereo tone of `seconds` at `rate`.
AudioBufferPtr toneOf(double seconds, double rate)
{
    const auto frames = static_cast<int64_t>(seconds * rate);
    AudioBufferPtr buffer = AudioBuffer::make(2, frames, rate);
    for (int64_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate));
        buffer->channel(0)[i] = sample;
        buffer->channel(1)[i] = sample;
    }
    return buffer;
}

// Generations of 16 renders of 30 s, one after the other, until `stop`.
QCoro::Task<> evolveUntil(const bool& stop, int& generations)
{
    EvolveRequest request;
    request.options.generations = 1;
    request.options.samples = 16;
    request.deviation = 0.1;
    request.plugins = { moduleSlot(ModuleType::filter, "Filter"), moduleSlot(ModuleType::chorus, "Chorus"),
        moduleSlot(ModuleType::delay, "Delay"), moduleSlot(ModuleType::reverb, "Reverb") };
    request.startingSound.rootTitle = "bench";
    request.startingSound.buffer = toneOf(30, 44100);
    request.inputs = { std::make_shared<ParentRenderInput>(), std::make_shared<ParentRenderInput>() };
    EvolveProgress progress(std::chrono::milliseconds(0), nullptr);
    while (!stop) {
        std::vector<EvolvedGeneration> kept;
        GenerationRunner runner { &progress, { [] { return std::vector<std::vector<SoundItem>> {}; }, [] { return true; },
                                                 [&kept](EvolvedGeneration generation) { kept.push_back(std::move(generation)); } } };
        co_await runner.run(request);
        ++generations;
    }
}

struct Spread {
    double min, median, max;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return { values.front(), values[values.size() / 2], values.back() };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int plays = argc > 1 ? std::atoi(argv[1]) : 40;
    const bool qtSink = argc > 2 && std::strcmp(argv[2], "qt") == 0;
    const int leadMilliseconds = argc > 3 ? std::atoi(argv[3]) : PulseOutput::defaultLeadMilliseconds;
    const double settleSeconds
        = qEnvironmentVariableIsSet("SETTLE_SECONDS") ? qEnvironmentVariable("SETTLE_SECONDS").toDouble() : 1.0;
    const double recorderSeconds
        = qEnvironmentVariableIsSet("RECORDER_SECONDS") ? qEnvironmentVariable("RECORDER_SECONDS").toDouble() : 3.0;
    const int queueMilliseconds = argc > 4 ? std::atoi(argv[4]) : PulseOutput::defaultQueueMilliseconds;
    ScopedPreferenceStore preferences;
    AudioDevices devices { std::make_unique<MediaDevicesSource>() };
    if (!QTest::qWaitFor([&] { return devices.systemDefault().has_value(); }, 10'000)) {
        std::fprintf(stderr, "no output device\n");
        return 1;
    }
    std::unique_ptr<PreviewOutput> output;
    if (qtSink)
        output = std::make_unique<AudioSinkOutput>();
    else
        output = std::make_unique<PulseOutput>(nullptr, QByteArray(), leadMilliseconds, queueMilliseconds);
    // Recorded at the device's own rate, so that the server converts nothing for the recorder.
    const double rate = devices.systemDefault()->sampleRate > 0 ? devices.systemDefault()->sampleRate : 44100;
    const auto cycle = static_cast<size_t>(rate / 1000); // 1 ms
    QElapsedTimer clock;
    clock.start();
    std::vector<float> samples;
    std::vector<Delivery> deliveries;
    QByteArray pending;
    QProcess recorder;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] {
        pending.append(recorder.readAllStandardOutput());
        const qsizetype whole = pending.size() / static_cast<qsizetype>(sizeof(float));
        const size_t first = samples.size();
        samples.resize(first + static_cast<size_t>(whole));
        std::memcpy(samples.data() + first, pending.constData(), static_cast<size_t>(whole) * sizeof(float));
        pending.remove(0, whole * static_cast<qsizetype>(sizeof(float)));
        deliveries.push_back({ samples.size(), static_cast<double>(clock.nsecsElapsed()) * 1e-9 });
    });
    recorder.start(QStringLiteral("parec"), { QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--format=float32le"),
                                              QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                                              QStringLiteral("--raw"), QStringLiteral("--latency-msec=5") });
    if (!recorder.waitForStarted(10'000)) {
        std::fprintf(stderr, "parec did not start\n");
        return 1;
    }
    // The recording misses some of what is played in its first second or so,
    // however long the output has been open: the output opens after it.
    serve(recorderSeconds);
    AudioPlaybackEngine engine(std::move(output), &devices);
    serve(settleSeconds);

    const double renderSeconds = environmentNumber("RENDER_SECONDS", 0.3);
    const double renderRate = environmentNumber("RENDER_RATE", 44100);
    const bool evolving = environmentNumber("EVOLVE", 0) != 0;
    SoundItem tone;
    tone.plainTitle = QStringLiteral("tone");
    tone.buffer = toneOf(renderSeconds, renderRate);
    constexpr double listenSeconds = 0.45;
    const double heardSeconds = std::min(renderSeconds, listenSeconds - 0.05);

    bool stopEvolving = false;
    int generations = 0;
    std::optional<QCoro::Task<>> evolve;
    if (evolving) {
        evolve.emplace(evolveUntil(stopEvolving, generations));
        serve(2); // the first renders under way
    }

    std::vector<double> calls;
    std::vector<double> playCalls;
    std::vector<double> mainLoopFree;
    for (int play = 0; play < plays; ++play) {
        serve(0.2 + 0.01 * (play % 7)); // off the output's own rhythm
        // As a click's handler: the play, then back to the main loop, whose
        // next turn draws the selection.
        QTimer::singleShot(0, [&] {
            const qint64 clicked = clock.nsecsElapsed();
            calls.push_back(static_cast<double>(clicked) * 1e-9);
            engine.play(tone);
            playCalls.push_back(static_cast<double>(clock.nsecsElapsed() - clicked) * 1e-6);
            QMetaObject::invokeMethod(
                &engine, [&, clicked] { mainLoopFree.push_back(static_cast<double>(clock.nsecsElapsed() - clicked) * 1e-6); },
                Qt::QueuedConnection);
        });
        serve(listenSeconds);
        engine.stop();
    }
    serve(0.3);
    const double idleSeconds = environmentNumber("IDLE_SECONDS", 0);
    const double streamBefore = processorSeconds("preview audio");
    const double processBefore = processorSeconds(nullptr);
    serve(idleSeconds);
    const double streamIdle = processorSeconds("preview audio") - streamBefore;
    const double processIdle = processorSeconds(nullptr) - processBefore;
    stopEvolving = true;
    if (evolve)
        waitForTask(std::move(*evolve));
    recorder.terminate();
    recorder.waitForFinished(5000);

    // Each call's tone: the first millisecond at full level after the call.
    const double full = 0.5 / std::numbers::sqrt2;
    const auto timeOf = [&](size_t sample) {
        const auto delivered = std::lower_bound(deliveries.begin(), deliveries.end(), sample + 1,
            [](const Delivery& delivery, size_t wanted) { return delivery.endSample < wanted; });
        if (delivered == deliveries.end())
            return -1.0;
        return delivered->time - static_cast<double>(delivered->endSample - sample) / rate;
    };
    std::vector<double> latencies;
    int gaps = 0;
    size_t from = 0;
    for (const double call : calls) {
        while (from + cycle <= samples.size() && (timeOf(from) < call || rms(samples, from, cycle) < 0.5 * full))
            from += cycle;
        if (from + cycle > samples.size())
            break;
        latencies.push_back(1000 * (timeOf(from) - call));
        // Inside the tone every millisecond carries it, up to its last 10 ms:
        // the recording's clock, placed by when parec delivered, can be a few
        // milliseconds off, so the first millisecond counted after the call
        // may lie that far into the tone.
        const size_t end = from + static_cast<size_t>(heardSeconds * rate) - 10 * cycle;
        for (size_t at = from + cycle; at + cycle <= std::min(end, samples.size()); at += cycle)
            gaps += rms(samples, at, cycle) < 0.5 * full ? 1 : 0;
        from = end;
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "no tone was heard\n");
        return 1;
    }
    if (qtSink)
        std::printf("output: Qt Multimedia sink\n");
    else
        std::printf("output: PulseOutput, %d ms lead, %d ms queue\n", leadMilliseconds, queueMilliseconds);
    std::printf("render: %.1f s of stereo at %.0f Hz on a %.0f Hz device%s\n", renderSeconds, renderRate, rate,
        evolving ? QStringLiteral(", during an Evolve (%1 generations of 16)").arg(generations).toUtf8().constData() : "");
    std::printf("plays heard: %zu of %d\n", latencies.size(), plays);
    const Spread call = spreadOf(playCalls);
    const Spread turn = spreadOf(mainLoopFree);
    const Spread sound = spreadOf(latencies);
    std::printf("play call on the main thread, ms: min %.1f  median %.1f  max %.1f\n", call.min, call.median, call.max);
    std::printf("click to the main loop's next turn (selection drawn), ms: min %.1f  median %.1f  max %.1f\n", turn.min,
        turn.median, turn.max);
    std::printf("click to sound, ms: min %.1f  median %.1f  max %.1f\n", sound.min, sound.median, sound.max);
    std::printf("gaps inside the tones (ms without it): %d\n", gaps);
    if (idleSeconds > 0 && streamBefore >= 0) {
        // The process's figure includes the recorder's reading on the main thread.
        std::printf("idle %.0f s after the plays, %% of a core: stream thread %.2f, whole process %.2f\n", idleSeconds,
            100 * streamIdle / idleSeconds, 100 * processIdle / idleSeconds);
    }
    return 0;
}
