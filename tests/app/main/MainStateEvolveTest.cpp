// Evolve from the window over real modules and generated WAV files: where the
// generations land, the questions before long runs, Evolve Source, waiting for
// a run to end and runs refused while a document is applied.

#include "MainStateTestSupport.h"

#include "app/document/SlotCapture.h"
#include "app/evolve/EvolveQuestions.h"
#include "app/project/ProjectController.h"
#include "core/RenderThreadPool.h"
#include "engine/ChainRender.h"
#include "engine/EvolveProgress.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RenderThreadLimit.h"

#include <QTest>
#include <QTimer>

#include <atomic>
#include <latch>

using namespace MainStateTest;
using EvolutionTest::JobBackend;

namespace {

// Builds the window's state with short limits and offers helpers to load a sample, choose options,
// select a parent and wait for a run. The helpers that use ASSERT leave only themselves on
// failure, so tests wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
class EvolveTest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        preferences.store().setValue("maxFileSeconds", 1);
        preferences.store().setValue("maxFeedbackIterations", 100);
        makeState(adjustSetup);
        state->appear();
        // Tests dereference samplerPitch() when they capture a starting point, so none may begin
        // before the slot is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; })) << "the sampler's pitch slot is ready";
    }

    // Read once, when SetUp calls makeState. A derived fixture has to fill it before calling
    // EvolveTest::SetUp.
    MainStateFixture::Adjust adjustSetup;

    // A generated WAV of a 440 Hz tone at 8 kHz, loaded as the sample.
    void loadWAV(const QString& name, double seconds = 0.2)
    {
        const QString path = temporary.filePath(name);
        ASSERT_TRUE(EvolutionTest::writeSineWAV(path, seconds, 8000));
        ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(path)));
    }

    // [Filter, Delay looping back to Filter once, Reverb].
    void useRealChain()
    {
        addModule(ModuleType::filter, "Filter");
        addModule(ModuleType::delay, "Delay");
        addModule(ModuleType::reverb, "Reverb");
        const ModuleStore::Slots& chain = state->moduleStore().plugins();
        // Loop targets count slots from 1 while the vector counts from 0: chain[1] is Delay, and a
        // target of 1 is Filter.
        chain[1]->setLoopBackTo(1);
        chain[1]->setLoopIterations(1);
    }

    void waitForRunEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)); }

    // Starts from fresh EvolveOptions at each call, so any field not given here falls back to its
    // default.
    void setOptions(int generations, EvolveOptions::Pick pick, int samples)
    {
        EvolveOptions options;
        options.generations = generations;
        options.pick = pick;
        options.samples = samples;
        state->evolveSession().setEvolveOptions(options);
    }

    // Writes the single selection and the set together, since the state keeps them separately and
    // a run has to find them in agreement.
    void select(const SoundItem& render)
    {
        state->renderColumns().setSelectedSoundID(render.id);
        state->renderColumns().setSelectedSoundIDs({ render.id });
    }

    std::vector<bool> chosenMarks(size_t column) const
    {
        std::vector<bool> marks;
        for (const SoundItem& render : state->renderColumns().columns()[column])
            marks.push_back(render.isChosen);
        return marks;
    }
};

