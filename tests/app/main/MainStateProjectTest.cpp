// The window's side of project documents: a save reopened into a fresh window,
// what an apply clamps and keeps, the missing sample, a sample that came from a
// render, unexported renders and the shut-down.

#include "MainStateTestSupport.h"

#include "app/document/SlotCapture.h"
#include "app/evolve/EvolveSession.h"
#include "app/project/ProjectController.h"
#include "chain/LFOState.h"
#include "core/Tempo.h"
#include "hosting/audiounit/AUPluginBackend.h"
#include "support/DocumentsAtTheCounts.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"

#include <QCoro/QCoroFuture>

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

using namespace MainStateTest;

namespace {

// Tests how a window's live state becomes a project document and comes back from one. The helpers
// at the top build slot records and sample references by hand, and the fixture opens a window
// state whose binding supplies the hooks that a ProjectController works through. Data goes from
// the panels, chain, LFO curves, Evolve settings and shared tempo into a ProjectFile, onto disk,
// and back through an open or a direct apply. Most tests compare fingerprints of documents, while
// alerts and file dialogs are scripted so that nobody has to answer them. The tempo and the
// terminating flag are shared by the whole process, so the fixture sets them back around the
// tests.
PluginSlotData missingVST3Record(const std::string& name, const std::string& kind = "effect")
{
    PluginSlotData record;
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = kind;
    identity.name = name;
    identity.manufacturer = "Nobody";
    identity.vst3ClassID = "ABC";
    identity.vst3Path = "/nowhere/" + name + ".vst3";
    record.identity = identity;
    return record;
}

// Captures the record from a live module slot, so it carries what a real save would hold. The loop
// target is written into the record afterwards and passes no setter, which lets a test hand the
// apply a value out of range, such as 5 for the third slot.
PluginSlotData moduleRecord(ModuleType type, const std::string& name, int64_t loopBackTo = 0)
{
    PluginSlotData record = makeSlotData(*EvolutionTest::moduleSlot(type, name), false);
    record.loopBackTo = loopBackTo;
    return record;
}

// The path can vary but the file name stays Kick.wav, so messages can still name the sample when
// the path is empty.
SampleRef goneSample(const std::string& path = "/gone/Kick.wav")
{
    return SampleRef { .path = path, .relativePath = std::nullopt, .fileName = "Kick.wav", .duration = 2 };
}

// Gives each test a window that has already appeared and a tempo of 120. A test that needs another
// catalogue or a second window makes a new state over this one.
class ProjectTest : public MainStateFixture {
protected:
    void SetUp() override
    {
        MainStateFixture::SetUp();
        Tempo::shared().setBpm(120);
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    void TearDown() override
    {
        // Both values outlive the window state. A test that sets the tempo to 97 or runs the
        // shut-down would otherwise pass that on to the next test in the process.
        Tempo::shared().setBpm(120);
        AUPluginBackend::setTerminating(false);
    }

    // A fresh window state, shown, with its sampler's pitch slot ready.
    void openWindow()
    {
        // The count must start again before the new state is made. On a second call it would still
        // hold the first window's install, and the wait for exactly 1 would say nothing about the
        // new window.
        projectHookInstalls = 0;
        makeState();
        state->appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    }

    // A chain slot holding the catalogue's module of that type, as a document restores it.
    std::shared_ptr<PluginModuleInstance> addCatalogueModule(ModuleType type)
    {
        // A slot is added only once a descriptor matches, so an unknown type returns null and
        // leaves the chain as it was.
        for (const PluginDescriptor& descriptor : builtInModuleDescriptors(PluginDescriptor::Kind::effect)) {
            if (std::get<ModuleType>(descriptor.source) != type)
                continue;
            auto slot = state->moduleStore().addSlot();
            // Waits for the load to end, so callers can use the slot's backend and tracked
            // parameters at once.
            waitForTask(slot->load(descriptor, false));
            return slot;
        }
        return nullptr;
    }

    // Creating a folder that already exists succeeds, so tests may ask for the same name more than
    // once.
    QString folder(const QString& name) const
    {
        const QString path = temporary.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Goes to the binding directly, without a controller, so the remarks come back as a list to
    // check. The task is waited for, so the document is applied when this returns.
    QStringList apply(ProjectFile document, std::optional<QUrl> url = std::nullopt)
    {
        return waitForTask(state->projectBinding().applyProjectFile(std::move(document), std::move(url)));
    }

    // The bytes of the dirty check, as text for a readable difference.
    static std::string fingerprint(const ProjectFile& document)
    {
        // A document without a fingerprint reads as "none", which shows up plainly in a failed
        // comparison.
        return ProjectController().makeFingerprint(document).value_or("none").toStdString();
    }
    // Passes false, the form that writes no sample file, so taking a fingerprint leaves the disk
    // alone. The URL goes along because the sample's relative path depends on where the document
    // lies.
    static std::string fingerprint(MainState& live, const QUrl& url)
    {
        return fingerprint(live.projectBinding().makeProjectFile(false, url));
    }
};

// Moves a value of nearly every kind away from its default, saves, and reopens twice: from the
// same folder, then from the renamed one. Comparing fingerprints covers the whole document, and
// the single checks beside it make a failure easier to place.
TEST_F(ProjectTest, ASavedDocumentReopensIntoAFreshWindowAsItWasAlsoAfterItsFolderMoved)
{
    const QString project = folder("Project");
    const QString wav = QDir(project).filePath("Kick.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 2, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    state->sourcePanel().setSampleSettings({ .start = 0.25, .end = 1.5, .fadeIn = 0.1, .fadeOut = 0.2, .reversed = true });

    auto filter = addCatalogueModule(ModuleType::filter);
    auto delay = addCatalogueModule(ModuleType::delay);
    // Loop targets count slots from 1, and a slot can go back only to one before it. The delay is
    // the second slot, so 1 is the filter and the only target it can have.
    delay->setLoopBackTo(1);
    delay->setLoopIterations(3);
    const TrackedParameter first = filter->trackedParameters().front();
    // Flips the flag instead of setting a fixed value, so the saved state differs from the
    // module's default whatever that default is.
    filter->tracking().setIncluded(!first.isIncluded, first.id);
    filter->tracking().setLFOIndex(1, first.id);
    filter->tracking().setLFOAmount(-0.4, first.id);
    // The setter takes a whole list, so the curves are copied, changed at index 1 and handed back.
    // The same index is the one the filter's parameter uses and the one selected below.
    std::vector<LFOCurve> curves = state->lfoState().curves();
    curves[1].mode = LFOMode::envelope;
    curves[1].rateMode = LFORateMode::hz;
    curves[1].hz = 3.5;
    curves[1].insertPoint(0.5, 0.2);
    state->lfoState().setCurves(curves);
    state->lfoState().setSelectedIndex(1);
    state->evolveSession().setDeviation(0.31);
    state->evolveSession().setEvolveOptions({ .generations = 4, .pick = EvolveOptions::Pick::last, .samples = 8,
        .input = EvolveOptions::Input::original, .inheritDNA = true });
    Tempo::shared().setBpm(97);
    // Captured before the missing slot is added, so the starting point holds two slots while the
    // chain will hold three. A reopen that mixed up the two would change the fingerprint.
    state->evolveSession().setStartingPoint(
        StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(), *state->sourcePanel().instrument()));
    auto missing = state->moduleStore().addSlot();
    // The slot has no plug-in to load but keeps the record it was given, and that record is what a
    // save has to write back.
    waitForTask(restoreSlotData(*missing, missingVST3Record("Gone"), {}));
    ASSERT_TRUE(missing->missingPluginData());

    const QUrl url = QUrl::fromLocalFile(QDir(project).filePath("Song.evosys"));
    ProjectController saving;
    saving.installHooks(state->projectBinding().projectHooks());
    ASSERT_TRUE(saving.write(url));
    // Taken from the state that was just written. Both reopened windows are measured against this
    // text.
    const std::string saved = fingerprint(*state, url);
    const ProjectFile savedDocument = state->projectBinding().makeProjectFile(false, url);
    EXPECT_EQ(savedDocument.source.sample->relativePath, "Kick.wav");
    EXPECT_EQ(savedDocument.source.sampleEnd, 1.5);

    // Each reopening starts from a new window state and a tempo of 120, so the 97 found afterwards
    // can only have come from the document. A fatal assertion inside the lambda leaves only the
    // lambda, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto reopen = [&](const QUrl& documentURL) {
        Tempo::shared().setBpm(120);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // Made after the window has opened, so the count below covers the alerts of the open
        // alone.
        RecordingAlertPresenter alerts;
        ProjectController opening;
        opening.installHooks(state->projectBinding().projectHooks());
        waitForTask(opening.open(documentURL, false));
        ASSERT_EQ(alerts.alerts.size(), 1u) << "only the remark of the missing plug-in";
        EXPECT_TRUE(alerts.alerts[0].informativeText.contains("Gone")) << alerts.alerts[0].informativeText.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(reopen(url));
    EXPECT_EQ(fingerprint(*state, url), saved);
    EXPECT_EQ(Tempo::shared().bpm(), 97);
    EXPECT_EQ(state->moduleStore().plugins()[1]->loopBackTo(), 1);
    EXPECT_EQ(state->moduleStore().plugins()[0]->trackedParameters().front().lfoIndex, 1);

    const QString moved = temporary.filePath("Moved");
    // The document and Kick.wav move together, which leaves the saved absolute path pointing at
    // nothing. The sample can then be found only through its path relative to the document.
    ASSERT_TRUE(QDir().rename(project, moved));
    const QUrl movedURL = QUrl::fromLocalFile(QDir(moved).filePath("Song.evosys"));
    ASSERT_NO_FATAL_FAILURE(reopen(movedURL));
    ASSERT_TRUE(state->sourcePanel().source());
    EXPECT_EQ(state->sourcePanel().source()->fileURL, QDir(moved).filePath("Kick.wav"));
    ProjectFile reopened = state->projectBinding().makeProjectFile(false, movedURL);
    // The absolute path is the one value that should differ after the move. Putting the old one
    // back lets the rest of the document be compared with the fingerprint of the first save.
    reopened.source.sample->path = savedDocument.source.sample->path;
    EXPECT_EQ(fingerprint(reopened), saved);
}

// The future is taken by value, so the coroutine keeps its own handle while it is suspended. Each
// call makes a separate backend, so slots released by the same future share nothing.
QCoro::Task<std::shared_ptr<PluginBackend>> backendOnceLetGo(QFuture<void> letGo)
{
    co_await letGo;
    co_return std::make_shared<ScriptedBackend>(numberedParameters(2));
}

// A hosted plug-in that takes its time to load holds nothing up: the document
// is in place at once with the slot loading under the plug-in's name (an
// Evolve would say so), and a save meanwhile writes the slot's record as it
// was read. Once the plug-in has loaded, the slot holds the record's settings
// and the document is unedited, unless the user changed something meanwhile.
TEST_F(ProjectTest, ADocumentIsInPlaceWhileItsPluginLoadsAndStaysUnedited)
{
    const PluginDescriptor slow = vst3Descriptor("Slow");
    // Replaces the fixture's window with one whose effect catalogue also offers "Slow". The record
    // has to match an offered plug-in to be loaded, as otherwise it would be treated as missing.
    // The inner lambda holds its own copy of the descriptor.
    makeState([&slow](MainState::Setup& setup) {
        setup.effectDescriptors = [slow] {
            std::vector<PluginDescriptor> descriptors = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
            descriptors.push_back(slow);
            return descriptors;
        };
    });
    state->appear();
    PluginSlotData record;
    record.identity = makePluginIdentity(slow);
    record.feedbackIterations = 3;
    record.isEnabled = false;
    // The record names parameters by text. The "1" here is the backend's parameter 1, whose value
    // of 0.25 is checked once the load has ended.
    TrackedParameterData lit;
    lit.id = "1";
    lit.name = "P1";
    lit.value = 0.25;
    record.trackedParameters = { lit };
    ProjectFile document;
    document.effectChain.plugins = { record, moduleRecord(ModuleType::amplitude, "Amplitude") };
    const QString path = temporary.filePath("Slow.evosys");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.encoded());
    }
    // The expected record is taken after one pass through the reader, so the later comparison is
    // with what the open really saw and not with the record built by hand above.
    const nlohmann::json asRead = ProjectFile::read(path).effectChain.plugins.at(0).toJson();

