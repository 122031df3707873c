/*
 * Drives a SceneCreatureWorld through its calls and reads the effects back from the scene and the
 * waveform display it exposes. Genes and colour combinations go from the world into the creature
 * records, and the tests work out the expected values on their own from ColorPalette and
 * CreatureDNA. Random draws come from a seeded source that is installed before the world is built,
 * so a run can be repeated. Tests that look at the start creature call present() first, because it
 * appears when the view shows the scene; tests of genes, spans or waveforms work without that.
 */
#include "creatures/SceneCreatureWorld.h"

#include "core/AudioBuffer.h"
#include "core/PreferenceStore.h"
#include "creatures/ColorPalette.h"
#include "creatures/SceneView.h"
#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The scene is built from a list of textures; one plain image is enough for these tests and needs
// no image file.
std::vector<QImage> oneFlakeTexture()
{
    QImage texture(8, 8, QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::white);
    return { texture };
}

// A render whose DNA holds these slotValues of values, with a second of audio
// unless told otherwise.
SoundItem render(const std::vector<std::vector<double>>& slotValues = {}, bool withAudio = true)
{
    // The tests look up records and cached peaks by the item's id, so two calls must give items
    // with different ids.
    SoundItem item;
    for (const std::vector<double>& values : slotValues) {
        DNA::Slot slot;
        // The values share one parameterID, so the genes expected below rest on the order of the
        // values alone.
        for (double value : values)
            slot.values.push_back({ .parameterID = 1, .value = value });
        item.dna.slotEntries.push_back(slot);
    }
    if (withAudio) {
        // One channel of 48000 samples at 48000 a second makes the one second. The constant 0.25
        // keeps it from being silence.
        item.buffer = AudioBuffer::make(1, 48000, 48000);
        std::fill_n(item.buffer->channel(0), 48000, 0.25f);
    }
    return item;
}

class SceneCreatureWorldTest : public ::testing::Test {
protected:
    // Together with the clock fixed at 0, this keeps time from running on between two checks.
    SceneCreatureWorldTest() { view.setAnimating(false); }

    // Shows the scene: it becomes ready and the start creature appears.
    void present()
    {
        // A view presents its scene while it is shown with a size, so the size is set first and
        // the start creature meets a scene of 1000 by 600.
        view.resize(1000, 600);
        view.setScene(world->scene());
        view.show();
    }

    // Creatures that are still meant to be there: those swimming out stay in the scene's list for
    // a while and are skipped. The start creature has no column, so staying(false) finds it and
    // staying(true) finds the creatures of columns. The pointers are borrowed from the scene and
    // serve for comparing identity.
    std::vector<const Creature*> staying(bool inColumns) const
    {
        std::vector<const Creature*> found;
        for (const std::shared_ptr<Creature>& creature : world->scene()->creatures()) {
            if (!creature->isLeaving && creature->column.has_value() == inColumns)
                found.push_back(creature.get());
        }
        return found;
    }

    // The order of these members matters. The preferences and the random source must be in place
    // before the world is built, since it has drawn its genes by the time a test begins.
    // Destruction runs backwards: the view goes first, then the world, then what they relied on.
    ScopedPreferenceStore preferences;
    SeededRandomSource seeded { 57 };
    ScopedRandomSource installed { seeded };
    std::unique_ptr<SceneCreatureWorld> world = std::make_unique<SceneCreatureWorld>(
        SceneCreatureWorld::Setup { .scene = std::make_shared<CreaturesScene>(oneFlakeTexture()) });
    SceneView view { nullptr, [] { return 0.0; } };
};

