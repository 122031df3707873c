#include "app/source/FileBrowserModel.h"
#include "core/PreferenceStore.h"
#include "ui/source/FileBrowserRows.h"
#include "ui/source/FileBrowserView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

// The browser at the source panel's usual size over a folder of 10,000 sound
// files: what a new listing costs the view (its item model reset and the
// first paint; reading the folder is the model's own bench) and what one
// scrolled frame costs, against a 16 ms frame.
namespace {

constexpr int fileCount = 10000;

struct Browser {
    QTemporaryDir folder;
    ScopedPreferenceStore preferences;
    FileBrowserModel model { preferences.store() };
    FileBrowserView view { model, {} };

    Browser()
    {
        for (int file = 0; file < fileCount; ++file) {
            QFile sound(folder.filePath(QStringLiteral("Take %1 of the long evening session.wav").arg(file)));
            (void)sound.open(QIODevice::WriteOnly);
        }
        model.addTab(folder.path());
        view.resize(420, 300);
        view.show();
        QApplication::processEvents();
    }
};

void resetAndPaint(benchmark::State& state)
{
    Browser browser;
    if (browser.model.entries().size() != fileCount)
        state.SkipWithError("the folder was not listed");
    for (auto _ : state) {
        emit browser.model.entriesChanged();
        browser.view.repaint();
    }
}

void scrollFrame(benchmark::State& state)
{
    Browser browser;
    QScrollBar* bar = browser.view.entryList().verticalScrollBar();
    for (auto _ : state) {
        bar->triggerAction(bar->value() >= bar->maximum() ? QAbstractSlider::SliderToMinimum
                                                          : QAbstractSlider::SliderSingleStepAdd);
        browser.view.repaint();
    }
}

} // namespace

BENCHMARK(resetAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond);