    // Both rounds use the same window, so the second open also has to replace the loaded chain
    // that the first one left behind.
    for (const bool editMeanwhile : { false, true }) {
        SCOPED_TRACE(editMeanwhile ? "an edit meanwhile" : "nobody edits");
        // Holds the load open for as long as the test wants. The backend's coroutine waits on this
        // future, so the slot cannot finish loading before finish() is called.
        QPromise<void> letGo;
        letGo.start();
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
            [future = letGo.future()](PluginDescriptor) { return backendOnceLetGo(future); });
        ProjectController controller;
        controller.installHooks(state->projectBinding().projectHooks());
        RecordingAlertPresenter alerts;
        waitForTask(controller.open(QUrl::fromLocalFile(path), false));

        const ModuleStore::Slots& chain = state->moduleStore().plugins();
        ASSERT_EQ(chain.size(), 2u);
        // A shared pointer of its own keeps the slot within reach while the chain is watched
        // through a reference.
        const std::shared_ptr<PluginModuleInstance> loading = chain[0];
        EXPECT_TRUE(loading->isLoading());
        EXPECT_EQ(loading->displayName(), "Slow");
        EXPECT_TRUE(chain[1]->backend()) << "a built-in module is restored at once";
        // Only the hosted slot counts as loading. The amplitude module behind it already has its
        // backend.
        EXPECT_EQ(stillLoadingLines(chain).size(), 1u);
        EXPECT_EQ(controller.title(), QStringLiteral("Slow \u2014 Tidewhelk"));
        // The dirty mark is worked out when asked for, so the refresh must come before the
        // question. A slot that is still loading has to count as the record it was read from, or
        // the document would look edited straight after opening.
        controller.refreshDirtyState();
        EXPECT_FALSE(controller.isDirty());
        const QString copy = temporary.filePath("Copy.evosys");
        ASSERT_TRUE(controller.write(QUrl::fromLocalFile(copy)));
        // Compares the dumped JSON, so a failure shows the two records as text. The slot has no
        // backend yet, so only the kept record can supply these values.
        EXPECT_EQ(ProjectFile::read(copy).effectChain.plugins.at(0).toJson().dump(), asRead.dump());

        // The edit falls between the open and the end of the load. Finishing the load must keep an
        // unedited document clean, yet must not take this change into the clean state.
        if (editMeanwhile)
            state->evolveSession().setDeviation(0.9);
        letGo.finish();
        // Finishing the promise only lets the coroutine go on. The slot is filled while the event
        // loop turns, so the test has to wait for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loading->isLoading(); }));
        ASSERT_TRUE(loading->backend());
        EXPECT_EQ(loading->feedbackIterations(), 3);
        EXPECT_FALSE(loading->isEnabled());
        // The backend has two parameters, but the record tracked one, and the record decides.
        ASSERT_EQ(loading->trackedParameters().size(), 1u);
        EXPECT_EQ(loading->backend()->normalizedValue(1), 0.25);
        controller.refreshDirtyState();
        EXPECT_EQ(controller.isDirty(), editMeanwhile);
        EXPECT_TRUE(alerts.alerts.empty());
    }
}

