/*
 * Checks how the main state takes a sound source, from a dropped file, a direct load, an earlier
 * render, the file browser or a hosted instrument, and what follows from it: the export folder,
 * the visible tab, the focused panel and playback. File reads run on the shared render thread pool
 * and their results come back through the event loop, so the tests wait for a condition or a task
 * before they check. SourceTest supplies a fresh state and real audio files on disk. HeldReadTest
 * builds on it with a file reader that blocks on chosen names, which lets a newer request finish
 * before an older one. Refused input is checked by what stays the same: source, folder, printed
 * output and scheduled sounds.
 */
#include "MainStateTestSupport.h"

#include "support/RecordingAlertPresenter.h"

#include "core/RenderThreadPool.h"
#include "engine/AudioFileExport.h"
#include "support/ScriptedFileDialogs.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <latch>

#include <sys/stat.h>

using namespace MainStateTest;

namespace {

// Builds the state once the base fixture is ready. A test that needs its own hooks calls makeState
// again with a set-up function and from then on works with the state that call leaves in `state`.
class SourceTest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
    }

    // A real audio file written by the exporter: `seconds` of tone named `fileName`.
    QString writeSample(const QString& fileName, double seconds = 0.25)
    {
        const QString folder = temporary.filePath("samples");
        // A file already written under this name is returned as it is, so `seconds` counts just
        // for the first call with a given name. Tests use this to load Kick.aif a second time.
        if (QFile::exists(QDir(folder).filePath(fileName)))
            return QDir(folder).filePath(fileName);
        // Samples run at 8000 frames a second, so the default 0.25 s gives 2000 frames. The cast
        // drops any fraction of a frame.
        SoundItem tone = render(QFileInfo(fileName).completeBaseName(), static_cast<int64_t>(seconds * 8000));
        tone.numbers.clear();
        // Any name that doesn't end in .wav, in either case, is written as AIFF, so the caller has
        // to pass a fitting extension.
        const ExportFormat format = fileName.endsWith(".wav", Qt::CaseInsensitive) ? ExportFormat::wav : ExportFormat::aif;
        const QString written = exportRender(tone, folder, format, ExportBitDepth::sixteen, false);
        const QString path = QDir(folder).filePath(fileName);
        // The exporter gets a title and a format, not the full file name, so its path can differ
        // from the one asked for, for instance in the extension of "Kick.AIFF". Renaming gives the
        // test the exact spelling. A failed rename is recorded, but the path is still returned.
        if (written != path) {
            EXPECT_TRUE(QFile::rename(written, path));
        }
        return path;
    }

    // Waits until the source is the file named `fileName`.
    bool sourceBecomes(const QString& fileName)
    {
        // Loads end through the event loop, which qWaitFor keeps running while it polls. The
        // source is tested for null first because there may be none yet. The result is false on a
        // timeout, so callers assert it before they read the source.
        return QTest::qWaitFor([&] { return state->sourcePanel().source() && state->sourcePanel().source()->fileName == fileName; });
    }

    QString desktopFolder(const QString& name) const { return QDir(desktop()).filePath(name); }

    // The source of every generation evolved so far, once no run goes on.
    std::vector<QString> evolvedSources()
    {
        // A run may take far longer than a file load, hence 20 s instead of the default timeout.
        // On a timeout the failure is recorded and the titles found so far are still collected.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 20000));
        std::vector<QString> sources;
        // One title per shown column, taken from its first sound, so the length of the result also
        // tells how many generations were evolved. A column must hold at least one sound for
        // front() to be valid.
        for (const std::vector<SoundItem>& generation : world->shownColumns)
            sources.push_back(generation.front().rootTitle);
        return sources;
    }
};