TEST_F(SceneCreatureWorldTest, StartsWithAStartCombinationAndSixteenGenes)
{
    const ColorPalette& palette = ColorPalette::shared();
    EXPECT_TRUE(palette.combinations().contains(world->startCombination()));
    EXPECT_EQ(world->columnCombinations(), std::vector<int> { world->startCombination() });
    const std::vector<double> genes = world->randomGenes();
    ASSERT_EQ(genes.size(), 16u);
    EXPECT_TRUE(std::ranges::all_of(genes, [](double gene) { return gene >= 0 && gene <= 1; }));
    // Sixteen copies of one number would pass the range check above, so the genes must also spread
    // by more than 0.1.
    EXPECT_GT(std::ranges::max(genes) - std::ranges::min(genes), 0.1) << "drawn, not one value";

    EXPECT_TRUE(staying(false).empty()) << "nothing before the scene is shown";
    present();
    ASSERT_EQ(staying(false).size(), 1u);
    EXPECT_EQ(staying(false).front()->dna.palette.size(), palette.shades(world->startCombination()).size());
}

TEST_F(SceneCreatureWorldTest, GenesComeFromTheDNAThenTheRandomGenes)
{
    const std::vector<double> random = world->randomGenes();
    // Fills up to sixteen genes by place, not from the start of the random ones: after a head of
    // three values the next gene is random[3], and the last is random[15].
    const auto randomFrom = [&](std::vector<double> head) {
        for (std::size_t place = head.size(); place < 16; ++place)
            head.push_back(random[place]);
        return head;
    };
    // Runs 0, 0.05, … 0.95. Split 12 and 8 over two slots, the sixteen genes take the whole first
    // slot and then 0.6, 0.65, 0.7 and 0.75 from the second.
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(i / 20.0);
    struct Case {
        const char* name;
        std::vector<std::vector<double>> slotValues;
        std::vector<double> genes;
    };
    const Case cases[] = {
        { "three values in one slot", { { 0.2, 0.4, 0.9 } }, randomFrom({ 0.2, 0.4, 0.9 }) },
        { "twenty values over two slotValues, the first sixteen in slot order",
            { std::vector<double>(twenty.begin(), twenty.begin() + 12), std::vector<double>(twenty.begin() + 12, twenty.end()) },
            std::vector<double>(twenty.begin(), twenty.begin() + 16) },
        { "empty slotValues add nothing", { {}, { 0.7 }, {} }, randomFrom({ 0.7 }) },
        { "no DNA", {}, random },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world->genesOf(render(c.slotValues, false)), c.genes);
    }
}

TEST_F(SceneCreatureWorldTest, AColumnBecomesCreaturesInItsColours)
{
    present();
    // The first render brings two genes of its own; the second has no DNA and so gets the world's
    // random genes throughout.
    const std::vector<SoundItem> renders { render({ { 0.1, 0.9 } }), render() };
    world->setColumn(renders, 1);

    // Asking after setColumn gives the combination the column was coloured with, because a column
    // keeps the one it was first given.
    const std::vector<ColorShades> shades = ColorPalette::shared().shades(world->combinationForColumn(1));
    ASSERT_EQ(world->scene()->records().size(), 2u);
    for (const SoundItem& item : renders) {
        const CreaturesScene::CreatureRecord* record = world->scene()->record(item.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->column, 1);
        ASSERT_EQ(record->dna.palette.size(), shades.size());
        EXPECT_EQ(record->dna.palette.front().base, shades.front().base);
        // Builds the DNA a second time from the same genes and shades; matching traits show that
        // the scene received both.
        const CreatureDNA expected(world->genesOf(item), shades);
        EXPECT_EQ(record->dna.swimSpeed, expected.swimSpeed);
        EXPECT_EQ(record->dna.bodyShape, expected.bodyShape);
    }
    EXPECT_TRUE(staying(false).empty()) << "the start creature swims away";
}

TEST_F(SceneCreatureWorldTest, AnEmptyColumnStillReachesTheScene)
{
    present();
    ASSERT_EQ(staying(false).size(), 1u);
    // No record is added, yet the start creature must leave. That shows the call is passed on even
    // when there is nothing to put in the column.
    world->setColumn({}, 0);
    EXPECT_TRUE(staying(false).empty());
    EXPECT_TRUE(world->scene()->records().empty());
}