// Pushes values past both ends of their ranges and makes every kind of plug-in slot go missing at
// once, to check the limits and the order of the remarks in one apply.
TEST_F(ProjectTest, AnApplyClampsItsValuesAndGivesTheRemarksInSlotOrder)
{
    ProjectFile document;
    document.evolve.deviation = 1.5;
    document.evolve.bpm = 1000;
    // Three curves are fewer than the eight the window keeps. The third must arrive with its rate
    // of 7, and the other five are filled with default curves.
    document.lfo.curves = std::vector<LFOCurveData>(3);
    document.lfo.curves[2].hz = 7;
    document.lfo.curves[2].rateMode = LFORateMode::hz;
    document.lfo.selectedIndex = 12;
    // A slot at index n can loop back to slot n at the furthest, counting from 1. The filter at
    // index 0 asks for 3 and gets 0, which means no loop, while the delay at index 2 asks for 5
    // and gets 2.
    document.effectChain.plugins = { moduleRecord(ModuleType::filter, "Filter", 3), missingVST3Record("Gone"),
        moduleRecord(ModuleType::delay, "Delay", 5) };
    document.source.mode = SourceData::Mode::instrument;
    document.source.instrument = missingVST3Record("GoneSynth", "instrument");
    document.source.samplerPitch = missingVST3Record("GonePitch");
    document.source.sample = goneSample();

    // Answers are button positions counted from 0. The presenter must stand ready before the
    // apply, because the missing sample asks its question while the apply is running.
    RecordingAlertPresenter alerts({ 1 }); // Continue Without
    const QStringList remarks = apply(document);

    // The chain comes first, then the instrument, the sampler's pitch and last the sample.
    ASSERT_EQ(remarks.size(), 4);
    // "Gone" is also the beginning of "GoneSynth", so finding it alone would not show that the
    // chain's plug-in came first.
    EXPECT_TRUE(remarks[0].contains("Gone") && !remarks[0].contains("GoneSynth")) << remarks[0].toStdString();
    EXPECT_TRUE(remarks[1].contains("GoneSynth")) << remarks[1].toStdString();
    EXPECT_TRUE(remarks[2].contains("GonePitch")) << remarks[2].toStdString();
    EXPECT_EQ(remarks[3], "The sample Kick.wav was not found. The project still remembers where it was: /gone/Kick.wav");

    // Upper limits: a Deviation of 1.5 becomes 1, a tempo of 1000 becomes 400, and the selected
    // index 12 becomes 7, the last of eight curves.
    EXPECT_EQ(state->evolveSession().deviation(), 1);
    EXPECT_EQ(Tempo::shared().bpm(), 400);
    ASSERT_EQ(state->lfoState().curves().size(), 8u);
    EXPECT_EQ(state->lfoState().curves()[2].hz, 7);
    for (size_t i = 3; i < 8; ++i)
        EXPECT_EQ(state->lfoState().curves()[i], LFOCurve {}) << i;
    EXPECT_EQ(state->lfoState().selectedIndex(), 7);
    const ModuleStore::Slots& chain = state->moduleStore().plugins();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0]->loopBackTo(), 0);
    EXPECT_EQ(chain[2]->loopBackTo(), 2);
    // The sampler's pitch slot is not left empty as a chain slot would be. Its missing plug-in is
    // replaced by a working module and still earns its remark.
    ASSERT_TRUE(state->sourcePanel().samplerPitch()->descriptor()) << "the built-in Pitch module stands in";
    EXPECT_EQ(state->sourcePanel().samplerPitch()->descriptor()->format, PluginDescriptor::Format::module);
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::instrument);
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::effectChain);
    // After an apply the first slot of the chain is selected and the keyboard works on the chain.
    EXPECT_EQ(state->chainPanel().selectedModuleID(), chain[0]->id());

    // The same document again with values below the range: a tempo of 10 becomes 20 and an index
    // of -3 becomes 0.
    document.evolve.bpm = 10;
    document.lfo.selectedIndex = -3;
    // An empty source has no sample to look for, so no second answer is needed from the presenter,
    // whose one answer is used up. It also has no instrument, which must clear the record kept
    // from the first apply.
    document.source = {};
    apply(document);
    EXPECT_EQ(Tempo::shared().bpm(), 20);
    EXPECT_EQ(state->lfoState().selectedIndex(), 0);
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);
    EXPECT_FALSE(state->sourcePanel().instrument()->missingPluginData()) << "no instrument in the document empties the slot";
}

// Applies a document to a window with both panels locked, then unlocks only the chain. Values that
// belong to neither panel, such as the Deviation, must be taken over all the same.
TEST_F(ProjectTest, LockedPanelsKeepTheirContent)
{
    const QString wav = temporary.filePath("Kick.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 0.5, 8000));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    auto filter = addModule(ModuleType::filter, "Filter");
    filter->setFeedbackIterations(3);
    // The document below asks for the sample mode by default, so finding the instrument mode
    // afterwards shows that the lock held.
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    state->chainPanel().setEffectChainLocked(true);
    state->sourcePanel().setSourcePanelLocked(true);

    ProjectFile document;
    document.evolve.deviation = 0.5;
    document.effectChain.plugins = { moduleRecord(ModuleType::delay, "Delay") };
    RecordingAlertPresenter alerts;
    EXPECT_TRUE(apply(document).isEmpty());

    // Compares pointers, so a slot rebuilt with equal settings would fail here. The locked chain
    // must keep the very same slot.
    EXPECT_EQ(state->moduleStore().plugins(), ModuleStore::Slots { filter });
    EXPECT_EQ(filter->feedbackIterations(), 3);
    EXPECT_TRUE(state->sourcePanel().source());
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::instrument);
    EXPECT_EQ(state->evolveSession().deviation(), 0.5);
    EXPECT_EQ(state->chainPanel().selectedModuleID(), filter->id());
    EXPECT_TRUE(alerts.alerts.empty());

    // One lock is released and the other kept, which shows that the two are asked about
    // separately.
    state->chainPanel().setEffectChainLocked(false);
    apply(document);
    ASSERT_EQ(state->moduleStore().plugins().size(), 1u);
    EXPECT_EQ(state->moduleStore().plugins()[0]->descriptor()->name, "Delay");
    EXPECT_TRUE(state->sourcePanel().source()) << "the source panel is still locked";
}

