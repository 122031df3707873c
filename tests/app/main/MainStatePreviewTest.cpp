// Preview, the MIDI editor's preview key, Play Original, stopping playback and
// dropped files: real modules, generated WAV files, the real playback engine
// over a recording output.

#include "MainStateTestSupport.h"

#include "core/RenderThreadPool.h"
#include "engine/EvolveProgress.h"
#include "support/RecordingAlertPresenter.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

using namespace MainStateTest;

namespace {

// Keeps the render pool's only thread busy while it lives, so work queued
// meanwhile is surely still waiting; the work runs once it is gone.
class PoolHold {
public:
    // Work already running is waited for first, then the pool shrinks to one thread, and the
    // blocking task takes that thread. In another order, earlier work could still be running
    // beside the held queue.
    PoolHold()
        : pool_(RenderThreadPool::shared())
        , threads_(pool_.maxThreadCount())
    {
        pool_.waitForDone();
        pool_.setMaxThreadCount(1);
        // The semaphore starts at zero, so this waits until the destructor releases it.
        pool_.start([this] { gate_.acquire(); });
    }
    // Releases the blocking task, waits for it and for the work queued behind it, and then
    // restores the thread count. The wait also keeps the semaphore alive until the task has let go
    // of it.
    ~PoolHold()
    {
        gate_.release();
        pool_.waitForDone();
        pool_.setMaxThreadCount(threads_);
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    // Declared before threads_, whose initialiser reads the pool through it.
    QThreadPool& pool_;
    int threads_;
    QSemaphore gate_;
};

// The WAV files here have 8000 frames per second, so the tests tell sounds apart by length: 0.2 s
// is 1600 frames and 0.1 s is 800.
class PreviewTest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        // Set before the state is made. The limit of one second is what cuts a longer browser file
        // to 8000 frames.
        preferences.store().setValue("maxFileSeconds", 1);
        preferences.store().setValue("normalizeRenders", false);
        makeState(adjustSetup);
        state->appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; })) << "the sampler's pitch slot is ready";
    }

    // Passed to makeState() by SetUp(), so a derived fixture must fill it before calling this
    // class's SetUp().
    MainStateFixture::Adjust adjustSetup;

    QString writeWAV(const QString& name, double seconds)
    {
        const QString path = temporary.filePath(name);
        EXPECT_TRUE(EvolutionTest::writeSineWAV(path, seconds, 8000));
        return path;
    }

    // The assertion ends this helper alone, so tests call it inside ASSERT_NO_FATAL_FAILURE.
    void loadWAV(const QString& name, double seconds = 0.2)
    {
        ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(writeWAV(name, seconds))));
    }

    // Waits for the run flag alone. Playback of the result may be scheduled later, so tests that
    // expect a sound wait for the output separately.
    void waitForRunEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 30000)); }

    // Lets every render and read end and every task waiting for one go on.
    static void finishWork()
    {
        // The pool is emptied first and the event loop runs second, because tasks waiting for a
        // result go on once that result exists. A check that nothing played means something only
        // after both.
        RenderThreadPool::shared().waitForDone();
        settle();
    }

    // The modules may add a short tail to what they were given.
    static bool isAbout(int64_t frames, int64_t given) { return frames >= given && frames < given + 200; }

    int64_t lastScheduledFrames() const
    {
        // With nothing scheduled the answer is -1, which no real buffer length can match.
        return output->scheduled.empty() ? -1 : output->scheduled.back().buffer->frameLength();
    }
};