TEST_F(SourceTest, TheDefaultOutputFolderIsOneSafeFolderOnTheDesktop)
{
    struct Case {
        QString sourceName;
        QString folder;
    };
    // Only the last extension goes: "Kick.final.wav" gives "Kick.final", while ".hidden" and
    // "Take." stay whole. Slash, colon and the null character each become a dash, so "../../x"
    // turns into the single name "..-..-x". A space before the extension stays here. The null
    // character is added as a QChar because inside a plain literal it would end the string.
    const Case cases[] = {
        { "Kick.aif", "Tidewhelk - Kick" },
        { "Kick.final.wav", "Tidewhelk - Kick.final" },
        { "Warm Pad", "Tidewhelk - Warm Pad" },
        { ".hidden", "Tidewhelk - .hidden" },
        { "../../x", "Tidewhelk - ..-..-x" },
        { "/", "Tidewhelk - -" },
        { "a/b:c .wav", "Tidewhelk - a-b-c " },
        { QString("name") + QChar(0) + "evil.aif", "Tidewhelk - name-evil" },
        { "..", "Tidewhelk - .." },
        { "Take.", "Tidewhelk - Take." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.sourceName.toStdString());
        const QString folder = state->renderExport().sourceOutputFolder(row.sourceName);
        EXPECT_EQ(folder, desktopFolder(row.folder));
        // cleanPath resolves any dot segments before the parent is taken, so a name that climbed
        // out of the desktop or opened a deeper folder would show a different parent. Even ".."
        // passes, because the prefix makes it part of an ordinary name.
        EXPECT_EQ(QFileInfo(QDir::cleanPath(folder)).dir().absolutePath(), QDir(desktop()).absolutePath());
    }
}

TEST_F(SourceTest, TheOutputFolderFollowsTheSourceUntilTheUserChoosesOne)
{
    // A drop returns before the file has been read, so the source and the folder derived from it
    // can be checked only after the wait.
    state->sourcePanel().dropSampleFiles({ QUrl::fromLocalFile(writeSample("Kick.aif")) });
    ASSERT_TRUE(sourceBecomes("Kick.aif"));
    EXPECT_EQ(state->renderExport().outputFolderURL(), desktopFolder("Tidewhelk - Kick"));
    EXPECT_EQ(state->renderExport().exportFolder(), desktopFolder("Tidewhelk - Kick")) << "a default folder already carries the name";
    state->sourcePanel().dropSampleFiles({ QUrl::fromLocalFile(writeSample("Snare.wav")) });
    ASSERT_TRUE(sourceBecomes("Snare.wav"));
    EXPECT_EQ(state->renderExport().outputFolderURL(), desktopFolder("Tidewhelk - Snare"));

    const QString chosen = temporary.filePath("Chosen");
    // The path and the flag that marks it as the user's choice are separate settings. With the
    // flag set, later sources no longer move the folder.
    state->renderExport().setOutputFolderURL(chosen);
    state->renderExport().setHasCustomOutputFolder(true);
    state->sourcePanel().dropSampleFiles({ QUrl::fromLocalFile(writeSample("Kick.aif")) });
    ASSERT_TRUE(sourceBecomes("Kick.aif"));
    EXPECT_EQ(state->renderExport().outputFolderURL(), chosen);
    // A chosen folder doesn't carry the source's name, so exports go into a subfolder named after
    // it. Turning the option off below makes the chosen folder itself the target.
    EXPECT_EQ(state->renderExport().exportFolder(), QDir(chosen).filePath("Kick"));
    state->renderExport().setExportWithSourceName(false);
    EXPECT_EQ(state->renderExport().exportFolder(), chosen);

    // The slot needs a descriptor before the next line can dereference it and pick that same
    // instrument.
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    state->sourcePanel().pickInstrument(*state->sourcePanel().instrument()->descriptor());
    EXPECT_EQ(state->renderExport().outputFolderURL(), chosen) << "nor does picking an instrument";
}

TEST_F(SourceTest, AChosenFolderGetsASubfolderNamedSafelyAfterTheSource)
{
    const QString chosen = temporary.filePath("Chosen");
    state->renderExport().setOutputFolderURL(chosen);
    state->renderExport().setHasCustomOutputFolder(true);
    // No subfolder means that nothing usable is left of the name and exports go straight into the
    // chosen folder.
    struct Case {
        QString fileName;
        std::optional<QString> subfolder;
    };
    // Unlike the default folder, a subfolder has no prefix to protect it, so spaces at the ends go
    // and a name of dots alone is refused. ". .wav" leaves "." and "...wav" leaves "..", which
    // would mean the chosen folder itself and its parent. " .aif" leaves nothing at all.
    const Case cases[] = {
        { "Kick.aif", "Kick" },
        { "a/b:c .wav", "a-b-c" },
        { ". .wav", std::nullopt },
        { "...wav", std::nullopt },
        { " .aif", std::nullopt },
        { "../../x.wav", "..-..-x" },
        { QString("a") + QChar(0) + "b.wav", "a-b" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.fileName.toStdString());
        // The source is set directly, without a file, because names with slashes or a null
        // character could not exist on disk.
        state->sourcePanel().setSource(sample(row.fileName));
        EXPECT_EQ(state->renderExport().exportFolder(), row.subfolder ? QDir(chosen).filePath(*row.subfolder) : chosen);
    }

    // In instrument mode the instrument's name counts; without one, the folder itself.
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_EQ(state->renderExport().exportFolder(), chosen);
    loadHosted(*state->sourcePanel().instrument(), "../../x", PluginDescriptor::Kind::instrument);
    EXPECT_EQ(state->renderExport().exportFolder(), QDir(chosen).filePath("..-..-x"));
}

