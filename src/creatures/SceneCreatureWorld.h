#pragma once

#include "app/creatures/CreatureWorld.h"
#include "creatures/CreaturesScene.h"
#include "creatures/WaveformDisplay.h"

#include <QObject>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// The creature world the main window drives: one creature per render in its
// column's colour combination, the start creature alone while there are no
// renders, and the waveform of the playing render. It owns the scene and the
// waveform display that the creatures panel shows, and keeps the colour
// combination of every column, the start creature's combination and the 16
// random genes that fill whatever a render's DNA leaves empty.
//
// The closures it installs on the scene and the display hold the world or the
// scene weakly, so they do nothing once their target is gone. Random draws
// come from systemRandom(). Made, used and destroyed on the main thread.
class SceneCreatureWorld final : public QObject, public CreatureWorld {
    Q_OBJECT
public:
    static constexpr std::size_t geneCount = 16;
    // Peaks are prepared with a column for at most this many of its renders;
    // the others get theirs when first played.
    static constexpr std::size_t peaksPerColumn = 32;

    // Both may be left empty: the real clock and timers, and a scene with the
    // application's flake textures.
    struct Setup {
        WaveformDisplay::Clock clock = std::chrono::steady_clock::now;
        WaveformDisplay::Scheduler scheduler = {};
        std::shared_ptr<CreaturesScene> scene = {};
    };

    SceneCreatureWorld();
    explicit SceneCreatureWorld(Setup setup);
    ~SceneCreatureWorld() override;

    const std::shared_ptr<CreaturesScene>& scene() const { return scene_; }
    WaveformDisplay& waveform() const { return *waveform_; }

    // 16 values, each uniform in 0…1.
    static std::vector<double> makeRandomGenes();

    // The colour combination of a column, handing out combinations to the
    // columns up to it in turn: each an unused one that shares a colour with
    // the column before it where one exists. Column 0 has the start
    // creature's.
    int combinationForColumn(int column);
    const std::vector<int>& columnCombinations() const { return columnCombinations_; }

    // The genes a render's creature is drawn from: its DNA values in slot
    // order, the random genes in the places they do not reach.
    std::vector<double> genesOf(const SoundItem& render) const;

    // The left edge of the creatures panel in window coordinates; the scene's
    // column spans are the column frames less this.
    double panelMinX() const { return panelMinX_; }
    void setPanelMinX(double x);
    void updateColumnSpans();

    // --- CreatureWorld -------------------------------------------------------
    void setColumn(const std::vector<SoundItem>& renders, int column) override;
    void removeCreatures(const std::set<QUuid>& soundIDs) override;
    void setColumnFrame(int column, double minX, double maxX) override;
    void reset(bool force) override;
    void randomize() override;
    int startCombination() const override { return startCombination_; }
    std::vector<double> randomGenes() const override { return randomGenes_; }
    void restore(std::optional<int> startCombination, std::vector<double> genes) override;
    void setHighlightedSoundIDs(const std::set<QUuid>& soundIDs) override;
    void showWaveform(const SoundItem& render, int column) override;
    void fadeOutWaveform() override;
    void setOnCreatureClicked(std::function<void(const QUuid&)> action) override;
    void setOnCreatureDoubleClicked(std::function<void(const QUuid&)> action) override;

private:
    CreatureDNA startCreatureDNA() const;
    // Whether a creature of some column is on screen and not leaving.
    bool showsColumnCreature() const;
    void showStartCreatureUnlessBusy();

    std::shared_ptr<CreaturesScene> scene_;
    std::unique_ptr<WaveformDisplay> waveform_;
    int startCombination_ = 0;
    std::vector<double> randomGenes_;
    std::vector<int> columnCombinations_;
    std::map<int, std::pair<double, double>> columnFrames_;
    double panelMinX_ = 0;
    std::function<void(const QUuid&)> onCreatureClicked_;
    std::function<void(const QUuid&)> onCreatureDoubleClicked_;
};