// Four runs over one state, each building on the columns the last one left: from the source, from
// a render into a new column, from another render into the same column, and from the source again.
TEST_F(EvolveTest, GenerationsLandInTheirColumnsWithTheirParentsMarked)
{
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    useRealChain();
    const QUuid sourceID = state->sourcePanel().source()->sound.id;

    // From the source into empty columns: 2 generations of every render.
    setOptions(2, EvolveOptions::Pick::all, 4);
    // Has to be taken before the run, which writes values into the slots as it goes.
    const StartingPoint before
        = StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(), *state->sourcePanel().instrument());
    state->evolveSession().evolve();
    EXPECT_TRUE(state->runState().isEvolving());
    EXPECT_FALSE(commands.canRun(CommandID::evolveSource)) << "the menu follows the run";
    EXPECT_EQ(state->evolveSession().startingPoint(), before);
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());

    ASSERT_EQ(state->renderColumns().columns().size(), 2u);
    ASSERT_EQ(state->renderColumns().columns()[0].size(), 4u);
    // Every one of the 4 renders in column 0 is a parent of 4 more: 4 × 4 = 16, and 20 renders in
    // all.
    ASSERT_EQ(state->renderColumns().columns()[1].size(), 16u);
    EXPECT_EQ(chosenMarks(0), std::vector<bool>(4, true)) << "every render of the first generation was a parent";
    EXPECT_EQ(chosenMarks(1), std::vector<bool>(16, false)) << "the last generation has none";
    std::set<QUuid> firstGeneration;
    for (const SoundItem& render : state->renderColumns().columns()[0]) {
        EXPECT_EQ(render.parentID, sourceID);
        EXPECT_EQ(render.rootTitle, "Kick");
        EXPECT_EQ(render.numbers.front(), 1);
        firstGeneration.insert(render.id);
    }
    for (const SoundItem& render : state->renderColumns().columns()[1]) {
        // Any parent from the first generation will do here; the order in which the children land
        // is not checked beyond that.
        EXPECT_TRUE(render.parentID && firstGeneration.contains(*render.parentID));
        EXPECT_EQ(render.generation, 2);
        EXPECT_TRUE(render.buffer);
    }
    const QUuid lastFirst = state->renderColumns().columns()[1][0].id;
    EXPECT_EQ(state->renderColumns().selectedSoundID(), lastFirst) << "the first render of the last generation";
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { lastFirst });
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    ASSERT_EQ(world->shownColumns.size(), 2u);
    EXPECT_EQ(world->shownColumns[0].size(), 4u);
    EXPECT_EQ(world->shownColumns[1].size(), 16u);
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
    EXPECT_TRUE(alerts.alerts.empty()) << "20 renders ask nothing";

    // From a render in column 1: a new column 2, then appended to it.
    setOptions(1, EvolveOptions::Pick::first, 4);
    // A copy, because the run changes the columns this render lives in.
    const SoundItem parent = state->renderColumns().columns()[1][5];
    select(parent);
    state->evolveSession().evolve();
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_EQ(state->renderColumns().columns().size(), 3u);
    ASSERT_EQ(state->renderColumns().columns()[2].size(), 4u);
    const SoundItem secondParent = state->renderColumns().columns()[1][7];
    select(secondParent);
    state->evolveSession().evolve();
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_EQ(state->renderColumns().columns()[2].size(), 8u);
    // The earlier run marked row 5. That mark has to go when row 7 becomes the parent, although
    // the children of row 5 stay in column 2.
    std::vector<bool> onlySecondParent(16, false);
    onlySecondParent[7] = true;
    EXPECT_EQ(chosenMarks(1), onlySecondParent) << "only the latest parent is marked";
    EXPECT_EQ(chosenMarks(0), std::vector<bool>(4, true)) << "other columns keep their marks";
    for (size_t row = 4; row < 8; ++row) {
        const SoundItem& render = state->renderColumns().columns()[2][row];
        EXPECT_EQ(render.parentID, secondParent.id);
        // Row 4 gives { 3, 8, 5 }, which fits the third column, the parent at row 7 and the
        // render's own row, each counted from 1. The last number goes on after the 4 renders
        // already there instead of starting at 1 again.
        EXPECT_EQ(render.numbers, (std::vector<int> { 3, 8, static_cast<int>(row) + 1 })) << "numbered on";
    }
    EXPECT_EQ(state->renderColumns().selectedSoundID(), state->renderColumns().columns()[2][4].id);

    // Nothing selected with columns present: from the source into column 0,
    // and the starting point stays the one taken before the first run.
    state->renderColumns().setSelectedSoundID(std::nullopt);
    // Both selections have to be empty, or the run would start from a render again.
    state->renderColumns().setSelectedSoundIDs({});
    // Guards the last expectation of this test: were the slots still equal to the first capture, a
    // starting point wrongly taken anew would look the same.
    ASSERT_NE(StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(), *state->sourcePanel().instrument()),
        before) << "the runs wrote their parents' values into the slots";
    state->evolveSession().evolve();
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_EQ(state->renderColumns().columns().size(), 3u);
    // The 4 renders of the first run plus 4 new ones. The later columns stay, though their
    // ancestors are not the new renders.
    ASSERT_EQ(state->renderColumns().columns()[0].size(), 8u);
    EXPECT_EQ(state->renderColumns().columns()[0][4].parentID, sourceID);
    EXPECT_EQ(state->evolveSession().startingPoint(), before);
}