TEST_F(SourceTest, PickingAnInstrumentClosesThePickerAndLoadsItIntoTheSelectedSlot)
{
    state->sourcePanel().setShowInstrumentPicker(true);
    // Set before the pick, so that the load it starts gets a scripted backend with two parameters
    // instead of a real plug-in.
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([](const PluginDescriptor&) {
        return std::make_shared<ScriptedBackend>(numberedParameters(2));
    }));
    state->sourcePanel().pickInstrument(vst3Descriptor("../../x", "S", PluginDescriptor::Kind::instrument));
    // These checks run straight after the call, without waiting: closing the picker, naming the
    // folder and selecting the slot don't depend on the plug-in having loaded. The descriptor is
    // waited for further down.
    EXPECT_FALSE(state->sourcePanel().showInstrumentPicker());
    EXPECT_EQ(state->renderExport().outputFolderURL(), desktopFolder("Tidewhelk - ..-..-x"));
    EXPECT_EQ(state->chainPanel().selectedModuleID(), state->sourcePanel().instrument()->id());
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample) << "the tab stays";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->sourcePanel().instrument()->descriptor().has_value(); }));
    EXPECT_EQ(state->sourcePanel().instrument()->descriptor()->name, "../../x");

    // Focus, the add-plugin mark and the selection are all moved away first, so the checks below
    // show that selecting the slot sets every one of them.
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    state->chainPanel().setAddPluginSelected(true);
    state->chainPanel().setSelectedModuleID(std::nullopt);
    state->sourcePanel().selectInstrumentSlot();
    EXPECT_EQ(state->chainPanel().selectedModuleID(), state->sourcePanel().instrument()->id());
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected());
    EXPECT_EQ(state->chainPanel().selectedSlot(), state->sourcePanel().instrument());
}

TEST_F(SourceTest, TheFirstDroppedSoundFileIsLoadedAndTheRestIgnored)
{
    const QString folder = temporary.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(folder + "/folder"));
    // A folder whose name ends like a sound file: the extension alone must not be enough to accept
    // it.
    ASSERT_TRUE(QDir().mkpath(folder + "/folder.wav"));
    // Nobody ever writes into the pipe: a reader that opened it would wait for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe.wav").constData(), 0600), 0);
    QFile text(folder + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    // The upper-case, four-letter extension shows that the check of the name ignores case and
    // knows both AIFF spellings.
    const QString aiff = writeSample("Kick.AIFF");

    // Nothing here is a local regular file named as a sound file: nothing
    // changes, nothing is read, nothing is fetched.
    const QList<QUrl> ignored { QUrl::fromLocalFile(folder + "/folder"), QUrl::fromLocalFile(folder + "/notes.txt"),
        QUrl::fromLocalFile(folder + "/song.mp3"), QUrl("https://example.com/Kick.wav"),
        QUrl::fromLocalFile(folder + "/folder.wav"), QUrl::fromLocalFile(folder + "/pipe.wav"),
        QUrl::fromLocalFile(folder + "/missing.wav") };
    // A load that fails prints a line, as the test of unreadable files shows, so empty output here
    // means that none of these was even tried.
    testing::internal::CaptureStdout();
    state->sourcePanel().dropSampleFiles(ignored);
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(state->sourcePanel().source());

    // The two usable files come after all the ignored ones, so the drop has to search past those
    // and stop at Kick.AIFF instead of going on to Later.wav.
    QList<QUrl> mixed = ignored;
    mixed.append(QUrl::fromLocalFile(aiff));
    mixed.append(QUrl::fromLocalFile(writeSample("Later.wav")));
    state->sourcePanel().dropSampleFiles(mixed);
    ASSERT_TRUE(sourceBecomes("Kick.AIFF"));
    EXPECT_EQ(state->sourcePanel().source()->fileURL, aiff);
    EXPECT_EQ(state->sourcePanel().source()->sound.plainTitle, "Kick");
    EXPECT_NEAR(state->sourcePanel().source()->duration, 0.25, 1e-9);
    EXPECT_EQ(state->sourcePanel().sampleSettings(), SampleSettings::neutral(state->sourcePanel().source()->duration));
}