TEST_F(PreviewTest, APreviewOfTheSamplePlaysOneRenderAndLeavesTheWindowAlone)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    // From 0.05 s to 0.2 s leaves 0.15 s, or 1200 frames at 8000 per second.
    state->sourcePanel().setSampleSettings({ 0.05, 0.2, 0, 0, true }); // trimmed and reversed
    addModule(ModuleType::filter, "Filter");
    SoundItem kept = render("kept");
    state->renderColumns().setColumns({ { kept } });
    state->evolveSession().setStartingPoint(std::nullopt);
    // Focus on the source, a filled column and no selection form the picture that the preview must
    // leave as it is.
    state->keyboardFocus().setPanel(FocusedPanel::source);
    const RenderColumns::Columns columns = state->renderColumns().columns();

    RecordingAlertPresenter alerts;
    commands.run(CommandID::evolvePreview); // "Evolve Preview"
    // Checked with no wait in between: the command itself marks the run as started, which is also
    // what blocks a second preview.
    EXPECT_TRUE(state->runState().isEvolving());
    EXPECT_TRUE(state->evolveProgress().isPreview());
    EXPECT_FALSE(commands.canRun(CommandID::evolvePreview));
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));

    ASSERT_EQ(output->scheduled.size(), 1u);
    EXPECT_TRUE(isAbout(lastScheduledFrames(), 1200)) << "the trimmed 0.15 s: " << lastScheduledFrames();
    // The identifier links what is heard to its origin: it must differ from the sample's and be
    // found in no column.
    const std::optional<QUuid> playing = state->audioEngine().currentlyPlayingID();
    ASSERT_TRUE(playing);
    EXPECT_NE(*playing, state->sourcePanel().source()->sound.id) << "a new render, not the sample";
    EXPECT_FALSE(state->renderColumns().renderWithColumn(*playing)) << "never put into the columns";
    EXPECT_EQ(state->renderColumns().columns(), columns);
    EXPECT_EQ(state->renderColumns().selectedSoundID(), std::nullopt);
    EXPECT_FALSE(state->evolveSession().startingPoint());
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
    EXPECT_TRUE(world->shownColumns.empty());
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_TRUE(commands.canRun(CommandID::evolvePreview));
}

TEST_F(PreviewTest, APreviewOfARenderWritesItsValuesIntoTheSlotsFirst)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    auto filter = addModule(ModuleType::filter, "Filter");
    const uint64_t parameterID = filter->trackedParameters().front().id;
    SoundItem parent = render("parent");
    // The entry names the slot, its role, the plug-in and one parameter value, 0.3, which the
    // preview has to carry over to the live filter.
    parent.dna.slotEntries = { { filter->id(), DNA::Role::effect, filter->descriptor()->id, { { parameterID, 0.3 } } } };

    // Nothing selected: nothing to preview.
    state->renderColumns().setColumns({ { parent } });
    commands.run(CommandID::evolveCreaturePreview);
    EXPECT_FALSE(state->runState().isEvolving());

    state->renderColumns().setSelectedSoundID(parent.id);
    commands.run(CommandID::evolveCreaturePreview); // "Evolve Creature Preview", DNA Based
    // Read straight after the command, before the event loop has run again, so the value must be
    // written while the command is being handled.
    EXPECT_NEAR(*filter->backend()->normalizedValue(parameterID), 0.3, 1e-9) << "written before the render";
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));
    // The 0.2 s sample has 1600 frames, so the length shows which audio went through the chain.
    EXPECT_TRUE(isAbout(lastScheduledFrames(), 1600))
        << "the loaded sample rendered again, not the parent's 800 frames: " << lastScheduledFrames();
    EXPECT_NEAR(*filter->backend()->normalizedValue(parameterID), 0.3, 1e-9) << "the values stay";

    // Render Based: the parent's own audio goes through the chain again.
    EvolveOptions options;
    options.setMode(EvolveOptions::Mode::renderBased);
    state->evolveSession().setEvolveOptions(options);
    commands.run(CommandID::evolveCreaturePreviewWithoutLoops);
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    // The first preview is still in the recorded list, so the second one brings the count to 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->scheduled.size() == 2; }));
    // The allowed range is 800 to 999 frames, well short of the 1600 that the sample would give.
    EXPECT_TRUE(isAbout(lastScheduledFrames(), 800)) << lastScheduledFrames();
}

