/*
 * Turns columns of sounds into creatures for a scene and waveforms for a display, and shows a
 * start creature while no column has one. A sound's DNA values become genes, with gaps filled from
 * randomGenes_, and each column gets a colour combination that grows out of startCombination_.
 * These choices persist between calls, so a sound keeps its look until randomize() or restore()
 * changes them. Column frames are shifted by the panel's left edge before they reach the scene,
 * where the waveform looks them up.
 */
#include "creatures/SceneCreatureWorld.h"

#include "core/AppSettings.h"
#include "creatures/ColorPalette.h"
#include "creatures/SceneRandom.h"

#include <QPointer>

#include <algorithm>

namespace {

// At or below this opacity setting no waveform is drawn, so none is prepared.
constexpr double minimumWaveformOpacity = 0.005;

} // namespace

SceneCreatureWorld::SceneCreatureWorld()
    : SceneCreatureWorld(Setup {})
{
}

SceneCreatureWorld::SceneCreatureWorld(Setup setup)
    : scene_(setup.scene ? std::move(setup.scene) : std::make_shared<CreaturesScene>())
    , waveform_(std::make_unique<WaveformDisplay>(std::move(setup.clock), std::move(setup.scheduler)))
{
    const ColorPalette& palette = ColorPalette::shared();
    startCombination_ = palette.randomCombination();
    randomGenes_ = makeRandomGenes();
    // Column 0 takes the start creature's combination; later columns are added on demand by
    // combinationForColumn().
    columnCombinations_ = { startCombination_ };

    // The scene is shared and can outlive this object, so its callbacks hold a pointer that turns
    // null when the world is destroyed.
    const QPointer<SceneCreatureWorld> world(this);
    scene_->onReady = [world] {
        if (world)
            world->showStartCreatureUnlessBusy();
    };
    // Held weakly so that the waveform's callback does not keep the scene alive. A scene that is
    // gone and a column without a span both give no span.
    const std::weak_ptr<CreaturesScene> weakScene = scene_;
    waveform_->setColumnSpan([weakScene](int column) -> std::optional<WaveformDisplay::Span> {
        const std::shared_ptr<CreaturesScene> scene = weakScene.lock();
        if (!scene)
            return std::nullopt;
        const auto found = scene->columnSpans().find(column);
        if (found == scene->columnSpans().end())
            return std::nullopt;
        return WaveformDisplay::Span { found->second.lower, found->second.upper };
    });
    // The handler is looked up at the time of the click, so it may be set or replaced after
    // construction.
    scene_->onCreatureClicked = [world](const QUuid& id) {
        if (world && world->onCreatureClicked_)
            world->onCreatureClicked_(id);
    };
    scene_->onCreatureDoubleClicked = [world](const QUuid& id) {
        if (world && world->onCreatureDoubleClicked_)
            world->onCreatureDoubleClicked_(id);
    };
}

SceneCreatureWorld::~SceneCreatureWorld()
{
    // The scene may outlive the world in a view that still shows it.
    scene_->onReady = {};
    scene_->onCreatureClicked = {};
    scene_->onCreatureDoubleClicked = {};
}

std::vector<double> SceneCreatureWorld::makeRandomGenes()
{
    std::vector<double> genes(geneCount);
    for (double& gene : genes)
        gene = uniformClosed(0, 1);
    return genes;
}

// Combinations are chosen in column order, each from the one before it and the set already used:
// asking for column 3 when only column 0 has one picks 1, 2 and 3 in turn. The column must not be
// negative, as it serves as an index.
int SceneCreatureWorld::combinationForColumn(int column)
{
    if (columnCombinations_.empty())
        columnCombinations_ = { startCombination_ };
    const ColorPalette& palette = ColorPalette::shared();
    while (column >= static_cast<int>(columnCombinations_.size())) {
        const std::set<int> used(columnCombinations_.begin(), columnCombinations_.end());
        columnCombinations_.push_back(palette.nextCombination(columnCombinations_.back(), used));
    }
    return columnCombinations_[static_cast<std::size_t>(column)];
}

std::vector<double> SceneCreatureWorld::genesOf(const SoundItem& render) const
{
    std::vector<double> genes;
    genes.reserve(geneCount);
    for (const DNA::Slot& slot : render.dna.slotEntries) {
        for (const DNA::Value& value : slot.values) {
            if (genes.size() == geneCount)
                return genes;
            genes.push_back(value.value);
        }
    }
    // Missing genes come from the same places of randomGenes_, not from new random numbers, so a
    // repeated call gives the same creature. A sound with 3 values fills places 0 to 2 and borrows
    // the rest from place 3 on. randomGenes_ must therefore hold geneCount entries.
    for (std::size_t place = genes.size(); place < geneCount; ++place)
        genes.push_back(randomGenes_[place]);
    return genes;
}

