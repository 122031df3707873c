/*
 * Runs the creatures panel inside a real main window and checks that creatures, column spans,
 * selection, playback and waveform follow the window's state. A test changes that state through
 * the evolve session, the render columns or mouse events, lets posted events arrive with settle(),
 * moves the scene with stepScene(), then reads the scene, the world and the panel. Three sources
 * of time are kept apart: scene steps, the scene view's time and the waveform's clock. Moving one
 * leaves the others where they were, so a test moves each one it depends on.
 */
#include "MainWindowTestSupport.h"

#include "app/document/ProjectFile.h"
#include "audio/AudioPlaybackEngine.h"
#include "creatures/ColorPalette.h"
#include "creatures/SceneView.h"
#include "support/WaitForTask.h"
#include "ui/columns/SoundColumnsView.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/layout/ResizableStack.h"

#include <QTest>
#include <QWindow>

namespace {

using namespace std::chrono_literals;

std::vector<QImage> oneFlakeTexture()
{
    QImage texture(8, 8, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so this fill is what gives the texture defined
    // contents.
    texture.fill(Qt::white);
    return { texture };
}

// A second of audio and three DNA values.
SoundItem render(int number)
{
    SoundItem item;
    item.plainTitle = QStringLiteral("render %1").arg(number);
    item.buffer = AudioBuffer::make(1, 48000, 48000);
    std::fill_n(item.buffer->channel(0), 48000, 0.5f);
    // Only the first value depends on the number: render 1 gets 0.1 and render 3 gets 0.3, while
    // 0.5 and 0.9 are shared.
    item.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::effect, std::nullopt,
        { { 1, 0.1 * number }, { 2, 0.5 }, { 3, 0.9 } } } };
    return item;
}

// The real main window with its own creature world on scripted clocks: the
// scene steps only when told, the waveform display's time and its removals
// are the test's.
class CreaturesPanelMountTest : public MainWindowFixture {
protected:
    // Makes the window itself instead of calling the base SetUp, because the clocks and the scene
    // have to be in the options the window is made with.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        MainWindow::Options options = quietOptions();
        // Reads the field at each call, so a test moves the waveform's time just by adding to
        // `now`.
        options.creatureWorld = {
            .clock = [this] { return now; },
            .scheduler = [this](std::chrono::milliseconds, std::function<void()> task) {
                // The requested delay is dropped and the task kept; it runs when a test calls
                // runRemovals(), however long the display asked to wait.
                removals.push_back(std::move(task));
            },
            .scene = std::make_shared<CreaturesScene>(oneFlakeTexture()),
        };
        options.sceneTime = [this] { return sceneTime; };
        makeWindow(std::move(options));
        ASSERT_NE(window->creaturesPanel(), nullptr);
        // Stopped before the window is shown, so that creature positions depend on the steps a
        // test asks for and not on how long the test takes.
        panel().sceneView().setAnimating(false);
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    // Usable only once SetUp has made the window: the world and the panel are reached through it,
    // and the scene through the world.
    SceneCreatureWorld& world() const { return *window->creatureWorld(); }
    CreaturesScene& scene() const { return *world().scene(); }
    CreaturesPanelView& panel() const { return *window->creaturesPanel(); }