TEST_F(PreviewTest, ABrowserFileIsReadUpToTheLengthCapAndPlayedThroughTheChain)
{
    addModule(ModuleType::amplitude, "Amplitude");
    const QString folder = temporary.filePath("browse");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three seconds are 24000 frames, three times what the length limit lets through.
    ASSERT_TRUE(EvolutionTest::writeSineWAV(folder + "/Long.wav", 3, 8000));
    state->sourcePanel().setSourceMode(SourceMode::browser);
    state->sourcePanel().browser().addTab(folder);

    // The tab is open but no file is selected, so the command has no source and no run begins.
    commands.run(CommandID::evolvePreview);
    EXPECT_FALSE(state->runState().isEvolving()) << "no file chosen";

    state->sourcePanel().browser().moveSelection(1); // the browser's own preview of the file plays it
    // This sound comes from the browser, so the evolve preview has to be the second one scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->scheduled.size() == 1; }));
    commands.run(CommandID::evolvePreview);
    EXPECT_TRUE(state->runState().isEvolving());
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->scheduled.size() == 2; }));
    EXPECT_EQ(lastScheduledFrames(), 8000) << "one second of the three";
    EXPECT_FALSE(state->sourcePanel().source()) << "a preview never loads the file";
}

TEST_F(PreviewTest, AFileThatCannotBeReadOrACancelPlaysNothing)
{
    const QString folder = temporary.filePath("browse");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile broken(folder + "/Broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF, but not really");
    // Closing flushes the text to disk before the browser and the reader open the file.
    broken.close();
    state->sourcePanel().setSourceMode(SourceMode::browser);
    state->sourcePanel().browser().addTab(folder);
    state->sourcePanel().browser().moveSelection(1);
    // The browser accepts the file as a sound, so the run does start and fails when the contents
    // are read.
    ASSERT_TRUE(state->sourcePanel().browserAudioSelection());
    commands.run(CommandID::evolvePreview);
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    // The run's end is not enough to show silence: a sound handed over late would still be on its
    // way.
    finishWork();
    EXPECT_TRUE(output->scheduled.empty());
    EXPECT_FALSE(state->evolveProgress().isActive());

    state->sourcePanel().setSourceMode(SourceMode::sample);
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    commands.run(CommandID::evolvePreview);
    // The cancel follows the start with no event loop in between, so it reaches a run that has
    // just begun.
    state->evolveProgress().cancel();
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    finishWork();
    EXPECT_TRUE(output->scheduled.empty());
}

TEST_F(PreviewTest, TheEditorPreviewKeyStopsCancelsOrPreviewsTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);

    // Nothing plays, no run: the instrument's note, though the Sample tab shows.
    state->evolveSession().toggleEditorPreview();
    EXPECT_TRUE(state->runState().isEvolving());
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    // The next press stops playback only if something is playing, so the sound must have started
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->audioEngine().currentlyPlayingID().has_value(); }));
    ASSERT_EQ(noteCalls.size(), 1u);
    // The note is rendered once, without variation and without a check whether it is still wanted.
    EXPECT_FALSE(noteCalls[0].vary);
    EXPECT_FALSE(noteCalls[0].isStillWanted) << "a preview's note is a run's render";
    // The sample would give 1600 frames, so 800 shows that the instrument was heard although the
    // source mode was not changed.
    EXPECT_EQ(lastScheduledFrames(), 800) << "the note, not the sample";

    // Something plays: it stops.
    state->evolveSession().toggleEditorPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->audioEngine().currentlyPlayingID(); }));

    // A run goes on: it is cancelled.
    state->evolveSession().evolve();
    ASSERT_TRUE(state->runState().isEvolving());
    state->evolveSession().toggleEditorPreview();
    EXPECT_TRUE(state->evolveProgress().isCancelling());
    ASSERT_NO_FATAL_FAILURE(waitForRunEnd());
    // A cancelled run leaves no column behind.
    EXPECT_TRUE(state->renderColumns().columns().empty());
}