void SceneCreatureWorld::setColumn(const std::vector<SoundItem>& renders, int column)
{
    const std::vector<ColorShades> shades = ColorPalette::shared().shades(combinationForColumn(column));
    std::vector<std::pair<CreatureDNA, QUuid>> creatures;
    creatures.reserve(renders.size());
    for (const SoundItem& render : renders)
        creatures.emplace_back(CreatureDNA(genesOf(render), shades), render.id);
    scene_->setCreatures(creatures, column);

    if (AppSettings::waveformOpacity() <= minimumWaveformOpacity)
        return;
    // The result of peaks() is dropped; the call is made ahead of showing, for at most the first
    // peaksPerColumn sounds.
    const std::size_t prepared = std::min(renders.size(), peaksPerColumn);
    for (std::size_t index = 0; index < prepared; ++index)
        waveform_->peaks(renders[index]);
}

void SceneCreatureWorld::removeCreatures(const std::set<QUuid>& soundIDs)
{
    scene_->removeCreatures(soundIDs);
}

void SceneCreatureWorld::setColumnFrame(int column, double minX, double maxX)
{
    columnFrames_[column] = { minX, maxX };
    updateColumnSpans();
}

void SceneCreatureWorld::setPanelMinX(double x)
{
    panelMinX_ = x;
    updateColumnSpans();
}

// Runs after either input changes, so frames and panel edge may arrive in any order. A frame from
// 300 to 420 with the panel at 250 gives a span from 50 to 170.
void SceneCreatureWorld::updateColumnSpans()
{
    std::map<int, CreaturesScene::ColumnSpan> spans;
    for (const auto& [column, frame] : columnFrames_)
        spans[column] = { frame.first - panelMinX_, frame.second - panelMinX_ };
    scene_->setColumnSpans(std::move(spans));
}

bool SceneCreatureWorld::showsColumnCreature() const
{
    return std::ranges::any_of(scene_->creatures(),
        [](const std::shared_ptr<Creature>& creature) { return creature->column && !creature->isLeaving; });
}

void SceneCreatureWorld::reset(bool force)
{
    // Without force, a start creature that already stands alone is left as it is. If neither kind
    // is showing, the full reset goes ahead and brings one in.
    if (!force && !showsColumnCreature()) {
        const bool showsStartCreature = std::ranges::any_of(scene_->creatures(),
            [](const std::shared_ptr<Creature>& creature) { return !creature->column && !creature->isLeaving; });
        if (showsStartCreature)
            return;
    }
    columnCombinations_ = { startCombination_ };
    columnFrames_.clear();
    scene_->setColumnSpans({});
    waveform_->reset();
    scene_->dismissAll();
    // Must follow the dismissal: column creatures that are not yet leaving would count as busy and
    // keep the start creature away.
    showStartCreatureUnlessBusy();
}

void SceneCreatureWorld::randomize()
{
    startCombination_ = ColorPalette::shared().randomCombination();
    randomGenes_ = makeRandomGenes();
    columnCombinations_ = { startCombination_ };
    // Only the start creature is handed over here; columns take up the new colours and filler
    // genes at their next setColumn().
    scene_->redrawStartCreature(startCreatureDNA());
}

void SceneCreatureWorld::restore(std::optional<int> startCombination, std::vector<double> genes)
{
    const ColorPalette& palette = ColorPalette::shared();
    // A missing combination, or one the palette does not know, gives way to a random one.
    startCombination_ = startCombination && palette.combinations().contains(*startCombination)
        ? *startCombination
        : palette.randomCombination();
    // A list of the wrong length is replaced as a whole rather than padded; in a list of the right
    // length, a gene of 1.3 becomes 1.0.
    if (genes.size() == geneCount) {
        for (double& gene : genes)
            gene = std::clamp(gene, 0.0, 1.0);
        randomGenes_ = std::move(genes);
    } else {
        randomGenes_ = makeRandomGenes();
    }
    // Forced, because a start creature already on show would otherwise end the reset early and
    // keep its old genes and colours.
    reset(true);
}

void SceneCreatureWorld::setHighlightedSoundIDs(const std::set<QUuid>& soundIDs)
{
    scene_->setHighlightedSoundIDs(soundIDs);
}

void SceneCreatureWorld::showWaveform(const SoundItem& render, int column)
{
    // Uses the column's own combination, so the waveform matches the creatures there.
    waveform_->showSound(render, column, ColorPalette::shared().shades(combinationForColumn(column)));
}

void SceneCreatureWorld::fadeOutWaveform()
{
    waveform_->fadeOutLayers(true);
}

void SceneCreatureWorld::setOnCreatureClicked(std::function<void(const QUuid&)> action)
{
    onCreatureClicked_ = std::move(action);
}

void SceneCreatureWorld::setOnCreatureDoubleClicked(std::function<void(const QUuid&)> action)
{
    onCreatureDoubleClicked_ = std::move(action);
}

CreatureDNA SceneCreatureWorld::startCreatureDNA() const
{
    return CreatureDNA(randomGenes_, ColorPalette::shared().shades(startCombination_));
}

void SceneCreatureWorld::showStartCreatureUnlessBusy()
{
    // The scene's ready callback may come after columns have been filled, so the check is made
    // here and not left to the callers.
    if (!showsColumnCreature())
        scene_->showStartCreature(startCreatureDNA());
}
