// Exporting renders from the window: the commands, the automatic export of a
// generation, and runs that overlap, read back with libsndfile.

#include "MainStateTestSupport.h"

#include "support/RecordingAlertPresenter.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sndfile.h>

#include <set>

using namespace MainStateTest;

namespace {

// A render of 800 frames of tone at its own level, so that a file tells whose it is.
SoundItem numbered(const QString& root, std::vector<int> numbers, int generation, float level)
{
    // The tests find a render again by its id, so each call makes an item of its own even when
    // title and numbers repeat.
    SoundItem item;
    item.plainTitle = root;
    item.rootTitle = root;
    item.numbers = std::move(numbers);
    item.generation = generation;
    // Two channels at 8 kHz, which holdsAudioOf insists on; 800 frames last a tenth of a second,
    // so even a run of sixty files stays short.
    item.buffer = TestSignals::sine(2, 800, 8000, 440, level);
    return item;
}

// What libsndfile reports about a file, with the samples split by channel. The format is the whole
// format word, container and sample encoding together.
struct ReadBack {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::vector<float>> channelSamples;
};

// Reads a whole file as floats, whatever its sample size, so one comparison serves all formats. A
// file that is absent or unreadable gives nullopt, not a failed test, and the caller decides what
// that means.
std::optional<ReadBack> readBack(const QString& path)
{
    // Zeroed because sf_open, when reading, expects the format field to be 0 and fills in the rest
    // itself.
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    // A frame is one sample for each channel, so 800 stereo frames need 1600 floats.
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    // The count returned is what was really read. The loop below goes by it, so a file cut short
    // shows up as too few samples and not as trailing zeros.
    const sf_count_t frames = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    ReadBack read { info.format, info.channels, info.samplerate, {} };
    read.channelSamples.resize(static_cast<size_t>(info.channels));
    // Frame f of channel c lies at f * channels + c: in stereo, frame 3 of the second channel is
    // sample 7.
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < info.channels; ++channel)
            read.channelSamples[static_cast<size_t>(channel)].push_back(
                interleaved[static_cast<size_t>(frame * info.channels + channel)]);
    }
    return read;
}

// The file holds the render's audio, both channels, within `tolerance`.
::testing::AssertionResult holdsAudioOf(const QString& path, const SoundItem& render, float tolerance)
{
    const std::optional<ReadBack> read = readBack(path);
    if (!read)
        return ::testing::AssertionFailure() << "cannot read " << path.toStdString();
    // Checked before the loop, which indexes channels 0 and 1 without looking at how many there
    // are.
    if (read->channels != 2 || read->sampleRate != 8000)
        return ::testing::AssertionFailure() << path.toStdString() << " is not 2 channels at 8 kHz";
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<float>& samples = read->channelSamples[static_cast<size_t>(channel)];
        // The lengths must agree first, since the loop below reads the render's buffer up to the
        // file's frame count.
        if (static_cast<int64_t>(samples.size()) != render.buffer->frameLength())
            return ::testing::AssertionFailure() << path.toStdString() << " has " << samples.size() << " frames";
        const float* expected = render.buffer->channel(channel);
        for (size_t frame = 0; frame < samples.size(); ++frame) {
            // A difference equal to the tolerance passes, so a tolerance of 0 asks for identical
            // samples.
            if (std::abs(samples[frame] - expected[frame]) > tolerance)
                return ::testing::AssertionFailure() << path.toStdString() << " differs at frame " << frame;
        }
    }
    return ::testing::AssertionSuccess();
}

// Manual runs are awaited through isExporting with manualRunsEnd(). Automatic runs don't touch
// that flag, so they are awaited through the mark on a render with marked().
class ExportTest : public MainStateFixture {
protected:
    QString chosen;