// A chain of Amplitude modules needing `passes` plug-in passes per sound
// (none: a loop walk that never ends).
struct PassChain {
    const char* name;
    int loopIterations; // of the second slot back to the first, both at 100 feedback passes
    bool third; // a third slot of one pass
    bool thirdLoops; // the third slot loops back to the first 100 times
    // The expected count, checked against pluginPassesPerSound before any question is looked at.
    std::optional<int> passes;
};

TEST_F(EvolveTest, ThePassQuestionsFireAboveOneThousandAndTenThousandPasses)
{
    setOptions(1, EvolveOptions::Pick::first, 1);
    state->sourcePanel().setSource(sample("tiny.wav", 0.02));
    // One walk over the first two slots takes 100 + 100 = 200 passes. Looping back 4 times makes 5
    // walks, so 1000 passes, and 49 times makes 50 walks, so 10,000. The third slot adds its
    // single pass to land just above each limit.
    const PassChain chains[] = {
        { "1000", 4, false, false, 1000 },
        { "1001", 4, true, false, 1001 },
        { "10000", 49, false, false, 10000 },
        { "10001", 49, true, false, 10001 },
        { "endless", 100, true, true, std::nullopt },
    };
    for (const PassChain& chain : chains) {
        SCOPED_TRACE(chain.name);
        // Each case builds its chain from nothing; slots left over from the last one would add to
        // the count.
        state->moduleStore().setPlugins({});
        auto first = addModule(ModuleType::amplitude, "A");
        auto second = addModule(ModuleType::amplitude, "B");
        first->setFeedbackIterations(100);
        second->setFeedbackIterations(100);
        second->setLoopBackTo(1);
        second->setLoopIterations(chain.loopIterations);
        if (chain.third) {
            auto third = addModule(ModuleType::amplitude, "C");
            if (chain.thirdLoops) {
                third->setLoopBackTo(1);
                third->setLoopIterations(100);
            }
        }
        // Checks the count on its own first, so that a wrong question further down points at the
        // thresholds or texts and not at the counting.
        ASSERT_EQ(pluginPassesPerSound(state->moduleStore().plugins(), false), chain.passes);

        // Evolve from a render in column 0 whose neighbour was chosen before.
        SoundItem parent = render("parent");
        SoundItem neighbour = render("neighbour");
        // A mark left from an earlier run. It has to move to the new parent even when the run is
        // then refused or declined.
        neighbour.isChosen = true;
        state->renderColumns().setColumns({ { parent, neighbour } });
        select(parent);
        // Cleared so that the check after the branches means something: no run that was refused,
        // declined or cancelled before its first generation may leave a starting point behind.
        state->evolveSession().setStartingPoint(std::nullopt);

        // The answer is the index of the button, so 1 picks the second of { "Evolve", "Cancel" }.
        RecordingAlertPresenter alerts({ 1 }); // Cancel
        state->evolveSession().evolve();
        EXPECT_EQ(chosenMarks(0), (std::vector<bool> { true, false })) << "marked before any question";
        // No count at all is treated like one above the upper limit, which is why both tests below
        // look at chain.passes before its value.
        const bool starts = chain.passes && *chain.passes <= 1000;
        EXPECT_EQ(state->runState().isEvolving(), starts);
        if (starts) {
            EXPECT_TRUE(alerts.alerts.empty());
            waitForTask(state->evolveSession().cancelRunAndWait());
            EXPECT_EQ(state->renderColumns().columns().size(), 1u) << "the cancelled generation is dropped";
        } else if (chain.passes && *chain.passes <= 10000) {
            ASSERT_EQ(alerts.alerts.size(), 1u);
            const QString count = groupedNumberText(*chain.passes);
            EXPECT_EQ(alerts.alerts[0].message, count + " plugin passes per sound?");
            EXPECT_EQ(alerts.alerts[0].informativeText,
                "The loops in the effect chain send every sound through the plugins " + count
                    + " times. This can take a long time; you can cancel with Esc.");
            EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Evolve", "Cancel" }));
        } else {
            ASSERT_EQ(alerts.alerts.size(), 1u);
            EXPECT_EQ(alerts.alerts[0].message, "Too many loop iterations");
            EXPECT_EQ(alerts.alerts[0].informativeText,
                "With these loops one sound would need more than 10,000 plugin passes. Lower the loop or feedback "
                "iterations.");
            EXPECT_TRUE(alerts.alerts[0].buttons.isEmpty());
        }
        EXPECT_FALSE(state->evolveSession().startingPoint());
        EXPECT_EQ(state->renderColumns().columns()[0].size(), 2u);

        // The preview counts the same passes and asks in its own words; its
        // variant without loops asks nothing.
        if (chain.passes && *chain.passes > 1000 && *chain.passes <= 10000) {
            // A presenter of its own, so that its count covers the previews alone and not the
            // question evolve() asked above.
            RecordingAlertPresenter previewAlerts({ 1 });
            state->evolveSession().preview(true, false, false);
            ASSERT_EQ(previewAlerts.alerts.size(), 1u);
            EXPECT_EQ(previewAlerts.alerts[0].message, groupedNumberText(*chain.passes) + " plugin passes?");
            EXPECT_EQ(previewAlerts.alerts[0].buttons, (QStringList { "Preview", "Cancel" }));
            EXPECT_FALSE(state->runState().isEvolving());
            // The second argument leaves the loops out. Declined a moment ago, the same chain now
            // starts without a question, and the count of alerts stays at 1.
            state->evolveSession().preview(true, true, false);
            EXPECT_EQ(previewAlerts.alerts.size(), 1u);
            EXPECT_TRUE(state->runState().isEvolving());
            // The 1001 chain has three slots and the 10000 chain two. Loops and feedback passes no
            // longer show up in the steps.
            EXPECT_EQ(state->evolveProgress().totalSteps(), chain.third ? 3 : 2) << "each slot once";
            // The next case replaces the slots, so the preview has to be over by then.
            ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
        }
    }
}

