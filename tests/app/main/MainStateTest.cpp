/*
 * Drives a main window's MainState through its life and checks what the user would notice: focus,
 * selections, export marks, highlights, notices and refreshes. The tests call makeState first,
 * optionally adjusting the setup, and most then call appear and some disappear, since that pair
 * starts and stops the window's timers, listeners and hooks. Effects are read back from what the
 * fixture shares with the state: the recording creature world, the hook counters, the command
 * registry and the preferences. The default intervals are an hour long, so a timer takes part only
 * where a test shortens its interval. Queued work needs a turn of the event loop, from settle or
 * qWaitFor, so an expectation placed before that turn checks that nothing happened synchronously.
 */
#include "MainStateTestSupport.h"

#include "app/source/FileBrowserModel.h"
#include "chain/LFOState.h"
#include "core/AlertPresenter.h"
#include "core/NotificationHub.h"
#include "engine/EvolveProgress.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace MainStateTest;

namespace {

using Focus = FocusedPanel;

TEST_F(MainStateFixture, AFreshWindowStartsOnTheEmptyChainWithTheDefaults)
{
    // No appear yet: everything up to that call describes a state that has been built but not
    // shown, so it must have loaded no module, touched no creature and installed no hooks.
    makeState();
    EXPECT_TRUE(state->moduleStore().plugins().empty());
    EXPECT_FALSE(state->sourcePanel().instrument()->descriptor());
    EXPECT_FALSE(state->sourcePanel().samplerPitch()->descriptor()) << "nothing loads before the window appears";
    EXPECT_EQ(state->evolveSession().deviation(), 0.07);
    // Comparing with a default-constructed EvolveOptions shows that the session does not alter the
    // defaults. The lines after it pin the values themselves, so changing a default in the struct
    // fails here too.
    EXPECT_EQ(state->evolveSession().evolveOptions(), EvolveOptions {});
    EXPECT_EQ(state->evolveSession().evolveOptions().generations, 1);
    EXPECT_EQ(state->evolveSession().evolveOptions().pick, EvolveOptions::Pick::first);
    EXPECT_EQ(state->evolveSession().evolveOptions().samples, 4);
    EXPECT_EQ(state->evolveSession().evolveOptions().input, EvolveOptions::Input::original);
    EXPECT_TRUE(state->evolveSession().evolveOptions().inheritDNA);
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);
    EXPECT_EQ(state->keyboardFocus().panel(), Focus::renders);
    EXPECT_EQ(state->renderExport().outputFolderURL(), desktop());
    EXPECT_FALSE(state->renderExport().hasCustomOutputFolder());
    EXPECT_TRUE(state->renderExport().exportWithSourceName());
    EXPECT_EQ(state->sourcePanel().sampleSettings(), SampleSettings {});
    EXPECT_FALSE(state->runState().noteRenderToken().isNull());
    EXPECT_TRUE(world->calls.empty());
    EXPECT_EQ(projectHookInstalls, 0);

    state->appear();
    // With no slot to select, appearing puts the focus on the chain and selects the add-plugin row
    // instead. Before that the focus was on the renders.
    EXPECT_EQ(state->keyboardFocus().panel(), Focus::effectChain);
    EXPECT_TRUE(state->chainPanel().isAddPluginSelected());
    EXPECT_FALSE(state->chainPanel().selectedModuleID());
    EXPECT_TRUE(creatureSettings.canRandomize());
    ASSERT_TRUE(creatureSettings.randomize);
    creatureSettings.randomize();
    // The exact list also shows that appearing itself asked nothing of the creature world: the one
    // entry comes from the call just above.
    EXPECT_EQ(world->calls, std::vector<std::string> { "randomize" });
}

TEST_F(MainStateFixture, AppearingOverAChainSelectsItsFirstSlot)
{
    makeState();
    auto first = addModule(ModuleType::filter, "Filter");
    // A second slot makes the check on the selection meaningful, because it tells the first slot
    // from the last one added.
    addModule(ModuleType::delay, "Delay");
    state->appear();
    EXPECT_EQ(state->keyboardFocus().panel(), Focus::effectChain);
    EXPECT_EQ(state->chainPanel().selectedModuleID(), first->id());
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected());
}