TEST_F(PreviewTest, PlayOriginalPlaysPausesAndResumesTheSampleAsSet)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    state->sourcePanel().setSampleSettings({ 0, 0.1, 0, 0, false });
    SoundItem other = render("other");
    state->renderColumns().setColumns({ { other } });
    state->renderColumns().setSelectedSoundID(other.id);
    state->renderColumns().setSelectedSoundIDs({ other.id });
    // The render plays first, so Play Original has to take over from another sound and clear its
    // selection.
    state->evolveSession().playSound(other);
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), other.id);
    // A fraction exists for the sound being played and for no other, which the next line confirms
    // with the sample.
    EXPECT_TRUE(state->evolveSession().playbackFraction(other.id));
    EXPECT_FALSE(state->evolveSession().playbackFraction(state->sourcePanel().source()->sound.id));

    const QUuid sampleID = state->sourcePanel().source()->sound.id;
    state->evolveSession().playOriginal();
    EXPECT_FALSE(state->renderColumns().selectedSoundID()) << "the render selection is cleared";
    EXPECT_TRUE(state->renderColumns().selectedSoundIDs().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->audioEngine().currentlyPlayingID() == sampleID; }));
    EXPECT_EQ(lastScheduledFrames(), 800) << "the trimmed tenth of a second";
    EXPECT_TRUE(state->sourcePanel().isOriginalPlaying());

    // The same command pauses and then resumes. The waits in between matter, because a further
    // press acts on whatever state the engine is in at that moment.
    state->evolveSession().playOriginal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->audioEngine().isPaused(); }));
    state->evolveSession().playOriginal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->audioEngine().isPaused(); }));
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), sampleID);
    // One buffer for the render and one for the sample; playing the sample again from its start
    // would have made three.
    EXPECT_EQ(output->scheduled.size(), 2u) << "resumed, not scheduled again";
}

TEST_F(PreviewTest, AStopDropsASoundStillBeingMadeForListening)
{
    ASSERT_NO_FATAL_FAILURE(loadWAV("Kick.wav"));
    {
        // The sample's pitch render is still on the pool when the stop comes.
        PoolHold hold;
        // The pool is held, so this request cannot finish before the stop. The end of the block
        // lets the render run and tries to deliver its result.
        state->evolveSession().playOriginal();
        state->evolveSession().stopPlayback();
    }
    finishWork();
    EXPECT_TRUE(output->scheduled.empty());

    // Two requests in a row: only the latest plays.
    {
        PoolHold hold;
        state->evolveSession().playOriginal();
        // Shortening the sample between the requests marks them: the first would play 1600 frames
        // and the second 800.
        state->sourcePanel().setSampleSettings({ 0, 0.1, 0, 0, false });
        state->evolveSession().playOriginal();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));
    // The first sound may arrive before the rest of the work is done, so the queue is emptied
    // before the count is taken.
    finishWork();
    ASSERT_EQ(output->scheduled.size(), 1u);
    EXPECT_EQ(lastScheduledFrames(), 800);
}

// Instrument notes rendered by a renderer the test holds until a main-thread
// timer opens its gate.
class HeldNoteTest : public PreviewTest {
protected:
    // A promise can finish once, so a test that needs a second wait puts a new gate here.
    std::unique_ptr<QPromise<void>> gate = closedGate();
    int notesStarted = 0;
    int notesEnded = 0;
    // One check per note, in the order the notes were started, kept so that a test can ask later
    // whether that note is still wanted.
    std::vector<std::function<bool()>> checks;

    void SetUp() override
    {
        // Must come before PreviewTest::SetUp(), which builds the state from this adjustment.
        adjustSetup = [this](MainState::Setup& setup) {
            setup.noteRenderer = [this](std::shared_ptr<PluginModuleInstance>, std::vector<LFOCurve>, bool,
                                     double, std::function<bool()> isStillWanted) {
                ++notesStarted;
                checks.push_back(isStillWanted);
                // The length grows by 400 frames per note, giving 400, 800 and 1200, so the
                // scheduled buffer tells which request was played.
                return heldNote(gate->future(), static_cast<int64_t>(400 * notesStarted), &notesEnded);
            };
        };
        PreviewTest::SetUp();
        loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
        state->sourcePanel().setSourceMode(SourceMode::instrument);
    }