    // The state has to exist before its folder and sample can be set. Exports then go to a folder
    // named after the sample, inside the chosen one.
    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
        // A chosen output folder and a sample whose name needs making safe.
        chosen = temporary.filePath("Chosen");
        state->renderExport().setOutputFolderURL(chosen);
        state->renderExport().setHasCustomOutputFolder(true);
        state->sourcePanel().setSource(sample("Drum: Loop 1.wav"));
    }

    // Written out by hand so that the naming rule is tested too: the colon becomes a hyphen and
    // the .wav ending is dropped.
    QString exportFolder() const { return QDir(chosen).filePath("Drum- Loop 1"); }

    // Preferences live in the shared store, so a value set here also holds for the later runs of
    // the same test.
    static void setPreference(const std::string& key, nlohmann::json value)
    {
        PreferenceStore::shared().setValue(key, std::move(value));
    }

    // The render as the columns hold it now.
    SoundItem current(const SoundItem& render) const { return state->renderColumns().renderWithColumn(render.id)->first; }

    // Turns the event loop until no manual run is left, for at most a minute. It counts on the
    // export call having set isExporting before returning; otherwise the wait would end at once,
    // with nothing written.
    bool manualRunsEnd() const
    {
        return QTest::qWaitFor([&] { return !state->renderExport().isExporting(); }, 60000);
    }

    // The render must be in the columns throughout, because current() dereferences the lookup
    // without checking it.
    bool marked(const SoundItem& render) const
    {
        return QTest::qWaitFor([&] { return current(render).isExported; }, 60000);
    }
};