    // Lets the posted reports (column frames, window visibility) arrive.
    static void settle()
    {
        // Several passes give events posted while earlier ones are handled a chance to arrive as
        // well.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void stepScene(double seconds)
    {
        // The cast drops any fraction of a step. Neither `sceneTime` nor `now` moves here.
        for (int i = 0; i < static_cast<int>(seconds * Scene::stepsPerSecond); ++i)
            scene().step();
    }

    // Adds `count` new renders to a column as a generation continued from nothing. The returned
    // items carry the ids by which tests find creatures, selections and waveform layers.
    std::vector<SoundItem> place(int column, int count)
    {
        std::vector<SoundItem> renders;
        for (int i = 0; i < count; ++i)
            renders.push_back(render(i + 1));
        state().evolveSession().applyGeneration({ .sounds = renders, .targetColumn = column, .continuedFrom = std::nullopt });
        settle();
        return renders;
    }

    // Creatures that are not on their way out: with true those that belong to a column, with false
    // those without one, such as the start creature. The pointers are borrowed from the scene, so
    // fetch them again after a change to it.
    std::vector<const Creature*> staying(bool inColumns) const
    {
        std::vector<const Creature*> found;
        for (const std::shared_ptr<Creature>& creature : scene().creatures()) {
            if (!creature->isLeaving && creature->column.has_value() == inColumns)
                found.push_back(creature.get());
        }
        return found;
    }

    void runRemovals()
    {
        std::vector<std::function<void()>> due;
        // Swapped out first, so a task that schedules another removal appends to the emptied list
        // and not to the one being walked; the new task waits for the next call.
        due.swap(removals);
        for (const auto& task : due)
            task();
    }

    WaveformDisplay::TimePoint now = WaveformDisplay::TimePoint(1000s);
    double sceneTime = 0;
    std::vector<std::function<void()>> removals;
};

TEST_F(CreaturesPanelMountTest, ColumnsOfRendersSwimAboveTheirColumns)
{
    EXPECT_TRUE(panel().sceneView().isPresenting());
    ASSERT_EQ(staying(false).size(), 1u) << "the start creature alone";
    EXPECT_TRUE(creatureSettings.canRandomize());

    const std::vector<SoundItem> first = place(0, 3);
    const std::vector<SoundItem> second = place(1, 2);
    EXPECT_FALSE(creatureSettings.canRandomize());
    EXPECT_EQ(scene().records().size(), 5u);

    // The spans are the columns' frames in the panel's coordinates.
    ASSERT_EQ(scene().columnSpans().size(), 2u);
    // Spans are measured from the panel's left edge and widgets from the window's, so this offset
    // is subtracted before the two are compared.
    const double panelLeft = panel().mapTo(window.get(), QPoint()).x();
    EXPECT_EQ(world().panelMinX(), panelLeft);
    const QWidget& columns = window->soundColumns();
    const CreaturesScene::ColumnSpan span0 = scene().columnSpans().at(0);
    const CreaturesScene::ColumnSpan span1 = scene().columnSpans().at(1);
    EXPECT_LT(span0.upper, span1.lower);
    EXPECT_GE(span0.lower, columns.mapTo(window.get(), QPoint()).x() - panelLeft);

    // Time for the creatures to reach their columns. A creature marked as leaving already counts
    // as gone in staying(), even if the scene still holds it.
    stepScene(4);
    EXPECT_TRUE(staying(false).empty()) << "the start creature swam off";
    for (const Creature* creature : staying(true)) {
        const CreaturesScene::ColumnSpan span = scene().columnSpans().at(*creature->column);
        EXPECT_GE(creature->position().x(), span.lower - 1);
        EXPECT_LE(creature->position().x(), span.upper + 1);
    }

    // The newest generation's first render is selected, and highlighted.
    EXPECT_EQ(scene().highlightedSoundIDs(), std::set<QUuid> { second.front().id });
    // Only the set of selected ids changes here, not the single selected id, so the check asks for
    // membership and not for an exact set.
    state().renderColumns().setSelectedSoundIDs({ first[1].id });
    EXPECT_TRUE(scene().highlightedSoundIDs().contains(first[1].id));
}

TEST_F(CreaturesPanelMountTest, AClickOnACreatureSelectsAndPlaysItsRender)
{
    const std::vector<SoundItem> renders = place(0, 2);
    stepScene(4);
    const Creature* creature = scene().shownCreature(renders[1].id);
    ASSERT_NE(creature, nullptr);
    // Scene coordinates turned into the view's, where the click lands. No step follows, so the
    // point stays valid for the later clicks too.
    const QPoint at = scene().viewTransform().map(creature->position()).toPoint();

    QTest::mouseClick(&panel().sceneView(), Qt::LeftButton, {}, at);
    EXPECT_EQ(state().renderColumns().selectedSoundID(), renders[1].id);
    EXPECT_EQ(state().audioEngine().currentlyPlayingID(), renders[1].id);

    // The second press of a run evolves (there is no source here, so the run
    // does not start, but the selection follows the creature).
    sceneTime += 5;
    // Moves the selection away, so the last check can pass only if the clicks brought it back.
    state().renderColumns().setSelectedSoundID(renders[0].id);
    QTest::mouseClick(&panel().sceneView(), Qt::LeftButton, {}, at);
    QTest::mouseClick(&panel().sceneView(), Qt::LeftButton, {}, at);
    EXPECT_EQ(state().renderColumns().selectedSoundID(), renders[1].id);
}

TEST_F(CreaturesPanelMountTest, ADoubleClickOnACreatureEvolvesItsRender)
{
    // A run needs a source to start; without one the double click would only select.
    state().sourcePanel().setSourceSample(SourceSample::make(AudioBuffer::make(1, 48000, 48000), "Source.wav", std::nullopt));
    const std::vector<SoundItem> renders = place(0, 2);
    stepScene(4);
    // The scene stands still from here on: the creature stays under the pointer.
    const Creature* creature = scene().shownCreature(renders[1].id);
    ASSERT_NE(creature, nullptr);
    const QPoint at = scene().viewTransform().map(creature->position()).toPoint();
    sceneTime += 5;
    ASSERT_FALSE(state().runState().isEvolving());

    QTest::mouseClick(&panel().sceneView(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(state().runState().isEvolving()) << "a single click plays";
    EXPECT_EQ(state().audioEngine().currentlyPlayingID(), renders[1].id);
    QTest::mouseDClick(&panel().sceneView(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(state().runState().isEvolving());
    EXPECT_EQ(state().renderColumns().selectedSoundID(), renders[1].id);
    // The run is really under way, so it is cancelled and waited for before the fixture goes.
    waitForTask(state().evolveSession().cancelRunAndWait());
}

TEST_F(CreaturesPanelMountTest, ThePlayingRendersWaveformShowsInItsColumnsColoursAndFades)
{
    place(0, 1);
    const std::vector<SoundItem> renders = place(1, 2);
    // Column 0 is filled as well, so a layer that always took the first column would fail the
    // checks below.
    state().evolveSession().playSound(renders[0]);
    ASSERT_EQ(world().waveform().layers().size(), 1u);
    const WaveformDisplay::Layer& layer = world().waveform().layers().front();
    EXPECT_EQ(layer.soundID, renders[0].id);
    EXPECT_EQ(layer.column, 1);
    const std::vector<ColorShades> shades = ColorPalette::shared().shades(world().combinationForColumn(1));
    EXPECT_EQ(layer.creaturesGradient, waveformGradient(shades[0].base, shades[1].base));
    EXPECT_TRUE(panel().overlay().isTicking());

    // Played to 96 % and stopped: 3 s at full strength, then the fade.
    world().waveform().lastFractions()[renders[0].id] = 0.96;
    state().evolveSession().stopPlayback();
    ASSERT_EQ(world().waveform().layers().size(), 1u);
    EXPECT_EQ(world().waveform().layers().front().fadeDelay, WaveformDisplay::Seconds(3));
    // The 3 s delay and 0.4 s more for the fade. The stored removal is then run by hand, as no
    // timer will do it.
    now += 3400ms;
    runRemovals();
    EXPECT_TRUE(world().waveform().layers().empty());
    EXPECT_FALSE(panel().overlay().isTicking());
}

TEST_F(CreaturesPanelMountTest, ClearingAndOpeningAProjectBringBackTheStartCreature)
{
    place(0, 3);
    stepScene(1);
    state().renderColumns().clearColumns();
    EXPECT_TRUE(scene().records().empty());
    EXPECT_TRUE(staying(true).empty());
    EXPECT_EQ(staying(false).size(), 1u);
    EXPECT_TRUE(creatureSettings.canRandomize());

    // Taken from the palette itself, so the document names a combination that exists.
    const int known = ColorPalette::shared().combinations().begin()->first;
    ProjectFile document;
    document.creatures = CreaturesData { .startCombination = known, .randomGenes = std::vector<double>(16, 0.25) };
    waitForTask(state().projectBinding().applyProjectFile(document, std::nullopt));
    EXPECT_EQ(world().startCombination(), known);
    EXPECT_EQ(world().randomGenes(), std::vector<double>(16, 0.25));
    ASSERT_EQ(staying(false).size(), 1u);
    // The expected speed is computed from the same genes and shades, which shows that the
    // document's values reached the creature itself and not just the world's fields.
    EXPECT_EQ(staying(false).front()->dna.swimSpeed,
        CreatureDNA(std::vector<double>(16, 0.25), ColorPalette::shared().shades(known)).swimSpeed);
}

TEST_F(CreaturesPanelMountTest, AHiddenWindowPresentsNothingAndTheSameSceneSwimsOnWhenShown)
{
    const std::vector<SoundItem> renders = place(0, 3);
    state().evolveSession().playSound(renders[0]);
    stepScene(2);
    // Counts every creature in the scene, leaving ones included. The loop below runs no steps, so
    // the number has to be the same after each return.
    const std::size_t creatures = scene().creatures().size();
    ASSERT_TRUE(panel().overlay().isTicking());

    for (const char* how : { "minimised", "hidden" }) {
        SCOPED_TRACE(how);
        if (std::string_view(how) == "minimised")
            window->showMinimized();
        else
            window->hide();
        settle();
        EXPECT_FALSE(panel().windowIsVisible());
        EXPECT_FALSE(panel().sceneView().isPresenting());
        EXPECT_FALSE(panel().overlay().isTicking());
        EXPECT_EQ(scene().records().size(), 3u) << "records kept";

        // Undoes both cases: it shows a hidden window and restores a minimised one.
        window->showNormal();
        settle();
        EXPECT_TRUE(panel().windowIsVisible());
        EXPECT_TRUE(panel().sceneView().isPresenting());
        EXPECT_EQ(panel().sceneView().scene(), world().scene());
        EXPECT_TRUE(panel().overlay().isTicking());
        EXPECT_EQ(scene().creatures().size(), creatures);
    }
    const QPointF before = scene().shownCreature(renders[0].id)->position();
    sceneTime += 0.5;
    panel().sceneView().tick();
    stepScene(0.5);
    EXPECT_NE(scene().shownCreature(renders[0].id)->position(), before) << "swims on";
}

TEST_F(CreaturesPanelMountTest, ADividerDragMovesTheSpansAtOnce)
{
    place(0, 2);
    const CreaturesScene::ColumnSpan before = scene().columnSpans().at(0);
    const double panelBefore = world().panelMinX();

    // The divider between the middle and the right column, dragged 120 pt left.
    PanelDivider* divider = window->panels().columns()->dividers().back();
    // In window coordinates, because the events go to the native window, which passes them on to
    // the divider as it would real ones.
    const QPoint from = divider->mapTo(window.get(), divider->rect().center());
    QWindow* handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // Twelve moves of 10 end 120 to the left, the same point as the release.
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(handle, from - QPoint(10 * step, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(120, 0));
    settle();

    EXPECT_EQ(world().panelMinX(), panel().mapTo(window.get(), QPoint()).x());
    EXPECT_LT(world().panelMinX(), panelBefore);
    const double columnLeft = window->soundColumns().mapTo(window.get(), QPoint()).x();
    const CreaturesScene::ColumnSpan after = scene().columnSpans().at(0);
    // The column keeps its width while the panel's left edge moves, so only the span's offset
    // within the panel may change.
    EXPECT_NEAR(after.upper - after.lower, before.upper - before.lower, 0.5);
    EXPECT_GE(after.lower, columnLeft - world().panelMinX());
}

} // namespace