    static std::unique_ptr<QPromise<void>> closedGate()
    {
        auto promise = std::make_unique<QPromise<void>>();
        // A started promise counts as running, so its future stays pending until finish() is
        // called.
        promise->start();
        return promise;
    }

    void openGateFromTimer()
    {
        // The timer fires from the event loop, so the notes resume there and not inside the test's
        // own call. It keeps a bare pointer, so the gate must not be replaced until the notes have
        // ended.
        QTimer::singleShot(0, [promise = gate.get()] { promise->finish(); });
    }

    static QCoro::Task<std::optional<SoundItem>> heldNote(QFuture<void> opens, int64_t frames, int* ended)
    {
        co_await opens;
        // Counted just before the note is handed back. Whoever waits for the note still has to
        // resume, which is why tests call settle() after seeing this number.
        ++*ended;
        co_return render("note", frames);
    }
};

TEST_F(HeldNoteTest, OnlyTheLatestNoteRequestPlaysAndAStopDropsAPendingOne)
{
    state->evolveSession().playOriginal(); // in instrument mode: the instrument's note
    // The render has to be under way, or the stop would have no check to turn false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesStarted == 1; }));
    state->evolveSession().stopPlayback();
    EXPECT_FALSE(checks[0]()) << "the renderer learns that the note is no longer wanted";
    openGateFromTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesEnded == 1; }));
    settle();
    EXPECT_TRUE(output->scheduled.empty()) << "finished, but not played";

    // The old gate is finished by now, and notes waiting on it would not be held at all.
    gate = closedGate();
    state->evolveSession().playInstrumentNote();
    state->evolveSession().playInstrumentNote();
    // Both requests reach the renderer, so the count goes from 1 to 3, and the second note is
    // dropped by its check and not by being left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesStarted == 3; }));
    EXPECT_FALSE(checks[1]());
    EXPECT_TRUE(checks[2]());
    openGateFromTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesEnded == 3; }));
    settle();
    ASSERT_EQ(output->scheduled.size(), 1u);
    // 400 times 3. The superseded second note would have been 800 frames long.
    EXPECT_EQ(lastScheduledFrames(), 1200) << "the third note's length";
}

TEST_F(PreviewTest, ADroppedSoundFileIsLoadedAndShownAndAnythingElseIgnored)
{
    // The upper-case extension must be accepted just like a lower-case one.
    const QString upper = writeWAV("Kick.WAV", 0.1);
    const QString mp3 = temporary.filePath("song.mp3");
    // The copy holds valid WAV data, so it is turned down for its extension and not for its
    // contents.
    QFile(upper).copy(mp3);
    state->sourcePanel().setSourceMode(SourceMode::browser);

    state->runState().setIsEvolving(true);
    state->sourcePanel().loadDroppedAudioFile(QUrl::fromLocalFile(upper));
    // The run ends before the result is checked, so a drop that was merely put off until then
    // would show up as a loaded sample.
    state->runState().setIsEvolving(false);
    state->sourcePanel().loadDroppedAudioFile(QUrl::fromLocalFile(mp3));
    state->sourcePanel().loadDroppedAudioFile(QUrl("https://example.com/Kick.wav"));
    finishWork();
    EXPECT_FALSE(state->sourcePanel().source()) << "during a run, an MP3 and a remote file are ignored";
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::browser);

    state->sourcePanel().loadDroppedAudioFile(QUrl::fromLocalFile(upper));
    // The source mode changes without a further call from the test, so it serves as the sign that
    // the dropped file has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->sourcePanel().sourceMode() == SourceMode::sample; }));
    EXPECT_EQ(state->sourcePanel().source()->fileName, "Kick.WAV");
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
}

} // namespace