TEST(EvolveQuestions, ThresholdsAndTexts)
{
    struct Case {
        std::optional<int> passes;
        PassCountVerdict verdict;
    };
    // Both limits belong to the milder side: 1000 still starts and 10,000 still asks. Each is
    // paired with its successor, so a comparison off by one fails here.
    const Case cases[] = {
        { 0, PassCountVerdict::start },
        { 1000, PassCountVerdict::start },
        { 1001, PassCountVerdict::ask },
        { 10000, PassCountVerdict::ask },
        { 10001, PassCountVerdict::refuse },
        { std::nullopt, PassCountVerdict::refuse },
    };
    for (const Case& row : cases)
        EXPECT_EQ(passCountVerdict(row.passes), row.verdict) << row.passes.value_or(-1);

    EvolveOptions options;
    options.generations = 1;
    // 200 renders is the last count that asks nothing and 201 the first that does.
    options.samples = 200;
    EXPECT_FALSE(renderCountQuestion(options));
    options.samples = 201;
    const std::optional<Alert> question = renderCountQuestion(options);
    ASSERT_TRUE(question);
    // With a single generation the text gives the plain number; the product form appears only with
    // several generations, as the run of 8 × 32 below shows.
    EXPECT_EQ(question->message, "Make 201 renders?");
    EXPECT_EQ(question->informativeText,
        "201 renders. This can take a long time. You can cancel at any moment with Esc; finished generations are kept.");
    EXPECT_EQ(question->buttons, (QStringList { "Evolve", "Cancel" }));
    // The preview's wording drops "per sound", and numbers from a thousand up are grouped.
    EXPECT_EQ(pluginPassesQuestion(1500, true).message, "1,500 plugin passes?");
}

// The question comes after the parent is marked and before anything is rendered, so declining
// leaves the mark but no new column.
TEST_F(EvolveTest, ARunOfMoreThanTwoHundredRendersAsksFirst)
{
    state->sourcePanel().setSource(sample("tiny.wav", 0.02));
    SoundItem parent = render("parent");
    state->renderColumns().setColumns({ { parent } });
    select(parent);

    // 8 × 32 = 256 renders, declined: nothing but the parent's mark.
    setOptions(8, EvolveOptions::Pick::first, 32);
    RecordingAlertPresenter alerts({ 1 });
    state->evolveSession().evolve();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "Make 256 renders?");
    // The product is written with the samples first and the generations second, the reverse of the
    // order setOptions takes them in.
    EXPECT_EQ(alerts.alerts[0].informativeText,
        "32 × 8 = 256. This can take a long time. You can cancel at any moment with Esc; finished generations are "
        "kept.");
    EXPECT_FALSE(state->runState().isEvolving());
    EXPECT_TRUE(state->renderColumns().columns()[0][0].isChosen);
    EXPECT_EQ(state->renderColumns().columns().size(), 1u);

    // 4 × 32 = 128 renders start at once.
    setOptions(4, EvolveOptions::Pick::first, 32);
    state->evolveSession().evolve();
    // Still the one alert from the declined run, so the second run asked nothing.
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_TRUE(state->runState().isEvolving());
    // The run is only needed to show that it started; ending it here leaves nothing rendering when
    // the fixture goes away.
    waitForTask(state->evolveSession().cancelRunAndWait());
}