// How a document's sample is found again, table by table of the user's answers.
TEST_F(ProjectTest, AMissingSampleIsLocatedOrRememberedWithOneRemark)
{
    // Only the spelling of the extension is unusual, so this file shows that upper case is
    // accepted.
    const QString located = temporary.filePath("Located.AIF");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(located, 1, 8000));
    const QString mp3 = temporary.filePath("Kick.mp3");
    // Written by the same function as the file above, so its content is no obstacle. The name
    // alone must lead to the refusal.
    ASSERT_TRUE(EvolutionTest::writeSineWAV(mp3, 1, 8000));
    const QString pipe = temporary.filePath("Pipe.wav");
    // A named pipe with a fitting extension. Opening one to read waits until somebody writes, so
    // it has to be turned away before it is opened or the apply would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString broken = temporary.filePath("Broken.wav");
    {
        // This one is a regular file with a fitting name and fails only when it is decoded. That
        // is why its remark is about reading the sample and not about finding it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a sound");
    }
    const QString notFound
        = "The sample Kick.wav was not found. The project still remembers where it was: /gone/Kick.wav";

    // The answers are button positions in the alert, 0 for locating and 1 for going on without. An
    // empty choice stands for a file dialog that was cancelled, and the last field is only the
    // beginning of the remark because the reason follows it.
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::optional<QString> chosen;
        bool loaded;
        QString remarkStart;
    };
    const std::vector<Case> cases {
        { "continue without", { 1 }, std::nullopt, false, notFound },
        { "locate, then cancel", { 0 }, std::nullopt, false, notFound },
        { "upper-case AIF", { 0 }, located, true, {} },
        { "MP3", { 0 }, mp3, false, notFound },
        { "pipe", { 0 }, pipe, false, notFound },
        { "undecodable", { 0 }, broken, false, "Could not read the sample Kick.wav: " },
    };
    // The rows share one window. The row after the successful AIF therefore also checks that a
    // loaded sample is cleared when the next document's sample stays missing.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingAlertPresenter alerts(row.answers);
        ScriptedFileDialogs dialogs({ row.chosen });
        ProjectFile document;
        document.source.sample = goneSample();
        // Far beyond the located file, which lasts 1 second, so the end must come back as the
        // file's own duration.
        document.source.sampleEnd = 99;
        const QStringList remarks = apply(document);

        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, "Can't find the sample \"Kick.wav\"");
        EXPECT_EQ(alerts.alerts[0].informativeText, "It was last at /gone/Kick.wav.");
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Locate…", "Continue Without" }));
        // The file dialog opens only after "Locate…" was chosen. A refused file leads to a remark
        // and not to a second dialog.
        EXPECT_EQ(dialogs.requests.size(), row.answers.front() == 0 ? 1u : 0u);
        if (!dialogs.requests.empty()) {
            EXPECT_EQ(dialogs.requests[0].title, "Find Kick.wav");
        }
        EXPECT_EQ(state->sourcePanel().source().has_value(), row.loaded);
        if (row.loaded) {
            EXPECT_TRUE(remarks.isEmpty());
            EXPECT_FALSE(state->sourcePanel().missingSample());
            EXPECT_EQ(state->sourcePanel().sampleSettings().end, state->sourcePanel().source()->duration) << "clamped to the file";
            // The output folder follows the name of the file that was chosen, not the name the
            // document remembered.
            EXPECT_EQ(state->renderExport().outputFolderURL(), QDir(desktop()).filePath("Tidewhelk - Located"));
        } else {
            ASSERT_EQ(remarks.size(), 1);
            EXPECT_TRUE(remarks[0].startsWith(row.remarkStart)) << remarks[0].toStdString();
            // The reference must stay as it came, whichever way the search failed. Otherwise
            // saving a project while its sample is away would lose the place for good.
            EXPECT_EQ(state->sourcePanel().missingSample(), goneSample());
            EXPECT_EQ(state->projectBinding().makeProjectFile(true, std::nullopt).source.sample, goneSample())
                << "the reference survives a save";
        }
    }

    // A sample saved without a file always asks, naming no place.
    RecordingAlertPresenter alerts({ 1 });
    ProjectFile document;
    document.source.sample = goneSample("");
    apply(document);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].informativeText, "It was last at .");
}

// A sample taken from a render has no file of its own until a save needs one. The test builds
// documents with and without permission to write, then lets the writing fail.
TEST_F(ProjectTest, ASampleFromARenderIsWrittenOnceIntoSourceWhenSaving)
{
    SoundItem wave = render("Wave");
    state->renderColumns().setColumns({ { wave } });
    state->sourcePanel().useRenderAsSample(wave.id);
    ASSERT_TRUE(state->sourcePanel().source());
    const QString project = folder("Project");
    const QUrl url = QUrl::fromLocalFile(QDir(project).filePath("Song.evosys"));
    const QString source = QDir(desktop()).filePath("Source");

    // With false the document is only described: the sample appears with an empty path and no file
    // is made.
    EXPECT_EQ(state->projectBinding().makeProjectFile(false, url).source.sample->path, "");
    EXPECT_FALSE(QDir(source).exists()) << "the fingerprint writes nothing";

    // The first build writes the file and the second finds it already written. If each build wrote
    // anew, every save would leave another copy, and the count of files below would be 2.
    const ProjectFile first = state->projectBinding().makeProjectFile(true, url);
    const ProjectFile second = state->projectBinding().makeProjectFile(true, url);
    EXPECT_EQ(first.source.sample, second.source.sample);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(first.source.sample->path)).isFile());
    EXPECT_EQ(QFileInfo(QString::fromStdString(first.source.sample->path)).absolutePath(), source);
    EXPECT_TRUE(first.source.sample->relativePath);
    EXPECT_EQ(QDir(source).entryList(QDir::Files).size(), 1);

    // An output folder that cannot hold "Source": one alert, a document without a file.
    SoundItem other = render("Other");
    // A different render is needed here, since the first already has its file and would not have
    // to be written again.
    state->renderColumns().setColumns({ { other } });
    state->sourcePanel().useRenderAsSample(other.id);
    // An ordinary file stands where the output folder should be, so no "Source" folder can be made
    // beneath it. This fails for every user, whereas taking away write permission would not stop a
    // test run as root.
    const QString blocker = temporary.filePath("NotAFolder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    state->renderExport().setOutputFolderURL(blocker);
    RecordingAlertPresenter alerts;
    // The failure costs the document only its reference to the sample. A document is still
    // returned, and the user is told through one alert.
    const ProjectFile failed = state->projectBinding().makeProjectFile(true, url);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "The sample could not be saved with the project.");
    EXPECT_TRUE(alerts.alerts[0].informativeText.startsWith(
        "The sample in the sampler came from a render and could not be written to \"Source\" in the output folder: "));
    EXPECT_EQ(failed.source.sample->path, "");
    EXPECT_FALSE(failed.source.sample->relativePath);
    // The sample must not claim a file that was never written.
    EXPECT_FALSE(state->sourcePanel().source()->fileURL);
}

// The first two renders are left out for different reasons, one because it was exported and the
// other because it holds no audio.
TEST_F(ProjectTest, OnlyRendersWithAudioThatWereNeverExportedCount)
{
    EXPECT_FALSE(state->renderColumns().hasUnexportedRenders());
    SoundItem exported = render("A");
    exported.isExported = true;
    SoundItem silent = render("B");
    silent.buffer.reset();
    state->renderColumns().setColumns({ { exported, silent } });
    EXPECT_FALSE(state->renderColumns().hasUnexportedRenders());
    // The render that counts sits in the second column, so the search has to go past the first
    // one.
    state->renderColumns().setColumns({ { exported }, { render("C") } });
    EXPECT_TRUE(state->renderColumns().hasUnexportedRenders());
}

// A document knows no browser mode, so that tab is saved as the sample mode. The empty instrument
// slot still gets a record, one without an identity.
TEST_F(ProjectTest, TheBrowserTabIsSavedAsTheSampleSource)
{
    state->sourcePanel().setSourceMode(SourceMode::browser);
    const ProjectFile document = state->projectBinding().makeProjectFile(false, std::nullopt);
    EXPECT_EQ(document.source.mode, SourceData::Mode::sample);
    EXPECT_FALSE(document.source.sample);
    EXPECT_TRUE(document.source.instrument);
    EXPECT_FALSE(document.source.instrument->identity);
    EXPECT_TRUE(document.effectChain.modules.empty());
}