TEST_F(SceneCreatureWorldTest, ColumnsTakeCombinationsInTurnEachFromTheOneBefore)
{
    const int start = world->startCombination();
    // Column 0 takes the start combination itself, so the turn begins with column 1.
    EXPECT_EQ(world->combinationForColumn(0), start);

    // The same draws give the combinations the palette hands out one after
    // the other, each with the entry before as the previous one.
    SeededRandomSource draws { 9 };
    // An optional lets the first source be uninstalled before the second goes in, so the two never
    // overlap.
    std::optional<ScopedRandomSource> scoped;
    scoped.emplace(draws);
    // Asking for column 3 straight away also settles columns 1 and 2, since each choice depends on
    // the one before. That takes three choices from the source.
    const int third = world->combinationForColumn(3);
    scoped.reset();

    SeededRandomSource sameDraws { 9 };
    scoped.emplace(sameDraws);
    std::vector<int> expected { start };
    // Repeats the three choices by hand. The set holds all combinations used so far, which keeps
    // the palette from handing one out twice.
    for (int column = 1; column <= 3; ++column)
        expected.push_back(ColorPalette::shared().nextCombination(
            expected.back(), std::set<int>(expected.begin(), expected.end())));
    scoped.reset();

    EXPECT_EQ(world->columnCombinations(), expected);
    EXPECT_EQ(third, expected[3]);
    EXPECT_EQ(std::set<int>(expected.begin(), expected.end()).size(), 4u) << "no combination twice";

    // A replaced column keeps its combination.
    world->setColumn({ render() }, 2);
    EXPECT_EQ(world->combinationForColumn(2), expected[2]);
    EXPECT_EQ(world->columnCombinations(), expected);
}