// A hosted effect whose jobs the test holds: each render runs `during` first.
class HeldJobTest : public EvolveTest {
protected:
    // Opens once and stays open, so a render that reaches it later passes straight through.
    std::latch gate { 1 };
    // Counted on the render threads and read on the main thread, hence atomic, like the two below.
    std::atomic<int> renders = 0;
    // Reaches 1 when the chosen render is about to block. Tests wait for it to know that a run is
    // really in the middle of a job.
    std::atomic<int> waiting = 0;
    // Has to be set before evolve(), because the count is compared as each render begins.
    std::atomic<int> holdAt = 1; // the render (from 1) that waits at the gate
    EvolutionTest::HostedPlugins hosted;

    void SetUp() override
    {
        EvolveTest::SetUp();
        // Exactly one render can match holdAt, since each takes its own number from the counter.
        // The others hand their input back unchanged at once, which keeps the runs short and the
        // number of renders predictable.
        auto backend = std::make_shared<JobBackend>(EvolutionTest::scriptedJobs([this](const AudioBufferPtr& input) {
            if (++renders == holdAt) {
                ++waiting;
                gate.wait();
            }
            return input;
        }));
        state->moduleStore().setPlugins({ hosted.slot("Held", backend) });
    }

    void TearDown() override
    {
        open(); // never leave a pool thread waiting
        // The jobs use this fixture's counters and gate, so every one of them has to be finished
        // before the members are destroyed.
        RenderThreadPool::shared().waitForDone();
    }

    // Main thread only, so the gate is opened once.
    void open()
    {
        // Counting a latch below zero is undefined behaviour, and TearDown calls this again after
        // a test has already opened the gate.
        if (!gate.try_wait())
            gate.count_down();
    }

    // Opens the gate from a main-thread timer, once the event loop runs.
    void releaseFromTimer()
    {
        // Opening the gate directly would let the held render go on before the caller has begun to
        // wait. With the timer, the cancel or the apply is already pending when the render
        // continues.
        QTimer::singleShot(0, &timerContext, [this] { open(); });
    }

    QObject timerContext; // ends a pending release with the test
};

TEST_F(HeldJobTest, CancelRunAndWaitResumesOnlyAfterTheRunHasEnded)
{
    // One render thread, so that the variations render one after another and
    // none but the held one has started when the cancel comes.
    const RenderThreadLimit oneThread(1);
    // At once when nothing runs.
    waitForTask(state->evolveSession().cancelRunAndWait());

    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    state->evolveSession().evolve();
    // Without this wait the cancel could arrive before any render has begun, and the count of 1
    // below would not hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting == 1; })) << "the job never reached the gate";
    std::vector<std::string> order;
    QObject::connect(&state->evolveSession(), &EvolveSession::runEnded, [&] { order.push_back("run ended"); });
    releaseFromTimer();
    // Blocks in an event loop, which is what lets the timer above fire. Were the task to resume
    // too early, "resumed" would come first in the list.
    waitForTask(state->evolveSession().cancelRunAndWait());
    order.push_back("resumed");

    EXPECT_EQ(order, (std::vector<std::string> { "run ended", "resumed" }));
    EXPECT_FALSE(state->runState().isEvolving());
    EXPECT_FALSE(state->evolveProgress().isActive());
    EXPECT_TRUE(state->renderColumns().columns().empty()) << "the generation being made is dropped";
    EXPECT_TRUE(world->shownColumns.empty());
    EXPECT_EQ(renders.load(), 1) << "no render started after the cancel";
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
}