TEST_F(ExportTest, EveryFormatAndSampleSizeIsWrittenAsTheSettingsSay)
{
    struct Case {
        const char* format;
        const char* bitDepth;
        const char* extension;
        int majorFormat;
        int subtype;
        // Two steps of the sample size: 16 bits have steps of 1/32768, so 1/16384, and 24 bits
        // have steps of 1/8388608, so 1/4194304. Floats must come back unchanged.
        float tolerance;
    };
    const Case cases[] = {
        { "wav", "sixteen", "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 1.0f / 16384 },
        { "wav", "twentyFour", "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_24, 1.0f / 4194304 },
        { "wav", "thirtyTwoFloat", "wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, 0 },
        { "aif", "sixteen", "aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, 1.0f / 16384 },
        { "aif", "twentyFour", "aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_24, 1.0f / 4194304 },
        { "aif", "thirtyTwoFloat", "aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, 0 },
        { "mp3", "eight", "aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, 1.0f / 16384 }, // unknown texts: the defaults
    };
    // Each row gets the next number, so rows with the same extension don't compete for a name: the
    // third row writes "3.tone.wav", with no counter added.
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.format) + " " + row.bitDepth);
        setPreference("exportFormat", row.format);
        setPreference("exportBitDepth", row.bitDepth);
        const SoundItem render = numbered("tone", { ++index }, 1, 0.5f);
        // The render goes into the columns as well as to the export, because the run leaves its
        // mark and path on the copy held there.
        state->renderColumns().setColumns({ { render } });
        state->renderExport().exportSounds({ render });
        ASSERT_TRUE(manualRunsEnd());
        const QString path
            = QDir(exportFolder()).filePath(QString("generation 1/%1.tone.%2").arg(index).arg(row.extension));
        EXPECT_EQ(current(render).exportedURL, path);
        const std::optional<ReadBack> read = readBack(path);
        ASSERT_TRUE(read);
        // The type mask picks the container out of the format word and the sub mask the sample
        // encoding. Byte order bits belong to neither, so they don't affect the comparison.
        EXPECT_EQ(read->format & SF_FORMAT_TYPEMASK, row.majorFormat);
        EXPECT_EQ(read->format & SF_FORMAT_SUBMASK, row.subtype);
        EXPECT_TRUE(holdsAudioOf(path, render, row.tolerance));
    }
}

TEST_F(ExportTest, TheCommandsWriteTheirRendersInColumnOrderAndNeverOverwrite)
{
    // Column 1 holds a twin of a: the same numbers and title.
    const SoundItem a = numbered("kick", { 1, 1 }, 1, 0.1f);
    const SoundItem b = numbered("kick", { 1, 2 }, 1, 0.2f);
    const SoundItem c = numbered("kick", { 1, 3 }, 1, 0.3f);
    const SoundItem d = numbered("kick", { 2, 1 }, 2, 0.4f);
    const SoundItem twin = numbered("kick", { 1, 1 }, 1, 0.5f);
    // The levels all differ, so the audio tells a from its twin where the file names can't.
    state->renderColumns().setColumns({ { a, b, c }, { d, twin } });

    state->renderExport().exportColumn();
    EXPECT_FALSE(state->renderExport().isExporting()) << "no render selected: nothing to export";
    state->renderExport().exportSelected();
    EXPECT_FALSE(state->renderExport().isExporting()) << "nothing selected";

    // Export Column: the whole column of the selected render, unselected ones too.
    state->renderColumns().setSelectedSoundID(b.id);
    state->renderColumns().setSelectedSoundIDs({ b.id });
    // The flag and the command are read together inside the signal, so the command must already be
    // right when the change is announced. The connection lasts for the whole test, so the list is
    // compared before the next run adds to it.
    std::vector<std::pair<bool, bool>> exportingAndEnabled;
    QObject::connect(&state->renderExport(), &RenderExport::isExportingChanged,
        [&] { exportingAndEnabled.emplace_back(state->renderExport().isExporting(), commands.canRun(CommandID::exportAll)); });
    state->renderExport().exportColumn();
    ASSERT_TRUE(manualRunsEnd());
    // Exactly two changes for three renders: the flag follows the run, not the single files.
    EXPECT_EQ(exportingAndEnabled, (std::vector<std::pair<bool, bool>> { { true, false }, { false, true } }))
        << "the commands wait for the run";
    const QDir generation1(QDir(exportFolder()).filePath("generation 1"));
    for (const SoundItem& render : { a, b, c }) {
        // With numbers { 1, 2 } the name is "1.2.kick.aif". No preference has been set yet in this
        // test, so numbers come first and each generation has its folder.
        const QString path = generation1.filePath(QString("1.%1.kick.aif").arg(render.numbers[1]));
        EXPECT_EQ(current(render).exportedURL, path);
        EXPECT_TRUE(current(render).isExported);
        EXPECT_TRUE(holdsAudioOf(path, render, 1.0f / 16384));
    }
    EXPECT_FALSE(current(d).isExported);
    // The twin has the numbers and title of a, so a mark given by name instead of by id would show
    // up here.
    EXPECT_FALSE(current(twin).isExported);

    // Export Selected, numbers after the title, no generation folders: the left
    // column's render is written first, so its twin gets the counter.
    setPreference("numberingPosition", "after");
    setPreference("exportSubfolders", false);
    state->renderColumns().setSelectedSoundID(twin.id);
    state->renderColumns().setSelectedSoundIDs({ twin.id, a.id });
    state->renderExport().exportSelected();
    ASSERT_TRUE(manualRunsEnd());
    const QDir folder(exportFolder());
    EXPECT_EQ(current(a).exportedURL, folder.filePath("kick.1.1.aif")) << "the latest file is remembered";
    // The counter begins at 2 and stands before the extension; the first file of that name carries
    // none.
    EXPECT_EQ(current(twin).exportedURL, folder.filePath("kick.1.1 (2).aif"));
    EXPECT_TRUE(holdsAudioOf(folder.filePath("kick.1.1 (2).aif"), twin, 1.0f / 16384));
    EXPECT_FALSE(current(d).isExported);

    // Export All: column by column, top to bottom; every taken name gets a counter.
    state->renderExport().exportAll();
    ASSERT_TRUE(manualRunsEnd());
    // The order is a, b, c, d, twin. The plain name and (2) are taken by the run before, so a gets
    // (3), b and d find their names free, and the twin, coming last, gets (4).
    EXPECT_EQ(current(a).exportedURL, folder.filePath("kick.1.1 (3).aif"));
    EXPECT_EQ(current(b).exportedURL, folder.filePath("kick.1.2.aif"));
    EXPECT_EQ(current(d).exportedURL, folder.filePath("kick.2.1.aif"));
    EXPECT_EQ(current(twin).exportedURL, folder.filePath("kick.1.1 (4).aif"));
    EXPECT_TRUE(holdsAudioOf(folder.filePath("kick.1.1 (4).aif"), twin, 1.0f / 16384));
    EXPECT_TRUE(holdsAudioOf(generation1.filePath("1.1.kick.aif"), a, 1.0f / 16384)) << "never overwritten";
}

// What cannot be written is printed and shown in the window, once per run with
// every line; the rest is written and marked.
TEST_F(ExportTest, WhatCannotBeWrittenIsPrintedAndShownAndTheRestIsMarked)
{
    SoundItem silent = numbered("silent", { 1, 2 }, 1, 0);
    // Without a buffer there is nothing to write, so this render fails by itself, while its
    // neighbours in the column can still be written.
    silent.buffer = nullptr;
    const SoundItem first = numbered("kick", { 1, 1 }, 1, 0.2f);
    const SoundItem last = numbered("kick", { 1, 3 }, 1, 0.3f);
    const SoundItem blocked = numbered("snare", { 2, 1 }, 2, 0.4f);
    state->renderColumns().setColumns({ { first, silent, last }, { blocked } });
    // A file where generation 2's folder would go: that folder cannot be made.
    ASSERT_TRUE(QDir().mkpath(exportFolder()));
    // An empty file is enough: a folder can't be made under a name that a file already has.
    QFile occupier(QDir(exportFolder()).filePath("generation 2"));
    ASSERT_TRUE(occupier.open(QIODevice::WriteOnly));
    occupier.close();

    struct Case {
        bool manual;
        std::string prefix;
    };
    // The same renders go through a manual and an automatic run, which should differ only in the
    // prefix of the lines and in isExporting.
    for (const Case& run : { Case { true, "Failed to export " }, Case { false, "Auto export failed for " } }) {
        SCOPED_TRACE(run.prefix);
        // Puts the unmarked copies back. Otherwise the marks of the first run would satisfy the
        // wait and the checks of the second.
        state->renderColumns().setColumns({ { first, silent, last }, { blocked } });
        QSignalSpy exporting(&state->renderExport(), &RenderExport::isExportingChanged);
        // Made anew for each run, so that the count of alerts below covers this run alone.
        RecordingAlertPresenter alerts;
        // Capturing starts before the run, since a line printed earlier would be missed.
        testing::internal::CaptureStdout();
        if (run.manual) {
            state->renderExport().exportAll();
            ASSERT_TRUE(manualRunsEnd());
        } else {
            state->renderExport().autoExportGeneration({ first, silent, last, blocked });
            // The flag can't tell when this run ends, so the wait is for the last render that can
            // be written. The checks below need the lines and the alert to be out by then.
            EXPECT_FALSE(state->renderExport().isExporting());
            ASSERT_TRUE(marked(last));
        }
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << printed.toStdString();
        // Only the start is compared, which leaves the wording of the reason open. The line for
        // the blocked folder is compared in full, with the system's own reason at its end.
        EXPECT_TRUE(lines[0].startsWith(QString::fromStdString(run.prefix + "1.2.silent: ")));
        EXPECT_EQ(lines[1].toStdString(),
            run.prefix + "2.1.snare: The folder \"generation 2\" could not be made: File exists.");
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, FailureNotices::exportHeading());
        // Both failures share one alert, whose text is the printed lines in the same order.
        EXPECT_EQ(alerts.alerts[0].informativeText, lines.join('\n'));
        EXPECT_EQ(exporting.count(), run.manual ? 2 : 0) << "an automatic run leaves isExporting alone";
        EXPECT_TRUE(current(first).isExported);
        EXPECT_TRUE(current(last).isExported);
        EXPECT_FALSE(current(silent).isExported);
        EXPECT_FALSE(current(silent).exportedURL);
        EXPECT_FALSE(current(blocked).isExported);
    }
}

TEST_F(ExportTest, ARunWritesWhereTheOutputFolderPointedWhenItStarted)
{
    const SoundItem render = numbered("kick", { 1, 1 }, 1, 0.2f);
    state->renderColumns().setColumns({ { render } });
    // The run has to take its folder and its renders at this call, because both are changed before
    // it is awaited.
    state->renderExport().exportAll();
    // Moved, and the render deleted, while the run writes.
    state->renderExport().setOutputFolderURL(temporary.filePath("Elsewhere"));
    state->renderColumns().setColumns({});
    ASSERT_TRUE(manualRunsEnd());
    // The file is looked up by path, since the deleted render has no entry left that could hold an
    // exportedURL.
    EXPECT_TRUE(QFile::exists(QDir(exportFolder()).filePath("generation 1/1.1.kick.aif")));
    EXPECT_FALSE(QFile::exists(temporary.filePath("Elsewhere")));
    // Marking a render that is gone must not bring it back into the columns.
    EXPECT_TRUE(state->renderColumns().columns().empty());
}

TEST_F(ExportTest, ATitleNeverTakesItsFileOutOfTheFolder)
{
    // The null character is appended separately because a string literal would end at it. Slashes,
    // colon and null each become a hyphen and the dots stay: "1", a dot, "..-up-and-out-x", then
    // ".aif".
    const SoundItem render = numbered(QString("../up/and:out") + QChar(0) + "x", { 1 }, 1, 0.2f);
    state->renderColumns().setColumns({ { render } });
    state->renderExport().exportAll();
    ASSERT_TRUE(manualRunsEnd());
    const QString expected = QDir(exportFolder()).filePath("generation 1/1...-up-and-out-x.aif");
    EXPECT_EQ(current(render).exportedURL, expected);
    EXPECT_TRUE(holdsAudioOf(expected, render, 1.0f / 16384));
}

TEST_F(ExportTest, OverlappingRunsWriteEveryRenderToAFileOfItsOwn)
{
    // Three runs of 20 renders each, with the same 20 names in every run, each
    // render with a level of its own; 32-bit float so that files compare exactly.
    setPreference("exportBitDepth", "thirtyTwoFloat");
    // Without generation folders all sixty files land in one folder, where three renders want each
    // name.
    setPreference("exportSubfolders", false);
    RenderColumns::Columns columns(3);
    for (int run = 0; run < 3; ++run) {
        // Levels run from 0.01 for the first render of run 0 to 0.60 for the last of run 2, so no
        // two files hold the same audio.
        for (int index = 0; index < 20; ++index)
            columns[static_cast<size_t>(run)].push_back(
                numbered("take", { index + 1 }, 1, static_cast<float>(run * 20 + index + 1) / 100));
    }
    state->renderColumns().setColumns(columns);

    // Each change of isExporting, with how many manual runs had started and
    // how many of their renders were marked at that moment. A run may end
    // before the next one starts; isExporting may only go false once every
    // manual run started so far has ended.
    struct Change {
        bool exporting;
        int started;
        int marked;
        // EXPECT_EQ compares the last change as a whole, which needs this operator.
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    int started = 0;
    QObject::connect(&state->renderExport(), &RenderExport::isExportingChanged, [&] {
        int marked = 0;
        // Only columns 0 and 1 are exported by hand. Column 2 belongs to the automatic run, which
        // isExporting doesn't follow.
        for (size_t run : { 0u, 1u }) {
            for (const SoundItem& render : state->renderColumns().columns()[run])
                marked += render.isExported ? 1 : 0;
        }
        changes.push_back({ state->renderExport().isExporting(), started, marked });
    });
    // Counted before the call, because isExporting can already change while the call is running.
    ++started;
    state->renderExport().exportSounds(columns[0]);
    state->renderExport().autoExportGeneration(columns[2]);
    ++started;
    state->renderExport().exportSounds(columns[1]);
    // Both conditions are needed: the flag says nothing about the automatic run, and the marks
    // alone don't show that the flag has gone back to false.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const std::vector<SoundItem>& column : state->renderColumns().columns())
                for (const SoundItem& render : column)
                    if (!render.isExported)
                        return false;
            return !state->renderExport().isExporting();
        },
        120000));

    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), (Change { false, 2, 40 }));
    for (const Change& change : changes) {
        if (!change.exporting) {
            // If the first run ends before the second starts, { false, 1, 20 } is fine; { false,
            // 2, 20 } would mean the flag fell with the second run unfinished.
            EXPECT_EQ(change.marked, 20 * change.started) << "isExporting went false while a manual run wrote";
        }
    }
    // A set drops repeats, so a size of 60 below proves that no two renders remember the same
    // file.
    std::set<QString> files;
    for (const std::vector<SoundItem>& column : state->renderColumns().columns()) {
        for (const SoundItem& render : column) {
            ASSERT_TRUE(render.exportedURL);
            files.insert(*render.exportedURL);
            // Compared with a tolerance of 0, so a file overwritten by another run's render of the
            // same name fails on its level.
            EXPECT_TRUE(holdsAudioOf(*render.exportedURL, render, 0)) << render.exportedURL->toStdString();
        }
    }
    EXPECT_EQ(files.size(), 60u);
    // As many files as renders, so no run left an extra one beside those remembered.
    EXPECT_EQ(QDir(exportFolder()).entryList(QDir::Files).size(), 60);
}

} // namespace