TEST_F(SourceTest, AFileThatCannotBeReadLeavesTheSourceAndSaysSo)
{
    const QString folder = temporary.filePath("unreadable");
    ASSERT_TRUE(QDir().mkpath(folder + "/folder.wav"));
    // Nobody ever writes into the pipe: a reader that opened it would wait for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe.wav").constData(), 0600), 0);
    QFile broken(folder + "/broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text starts like a WAV file but has no valid header after it, so the name and the first
    // bytes fit and the failure comes from decoding.
    broken.write("RIFF, but not really");
    broken.close();
    // Setting the source directly leaves the output folder on the desktop. The last check in the
    // loop relies on that: a failed load must not move it.
    state->sourcePanel().setSource(sample("kept.wav"));

    for (const QString& name : { QStringLiteral("broken.wav"), QStringLiteral("pipe.wav"), QStringLiteral("folder.wav"),
             QStringLiteral("missing.wav") }) {
        SCOPED_TRACE(name.toStdString());
        // A new recorder for each file keeps the count of alerts at one per failure.
        RecordingAlertPresenter alerts;
        testing::internal::CaptureStdout();
        // Calling loadSample directly reports files that a drop would pass over in silence, such
        // as the pipe and the folder.
        EXPECT_FALSE(waitForTask(state->sourcePanel().loadSample(QDir(folder).filePath(name))));
        const std::string printed = testing::internal::GetCapturedStdout();
        // rfind with position 0 tests whether the text starts with this prefix. The reason after
        // the colon differs from file to file and is left open.
        EXPECT_EQ(printed.rfind("Failed to load audio file " + name.toStdString() + ": ", 0), 0u) << printed;
        // The window says the same.
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, FailureNotices::audioFileHeading());
        EXPECT_EQ(alerts.alerts[0].informativeText.toStdString() + "\n", printed);
        EXPECT_EQ(state->sourcePanel().source()->fileName, "kept.wav");
        EXPECT_EQ(state->renderExport().outputFolderURL(), desktop()) << "the output folder stays too";
    }
}

TEST_F(SourceTest, ARenderDroppedOnTheSourceBecomesTheSample)
{
    SoundItem kept = render("kept");
    SoundItem silent = render("silent");
    // A render without audio has nothing to offer as a sample and must be refused, although its ID
    // is known.
    silent.buffer = nullptr;
    state->renderColumns().setColumns({ { kept, silent } });
    // Selection and browser tab are set up so that a successful drop has something to clear and to
    // switch.
    state->renderColumns().setSelectedSoundID(kept.id);
    state->renderColumns().setSelectedSoundIDs({ kept.id });
    state->sourcePanel().setSourceMode(SourceMode::browser);
    const QString folder = state->renderExport().outputFolderURL();

    state->runState().setIsEvolving(true);
    state->sourcePanel().useRenderAsSample(kept.id);
    EXPECT_FALSE(state->sourcePanel().source()) << "ignored during a run";
    state->runState().setIsEvolving(false);
    state->sourcePanel().useRenderAsSample(QUuid::createUuid());
    state->sourcePanel().useRenderAsSample(silent.id);
    EXPECT_FALSE(state->sourcePanel().source()) << "an unknown render or one without audio";
    EXPECT_FALSE(state->renderExport().droppedInternally());

    state->sourcePanel().useRenderAsSample(kept.id);
    ASSERT_TRUE(state->sourcePanel().source());
    // The buffers are compared by pointer: the sample shares the render's audio instead of holding
    // a copy.
    EXPECT_EQ(state->sourcePanel().source()->sound.buffer, kept.buffer);
    EXPECT_EQ(state->sourcePanel().source()->fileName, "1.kept.aif");
    EXPECT_TRUE(state->renderExport().droppedInternally());
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
    EXPECT_FALSE(state->renderColumns().selectedSoundID());
    EXPECT_TRUE(state->renderColumns().selectedSoundIDs().empty());
    EXPECT_EQ(state->renderColumns().columns().size(), 1u) << "the columns stay";
    // A sample made from a render leaves the export folder alone, unlike a dropped file, which
    // moves a default folder.
    EXPECT_EQ(state->renderExport().outputFolderURL(), folder);
}

