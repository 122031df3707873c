// Gallery pages of the Creatures panel in the main window: the start creature
// alone, and three columns of renders with one highlighted and the second
// render of the middle column playing at 60 %, once per waveform colour mode.

#include "core/AudioBuffer.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"
#include "creatures/SceneCreatureWorld.h"
#include "creatures/SceneView.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/creatures/CreaturesPanelView.h"

#include <QApplication>
#include <QGridLayout>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace CreaturesPanelPages {

constexpr QSize windowSize(1280, 800);

// The same page every run.
class PageRandom final : public RandomSource {
public:
    uint64_t next64() override { return generator_.next(); }

private:
    SplitMix64Generator generator_ { 57 };
};

// Four seconds of a decaying, wobbling tone: a waveform with some shape.
AudioBufferPtr madeUpAudio(int seed)
{
    constexpr int rate = 8000;
    constexpr int frames = 4 * rate;
    auto buffer = AudioBuffer::make(2, frames, rate);
    for (int channel = 0; channel < 2; ++channel) {
        float* samples = buffer->channel(channel);
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::exp(-t * (0.6 + 0.2 * seed)) * (0.6 + 0.4 * std::sin(t * (3 + seed + channel)));
            samples[i] = static_cast<float>(envelope * std::sin(2 * std::numbers::pi * 220 * t));
        }
    }
    return buffer;
}

std::vector<SoundItem> madeUpGeneration(int column, int count)
{
    std::vector<SoundItem> renders;
    for (int row = 0; row < count; ++row) {
        SoundItem item;
        item.rootTitle = QStringLiteral("Kick");
        item.plainTitle = item.rootTitle;
        item.generation = column + 1;
        item.variation = row + 1;
        item.numbers = { column + 1, row + 1 };
        item.buffer = madeUpAudio(row + column);
        renders.push_back(std::move(item));
    }
    return renders;
}

// A shown window (so that the scene is presented), with `columns` generations
// placed and the scene run for six seconds.
std::unique_ptr<QWidget> makeWindow(GalleryContext& context, int columns, const char* colorMode)
{
    PageRandom random;
    const ScopedRandomSource installed(random);
    context.preferences.setValue("waveformColor", std::string(colorMode));

    // Shown in its page at once: the page's window is the one the panel watches.
    GalleryGrid page = makeGalleryGrid();
    auto* holder = new WindowHolder(context);
    holder->window->resize(windowSize);
    holder->setFixedSize(windowSize);
    page.grid->addWidget(holder, 0, 0);
    page.page->show();
    for (int i = 0; i < 100 && !page.page->windowHandle()->isExposed(); ++i)
        QApplication::processEvents();
    QApplication::processEvents();
    MainWindow& window = *holder->window;
    MainState& state = window.state();
    SceneCreatureWorld& world = *window.creatureWorld();
    std::vector<std::vector<SoundItem>> placed;
    for (int column = 0; column < columns; ++column) {
        placed.push_back(madeUpGeneration(column, 6));
        state.evolveSession().applyGeneration({ .sounds = placed.back(), .targetColumn = column, .continuedFrom = std::nullopt });
        QApplication::processEvents();
    }
    if (columns > 0) {
        state.renderColumns().setSelectedSoundIDs({ placed[0][2].id });
        state.renderColumns().setSelectedSoundID(placed[0][2].id);
    }
    for (int step = 0; step < 6 * 60; ++step)
        world.scene()->step();
    if (columns > 1) {
        // Shown without the player, so the position stays where it is put.
        const SoundItem& playing = placed[1][1];
        world.showWaveform(playing, 1);
        world.waveform().lastFractions()[playing.id] = 0.6;
    }
    window.creaturesPanel()->sceneView().update();
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeStartPage(GalleryContext& context) { return makeWindow(context, 0, "white"); }
std::unique_ptr<QWidget> makeWhitePage(GalleryContext& context) { return makeWindow(context, 3, "white"); }
std::unique_ptr<QWidget> makeBluePage(GalleryContext& context) { return makeWindow(context, 3, "blue"); }
std::unique_ptr<QWidget> makeCreaturesPage(GalleryContext& context) { return makeWindow(context, 3, "creatures"); }
std::unique_ptr<QWidget> makeInvertedPage(GalleryContext& context) { return makeWindow(context, 3, "inverted"); }

const bool registered = registerGalleryPage(QStringLiteral("creatures-panel-start"), &makeStartPage)
    && registerGalleryPage(QStringLiteral("creatures-panel-white"), &makeWhitePage)
    && registerGalleryPage(QStringLiteral("creatures-panel-blue"), &makeBluePage)
    && registerGalleryPage(QStringLiteral("creatures-panel-creatures"), &makeCreaturesPage)
    && registerGalleryPage(QStringLiteral("creatures-panel-inverted"), &makeInvertedPage);

} // namespace CreaturesPanelPages