// Hosted plug-ins must be let go before the shut-down starts to wait, while built-in modules may
// stay loaded. The editor window and configure mode are switched on first so that there is
// something to close.
TEST_F(ProjectTest, ShutDownUnloadsVST3SlotsBeforeTheWaitAndKeepsBuiltInModules)
{
    auto filter = addModule(ModuleType::filter, "Filter");
    auto hosted = state->moduleStore().addSlot();
    loadHosted(*hosted, "Verb");
    loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
    hosted->setEditorWindowOpen(true);
    hosted->configureMode().setActive(true);

    bool emptiedBeforeTheWait = false;
    // A timer of 0 fires at the first turn of an event loop, and here that turn happens inside the
    // shut-down's own wait. The flag therefore records how the slots stood when the wait began,
    // and it stays false if they were emptied only afterwards.
    QTimer::singleShot(0, state.get(), [&] { emptiedBeforeTheWait = !hosted->descriptor() && !state->sourcePanel().instrument()->descriptor(); });
    state->projectBinding().shutDown();

    EXPECT_TRUE(emptiedBeforeTheWait);
    EXPECT_FALSE(hosted->isEditorWindowOpen());
    EXPECT_FALSE(hosted->configureMode().isActive());
    EXPECT_TRUE(filter->descriptor());
    EXPECT_TRUE(state->sourcePanel().samplerPitch()->descriptor());
    // The flag holds for the whole process, and TearDown clears it for the tests that follow.
    EXPECT_TRUE(AUPluginBackend::isTerminating());
}

// The controller outlives the window at quit: the hooks it keeps answer
// nothing, and touch nothing, once the window's state is gone.
TEST_F(ProjectTest, TheControllersHooksDoNothingOnceTheWindowIsGone)
{
    addModule(ModuleType::filter, "Filter");
    state->renderColumns().setColumns({ { render("A") } });
    // Takes a copy of the hooks, which remains after the window's state has been destroyed.
    const ProjectController::Hooks hooks = state->projectBinding().projectHooks();
    // Shows first that each of these hooks answers while the window lives. Without this, the empty
    // answers below could come from hooks that never worked.
    ASSERT_EQ(hooks.make(false, std::nullopt).effectChain.plugins.size(), 1u);
    ASSERT_TRUE(hooks.fingerprint(std::nullopt));
    ASSERT_TRUE(hooks.makeForWriting(std::nullopt));
    ASSERT_TRUE(hooks.hasUnexportedRenders());

    state.reset();
    // This hook returns a document and has no way to say "none", so it gives an empty one. The two
    // below can return nothing and do.
    EXPECT_TRUE(hooks.make(false, std::nullopt).effectChain.plugins.empty());
    EXPECT_FALSE(hooks.fingerprint(std::nullopt));
    EXPECT_FALSE(hooks.makeForWriting(std::nullopt));
    EXPECT_FALSE(hooks.hasUnexportedRenders());
    // The callback must not be called either, as there is nothing to digest and nobody to tell.
    EXPECT_FALSE(hooks.digestLargeParts([] { ADD_FAILURE() << "nothing was digested"; }));
    EXPECT_TRUE(waitForTask(hooks.apply(ProjectFile {}, std::nullopt)).isEmpty());
    hooks.shutDown();
    EXPECT_FALSE(AUPluginBackend::isTerminating()) << "the shut-down never ran";
}

} // namespace

// The dirty check follows every kind of change that goes into the document
// without encoding the whole document each time, and a change undone reads
// clean again. Each row changes the state, then puts it back.
TEST_F(ProjectTest, TheDirtyCheckFollowsEveryChangeAndItsUndoing)
{
    auto filter = addCatalogueModule(ModuleType::filter);
    // Gives the chain a second slot, so that the row about the chain's order has something to
    // swap.
    auto missing = state->moduleStore().addSlot();
    waitForTask(restoreSlotData(*missing, missingVST3Record("Gone"), {}));
    // The starting point has to be there before the write, because one row takes it away and then
    // puts the same one back.
    state->evolveSession().setStartingPoint(
        StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(), *state->sourcePanel().instrument()));
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    const QUrl url = QUrl::fromLocalFile(folder("Project") + "/Song.evosys");
    // The write sets the clean state that every row leaves and returns to.
    ASSERT_TRUE(controller.write(url));
    ASSERT_FALSE(controller.isDirty());

    // The values to return to are read before any row runs. Where an undo uses a plain number,
    // such as 0.07 for the Deviation, that number must equal the value the window started with, or
    // the comparison after the undo fails.
    const uint64_t cutoff = filter->trackedParameters().front().id;
    const double cutoffAt = filter->backend()->normalizedValue(cutoff).value_or(0);
    const bool lit = filter->trackedParameters().front().isIncluded;
    const std::vector<LFOCurve> curves = state->lfoState().curves();
    const std::optional<StartingPoint> point = state->evolveSession().startingPoint();
    struct Row {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Row rows[] = {
        { "a knob", [&] { filter->tracking().setParameterValue(cutoff, 0.25); },
            [&] { filter->tracking().setParameterValue(cutoff, cutoffAt); } },
        { "an LFO amount", [&] { filter->tracking().setLFOAmount(-0.3, cutoff); }, [&] { filter->tracking().setLFOAmount(0.5, cutoff); } },
        { "a slot's feedback", [&] { filter->setFeedbackIterations(3); }, [&] { filter->setFeedbackIterations(1); } },
        { "the instrument's MIDI", [&] { state->sourcePanel().instrument()->setMIDISequence(MIDISequence { QStringLiteral("Riff"), {}, 4 }); },
            [&] { state->sourcePanel().instrument()->setMIDISequence(std::nullopt); } },
        { "a parameter lit", [&] { filter->tracking().setIncluded(!lit, cutoff); }, [&] { filter->tracking().setIncluded(lit, cutoff); } },
        { "the chain's order", [&] { state->moduleStore().setPlugins({ missing, filter }); },
            [&] { state->moduleStore().setPlugins({ filter, missing }); } },
        { "an LFO curve", [&] { std::vector<LFOCurve> changed = curves; changed[2].hz = 7; state->lfoState().setCurves(changed); },
            [&] { state->lfoState().setCurves(curves); } },
        { "the starting point", [&] { state->evolveSession().setStartingPoint(std::nullopt); }, [&] { state->evolveSession().setStartingPoint(point); } },
        { "the deviation", [&] { state->evolveSession().setDeviation(0.5); }, [&] { state->evolveSession().setDeviation(0.07); } },
        { "the tempo", [&] { Tempo::shared().setBpm(90); }, [&] { Tempo::shared().setBpm(120); } },
    };
    // Reads the whole document afresh, apart from the controller. It serves as an independent
    // measure of whether a row really changed the state.
    const auto wholeDocument
        = [&] { return ProjectController::makeFingerprint(state->projectBinding().makeProjectFile(false, url), true); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<QByteArray> before = wholeDocument();
        row.change();
        // A row that changed nothing would make the dirty check look wrong, so this stops the test
        // with the cause. The matching check after the undo does the same for an undo that falls
        // short.
        ASSERT_NE(wholeDocument(), before) << "the row changes the document";
        controller.refreshDirtyState();
        EXPECT_TRUE(controller.isDirty());
        row.undo();
        ASSERT_EQ(wholeDocument(), before);
        controller.refreshDirtyState();
        EXPECT_FALSE(controller.isDirty());
    }
}