TEST_F(SourceTest, TheDropZoneMarksTheUsedPartOfTheSample)
{
    EXPECT_EQ(state->sourcePanel().sampleUsedPart(), (SourcePanelState::UsedPart { 0, 1 }));
    state->sourcePanel().setSource(sample("ten.wav", 10));
    struct Case {
        SampleSettings settings;
        SourcePanelState::UsedPart part;
    };
    // The parts are fractions of the 10 s sample: 2 s to 6 s gives 0.2 to 0.6. Bounds outside the
    // sample, -1 and 20, are clamped to the whole. An empty range at 5 s is widened backwards by
    // 10 ms, which is 0.001 of the length, so it starts at 0.499.
    const Case cases[] = {
        { { 2, 6, 0, 0, false }, { 0.2, 0.6 } },
        { { 0, 10, 0, 0, false }, { 0, 1 } },
        { { -1, 20, 0, 0, true }, { 0, 1 } },
        { { 5, 5, 0, 0, false }, { 0.499, 0.5 } }, // at least 10 ms
    };
    for (const Case& row : cases) {
        state->sourcePanel().setSampleSettings(row.settings);
        EXPECT_NEAR(state->sourcePanel().sampleUsedPart().start, row.part.start, 1e-9);
        EXPECT_NEAR(state->sourcePanel().sampleUsedPart().end, row.part.end, 1e-9);
    }
    // Without frames the length is zero and no fraction can be formed, so the whole zone counts as
    // used, just as with no source.
    state->sourcePanel().setSource(SourceSample::make(AudioBuffer::make(2, 0, 8000), "empty.wav", std::nullopt));
    EXPECT_EQ(state->sourcePanel().sampleUsedPart(), (SourcePanelState::UsedPart { 0, 1 }));
}

TEST_F(SourceTest, TheOriginalPlaysOnlyWhileItsSoundIsHeardUnpaused)
{
    EXPECT_FALSE(state->sourcePanel().isOriginalPlaying());
    state->sourcePanel().setSource(sample("kick.wav"));
    EXPECT_FALSE(state->sourcePanel().isOriginalPlaying());
    state->audioEngine().play(state->sourcePanel().source()->sound);
    EXPECT_TRUE(state->sourcePanel().isOriginalPlaying());
    // The browser tab still counts as showing the sample. The instrument tab doesn't, even though
    // the sound goes on playing.
    state->sourcePanel().setSourceMode(SourceMode::browser);
    EXPECT_TRUE(state->sourcePanel().isOriginalPlaying());
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_FALSE(state->sourcePanel().isOriginalPlaying());
    state->sourcePanel().setSourceMode(SourceMode::sample);
    state->audioEngine().togglePause();
    // Pausing doesn't take effect at once, so the state is waited for before the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->audioEngine().isPaused(); }));
    EXPECT_FALSE(state->sourcePanel().isOriginalPlaying());
    state->audioEngine().play(render("other"));
    EXPECT_FALSE(state->sourcePanel().isOriginalPlaying());
}

TEST_F(SourceTest, TheParametersPanelShowsTheSamplerOnlyForAFocusedLoadedSample)
{
    // A chain slot stays selected throughout, so the test can tell that the sampler settings cover
    // its parameters for a while without dropping the selection.
    auto filter = addModule(ModuleType::filter, "Filter");
    state->chainPanel().setSelectedModuleID(filter->id());
    state->keyboardFocus().setPanel(FocusedPanel::source);
    EXPECT_FALSE(state->sourcePanel().showsSamplerSettings()) << "no sample";
    state->sourcePanel().setSource(sample("kick.wav"));
    EXPECT_TRUE(state->sourcePanel().showsSamplerSettings());
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_FALSE(state->sourcePanel().showsSamplerSettings());
    state->sourcePanel().setSourceMode(SourceMode::sample);
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    EXPECT_FALSE(state->sourcePanel().showsSamplerSettings());
    EXPECT_EQ(state->chainPanel().selectedSlot(), filter) << "the chain slot's parameters come back";
}


// Loads and previews whose reading the test holds back: reading a file whose
// name starts with "Held" waits until release() is called.
class HeldReadTest : public SourceTest {
protected:
    // A latch opens once and stays open, so after the release later reads of "Held" files pass
    // straight through.
    std::latch held { 1 };
    // Atomic because the reader counts on a pool thread while the test polls the value on its own.
    std::atomic<int> heldReads = 0;