// A new sample ends the run but keeps what has already landed. The held render belongs to the
// second generation, so the first has to survive and the second has to vanish.
TEST_F(HeldJobTest, LoadingAnotherSampleDuringARunDropsTheGenerationBeingMade)
{
    // The new file is read on a render thread while the job holds another.
    QThreadPool& pool = RenderThreadPool::shared();
    const int threads = pool.maxThreadCount();
    // At least two: with a single thread the held render would block the reading of the file,
    // whose arrival is what opens the gate.
    pool.setMaxThreadCount(std::max(threads, 2));
    // Puts the shared pool's thread count back on every way out, a failed ASSERT included, since
    // other tests use the same pool.
    struct Restore {
        QThreadPool& pool;
        int threads;
        ~Restore() { pool.setMaxThreadCount(threads); }
    } restore { pool, threads };

    // The first generation takes renders 1 to 4, so number 5 opens the second. This depends on the
    // 4 samples set below.
    holdAt = 5; // the first render of the second generation
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    const QString snare = temporary.filePath("Snare.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(snare, 0.2, 8000));
    setOptions(2, EvolveOptions::Pick::first, 4);
    state->evolveSession().evolve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting == 1; }));
    ASSERT_EQ(state->renderColumns().columns().size(), 1u) << "the first generation has landed";

    // The held render goes on once the new sample is the source.
    QObject::connect(&state->sourcePanel(), &SourcePanelState::sourceChanged, &timerContext, [this] { open(); });
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(snare)));
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    EXPECT_EQ(state->sourcePanel().source()->fileName, "Snare.wav");
    ASSERT_EQ(state->renderColumns().columns().size(), 1u) << "the second generation never appears";
    EXPECT_EQ(state->renderColumns().columns()[0].size(), 4u);
    // The surviving renders keep the title of the sample they were made from, although the source
    // is Snare.wav by now.
    EXPECT_EQ(state->renderColumns().columns()[0][0].rootTitle, "Kick");
    EXPECT_EQ(world->shownColumns.size(), 1u);
}

// Unloading a slot that a render still uses is what the order has to prevent. The held job keeps
// the run alive while the apply waits, and the slot's own signal tells whether the run was still
// going when the slot was unloaded.
TEST_F(HeldJobTest, OpeningADocumentDuringARunEndsTheRunBeforeAnySlotIsUnloaded)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    state->evolveSession().evolve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting == 1; }));
    // Shared ownership keeps the instance alive after the store lets go of it, so its signal can
    // be watched through the unload.
    const std::shared_ptr<PluginModuleInstance> held = state->moduleStore().plugins().front();
    std::vector<bool> evolvingAtUnload;
    // Records the state at the moment of the signal; looked at after the apply, it would read
    // false in either order.
    QObject::connect(held.get(), &PluginModuleInstance::descriptorChanged, &timerContext,
        [&] { evolvingAtUnload.push_back(state->runState().isEvolving()); });

    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    // Passes the controller's flag on to the window's state. Without this connection runState()
    // would not know of the apply, and the run and sample load below would not be refused.
    QObject::connect(&controller, &ProjectController::isApplyingChanged, &state->projectBinding(),
        &ProjectBinding::setApplyingDocument);
    ProjectFile document;
    // The slot data comes from a throwaway module. Its name, Filter, later tells the applied chain
    // from the held one.
    document.effectChain.plugins = { makeSlotData(*EvolutionTest::moduleSlot(ModuleType::filter, "Filter"), false) };
    // Started but not awaited: the task runs up to the point where it waits for the run to end,
    // and the checks below happen in that gap.
    QCoro::Task<bool> applying = controller.apply(document, std::nullopt, {});

    // While the apply waits for the run: a second document, a run and a sample
    // load are all refused.
    ASSERT_TRUE(controller.isApplying());
    ASSERT_TRUE(state->runState().isApplyingDocument());
    RecordingAlertPresenter alerts;
    const QString snare = temporary.filePath("Snare.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(snare, 0.2, 8000));
    // Nothing has written Other.evosys, so an attempt to read it would have failed; the absence of
    // an alert shows that the refusal came first.
    waitForTask(controller.open(QUrl::fromLocalFile(temporary.filePath("Other.evosys")), false));
    EXPECT_TRUE(alerts.alerts.empty()) << "the second open is refused before it reads anything";
    EXPECT_FALSE(waitForTask(state->sourcePanel().loadSample(snare)));
    EXPECT_FALSE(commands.canRun(CommandID::evolveSource));

    releaseFromTimer();
    // Here the event loop runs again: the timer opens the gate, the run ends, and only then does
    // the apply go on to replace the slots.
    EXPECT_TRUE(waitForTask(std::move(applying)));
    EXPECT_EQ(evolvingAtUnload, std::vector<bool> { false }) << "unloaded once, after the run had ended";
    EXPECT_TRUE(state->renderColumns().columns().empty()) << "no generation lands";
    EXPECT_TRUE(world->shownColumns.empty());
    ASSERT_EQ(state->moduleStore().plugins().size(), 1u);
    EXPECT_EQ(state->moduleStore().plugins()[0]->descriptor()->name, "Filter");
    EXPECT_FALSE(state->runState().isApplyingDocument());
}

