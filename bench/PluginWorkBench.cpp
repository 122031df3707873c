#include "core/PluginWork.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

const PluginWork::Plugin zamDelay { "/usr/lib/vst3/ZamDelay.vst3", "", "ZamDelay" };

} // namespace

// What one recorded call into a plug-in costs (an editor's timer call, some
// 60 a second while its window is open): its line written, then taken away.
static void recordedCall(benchmark::State& state)
{
    QTemporaryDir folder;
    PluginWork::startRecording(folder.path());
    for (auto _ : state)
        const PluginWork::Scope viewing(PluginWork::Kind::editorView, zamDelay);
    PluginWork::stopRecording();
}
BENCHMARK(recordedCall);

// A start's read of the records folder when thousands of dead processes left
// records there: two files each, a document and one work.
static void readingLeftBehind(benchmark::State& state)
{
    const auto processes = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QByteArray line = R"({"kind":"rendering","name":"ZamDelay","bundle":"/usr/lib/vst3/ZamDelay.vst3","class":""})"
                            "\n";
    for (auto _ : state) {
        state.PauseTiming();
        for (int index = 0; index < processes; ++index) {
            const QString prefix = folder.filePath(QString::number(2'100'000'000 + index));
            QFile work(prefix + QStringLiteral("-1.work"));
            QFile document(prefix + QStringLiteral(".document"));
            if (!work.open(QIODevice::WriteOnly) || !document.open(QIODevice::WriteOnly))
                state.SkipWithError("cannot write the records");
            work.write(line);
            document.write("/songs/Late Night.evosys");
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(PluginWork::takeLeftBehind(folder.path()));
    }
}
BENCHMARK(readingLeftBehind)->Arg(1)->Arg(5000)->Unit(benchmark::kMillisecond);