TEST_F(MainStateFixture, WithoutADesktopOutputFoldersGoToTheTemporaryFolder)
{
    makeState([](MainState::Setup& setup) { setup.desktopFolder = std::nullopt; });
    EXPECT_EQ(state->renderExport().outputFolderURL(), QDir::tempPath());
    // The file's extension is dropped from the folder name: "Kick.aif" gives "Tidewhelk - Kick".
    EXPECT_EQ(state->renderExport().sourceOutputFolder("Kick.aif"), QDir(QDir::tempPath()).filePath("Tidewhelk - Kick"));
}

TEST_F(MainStateFixture, ThePitchModuleIsInTheSamplerSlotUnlitBeforeTheProjectHooksExist)
{
    // The catalogue as it is: built-in modules and the installed VST3 effects.
    makeState([](MainState::Setup& setup) { setup.effectDescriptors = {}; });
    // Copies taken while the hook runs. Looking at the slot after the wait would not show whether
    // the module was there before the hooks or arrived later.
    std::vector<TrackedParameter> atInstall;
    std::optional<PluginDescriptor> descriptorAtInstall;
    onInstallProjectHooks = [&] {
        descriptorAtInstall = state->sourcePanel().samplerPitch()->descriptor();
        atInstall = state->sourcePanel().samplerPitch()->trackedParameters();
    };
    state->appear();
    // The hooks are not installed inside appear when there is a module to load, so the test has to
    // let the event loop run until they are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    ASSERT_TRUE(descriptorAtInstall);
    EXPECT_EQ(descriptorAtInstall->id, "mod:pitch");
    // An empty list would let the loop below pass without checking a single parameter.
    ASSERT_FALSE(atInstall.empty());
    for (const TrackedParameter& parameter : atInstall)
        EXPECT_FALSE(parameter.isIncluded) << parameter.name;

    // Appearing again keeps the loaded module and installs the hooks again.
    state->disappear();
    // Taken while the window is away, so the comparison after the second appear would show a
    // module that was loaded afresh with different tracking.
    const std::vector<TrackedParameter> before = state->sourcePanel().samplerPitch()->trackedParameters();
    state->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 2; }));
    EXPECT_EQ(state->sourcePanel().samplerPitch()->trackedParameters(), before);
}

TEST_F(MainStateFixture, WithoutAPitchModuleTheHooksAreInstalledAllTheSame)
{
    makeState([](MainState::Setup& setup) {
        // The built-in effects minus the pitch module, so the lookup for the sampler slot finds
        // nothing. Installing the hooks must not depend on that load having taken place.
        setup.effectDescriptors = [] {
            std::vector<PluginDescriptor> descriptors;
            for (const PluginDescriptor& descriptor : builtInModuleDescriptors(PluginDescriptor::Kind::effect)) {
                if (descriptor.id != "mod:pitch")
                    descriptors.push_back(descriptor);
            }
            return descriptors;
        };
    });
    state->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    EXPECT_FALSE(state->sourcePanel().samplerPitch()->descriptor());
}

TEST_F(MainStateFixture, TheFirstScanOfferComesAfterItsDelayOrWhenTheWindowGoesAwayFirst)
{
    // Even a delay of zero goes through the event loop, which is why the count is still 0 right
    // after appear and reaches 1 only during the wait.
    makeState([](MainState::Setup& setup) { setup.intervals.firstScanDelay = std::chrono::milliseconds(0); });
    state->appear();
    EXPECT_EQ(firstScanOffers, 0) << "the offer waits for its delay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstScanOffers == 1; }));
    // The offer has already been made here, so going away must not make it a second time.
    state->disappear();
    EXPECT_EQ(firstScanOffers, 1);

    // A wait cut short still makes the offer, once.
    makeState();
    // The counter belongs to the fixture and makeState does not reset it, so the offer from the
    // first half has to be cleared by hand.
    firstScanOffers = 0;
    state->appear();
    // The delay is back to an hour, so this turn of the event loop brings no offer. The one that
    // follows can come only from disappear.
    settle();
    EXPECT_EQ(firstScanOffers, 0);
    state->disappear();
    EXPECT_EQ(firstScanOffers, 1);
    // A repeated disappear finds the offer already made and adds nothing.
    state->disappear();
    EXPECT_EQ(firstScanOffers, 1);
}