// Every setter of what a document holds announces its change: each row
// changes the document (the whole document reads differently) and raises the
// binding's document revision. The rows run in order, each on the state the
// ones before it left.
TEST_F(ProjectTest, EveryChangeTheDocumentHoldsIsAnnounced)
{
    auto filter = addCatalogueModule(ModuleType::filter);
    auto delay = addCatalogueModule(ModuleType::delay);
    ASSERT_TRUE(filter && delay);
    PluginModuleInstance& instrument = *state->sourcePanel().instrument();
    PluginModuleInstance& pitch = *state->sourcePanel().samplerPitch();
    ASSERT_FALSE(filter->trackedParameters().empty());
    ASSERT_FALSE(pitch.trackedParameters().empty());
    const uint64_t cutoff = filter->trackedParameters().front().id;
    const uint64_t pitchParameter = pitch.trackedParameters().front().id;
    // Picks a value well away from the present one, so the row is sure to change something: 0.6
    // goes to 0.2 and 0.2 goes to 0.8. An unknown value counts as 0 and goes to 0.8.
    const auto turned = [](PluginModuleInstance& slot, uint64_t id) {
        return slot.backend()->normalizedValue(id).value_or(0) > 0.5 ? 0.2 : 0.8;
    };
    SourcePanelState& source = state->sourcePanel();
    EvolveSession& evolve = state->evolveSession();
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    // The order of the rows matters. The parameter is untracked before all are tracked, so that
    // there is one to add, and the slot that is removed is the one added just before. The delay is
    // the second slot when it is given its loop, so 1 is a valid target.
    const Row rows[] = {
        // Parameter values, through the one setter and from the plug-in itself.
        { "a knob", [&] { filter->tracking().setParameterValue(cutoff, turned(*filter, cutoff)); } },
        { "the sampler's pitch", [&] { pitch.tracking().setParameterValue(pitchParameter, turned(pitch, pitchParameter)); } },
        { "the plug-in's own edit",
            [&] {
                filter->backend()->setNormalizedValue(cutoff, turned(*filter, cutoff));
                // The value was set on the backend directly, without the tracking setter. This
                // call is how the tracking hears that the plug-in changed something by itself.
                filter->tracking().parameterListDidChange(false);
            } },
        // The tracking list.
        { "a parameter lit", [&] { filter->tracking().setIncluded(!filter->trackedParameters().front().isIncluded, cutoff); } },
        { "an LFO connected", [&] { filter->tracking().setLFOIndex(1, cutoff); } },
        { "an LFO amount", [&] { filter->tracking().setLFOAmount(-0.3, cutoff); } },
        { "an LFO's polarity", [&] { filter->tracking().setLFOBipolar(!filter->trackedParameters().front().lfoBipolar, cutoff); } },
        { "a parameter untracked", [&] { filter->tracking().untrackParameter(cutoff); } },
        { "every parameter tracked", [&] { filter->tracking().trackAllParameters(true); } },
        // A slot's settings.
        { "a slot's feedback", [&] { delay->setFeedbackIterations(3); } },
        { "a slot's feedback Deviation", [&] { delay->setIterationDeviation(0.3); } },
        { "a loop", [&] { delay->setLoopBackTo(1); } },
        { "a loop's passes", [&] { delay->setLoopIterations(4); } },
        { "a slot switched off", [&] { delay->setEnabled(false); } },
        // The instrument's note and MIDI.
        { "the note's pitch", [&] { instrument.midi().setNotePitch(67); } },
        { "the note's velocity", [&] { instrument.midi().setNoteVelocity(40); } },
        { "the pitch evolving", [&] { instrument.midi().setEvolvePitch(!instrument.midi().evolvePitch()); } },
        { "a MIDI file", [&] { instrument.setMIDISequence(MIDISequence { QStringLiteral("Riff"), { { 0, 1, 60, 100 } }, 4 }); } },
        { "the MIDI file playing", [&] { instrument.midi().setPlaysMIDIFile(!instrument.midi().playsMIDIFile()); } },
        { "the MIDI loop", [&] { instrument.midi().setMIDILoop(!instrument.midi().midiLoop()); } },
        { "the MIDI transposed", [&] { instrument.midi().setMIDITranspose(5); } },
        // The chain.
        { "the chain's order", [&] { state->moduleStore().setPlugins({ delay, filter }); } },
        { "a slot added", [&] { addCatalogueModule(ModuleType::filter); } },
        { "a slot removed", [&] { state->moduleStore().setPlugins({ delay, filter }); } },
        { "a slot emptied", [&] { delay->unload(); } },
        // The source.
        { "a missing sample", [&] { source.setMissingSample(goneSample()); } },
        { "a sample", [&] { source.setSourceSample(sample("Kick.wav")); } },
        { "the sample's trim", [&] { source.setSampleSettings({ .start = 0.1, .end = 0.4, .fadeIn = 0, .fadeOut = 0, .reversed = true }); } },
        { "the instrument tab", [&] { source.setSourceMode(SourceMode::instrument); } },
        // The LFO curves.
        { "an LFO curve",
            [&] {
                std::vector<LFOCurve> changed = state->lfoState().curves();
                changed[2].hz = 7;
                state->lfoState().setCurves(changed);
            } },
        { "the chosen curve", [&] { state->lfoState().setSelectedIndex((state->lfoState().selectedIndex() + 1) % 3); } },
        // Evolve.
        { "the Deviation", [&] { evolve.setDeviation(0.5); } },
        { "the options",
            [&] {
                EvolveOptions options = evolve.evolveOptions();
                // Switches between 8 and 16, so the options differ from what they were whichever
                // value was set.
                options.samples = options.samples == 8 ? 16 : 8;
                evolve.setEvolveOptions(options);
            } },
        { "a starting point",
            [&] { evolve.setStartingPoint(StartingPoint::capture(state->moduleStore().plugins(), pitch, instrument)); } },
        { "the tempo", [&] { Tempo::shared().setBpm(90); } },
        { "a new start creature", [&] { state->renderColumns().randomizeCreature(); } },
    };
    const QUrl url = QUrl::fromLocalFile(folder("Project") + "/Song.evosys");
    const auto wholeDocument
        = [&] { return ProjectController::makeFingerprint(state->projectBinding().makeProjectFile(false, url), true); };
    // Set up after the modules were added, so their announcements are not in the count.
    QSignalSpy announced(&state->projectBinding(), &ProjectBinding::documentChanged);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<QByteArray> before = wholeDocument();
        const uint64_t revision = state->projectBinding().documentRevision();
        announced.clear();
        row.change();
        // Makes sure that the row is a real change before its announcement is judged. The last
        // document is the measure, since each row builds on the one before.
        ASSERT_NE(wholeDocument(), before) << "the row changes the document";
        EXPECT_GT(state->projectBinding().documentRevision(), revision);
        // One signal is due for each step of the revision. If it goes from 12 to 14, two signals
        // must have been sent, so nobody listening can miss a step.
        EXPECT_EQ(announced.size(), static_cast<qsizetype>(state->projectBinding().documentRevision() - revision));
    }
}

namespace {

double mainThreadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds both become milliseconds, so 2 s and 500,000 ns give 2000.5.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Runs the event loop until the task that `start` begins has ended, and
// answers the most the calling thread worked between two turns of the loop
// (its start included). Processor time of this thread alone: waiting for a
// core on a loaded machine is not a step's work, so the figure is steady.
double longestStepOf(const std::function<QCoro::Task<>()>& start)
{
    double longest = 0;
    double last = mainThreadMilliseconds();
    // Closes the step that is under way and begins the next. The largest difference between two
    // calls is the answer.
    const auto turn = [&] {
        const double now = mainThreadMilliseconds();
        longest = std::max(longest, now - last);
        last = now;
    };
    // The task runs at once up to its first suspension, before start() returns. The turn() that
    // follows counts that stretch as a step of its own.
    QCoro::Task<> task = start();
    turn();
    QEventLoop loop;
    QTimer turns;
    // An interval of 0 fires on each pass of the loop, so each timeout measures what was done
    // since the last one.
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        // The step is measured before the task is asked whether it has ended, so the last stretch
        // of work is counted too.
        turn();
        if (task.isReady())
            loop.quit();
    });
    turns.start();
    // A task that never suspended is already measured in full and needs no loop.
    if (!task.isReady())
        loop.exec();
    return longest;
}

} // namespace