TEST_F(SceneCreatureWorldTest, RestoreRepairsTheDocumentsValues)
{
    const ColorPalette& palette = ColorPalette::shared();
    // Taken from the palette itself, so the test holds whatever combinations the palette contains.
    const int known = palette.combinations().rbegin()->first;
    // Two genes lie outside 0…1: 1.7 has to come back as 1 and -0.2 as 0, with the other fourteen
    // unchanged.
    std::vector<double> sixteen(16, 0.3);
    sixteen[5] = 1.7;
    sixteen[6] = -0.2;
    std::vector<double> clamped(16, 0.3);
    clamped[5] = 1;
    clamped[6] = 0;

    struct Case {
        const char* name;
        std::optional<int> combination;
        std::vector<double> genes;
        std::optional<int> keptCombination; // none: a random one of the palette
        std::optional<std::vector<double>> keptGenes; // none: 16 fresh ones
    };
    // The combination and the genes are judged separately: a bad one is replaced while a good one
    // beside it is kept. Genes out of range are clamped, but a wrong number of them discards the
    // whole list.
    const Case cases[] = {
        { "both kept, clamped", known, sixteen, known, clamped },
        { "fifteen genes", known, std::vector<double>(15, 0.3), known, std::nullopt },
        { "seventeen genes", known, std::vector<double>(17, 0.3), known, std::nullopt },
        { "no genes, no combination", std::nullopt, {}, std::nullopt, std::nullopt },
        { "unknown combination", 987654, sixteen, std::nullopt, clamped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so each starts from what the previous one left. Fresh genes
        // therefore have to differ from those, not from the first draw.
        const std::vector<double> before = world->randomGenes();
        world->restore(c.combination, c.genes);
        if (c.keptCombination)
            EXPECT_EQ(world->startCombination(), *c.keptCombination);
        else
            EXPECT_TRUE(palette.combinations().contains(world->startCombination()));
        const std::vector<double> genes = world->randomGenes();
        ASSERT_EQ(genes.size(), 16u);
        if (c.keptGenes) {
            EXPECT_EQ(genes, *c.keptGenes);
        } else {
            EXPECT_NE(genes, before);
            EXPECT_TRUE(std::ranges::all_of(genes, [](double gene) { return gene >= 0 && gene <= 1; }));
        }
        EXPECT_EQ(world->columnCombinations(), std::vector<int> { world->startCombination() });
    }
}

TEST_F(SceneCreatureWorldTest, ResetWithoutForceLeavesALoneStartCreatureAlone)
{
    present();
    // Stretches the list to three combinations, so that it shows whether a reset cut it back.
    world->combinationForColumn(2);
    const std::vector<int> combinations = world->columnCombinations();
    const Creature* startCreature = staying(false).front();

    // With no column creatures and the start creature in place there is nothing to reset, so even
    // the longer list of combinations stays.
    world->reset(false);
    EXPECT_EQ(world->columnCombinations(), combinations);
    ASSERT_EQ(staying(false).size(), 1u);
    EXPECT_EQ(staying(false).front(), startCreature);

    world->reset(true);
    EXPECT_EQ(world->columnCombinations(), std::vector<int> { world->startCombination() });
    ASSERT_EQ(staying(false).size(), 1u);
    EXPECT_NE(staying(false).front(), startCreature) << "the old one swims out, a new one comes";
}

TEST_F(SceneCreatureWorldTest, ResetClearsColumnsSpansAndWaveformsAndBringsBackTheStartCreature)
{
    present();
    const SoundItem played = render();
    world->setColumnFrame(0, 300, 500);
    world->setColumn({ played, render() }, 0);
    world->setColumn({ render() }, 1);
    world->showWaveform(played, 0);
    // Stands for a playback that stopped halfway, giving the reset a remembered position to clear.
    world->waveform().lastFractions()[played.id] = 0.5;
    // Without these two checks the empty results after the reset could pass for the wrong reason.
    ASSERT_FALSE(world->waveform().layers().empty());
    ASSERT_FALSE(staying(true).empty());

    // Not forced, but the columns are reason enough to reset, unlike the lone start creature in
    // the test above.
    world->reset(false);
    EXPECT_TRUE(world->scene()->records().empty());
    EXPECT_TRUE(staying(true).empty()) << "every column creature swims out";
    EXPECT_TRUE(world->scene()->columnSpans().empty());
    EXPECT_TRUE(world->waveform().layers().empty());
    EXPECT_TRUE(world->waveform().cache().isEmpty());
    EXPECT_TRUE(world->waveform().lastFractions().isEmpty());
    EXPECT_EQ(world->columnCombinations(), std::vector<int> { world->startCombination() });
    EXPECT_EQ(staying(false).size(), 1u);
}

TEST_F(SceneCreatureWorldTest, RandomizeRedrawsTheStartCreatureInPlace)
{
    present();
    const Creature* startCreature = staying(false).front();
    const std::vector<double> before = world->randomGenes();
    world->combinationForColumn(2);

    world->randomize();
    EXPECT_NE(world->randomGenes(), before);
    EXPECT_EQ(world->columnCombinations(), std::vector<int> { world->startCombination() });
    ASSERT_EQ(staying(false).size(), 1u);
    // The same object stays and its DNA is exchanged, so the creature does not swim out as it does
    // on a forced reset.
    EXPECT_EQ(staying(false).front(), startCreature);
    EXPECT_EQ(startCreature->dna.swimSpeed,
        CreatureDNA(world->randomGenes(), ColorPalette::shared().shades(world->startCombination())).swimSpeed);
}

TEST_F(SceneCreatureWorldTest, PeaksArePreparedForTheFirstThirtyTwoRendersWhileWaveformsShow)
{
    // Forty renders with audio go past the limit of 32; the one without audio comes last, beyond
    // the limit.
    std::vector<SoundItem> renders;
    for (int i = 0; i < 40; ++i)
        renders.push_back(render());
    renders.push_back(render({}, false));

    // Waveforms at opacity 0 cannot be seen, so no peaks are worked out for them.
    preferences.store().setValue("waveformOpacity", 0.0);
    world->setColumn(renders, 0);
    EXPECT_TRUE(world->waveform().cache().isEmpty()) << "opacity 0";

    preferences.store().setValue("waveformOpacity", 0.5);
    world->setColumn(renders, 1);
    EXPECT_EQ(world->waveform().cache().size(), 32);
    // With a size of exactly 32, finding the first 32 ids also proves that renders 33 to 40 were
    // left out.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(world->waveform().cache().contains(renders[static_cast<std::size_t>(i)].id));

    // Audio-less renders among the first 32 get no entry.
    world->setColumn({ render({}, false) }, 2);
    EXPECT_EQ(world->waveform().cache().size(), 32);
}

TEST_F(SceneCreatureWorldTest, ColumnSpansAreTheFramesLessThePanelsLeftEdge)
{
    // The frames come before the panel's edge and in no order of columns; the spans must come out
    // the same. With the edge at 100, 380…590 becomes 280…490 and 600…900 becomes 500…800.
    world->setColumnFrame(1, 600, 900);
    world->setColumnFrame(0, 380, 590);
    world->setPanelMinX(100);
    using Span = CreaturesScene::ColumnSpan;
    const std::map<int, Span> expected { { 0, { 280, 490 } }, { 1, { 500, 800 } } };
    EXPECT_EQ(world->scene()->columnSpans(), expected);
    EXPECT_EQ(world->waveform().columnSpan(1), (WaveformDisplay::Span { 500, 800 }));
    // A column whose frame was never set has no span.
    EXPECT_FALSE(world->waveform().columnSpan(2));

    // The spans are worked out anew from the frames as they were given, so moving the edge back to
    // 0 restores 600…900.
    world->setPanelMinX(0);
    EXPECT_EQ(world->scene()->columnSpans().at(1), (Span { 600, 900 }));
}

TEST_F(SceneCreatureWorldTest, WaveformsTakeTheirColumnsColoursAndFadeAfterPlayback)
{
    const SoundItem item = render();
    world->showWaveform(item, 2);
    ASSERT_EQ(world->waveform().layers().size(), 1u);
    const WaveformDisplay::Layer& layer = world->waveform().layers().front();
    const std::vector<ColorShades> shades = ColorPalette::shared().shades(world->combinationForColumn(2));
    EXPECT_EQ(layer.column, 2);
    // The gradient runs between the base colours of the first two shades in the column's
    // combination.
    EXPECT_EQ(layer.creaturesGradient, waveformGradient(shades[0].base, shades[1].base));

    // 0.97 of the way through already counts as played to the end, which gives the waveform three
    // seconds before it fades.
    world->waveform().lastFractions()[item.id] = 0.97;
    world->fadeOutWaveform();
    ASSERT_TRUE(world->waveform().layers().front().fadeStartedAt);
    EXPECT_EQ(world->waveform().layers().front().fadeDelay, WaveformDisplay::Seconds(3)) << "played to its end";
}

TEST_F(SceneCreatureWorldTest, ClicksReachTheActionsOnlyWhileTheWorldLives)
{
    std::vector<QUuid> clicked;
    std::vector<QUuid> doubleClicked;
    world->setOnCreatureClicked([&](const QUuid& id) { clicked.push_back(id); });
    world->setOnCreatureDoubleClicked([&](const QUuid& id) { doubleClicked.push_back(id); });
    // This shared pointer keeps the scene alive after the world is gone, which the second half of
    // the test needs.
    const std::shared_ptr<CreaturesScene> scene = world->scene();
    const QUuid id = QUuid::createUuid();
    // Calls the scene's actions directly, as a click on a creature would.
    scene->onCreatureClicked(id);
    scene->onCreatureDoubleClicked(id);
    EXPECT_EQ(clicked, std::vector<QUuid> { id });
    EXPECT_EQ(doubleClicked, std::vector<QUuid> { id });

    // The view lets go of the scene first, so that it takes no part in what follows.
    view.setScene(nullptr);
    world.reset();
    // The scene outlives the world here; what it calls does nothing now.
    if (scene->onCreatureClicked)
        scene->onCreatureClicked(id);
    if (scene->onReady)
        scene->onReady();
    EXPECT_EQ(clicked.size(), 1u);
}

} // namespace