// A start with a damaged settings file: the notice says so in plain words and
// comes first. The first-scan offer, due while the notice is up, waits for its
// answer (it came on top of the notice, or before it).
TEST_F(MainStateFixture, TheSettingsNoticeComesBeforeTheScanOfferInPlainWords)
{
    const QString path = temporary.filePath(QStringLiteral("Tidewhelk.json"));
    {
        // The inner scope closes the file, and so flushes it, before the preference store opens
        // the same path.
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The closing brace is left out, so the text is not valid JSON and cannot be read as
        // settings.
        damaged.write("{\"maxFileSeconds\": 3");
    }
    ScopedPreferenceStore damagedPreferences(path);
    // Like a real alert, it runs the event loop while it waits for its answer.
    struct ModalAlerts final : AlertPresenter {
        // Remembered so that the destructor can put the earlier presenter back, even when an
        // assertion leaves the test early.
        AlertPresenter* previous = AlertPresenter::installed();
        std::vector<Alert> alerts;
        bool isUp = false;
        ModalAlerts() { AlertPresenter::install(this); }
        ~ModalAlerts() override { AlertPresenter::install(previous); }
        AlertAnswer runModal(const Alert& alert) override
        {
            alerts.push_back(alert);
            isUp = true;
            // Twenty turns are ample for a first-scan timer of zero length to fire while isUp is
            // true. An offer that did not wait for the answer would therefore be recorded as { 1,
            // true }.
            for (int round = 0; round < 20; ++round)
                QCoreApplication::processEvents();
            isUp = false;
            return { 0, false };
        }
    } notices;
    std::vector<std::pair<size_t, bool>> offers; // alerts shown before each offer, and whether one was up
    makeState([&](MainState::Setup& setup) {
        setup.intervals.firstScanDelay = std::chrono::milliseconds(0);
        // Replaces the fixture's counting hook, so firstScanOffers does not move in this test.
        setup.hooks.offerFirstPluginScan = [&] { offers.emplace_back(notices.alerts.size(), notices.isUp); };
    });
    state->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offers.empty(); }));
    settle();
    // One offer, made after one alert and with none up. An offer ahead of the notice would read {
    // 0, false }, and one on top of it { 1, true }.
    EXPECT_EQ(offers, (std::vector<std::pair<size_t, bool>> { { 1, false } }));
    ASSERT_EQ(notices.alerts.size(), 1u);
    // The kept copy has a suffix that the test cannot know in advance, so it is found by pattern
    // and its real name is then used to build the expected text.
    const QStringList kept = QDir(temporary.path()).entryList({ QStringLiteral("Tidewhelk.json.bad-*") });
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(notices.alerts[0].message, QStringLiteral("Your settings could not be read"));
    EXPECT_EQ(notices.alerts[0].informativeText.toStdString(),
        QStringLiteral("The settings file %1 is damaged. It was kept as %2, and Tidewhelk started with its default "
                       "settings.")
            .arg(path, temporary.filePath(kept[0]))
            .toStdString());
}

TEST_F(MainStateFixture, TheRefreshBringsTheMenusBackEveryTickAndOnceMoreAtTheEnd)
{
    makeState([](MainState::Setup& setup) { setup.intervals.refreshInterval = std::chrono::milliseconds(0); });
    state->appear();
    // With no renders there is nothing to clear. This is the starting point from which the refresh
    // has to bring the command back.
    ASSERT_FALSE(commands.canRun(CommandID::clearColumns));
    // Renders put in behind the window's back (a change its handlers cannot see).
    {
        // Blocks columnsChanged while the renders go in, so no handler can update the menus. Only
        // a later tick can notice the change.
        const QSignalBlocker unseen(&state->renderColumns());
        state->renderColumns().setColumns({ { render("a") } });
    }
    QSignalSpy announced(&commands, &CommandRegistry::canRunChanged);
    const int before = dirtyRefreshes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dirtyRefreshes > before; }));
    std::set<CommandID> changed;
    // The signal carries the command as its first argument. A set is enough because the test asks
    // which commands were announced, not how often.
    for (const QList<QVariant>& arguments : announced)
        changed.insert(arguments.at(0).value<CommandID>());
    EXPECT_TRUE(changed.contains(CommandID::clearColumns));
    EXPECT_TRUE(changed.contains(CommandID::exportAll));

    state->disappear();
    // Read after disappear, so a refresh made by disappear itself is not mistaken for a late tick.
    const int atEnd = dirtyRefreshes;
    // Two turns give a timer of zero length that was left running more than one chance to show
    // itself.
    settle();
    settle();
    EXPECT_EQ(dirtyRefreshes, atEnd) << "no tick after the window went away";
}