// A document at the counts the reader allows opens in steps: no step of the
// open, nor the dirty check after it, holds the main thread for more than a
// few frames, however many notes, slots and tracked parameters it has (the
// dirty check's digests alone took seconds). The bound is generous, so that a
// slow machine passes; each step takes a small part of it.
TEST_F(ProjectTest, ADocumentAtTheCountsOpensInShortSteps)
{
    constexpr double longestStepMs = 50;
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    // The order matters here: the document with the full chain comes last, because the knob test
    // after the loop works on the first slot it leaves behind.
    const struct {
        const char* name;
        std::function<ProjectFile()> make;
        size_t chainSlots;
    } documents[] = {
        { "the most notes", documentOfTheMostNotes, 0 },
        { "every count", [] { return documentAtEveryCount(builtInModuleDescriptors(PluginDescriptor::Kind::effect)); },
            ProjectFile::maxChainSlots },
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const QUrl url = QUrl::fromLocalFile(folder("Project") + "/" + document.name + ".evosys");
        ProjectFile::write(document.make(), url.toLocalFile());
        // What writing the file freed goes back first: its clearing up is the
        // test's, not the open's.
        malloc_trim(0);
        EXPECT_LT(longestStepOf([&] { return controller.open(url, false); }), longestStepMs);
        // An open that failed early would also be quick. The URL and the counts below show that
        // the short steps really brought in the whole document.
        ASSERT_EQ(controller.currentURL(), url);
        ASSERT_TRUE(state->sourcePanel().instrument()->midiSequence());
        EXPECT_EQ(static_cast<int64_t>(state->sourcePanel().instrument()->midiSequence()->notes.size()),
            ProjectFile::maxMIDINotes);
        EXPECT_EQ(state->moduleStore().plugins().size(), document.chainSlots);

        // The open made every digest the dirty check needs.
        const double checkStarted = mainThreadMilliseconds();
        controller.refreshDirtyState();
        EXPECT_LT(mainThreadMilliseconds() - checkStarted, longestStepMs);
        EXPECT_FALSE(controller.isDirty());
    }

    // A knob turned on a slot tracking the most parameters a slot may is one
    // quick check, and turning it back reads clean again.
    PluginModuleInstance& slot = *state->moduleStore().plugins().front();
    // The timing below says something about the worst case only if the slot really is as full as
    // the reader allows.
    ASSERT_EQ(static_cast<int64_t>(slot.trackedParameters().size()), ProjectFile::maxTrackedParametersPerSlot);
    const double before = slot.backend()->normalizedValue(0).value_or(0);
    // Runs twice, first far from the old value and then back to it. The document should be dirty
    // in the first round and clean in the second, which is what value != before says.
    for (const double value : { before > 0.5 ? 0.1 : 0.9, before }) {
        slot.tracking().setParameterValue(0, value);
        const double checkStarted = mainThreadMilliseconds();
        controller.refreshDirtyState();
        EXPECT_LT(mainThreadMilliseconds() - checkStarted, longestStepMs);
        // The refresh may return before the mark has changed, so the mark is waited for and only
        // the refresh itself is timed.
        if (!QTest::qWaitFor([&] { return controller.isDirty() == (value != before); }))
            ADD_FAILURE() << "the dirty mark did not follow";
    }
}

// A chain of hosted plug-ins at the count the reader allows opens in steps as
// well: each slot's load is started apart, and every one of them loads. The
// steps end by the clock, so the bound holds on a slow machine too; starting
// all the loads at once took several times as long.
TEST_F(ProjectTest, AChainOfHostedPluginsAtTheCountOpensInShortSteps)
{
    constexpr double longestStepMs = 25;
    const PluginDescriptor hosted = vst3Descriptor("Slow");
    // The catalogue offers just this one plug-in, so every record of the chain resolves to it.
    makeState([&hosted](MainState::Setup& setup) { setup.effectDescriptors = [hosted] { return std::vector { hosted }; }; });
    state->appear();
    ProjectFile document;
    PluginSlotData record;
    record.identity = makePluginIdentity(hosted);
    document.effectChain.plugins.assign(static_cast<size_t>(ProjectFile::maxChainSlots), record);
    const QUrl url = QUrl::fromLocalFile(folder("Project") + "/Hosted.evosys");
    ProjectFile::write(std::move(document), url.toLocalFile());
    malloc_trim(0);

    // The plug-ins wait to be let go, so that the open is the starting of the loads alone.
    QPromise<void> letGo;
    letGo.start();
    // All the loads wait on the same future, so one finish() further down releases the whole
    // chain.
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
        [future = letGo.future()](PluginDescriptor) { return backendOnceLetGo(future); });
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    EXPECT_LT(longestStepOf([&] { return controller.open(url, false); }), longestStepMs);
    const ModuleStore::Slots& chain = state->moduleStore().plugins();
    // Every slot is already in place although no plug-in has been let go yet.
    ASSERT_EQ(static_cast<int64_t>(chain.size()), ProjectFile::maxChainSlots);
    letGo.finish();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(chain.begin(), chain.end(), [](const auto& slot) { return slot->isLoading(); }); },
        60'000));
    // A slot that stopped loading may also have failed, so the backend is checked as well.
    EXPECT_TRUE(std::all_of(chain.begin(), chain.end(), [](const auto& slot) { return slot->backend() != nullptr; }));
}

// A change of many notes is digested off the main thread: the check returns at
// once and the dirty mark follows when the digest is in. A leave asks at once
// all the same, on the state as it is.
TEST_F(ProjectTest, AChangeOfManyNotesIsDigestedOffTheMainThread)
{
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    // Saved without a MIDI sequence, so taking the notes away later must lead back to the clean
    // state.
    ASSERT_TRUE(controller.write(QUrl::fromLocalFile(folder("Project") + "/Song.evosys")));
    MIDISequence notes { QStringLiteral("Many"), {}, 4 };
    // The last of the 100,000 notes begins at 24,999.75. The number is what counts: it makes the
    // sequence too long to digest during the check.
    for (int index = 0; index < 100'000; ++index)
        notes.notes.push_back({ index * 0.25, 0.25, 60, 100 });
    PluginModuleInstance& instrument = *state->sourcePanel().instrument();

    instrument.setMIDISequence(notes);
    controller.refreshDirtyState();
    // No event loop has run since the refresh, so a result from another thread cannot have arrived
    // yet. A dirty mark at this point would mean that the digest was made here.
    EXPECT_FALSE(controller.isDirty()) << "the notes were digested on the main thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.isDirty(); }, 60'000));

    instrument.setMIDISequence(std::nullopt);
    controller.refreshDirtyState();
    EXPECT_FALSE(controller.isDirty()) << "no sequence is quick to digest";

    instrument.setMIDISequence(notes);
    RecordingAlertPresenter alerts({ 2 }); // Cancel
    // Leaving cannot wait for a digest to come in. The question has to appear although no refresh
    // has seen the new notes, and cancelling it returns false.
    EXPECT_FALSE(controller.confirmLeave());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Do you want to save the changes to \"Song\"?"));
}