    void SetUp() override
    {
        SourceTest::SetUp();
        // Replaces the state made by SourceTest with one whose file reads go through this reader.
        // Other names are read at once, so a newer file can overtake a held one.
        makeState([this](MainState::Setup& setup) {
            setup.audioFileReader = [this](const QString& path, double maxSeconds) {
                if (QFileInfo(path).fileName().startsWith("Held")) {
                    // Counted before the wait, so release() can tell that the read has begun and
                    // is blocked.
                    ++heldReads;
                    held.wait();
                }
                return readAudioFile(path, maxSeconds);
            };
        });
    }

    void TearDown() override
    {
        if (!released)
            held.count_down(); // never leave a pool thread waiting
        // Has to come after the latch is opened, or a held read would block it for ever. It also
        // has to come before the fixture goes away, because the reader uses the latch and the
        // counter.
        RenderThreadPool::shared().waitForDone();
    }

    // The assertion leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to end the test as well. If it fails, `released` stays false and TearDown opens the latch.
    void release()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return heldReads > 0; })) << "the held read never started";
        released = true;
        held.count_down();
    }

    // Lets every read end and every task waiting for one go on.
    static void finishReads()
    {
        // The order matters: once the pool is idle all results have been handed over, and settle()
        // then lets the waiting tasks take them up.
        RenderThreadPool::shared().waitForDone();
        settle();
    }

private:
    // Guards against a second count_down, since taking a latch below zero is undefined behaviour.
    bool released = false;
};

TEST_F(HeldReadTest, AnOlderLoadThatEndsLastNeverBecomesTheSource)
{
    // The task starts right away and is kept without waiting, so its read is still blocked while
    // the newer load runs to its end.
    QCoro::Task<bool> first = state->sourcePanel().loadSample(writeSample("Held.wav"));
    EXPECT_TRUE(waitForTask(state->sourcePanel().loadSample(writeSample("Newer.wav"))));
    ASSERT_NO_FATAL_FAILURE(release());
    // The file itself is readable; the load reports false because a newer one has replaced it. The
    // task can only be moved, not copied.
    EXPECT_FALSE(waitForTask(std::move(first)));
    EXPECT_EQ(state->sourcePanel().source()->fileName, "Newer.wav");
    EXPECT_EQ(state->renderExport().outputFolderURL(), desktopFolder("Tidewhelk - Newer"));
}

TEST_F(HeldReadTest, AnOlderLoadAndEvolveThatEndsLastNeverEvolves)
{
    QCoro::Task<> first = state->evolveSession().loadSampleAndEvolve(writeSample("Held.wav"));
    waitForTask(state->evolveSession().loadSampleAndEvolve(writeSample("Newer.wav")));
    ASSERT_NO_FATAL_FAILURE(release());
    waitForTask(std::move(first));
    EXPECT_EQ(state->sourcePanel().source()->fileName, "Newer.wav");
    // This task returns no value, so the outcome is read from the generations: a single title
    // means the older request started no run of its own.
    EXPECT_EQ(evolvedSources(), std::vector<QString> { "Newer" });
}

TEST_F(HeldReadTest, OnlyTheLatestBrowserPreviewPlays)
{
    state->sourcePanel().setSource(sample("kept.wav"));
    // The two lengths tell the files apart by frame count: 0.5 s would schedule 4000 frames and
    // 0.25 s schedules 2000.
    state->sourcePanel().previewBrowserFile(writeSample("Held.wav", 0.5));
    state->sourcePanel().previewBrowserFile(writeSample("Newer.wav", 0.25));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));
    ASSERT_NO_FATAL_FAILURE(release());
    // Without this the count below could be taken before the older read had ended, and a wrongly
    // played preview would go unnoticed.
    finishReads();
    ASSERT_EQ(output->scheduled.size(), 1u) << "the older read ended after the newer one and was dropped";
    EXPECT_EQ(output->scheduled.front().buffer->frameLength(), 2000) << "the newer file's quarter second";
    EXPECT_EQ(state->sourcePanel().source()->fileName, "kept.wav") << "a preview never becomes the source";
}

