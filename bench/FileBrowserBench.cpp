#include "app/source/FileBrowserModel.h"
#include "core/PreferenceStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

// One listing of a folder of 10,000 files, as the browser reads it on the main
// thread when a folder is opened: read the directory, keep sound files and
// documents, sort them by name. Target: under 100 ms.
static void listFolderOfTenThousandFiles(benchmark::State& state)
{
    QTemporaryDir folder;
    const char* const extensions[] = { "wav", "aif", "WAV", "evosys", "txt" };
    for (int i = 0; i < 10000; ++i) {
        QFile file(folder.filePath(QStringLiteral("Take %1.%2").arg(10000 - i).arg(QLatin1String(extensions[i % 5]))));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("could not make the files");
            return;
        }
    }
    PreferenceStore store;
    store.setValue("fileBrowserTabs",
        nlohmann::json::array({ { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() },
            { "name", "folder" }, { "path", folder.path().toStdString() } } }));
    FileBrowserModel model(store);
    for (auto _ : state)
        model.listFolder();
    state.counters["entries"] = static_cast<double>(model.entries().size());
}
BENCHMARK(listFolderOfTenThousandFiles)->Unit(benchmark::kMillisecond);