// Opening a document restores every slot before the chain takes them, so the
// chain (and its list view) changes once however many slots there are, not
// once per slot: restoring a long chain takes time in proportion to its length.
TEST_F(ProjectTest, AnOpenedChainIsAnnouncedOnceWhateverItsLength)
{
    ProjectFile document;
    // Even positions get an empty record and odd ones a delay that loops back as far as it may.
    // The slot at index 199 asks for 199, which is just within its limit, so no value is changed
    // on the way in.
    for (int index = 0; index < 200; ++index)
        document.effectChain.plugins.push_back(index % 2 == 0 ? PluginSlotData {} : moduleRecord(ModuleType::delay, "Delay", index));
    // Puts something into the chain beforehand, so emptying it is a change that gets announced.
    // The spy is made afterwards and does not count this slot.
    addModule(ModuleType::filter, "Filter");
    QSignalSpy chains(&state->moduleStore(), &ModuleStore::pluginsChanged);
    EXPECT_TRUE(apply(document).isEmpty());
    EXPECT_EQ(chains.count(), 2) << "emptied, then filled";
    ASSERT_EQ(state->moduleStore().plugins().size(), 200u);
    EXPECT_EQ(state->moduleStore().plugins()[1]->loopBackTo(), 1) << "a loop still only goes back";
    EXPECT_EQ(state->moduleStore().plugins()[199]->loopBackTo(), 199);
    // Every slot of the chain reports its changes to the chain.
    QSignalSpy chainChanges(&state->moduleStore(), &ModuleStore::chainChanged);
    // The slots were restored before they joined the chain, so their link to the store has to be
    // made when the chain takes them.
    state->moduleStore().plugins()[7]->setEnabled(false);
    EXPECT_EQ(chainChanges.count(), 1);
}

// Open a saved document and save it again: the file is the same but for the
// time of saving, whatever the knobs were set to. Positions used to move by one
// unit in the last digit on their way through a logarithmic knob.
TEST_F(ProjectTest, SavingAnOpenedDocumentAgainWritesTheSameBytes)
{
    auto filter = addCatalogueModule(ModuleType::filter);
    auto eq = addCatalogueModule(ModuleType::eq);
    for (const auto& slot : { filter, eq }) {
        const std::vector<PluginParameterInfo> parameters = slot->backend()->parameters();
        // Spreads the positions unevenly over the range: 0.0123, then 0.0494, and so on, with
        // index 27 wrapping round to 0.0140. Such values show a loss in the last digit, where
        // round ones might hide it.
        for (size_t index = 0; index < parameters.size(); ++index)
            slot->backend()->setNormalizedValue(parameters[index].id, std::fmod(0.0123 + 0.0371 * static_cast<double>(index), 1.0));
        // Tracks every parameter, so that all the positions set above go into the document.
        slot->tracking().trackAllParameters(true);
    }
    // Cuts out the text from "savedAt" to the end of its line, the one entry that must differ
    // between two saves. All other bytes are kept.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("\"savedAt\"");
        return bytes.left(at) + bytes.mid(bytes.indexOf('\n', at));
    };
    const QString first = folder("Project") + "/First.evosys";
    const QString second = folder("Project") + "/Second.evosys";
    {
        ProjectController saving;
        saving.installHooks(state->projectBinding().projectHooks());
        ASSERT_TRUE(saving.write(QUrl::fromLocalFile(first)));
    }
    // A new window knows nothing of the knobs set above, so the second file can hold only what was
    // read from the first.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ProjectController reopened;
    reopened.installHooks(state->projectBinding().projectHooks());
    waitForTask(reopened.open(QUrl::fromLocalFile(first), false));
    ASSERT_TRUE(reopened.write(QUrl::fromLocalFile(second)));
    EXPECT_EQ(bytesOf(second), bytesOf(first));
}

// The file written on the render thread is the document the make hook gives,
// plug-in states and kept records included.
TEST_F(ProjectTest, TheWrittenFileIsTheDocumentOfTheWindow)
{
    addCatalogueModule(ModuleType::reverb);
    auto missing = state->moduleStore().addSlot();
    PluginSlotData kept = missingVST3Record("Gone");
    // The 100,000 bytes become 133,336 characters of base64, a large state that has to pass
    // through the writing unharmed.
    kept.stateBase64 = QByteArray(100000, 'k').toBase64().toStdString();
    waitForTask(restoreSlotData(*missing, kept, {}));
    const QUrl url = QUrl::fromLocalFile(folder("Project") + "/Song.evosys");
    ProjectController saving;
    saving.installHooks(state->projectBinding().projectHooks());
    ASSERT_TRUE(saving.write(url));
    ProjectFile written = ProjectFile::read(url.toLocalFile());
    // Uses the same form as a save, with true, so that plug-in states are in the document that is
    // compared.
    ProjectFile made = state->projectBinding().makeProjectFile(true, url);
    // The version and the time of saving are taken from the written file, so that the comparison
    // is about the window's content alone.
    made.appVersion = written.appVersion;
    made.savedAt = written.savedAt;
    EXPECT_TRUE(made.effectChain.plugins[0].stateBase64.has_value());
    EXPECT_EQ(written.effectChain.plugins[1].stateBase64, kept.stateBase64);
    EXPECT_EQ(written, made);
}

// A damaged settings file was reported on standard error only, which a desktop
// application never shows: the window says it once, when it first appears.
TEST_F(ProjectTest, ADamagedSettingsFileIsToldOnceInTheWindow)
{
    const QString path = folder("Config") + "/Tidewhelk.json";
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The closing brace is missing, as in a file cut off in the middle of a write, so it
        // cannot be parsed.
        damaged.write("{\"maxFileSeconds\": 3");
    }
    // The store and the presenter must be in place before the window opens, because the message
    // comes with the window's first appearance.
    ScopedPreferenceStore damagedPreferences(path);
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(openWindow());
    settle();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Your settings could not be read"));
    // The text has to name the damaged file by the path that begins with the settings file's own
    // name followed by ".bad-".
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(path + ".bad-"))
        << alerts.alerts[0].informativeText.toStdString();
    // The window disappears and appears again with the same state, and this must not repeat the
    // message.
    state->disappear();
    state->appear();
    settle();
    EXPECT_EQ(alerts.alerts.size(), 1u);
}

// A settings write that fails (a full disk, a read-only home; here a file
// where the settings folder should be) was told on standard error only: the
// window says it once, and says why.
TEST_F(ProjectTest, ASettingsWriteThatFailsIsToldOnceInTheWindow)
{
    // An ordinary file where a folder is expected makes the write fail with "Not a directory",
    // which is the reason the alert has to give.
    const QString blocker = folder("Config") + "/kelpworks";
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScopedPreferenceStore unwritable(blocker + "/Tidewhelk.json");
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(openWindow());
    settle();
    // Sets the option both ways, so at least one of the calls is a real change whatever it was
    // before, and something has to be written.
    state->renderExport().setExportWithSourceName(false);
    state->renderExport().setExportWithSourceName(true);
    // The file is written beside the window; its outcome arrives after.
    unwritable.store().flush();
    settle();
    // One alert is enough, however many writes the two changes led to.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Your settings could not be saved"));
    EXPECT_TRUE(alerts.alerts[0].informativeText.startsWith(
        QStringLiteral("The settings file %1/Tidewhelk.json could not be written: Not a directory.").arg(blocker)))
        << alerts.alerts[0].informativeText.toStdString();
    // Another change whose write also fails, now that the user has been told. It must stay silent.
    state->renderExport().setExportWithSourceName(false);
    unwritable.store().flush();
    settle();
    EXPECT_EQ(alerts.alerts.size(), 1u);
}