// Evolve Source asks through a real project controller, which asks only while
// a render was never exported.
class EvolveSourceTest : public EvolveTest {
protected:
    ProjectController controller;

    // The hook goes into the setup before the state is made, while the controller's own hooks read
    // the state and so are installed after it. The order works because the question is asked only
    // later, when a command runs.
    void SetUp() override
    {
        adjustSetup = [this](MainState::Setup& setup) {
            setup.hooks.confirmDiscardUnexportedRenders = [this] { return controller.confirmDiscardUnexportedRenders(); };
        };
        EvolveTest::SetUp();
        controller.installHooks({
            .make = [](bool, const std::optional<QUrl>&) { return ProjectFile {}; },
            .apply = [this](ProjectFile, std::optional<QUrl>) { return applyDocument(); },
            .hasUnexportedRenders =
                [this] {
                    // One render without an export is enough to ask. With no columns at all the
                    // answer is no.
                    for (const std::vector<SoundItem>& column : state->renderColumns().columns())
                        for (const SoundItem& render : column)
                            if (!render.isExported)
                                return true;
                    return false;
                },
            .shutDown = [] {},
        });
        // Lets a real apply through the controller block the window's commands, as
        // NoRunStartsWhileADocumentIsApplied expects.
        QObject::connect(&controller, &ProjectController::isApplyingChanged, &state->projectBinding(),
            &ProjectBinding::setApplyingDocument);
    }

    // The apply hook: what Evolve does while a document is being applied.
    std::vector<bool> evolvingDuringApply;
    // Runs in the middle of the apply, so its calls meet the state just as a user's click at that
    // time would. It calls the session directly, past the commands, and so shows that the session
    // refuses by itself and not only through a disabled menu.
    QCoro::Task<QStringList> applyDocument()
    {
        state->evolveSession().evolve();
        state->evolveSession().evolveSource();
        state->evolveSession().preview(false, false, false);
        evolvingDuringApply.push_back(state->runState().isEvolving());
        evolvingDuringApply.push_back(commands.canRun(CommandID::evolveSource) || commands.canRun(CommandID::evolvePreview));
        co_return QStringList {};
    }

    // A column of two renders, exported or not.
    RenderColumns::Columns columnOfTwo(bool exported)
    {
        SoundItem a = render("a");
        SoundItem b = render("b");
        a.isExported = b.isExported = exported;
        return { { a, b } };
    }
};

TEST_F(EvolveSourceTest, ClearsExportedColumnsWithoutAskingAndTakesANewStartingPoint)
{
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    state->renderColumns().setColumns(columnOfTwo(true));
    select(state->renderColumns().columns()[0][0]);
    // A placeholder that the run has to replace; the test ends by checking that it is gone.
    state->evolveSession().setStartingPoint(StartingPoint {});
    // Drops the calls made while the columns were set up, so the first entry afterwards comes from
    // the command.
    world->calls.clear();
    commands.run(CommandID::evolveSource); // "Evolve Source"
    EXPECT_TRUE(alerts.alerts.empty());
    ASSERT_FALSE(world->calls.empty());
    EXPECT_EQ(world->calls.front(), "reset") << "the columns were cleared first";
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_EQ(state->renderColumns().columns().size(), 1u);
    ASSERT_EQ(state->renderColumns().columns()[0].size(), 4u);
    // A render was selected, but its title is not Kick: the run took the loaded sample as its
    // parent and ignored the selection.
    EXPECT_EQ(state->renderColumns().columns()[0][0].rootTitle, "Kick");
    // Compared with a capture taken after the run. That works because this run makes one
    // generation from the source, so the slots still hold the values it began with.
    EXPECT_EQ(state->evolveSession().startingPoint(),
        StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(), *state->sourcePanel().instrument()));
}