// Changes to the document bring the dirty state up to date on the next turn
// of the event loop, once however many came in one turn (a knob drag
// announces many a second), and never inside the change itself; nothing
// once the window went away.
TEST_F(MainStateFixture, ChangesRefreshTheDirtyStateOnceOnTheNextTurn)
{
    makeState();
    state->appear();
    // Appearing goes on working until the hooks are installed. Waiting for that and then settling
    // drains any refresh it queued, so the count taken next is a steady baseline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    settle();
    const int before = dirtyRefreshes;
    settle();
    EXPECT_EQ(dirtyRefreshes, before) << "nothing changed";

    // Fifty different deviations, from 0.01 to 0.50, and then a change of the selected LFO: 51
    // changes from two sources in one turn, which must add up to a single refresh.
    for (int step = 1; step <= 50; ++step)
        state->evolveSession().setDeviation(0.01 * step);
    state->lfoState().setSelectedIndex(1);
    EXPECT_EQ(dirtyRefreshes, before) << "not inside the change";
    settle();
    EXPECT_EQ(dirtyRefreshes, before + 1);
    // A further turn with no new change shows that the refresh does not queue itself again.
    settle();
    EXPECT_EQ(dirtyRefreshes, before + 1);

    // This change is still waiting for its turn when the window goes away, and the next one comes
    // afterwards. Neither may raise the count once disappear has returned.
    state->evolveSession().setDeviation(0.3);
    state->disappear();
    const int atEnd = dirtyRefreshes;
    state->evolveSession().setDeviation(0.4);
    settle();
    EXPECT_EQ(dirtyRefreshes, atEnd);
}

TEST_F(MainStateFixture, ExportedFileNotificationsMarkOnlyAWellFormedRender)
{
    makeState();
    SoundItem a = render("a");
    SoundItem b = render("b");
    state->renderColumns().setColumns({ { a, b } });
    state->appear();
    // Made after the columns are set and the window has appeared, so the count covers nothing but
    // what the notifications cause.
    QSignalSpy columns(&state->renderColumns(), &RenderColumns::columnsChanged);

    struct Case {
        const char* name;
        QVariantMap userInfo;
    };
    // Each row breaks one thing. "id as text" carries the real identifier of b, so it is refused
    // for its type alone: the id has to arrive as a QUuid.
    const Case ignored[] = {
        { "no user info", {} },
        { "no id", { { "file", QVariant(QStringLiteral("x.aif")) } } },
        { "id as text", { { "id", QVariant(b.id.toString()) } } },
        { "not a UUID", { { "id", QVariant(QStringLiteral("not-a-uuid")) } } },
        { "an unknown render", { { "id", QVariant::fromValue(QUuid::createUuid()) } } },
    };
    for (const Case& row : ignored) {
        SCOPED_TRACE(row.name);
        NotificationHub::shared().postSoundFileWritten(row.userInfo);
        // The count runs on from row to row, so a single accepted row would also fail the rows
        // after it. SCOPED_TRACE names the first one.
        EXPECT_EQ(columns.count(), 0);
    }

    NotificationHub::shared().postSoundFileWritten({ { "id", QVariant::fromValue(b.id) } });
    // Checked without settling, so the notification has to be handled inside the post itself.
    EXPECT_EQ(columns.count(), 1);
    EXPECT_FALSE(state->renderColumns().columns()[0][0].isExported);
    EXPECT_TRUE(state->renderColumns().columns()[0][1].isExported);
    // The notification named no file, so the render is marked as exported but gets no path.
    EXPECT_FALSE(state->renderColumns().columns()[0][1].exportedURL);

    state->disappear();
    NotificationHub::shared().postSoundFileWritten({ { "id", QVariant::fromValue(a.id) } });
    EXPECT_FALSE(state->renderColumns().columns()[0][0].isExported) << "no listener once the window went away";
}