TEST_F(HeldReadTest, WhatCannotBeReadPreviewsNothingAndADamagedDropPrintsALine)
{
    const QString folder = temporary.filePath("unreadable");
    ASSERT_TRUE(QDir().mkpath(folder + "/folder.wav"));
    // Nobody ever writes into the pipe: a reader that opened it would wait for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe.wav").constData(), 0600), 0);
    QFile whole(writeSample("Whole.wav"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile truncated(folder + "/truncated.wav");
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(whole.read(30)); // cut inside the header
    truncated.close();
    state->sourcePanel().setSource(sample("kept.wav"));

    for (const QString& name : { QStringLiteral("pipe.wav"), QStringLiteral("folder.wav"), QStringLiteral("truncated.wav") }) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(folder).filePath(name);
        testing::internal::CaptureStdout();
        state->sourcePanel().previewBrowserFile(path);
        // A failed preview leaves no sign to wait for, so the test waits for the pool and the
        // event loop instead. No name here starts with "Held", so nothing is blocked.
        finishReads();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a preview says nothing";
        EXPECT_TRUE(output->scheduled.empty());

        EXPECT_EQ(state->sourcePanel().source()->fileName, "kept.wav");
    }

    // A drop passes over what is not a regular file; a damaged file is read and refused.
    RecordingAlertPresenter alerts;
    testing::internal::CaptureStdout();
    // Three files are dropped but one line and one alert are expected: the damaged file is the
    // first that passes as a regular sound file.
    state->sourcePanel().dropSampleFiles({ QUrl::fromLocalFile(folder + "/pipe.wav"), QUrl::fromLocalFile(folder + "/folder.wav"),
        QUrl::fromLocalFile(folder + "/truncated.wav") });
    finishReads();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to load audio file truncated.wav: ", 0), 0u) << printed;
    EXPECT_EQ(state->sourcePanel().source()->fileName, "kept.wav");
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].informativeText.toStdString() + "\n", printed);
}

TEST_F(SourceTest, ALongFileIsCutAtTheCapAndFadesOut)
{
    // 40 s at a steady level, read under the default cap of 15 s.
    SoundItem steady;
    steady.plainTitle = "Steady";
    // A constant level makes any change in the samples the work of the fade. 40 s are 320000
    // frames, of which 120000 are kept.
    steady.buffer = TestSignals::constant(2, 40 * 8000, 8000, 0.5f);
    // Written as 32-bit float so that 0.5 comes back exactly and the comparison before the fade
    // can be strict.
    const QString path
        = exportRender(steady, temporary.filePath("long"), ExportFormat::wav, ExportBitDepth::thirtyTwoFloat, false);

    waitForTask(state->sourcePanel().loadSampleAndShow(path));
    ASSERT_TRUE(state->sourcePanel().source());
    EXPECT_EQ(state->sourcePanel().source()->duration, 15);
    EXPECT_EQ(state->sourcePanel().sampleSettings().end, 15);
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
    const AudioBuffer& read = *state->sourcePanel().source()->sound.buffer;
    ASSERT_EQ(read.frameLength(), 15 * 8000);
    const float* left = read.channel(0);
    const int64_t end = read.frameLength();
    EXPECT_FLOAT_EQ(left[end - 100], 0.5f) << "untouched before the last 10 ms";
    // The fade covers the last 10 ms, which is 80 frames at 8000 a second. 100 frames from the end
    // lies before it, 40 frames from the end is halfway and gives half of 0.5, and the last frame
    // is close to silence.
    EXPECT_NEAR(left[end - 40], 0.25f, 0.02f);
    EXPECT_NEAR(left[end - 1], 0.0f, 0.02f);

    // A preview is cut the same way.
    state->sourcePanel().previewBrowserFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));
    EXPECT_EQ(output->scheduled.back().buffer->frameLength(), 15 * 8000);
}