TEST_F(EvolveSourceTest, AsksOnlyWithUnexportedRendersAndCancelKeepsEverything)
{
    RecordingAlertPresenter alerts({ 1 });
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    const RenderColumns::Columns columns = columnOfTwo(false);
    state->renderColumns().setColumns(columns);
    // The second render, so that a selection merely reset to the first one would be noticed.
    select(columns[0][1]);
    commands.run(CommandID::evolveSource);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "There are renders that have not been exported yet.");
    EXPECT_FALSE(state->runState().isEvolving());
    // The columns are cleared only after the answer, so declining has nothing to restore.
    EXPECT_EQ(state->renderColumns().columns(), columns);
    EXPECT_EQ(state->renderColumns().selectedSoundID(), columns[0][1].id);
}

TEST_F(EvolveSourceTest, OnTheBrowserTabTheChosenFileIsLoadedAndEvolvedIntoTheColumnsThere)
{
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    state->renderColumns().setColumns(columnOfTwo(false));
    // On this tab the source of a run is the file chosen in the browser, not the sample loaded
    // before.
    state->sourcePanel().setSourceMode(SourceMode::browser);
    const QString folder = temporary.filePath("browse");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(EvolutionTest::writeSineWAV(folder + "/Snare.wav", 0.2, 8000));
    state->sourcePanel().browser().addTab(folder);

    // No file chosen: nothing, though a sample is loaded.
    state->evolveSession().evolveSource();
    state->evolveSession().evolveFromButton();
    EXPECT_FALSE(state->runState().isEvolving());
    EXPECT_TRUE(alerts.alerts.empty());

    // From no selection, one step lands on the only file in the folder.
    state->sourcePanel().browser().moveSelection(1);
    ASSERT_EQ(state->sourcePanel().browserAudioSelection(), folder + "/Snare.wav");
    state->evolveSession().evolveFromButton(); // nothing selected on the Browser tab: Evolve Source
    // The file is loaded first and the run follows. Waiting for the run's end alone could return
    // at once, before the run has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->sourcePanel().source()->fileName == "Snare.wav"; }));
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    EXPECT_TRUE(alerts.alerts.empty()) << "nothing asked, nothing cleared";
    ASSERT_EQ(state->renderColumns().columns().size(), 1u);
    // The 2 renders that were there plus 4 new ones, so row 2 is the first made from Snare. The
    // old ones were never exported, yet nothing is cleared and so nothing is asked.
    ASSERT_EQ(state->renderColumns().columns()[0].size(), 6u);
    EXPECT_EQ(state->renderColumns().columns()[0][2].rootTitle, "Snare");
}

TEST_F(EvolveSourceTest, NoRunStartsWhileADocumentIsApplied)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    SoundItem parent = render("parent");
    state->renderColumns().setColumns({ { parent } });
    select(parent);
    // The baseline: both commands are enabled with a sample loaded and a render selected, so only
    // the apply can explain their being refused below.
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource));
    EXPECT_TRUE(commands.canRun(CommandID::evolveCreature));

    ASSERT_TRUE(waitForTask(controller.apply(ProjectFile {}, std::nullopt, {})));
    EXPECT_EQ(evolvingDuringApply, (std::vector<bool> { false, false }));
    EXPECT_FALSE(state->runState().isApplyingDocument());
    EXPECT_TRUE(commands.canRun(CommandID::evolveSource)) << "back once the apply ended";

    // Sets the flag by hand, without a controller, so that it stays on while each way to start a
    // run is tried.
    state->projectBinding().setApplyingDocument(true);
    EXPECT_FALSE(commands.canRun(CommandID::evolveSource));
    EXPECT_FALSE(commands.canRun(CommandID::evolveCreature));
    EXPECT_FALSE(commands.canRun(CommandID::evolvePreview));
    EXPECT_FALSE(commands.canRun(CommandID::evolveCreaturePreview));
    // Clearing columns starts no run and stays allowed, which shows that the flag does not simply
    // disable every command.
    EXPECT_TRUE(commands.canRun(CommandID::clearColumns));
    // The double-click, the button, the editor preview and the preview call each reach the session
    // by their own way, so each has to be refused separately.
    world->onDoubleClicked(parent.id);
    state->evolveSession().evolveFromButton();
    state->evolveSession().toggleEditorPreview();
    state->evolveSession().preview(true, true, false);
    EXPECT_FALSE(state->runState().isEvolving());
    // A preview could also show itself by queuing sound without a run, so the output is checked
    // too.
    EXPECT_TRUE(output->scheduled.empty());
    state->projectBinding().setApplyingDocument(false);
    EXPECT_TRUE(commands.canRun(CommandID::evolveCreature));
}

} // namespace