TEST_F(MainStateFixture, MarkExportedReplacesTheColumnsOnceAndKeepsEarlierFiles)
{
    makeState();
    SoundItem a = render("a");
    SoundItem b = render("b");
    SoundItem c = render("c");
    // b starts out exported to a file of its own, to show what happens to a render that is marked
    // again without a new path.
    b.isExported = true;
    b.exportedURL = "/old/b.aif";
    state->renderColumns().setColumns({ { a }, { b, c } });
    QSignalSpy columns(&state->renderColumns(), &RenderColumns::columnsChanged);

    // Three renders in two columns are marked in one call, and b has no entry in the map. The
    // columns must still be announced once, not once per render or per column.
    state->renderColumns().markExported({ a.id, b.id, c.id }, { { a.id, "/out/a.aif" }, { c.id, "/out/c.aif" } });
    EXPECT_EQ(columns.count(), 1);
    EXPECT_EQ(state->renderColumns().columns()[0][0].exportedURL, "/out/a.aif");
    EXPECT_EQ(state->renderColumns().columns()[1][0].exportedURL, "/old/b.aif") << "no entry keeps the previous file";
    EXPECT_EQ(state->renderColumns().columns()[1][1].exportedURL, "/out/c.aif");
    for (const auto& column : state->renderColumns().columns()) {
        for (const SoundItem& item : column)
            EXPECT_TRUE(item.isExported);
    }

    // Only a new file for an exported render is still a change; nothing new is none.
    state->renderColumns().markExported({ a.id }, { { a.id, "/out/a (2).aif" } });
    EXPECT_EQ(columns.count(), 2);
    EXPECT_EQ(state->renderColumns().columns()[0][0].exportedURL, "/out/a (2).aif");
    // Here a is already exported and has no new file, and the other identifier matches no render.
    // Nothing differs, so the count stays at 2.
    state->renderColumns().markExported({ a.id, QUuid::createUuid() }, {});
    EXPECT_EQ(columns.count(), 2);
}

TEST_F(MainStateFixture, SelectingRendersHighlightsTheirCreaturesAtOnce)
{
    makeState();
    SoundItem a = render("a");
    SoundItem b = render("b");
    SoundItem c = render("c");
    state->renderColumns().setColumns({ { a, b, c } });
    // The highlight is the union of two separate selections, the set and the single render. Set
    // {b} gives {b}; single a makes it {a, b}; set {c} makes it {a, c}; clearing the single one
    // leaves {c}. Nothing settles in between, so each step has to take effect at once.
    state->renderColumns().setSelectedSoundIDs({ b.id });
    EXPECT_EQ(world->highlighted, (std::set<QUuid> { b.id }));
    state->renderColumns().setSelectedSoundID(a.id);
    EXPECT_EQ(world->highlighted, (std::set<QUuid> { a.id, b.id }));
    state->renderColumns().setSelectedSoundIDs({ c.id });
    EXPECT_EQ(world->highlighted, (std::set<QUuid> { a.id, c.id }));
    state->renderColumns().setSelectedSoundID(std::nullopt);
    EXPECT_EQ(world->highlighted, (std::set<QUuid> { c.id }));
}

TEST_F(MainStateFixture, PlayingARenderShowsItsWaveformAndTheOriginalFadesItOut)
{
    makeState();
    SoundItem a = render("a");
    SoundItem b = render("b");
    // The empty middle column puts b in the column with index 2. The number in the recorded
    // waveform call is that index, so empty columns have to be counted.
    state->renderColumns().setColumns({ { a }, {}, { b } });
    state->sourcePanel().setSource(sample("Kick.wav"));
    world->calls.clear();

    state->audioEngine().play(b);
    EXPECT_EQ(world->waveformSoundID, b.id);
    EXPECT_EQ(world->calls.back(), "waveform 2");
    // The source's own sound is in no column, so there is no waveform to show and the one on
    // display fades out.
    state->audioEngine().play(state->sourcePanel().source()->sound);
    EXPECT_EQ(world->calls.back(), "fade waveform");
    // Starting a render again puts a waveform call on record, so the fade expected after stop
    // cannot be the earlier one.
    state->audioEngine().play(a);
    EXPECT_EQ(world->calls.back(), "waveform 0");
    state->audioEngine().stop();
    EXPECT_EQ(world->calls.back(), "fade waveform");
}

TEST_F(MainStateFixture, TheSourceTabTakesTheKeyboardFocusAlongBetweenSourceAndBrowser)
{
    makeState();
    struct Case {
        const char* name;
        Focus focus;
        SourceMode from;
        SourceMode to;
        Focus expected;
    };
    // The focus follows the tab only when it is on the source or the browser. The last two rows
    // start elsewhere and must stay put.
    const Case cases[] = {
        { "source to browser", Focus::source, SourceMode::sample, SourceMode::browser, Focus::browser },
        { "browser back to sample", Focus::browser, SourceMode::browser, SourceMode::sample, Focus::source },
        { "browser to instrument", Focus::browser, SourceMode::browser, SourceMode::instrument, Focus::source },
        { "source to instrument", Focus::source, SourceMode::sample, SourceMode::instrument, Focus::source },
        { "renders stay", Focus::renders, SourceMode::sample, SourceMode::browser, Focus::renders },
        { "the chain stays", Focus::effectChain, SourceMode::browser, SourceMode::sample, Focus::effectChain },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The mode comes before the focus, because a change of mode can itself move the focus and
        // would spoil the row's starting point.
        state->sourcePanel().setSourceMode(row.from);
        state->keyboardFocus().setPanel(row.focus);
        state->sourcePanel().setSourceMode(row.to);
        EXPECT_EQ(state->keyboardFocus().panel(), row.expected);
    }
}