TEST_F(SourceTest, LoadingAndShowingChangesNothingWhenTheFileCannotBeRead)
{
    QFile mp3(temporary.filePath("song.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain nulls, at the first of which a plain C string
    // would end.
    mp3.write(QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10));
    mp3.close();
    // Starting on the browser tab makes an unwanted switch visible, since a successful load would
    // show the sample tab and focus the source panel.
    state->sourcePanel().setSourceMode(SourceMode::browser);
    testing::internal::CaptureStdout();
    waitForTask(state->sourcePanel().loadSampleAndShow(mp3.fileName()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to load audio file song.mp3: ", 0), 0u) << printed;
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::browser);
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    EXPECT_FALSE(state->sourcePanel().source());
}

TEST_F(SourceTest, TheBrowserPreviewsLoadsAndEvolvesSoundsAndOpensDocuments)
{
    std::vector<QString> opened;
    // The state is made again because the hook for opening documents is passed in at set-up. It
    // records the paths and opens nothing.
    makeState([&](MainState::Setup& setup) {
        setup.hooks.openDocument = [&](const QString& path) { opened.push_back(path); };
    });
    state->appear();
    const QString kick = writeSample("Kick.wav");

    // Through the callbacks the window installs in the browser: stepping onto
    // the file previews it, activating it loads it and evolves.
    state->sourcePanel().browser().addTab(QFileInfo(kick).absolutePath());
    // Kick.wav is the only file written to this folder so far, so one step lands on it.
    state->sourcePanel().browser().moveSelection(1);
    ASSERT_EQ(state->sourcePanel().browser().selection(), kick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->scheduled.empty(); }));
    EXPECT_FALSE(state->sourcePanel().source());
    ASSERT_TRUE(state->sourcePanel().browser().activateSelection());
    ASSERT_TRUE(sourceBecomes("Kick.wav"));
    ASSERT_EQ(evolvedSources(), std::vector<QString> { "Kick" });

    state->runState().setIsEvolving(true);
    state->evolveSession().activateBrowserEntry({ writeSample("Snare.wav"), FileBrowserModel::Kind::audio });
    // A read started by mistake would end here and show up in the check below. Without the wait,
    // the check could pass too early.
    RenderThreadPool::shared().waitForDone();
    settle();
    EXPECT_EQ(state->sourcePanel().source()->fileName, "Kick.wav") << "ignored during a run";
    state->runState().setIsEvolving(false);

    state->evolveSession().activateBrowserEntry({ temporary.filePath("samples"), FileBrowserModel::Kind::folder });
    // The project file doesn't exist: the entry's kind decides that its path goes to the hook. The
    // folder entry before it neither opens a document nor starts a run.
    state->evolveSession().activateBrowserEntry({ temporary.filePath("Song.evosys"), FileBrowserModel::Kind::project });
    EXPECT_EQ(opened, std::vector<QString> { temporary.filePath("Song.evosys") });
    EXPECT_EQ(evolvedSources(), std::vector<QString> { "Kick" });
}

TEST_F(SourceTest, AChosenOutputFolderStaysUntilTheUserChoosesAgain)
{
    const QString chosen = temporary.filePath("Chosen");
    // The answers are used in order: the first dialog is cancelled, the second returns the chosen
    // folder.
    ScriptedFileDialogs dialogs({ std::nullopt, chosen });
    const QString before = state->renderExport().outputFolderURL();
    state->renderExport().chooseOutputFolder();
    EXPECT_EQ(state->renderExport().outputFolderURL(), before) << "cancelled";
    EXPECT_FALSE(state->renderExport().hasCustomOutputFolder());
    state->renderExport().chooseOutputFolder();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests.back().kind, FileDialogRequest::Kind::folder);
    // The dialog opens at the current output folder, which the cancelled attempt left unchanged.
    EXPECT_EQ(dialogs.requests.back().folder, before);
    EXPECT_EQ(state->renderExport().outputFolderURL(), chosen);
    EXPECT_TRUE(state->renderExport().hasCustomOutputFolder());

    EXPECT_TRUE(waitForTask(state->sourcePanel().loadSample(writeSample("Kick.wav"))));
    EXPECT_EQ(state->renderExport().outputFolderURL(), chosen);
}

} // namespace

namespace {

// The folder exports go to is announced whenever it changes, whatever moved
// it: the source's name with its tab, a chosen folder, the subfolder choice.
TEST_F(SourceTest, EveryChangeOfTheExportFolderIsAnnounced)
{
    RenderExport& exports = state->renderExport();
    QString announced = exports.exportFolder();
    // The handler runs inside the signal, so no waiting is needed. It reads the folder at that
    // moment, which means that a signal sent before the new value is in place would record the old
    // one and fail the checks.
    QObject::connect(&exports, &RenderExport::exportFolderChanged, [&] { announced = exports.exportFolder(); });
    const QString chosen = temporary.filePath("Chosen");
    exports.setOutputFolderURL(chosen);
    exports.setHasCustomOutputFolder(true);
    // No source is loaded yet, so there is no name for a subfolder and the chosen folder itself is
    // announced.
    EXPECT_EQ(announced, chosen);
    state->sourcePanel().setSource(sample("Long.wav"));
    EXPECT_EQ(announced, QDir(chosen).filePath("Long"));
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_EQ(announced, chosen) << "no instrument, no subfolder";
    state->sourcePanel().setSourceMode(SourceMode::sample);
    EXPECT_EQ(announced, QDir(chosen).filePath("Long"));
    exports.setExportWithSourceName(false);
    EXPECT_EQ(announced, chosen);
    EXPECT_EQ(announced, exports.exportFolder());
}

} // namespace