TEST_F(MainStateFixture, ChoosingASlotOrAPickerTargetLeavesTheAddPluginRow)
{
    makeState();
    auto filter = addModule(ModuleType::filter, "Filter");
    auto delay = addModule(ModuleType::delay, "Delay");

    state->chainPanel().setAddPluginSelected(true);
    state->chainPanel().setSelectedModuleID(std::nullopt);
    EXPECT_TRUE(state->chainPanel().isAddPluginSelected()) << "clearing the slot selection keeps the row";
    state->chainPanel().setSelectedModuleID(filter->id());
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected());

    state->chainPanel().setAddPluginSelected(true);
    state->chainPanel().setPluginPickerTarget(delay);
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected());
    // The picker still has the delay as its target here, so clearing it is a real change, and that
    // change takes the selection off the row.
    state->chainPanel().setAddPluginSelected(true);
    state->chainPanel().setPluginPickerTarget(nullptr);
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected()) << "the target's identifier went to none";
}

TEST_F(MainStateFixture, ThePreferenceToNameExportFoldersIsPublished)
{
    makeState();
    QSignalSpy changed(&state->renderExport(), &RenderExport::exportWithSourceNameChanged);
    // Setting the value it already has neither announces anything nor writes to the store.
    state->renderExport().setExportWithSourceName(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(preferences.store().contains("exportWithSourceName")) << "the default is not written";
    state->renderExport().setExportWithSourceName(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(state->renderExport().exportWithSourceName());
    // Another writer of the preference (the Settings window) is heard too.
    preferences.store().setValue("exportWithSourceName", true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(state->renderExport().exportWithSourceName());
    // Text is not read as a boolean, so the preference falls back to its default of true. It was
    // already true, so there is nothing to announce.
    preferences.store().setValue("exportWithSourceName", "yes");
    EXPECT_EQ(changed.count(), 2) << "a value of another type reads as the default, which did not change";
}

TEST_F(MainStateFixture, ClosuresMadeForSharedObjectsDoNothingOnceTheWindowIsGone)
{
    makeState();
    state->appear();
    ASSERT_TRUE(creatureSettings.randomize);
    // Each closure takes the live state as its first argument. guarded supplies it, so the wrapped
    // function is called with the remaining arguments only.
    std::function<bool(MainState&, int)> answer = [](MainState& live, int step) {
        live.evolveSession().setDeviation(live.evolveSession().deviation() + 0.01 * step);
        return true;
    };
    std::function<bool(int)> adjust = state->guarded(answer);
    std::function<QString(const QString&)> folder = state->guarded(
        [](MainState& live, const QString& name) { return live.renderExport().sourceOutputFolder(name); });
    // Made while the window exists but not called until it is gone, which is the case under test.
    InstrumentInput::RenderAction note = state->evolveSession().inputs().renderInstrumentNote(true);
    EXPECT_TRUE(adjust(3));
    // The default deviation of 0.07 plus 0.01 * 3 gives 0.1. The comparison allows for rounding.
    EXPECT_DOUBLE_EQ(state->evolveSession().deviation(), 0.1);
    EXPECT_EQ(folder("a.wav"), QDir(desktop()).filePath("Tidewhelk - a"));

    // Destroys the state while creatureSettings and the closures live on. The recording world was
    // owned by the state, so its pointer must not be read from here on.
    state.reset();
    creatureSettings.randomize();
    // With no state left, a guarded closure skips its body and returns an empty value of its
    // result type: false here, and an empty string for the folder.
    EXPECT_FALSE(adjust(3));
    EXPECT_EQ(folder("a.wav"), QString());
    EXPECT_FALSE(waitForTask(note(SoundItem {})));
    // The scripted renderer adds an entry whenever it is called, so an empty list shows that the
    // note action ended before reaching it.
    EXPECT_TRUE(noteCalls.empty());
}

} // namespace
