// The first-run scan from the real main window: the offer 0.4 s after the
// window shows, a real scan (our own executable as the helper) over copies of
// zam bundles and of test plug-ins that crash or hang, behind the progress
// window; then the Plugin Manager and the plug-in picker list what it found.

#include "MainWindowTestSupport.h"

#include "app/project/PluginLoadCheck.h"
#include "app/services/AppUpdater.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "app/settings/FirstPluginScanOffer.h"
#include "app/settings/PluginManagerModel.h"
#include "audio/AudioDevices.h"
#include "catalogue/HelperProcess.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "hosting/VST3BackendMaker.h"
#include "ui/chain/PluginPickerPresenter.h"
#include "ui/chain/PluginPickerView.h"
#include "ui/settings/PluginManagerView.h"
#include "ui/settings/ScanProgressWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/theme/ThemeButton.h"

#include "audio/AudioTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

namespace {

using Status = PluginRecord::Status;

// Lifts the test switch for one scope and puts its value back at the end. Under the switch the
// first-scan offer asks nothing, so a test that wants the real offer holds one of these before it
// shows the window.
class WithoutTestSwitch {
public:
    // The value is read in the initialiser list, before the body removes the variable; the other
    // way round there would be nothing left to restore.
    WithoutTestSwitch()
        : value_(qgetenv(AppUpdater::testEnvironmentVariable))
    {
        qunsetenv(AppUpdater::testEnvironmentVariable);
    }
    ~WithoutTestSwitch() { qputenv(AppUpdater::testEnvironmentVariable, value_); }

private:
    QByteArray value_;
};

// A VST3 bundle is a folder, hence the recursive copy. The error code overload turns a failed copy
// into a test failure that names the bundle instead of an exception. The ASSERT leaves only this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void copyBundle(const std::string& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy(from, to.toStdString(), std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << from << ": " << error.message();
}

// A main window whose first-scan offer, plug-in picker and scans work on a temporary folder and a
// registry of the test's own. The members are declared in the order they depend on each other,
// store, registry, progress controller, so they are destroyed in the reverse order.
class FirstPluginScanTest : public MainWindowFixture {
protected:
    QTemporaryDir plugins;
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    ScanProgressWindowController progress { registry };
    // Empty until the offer has been made and accepted. The hook returns nothing, so the running
    // scan is kept here for the test to wait on.
    std::optional<QCoro::Task<>> scanning;
    int offers = 0;

    ScanSetup scanSetup() const
    {
        ScanSetup setup;
        setup.vst3Folders = { plugins.path() };
        // A zam bundle's helper may take many seconds on a loaded two-core
        // machine; only the bundle that hangs is given up on early, so the scan
        // does not sit out a long time-out for it.
        setup.bundleTimeout = 60;
        setup.classTimeout = 60;
        // Runs the application's executable as the helper. The bundle that hangs is recognised by
        // the end of its path among the arguments and gets 8 seconds; other bundles keep the
        // time-out the scan passes in.
        setup.runHelper = [](const std::vector<std::string>& arguments, const HelperEnvironment& environment,
                              double timeout) {
            const bool hangs = std::ranges::any_of(
                arguments, [](const std::string& argument) { return argument.ends_with("/HangOnLoad.vst3"); });
            return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, hangs ? 8.0 : timeout);
        };
        return setup;
    }

    // Does not call the base set-up, because it builds the window itself with its own hooks. The
    // folder gets three plug-ins that should pass and three that should be judged broken.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        for (const char* name : { "ZamComp", "ZamDelay", "ZamEQ2" })
            ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_ZAM_VST3_DIR "/" + std::string(name) + ".vst3",
                plugins.filePath(QString::fromLatin1(name) + QStringLiteral(".vst3"))));
        for (const char* name : { "CrashOnLoad", "HangOnLoad", "NoEntryPoints" })
            ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_TEST_VST3_DIR "/" + std::string(name) + ".vst3",
                plugins.filePath(QString::fromLatin1(name) + QStringLiteral(".vst3"))));
        window = std::make_unique<MainWindow>(
            MainWindow::Shared { layout, controller, commands, creatureSettings, colors, updater },
            MainWindow::Options {
                .adjustState =
                    [this](MainState::Setup& setup) {
                        setup.previewOutput = std::make_unique<SilentPreviewOutput>();
                        setup.desktopFolder = temporary.path();
                        setup.effectDescriptors = [] { return std::vector<PluginDescriptor> {}; };
                        // Asks the registry at each call, so a picker opened after the scan lists
                        // what the scan found without the window being rebuilt.
                        setup.pickerDescriptors = [this](PluginDescriptor::Kind kind) {
                            return availablePluginDescriptors(kind, registry, { plugins.path() });
                        };
                        setup.intervals = { std::chrono::milliseconds(0), std::chrono::hours(1) };
                        // The application's offer, on this test's registry, folder and store.
                        setup.hooks.offerFirstPluginScan = [this] {
                            ++offers;
                            scanning = offerFirstPluginScan(preferences.store(), { registry, progress, scanSetup() });
                        };
                    },
                .quitApplication = [this] { ++quits; },
            });
    }

    // Gives the first record with that name, or null. The pointer leads into the registry's
    // records, so use it only while no scan is changing them.
    const PluginRecord* recordNamed(const std::string& name) const
    {
        for (const PluginRecord& record : registry.records()) {
            if (record.name == name)
                return &record;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(FirstPluginScanTest, TheOfferedScanFillsThePluginManagerAndThePicker)
{
    const WithoutTestSwitch outsideTests;
    ScanProgressBar::setAnimated(false);
    // Answer 0 accepts the scan; Skip is answer 1.
    RecordingAlertPresenter alerts({ 0 });

    // The main thread's heartbeat, and what the progress window showed at each result.
    int beats = 0;
    // The timer fires only when the main thread gets back to its event loop. Beats counted between
    // two results therefore show that the scan did not block the thread.
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
    std::vector<int> beatsAtResults;
    bool sawCounting = false;
    bool sawIndeterminateAfterCounting = false;
    QObject::connect(&registry, &PluginRegistry::remainingChanged, [&] { beatsAtResults.push_back(beats); });
    // Looked at once the window has taken the change in.
    QObject::connect(
        &registry, &PluginRegistry::remainingChanged, &registry,
        [&] {
            // The call is queued, so it can arrive after the scan has ended and its window has
            // been closed.
            if (!progress.window())
                return;
            const ScanProgressView& shown = *progress.window()->content();
            // Until the number of plug-ins is known the bar is indeterminate and there are no
            // figures to compare.
            if (!shown.progress().isIndeterminate()) {
                sawCounting = true;
                EXPECT_EQ(shown.shownPercent(), shown.progress().percentText());
                EXPECT_EQ(shown.shownDetail(), shown.progress().remainingText());
            }
        },
        Qt::QueuedConnection);
    QObject::connect(&registry, &PluginRegistry::totalChanged, [&](int total) {
        // A total of 0 counts only after figures have been seen, so a reset at the start of the
        // scan cannot pass for the one at the end.
        if (total == 0 && sawCounting)
            sawIndeterminateAfterCounting = true;
    });

    window->show();
    // The offer comes from a timer after the window shows, so the test lets the event loop run
    // until the hook has been called.
    ASSERT_TRUE(QTest::qWaitFor([this] { return offers == 1; }, 60'000));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts.front().message, "Scan your plugins?");
    // The mark is stored although the scan has not finished yet: it records that the offer was
    // made, not how the scan went.
    EXPECT_EQ(preferences.store().value(pluginScanOfferedKey), nlohmann::json(true));
    ASSERT_TRUE(scanning);
    ASSERT_NE(progress.window(), nullptr);
    EXPECT_TRUE(progress.window()->isVisible());
    EXPECT_EQ(progress.window()->content()->shownDetail(), "Looking for plugins\u2026");

    // Started only now, so the beats belong to the time spent in `waitForTask`.
    heartbeat.start();
    waitForTask(std::move(*scanning));
    heartbeat.stop();

    EXPECT_EQ(progress.window(), nullptr) << "closed when the scan ended";
    EXPECT_TRUE(sawCounting);
    EXPECT_TRUE(sawIndeterminateAfterCounting) << "the counters go back to 0 at the end";
    // The next check compares the first result with the last, which says nothing with fewer than
    // two.
    ASSERT_GE(beatsAtResults.size(), 2u);
    EXPECT_GT(beatsAtResults.back(), beatsAtResults.front()) << "the window stayed live between results";
    // More beats than results: the event loop also ran while single plug-ins were being checked.
    EXPECT_GT(beats, static_cast<int>(beatsAtResults.size()));

    for (const char* name : { "ZamComp", "ZamDelay", "ZamEQ2" }) {
        SCOPED_TRACE(name);
        const PluginRecord* record = recordNamed(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->status, Status::ok);
        EXPECT_TRUE(record->isEnabled);
    }
    ASSERT_NE(recordNamed("CrashOnLoad"), nullptr);
    // The crash happens in the helper process, which is why the test can go on and read the signal
    // number as the reason. Signal 11 is SIGSEGV on Linux.
    EXPECT_EQ(recordNamed("CrashOnLoad")->reason, "Crashes while it is opened (signal 11)");
    ASSERT_NE(recordNamed("HangOnLoad"), nullptr);
    // This comes from the 8 second limit that `scanSetup` gives this bundle.
    EXPECT_EQ(recordNamed("HangOnLoad")->reason, "Does not answer while it is opened (time-out)");

    // The Plugin Manager in the Settings window, on this registry.
    AudioDevices devices { std::make_unique<AudioTest::FakeDeviceSource>() };
    // Shares the registry the first scan filled, so the rows are there without another scan.
    SettingsWindow settings(colors, { .devices = &devices, .plugins = { &registry, scanSetup() } });
    settings.view().selectTab(SettingsModel::Tab::plugins);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    auto& manager = *qobject_cast<PluginManagerView*>(settings.page(SettingsModel::Tab::plugins));
    const PluginManagerModel& rows = manager.model();
    ASSERT_EQ(rows.rowCount(), static_cast<int>(registry.records().size()));
    int okRows = 0;
    int brokenRows = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString status = rows.data(rows.index(row, static_cast<int>(PluginManagerModel::Column::status))).toString();
        const QString reason = rows.data(rows.index(row, static_cast<int>(PluginManagerModel::Column::reason))).toString();
        // The comparison adds 1 for a match and 0 otherwise.
        okRows += status == "OK";
        if (status == "Broken") {
            ++brokenRows;
            EXPECT_FALSE(reason.isEmpty()) << rows.record(row).name;
        }
    }
    EXPECT_EQ(brokenRows, registry.brokenCount());
    // CrashOnLoad, HangOnLoad and NoEntryPoints. The check before this one ties the rows to the
    // registry's count, this one ties them to the bundles in the folder.
    EXPECT_EQ(brokenRows, 3);
    EXPECT_GE(okRows, 3 + 12);
    EXPECT_EQ(manager.summary()->text(),
        QStringLiteral("%1 plugins, %2 broken").arg(registry.records().size()).arg(registry.brokenCount()));
    // A picture is written only when the variable names a folder; a normal run leaves no file.
    if (const QByteArray shots = qgetenv("TIDEWHELK_SHOTS_DIR"); !shots.isEmpty())
        settings.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/plugin-manager-after-scan.png"));

    // The picker lists the zam plug-ins the scan checked.
    window->activateWindow();
    // The settings window was in front until now, and Ctrl+F reaches the main window's shortcut
    // only once that window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    PluginPickerView* picker = window->pluginPicker().sheet(PluginDescriptor::Kind::effect);
    ASSERT_NE(picker, nullptr);
    QStringList listed;
    for (int row = 0; row < picker->model().rowCount(); ++row)
        listed << picker->model().data(picker->model().index(row), Qt::DisplayRole).toString();
    EXPECT_TRUE(listed.contains("ZamComp")) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("ZamDelay"));
    // CrashOnLoad has a record in the registry, so its absence here shows that the picker filters
    // by the scan's verdict and does not simply list each bundle in the folder.
    EXPECT_FALSE(listed.contains("CrashOnLoad"));
    picker->close();

    // Scanning again from the Plugin Manager finds nothing new, and says so.
    // With nothing to check, the scan may end before the click returns (when
    // the folder search is done before the scan waits for it), so the button is
    // looked at as the scan starts; the view has taken the change in by then.
    std::optional<bool> enabledWhileScanning;
    // The connection ends with this object. It is declared after the optional the handler writes
    // to, so it goes first when the test returns.
    QObject scanWatch;
    QObject::connect(&registry, &PluginRegistry::isScanningChanged, &scanWatch, [&](bool started) {
        if (started && !enabledWhileScanning)
            enabledWhileScanning = manager.scanButton()->isEnabled();
    });
    QTest::mouseClick(manager.scanButton(), Qt::LeftButton);
    // The first alert was the offer, so a second one means the new scan has ended and reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts.size() == 2; }, 60'000));
    // An empty optional would fail here too, so this also proves that the click started a scan.
    EXPECT_EQ(enabledWhileScanning, std::optional<bool>(false));
    EXPECT_EQ(alerts.alerts.back(), PluginManagerModel::noNewPluginsAlert());
    EXPECT_TRUE(manager.scanButton()->isEnabled());
    EXPECT_EQ(manager.scanButton()->text(), "Rescan");
    ScanProgressBar::setAnimated(true);
}

namespace {

// A first start that opens a document naming a plug-in never checked: the
// check's progress window stands in front when the first-scan offer comes,
// and the check ends (closing that window) while the offer waits.
class FirstStartWithDocumentTest : public MainWindowFixture {
protected:
    QTemporaryDir plugins;
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    ScanProgressWindowController progress { registry };
    // The check waits for this, so that it ends only once the offer is up.
    std::promise<void> release;
    // Shared, because each helper run waits on its own copy; a plain future can have only one
    // owner.
    std::shared_future<void> released = release.get_future().share();
    bool isReleased = false;

    std::optional<AlertAnswer> answer;
    QWidget* offerOwner = nullptr;
    // Read while the offer is still on screen. It stays empty if the box never came up.
    std::optional<nlohmann::json> storedBeforeTheOffer;
    bool offerOutlivedTheCheck = false;

    ScanSetup scanSetup()
    {
        ScanSetup setup;
        setup.vst3Folders = { plugins.path() };
        setup.bundleTimeout = 60;
        setup.classTimeout = 60;
        // The helper starts only after the release, which keeps the check and its progress window
        // alive until the offer is up. The wait ends after two minutes in any case, so a release
        // that never comes cannot block the helper for good.
        setup.runHelper = [released = released](const std::vector<std::string>& arguments,
                              const HelperEnvironment& environment, double timeout) {
            (void)released.wait_for(std::chrono::minutes(2));
            return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout);
        };
        return setup;
    }

    // Called when the offer is up and again in `TearDown`. Setting a promise twice throws, so the
    // flag lets only the first call through.
    void releaseTheCheck()
    {
        if (!std::exchange(isReleased, true))
            release.set_value();
    }

    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        ASSERT_TRUE(plugins.isValid());
        ASSERT_NO_FATAL_FAILURE(
            copyBundle(TIDEWHELK_ZAM_VST3_DIR "/ZamDelay.vst3", plugins.filePath(QStringLiteral("ZamDelay.vst3"))));
        // This and the hosted check are registered for the whole process, not for this window, so
        // `TearDown` has to take them out again.
        registerVST3BackendMaker();
        installHostedPluginCheck(&registry);
        MainWindow::Options options = quietOptions();
        // The capture copies the quiet settings before the assignment replaces them. They are
        // applied first, so the lines after the call can override single fields.
        options.adjustState = [this, quiet = options.adjustState](MainState::Setup& setup) {
            quiet(setup);
            // The document's plug-in has to be among the known effects, so the VST3 bundles in the
            // temporary folder are added to the built-in modules.
            setup.effectDescriptors = [this] {
                std::vector<PluginDescriptor> descriptors = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
                for (PluginDescriptor& bundle : vst3Descriptors(PluginDescriptor::Kind::effect, registry, { plugins.path() }))
                    descriptors.push_back(std::move(bundle));
                return descriptors;
            };
            // Uses the same progress controller as the offer, so the check of the document's
            // plug-in shows the very window that the offer later waits for.
            setup.pluginLoadCheck = makePluginLoadCheck(registry, progress, scanSetup());
            setup.intervals.firstScanDelay = std::chrono::milliseconds(0);
            setup.hooks.offerFirstPluginScan = [this] { offerWhileTheCheckRuns(); };
        };
        makeWindow(std::move(options));
    }

    void TearDown() override
    {
        // The order matters. A test that stopped early may have left a helper waiting, so the
        // release comes first. The window goes next, while the registry it uses still exists.
        // Last, the hosted check is cleared, as it was given a pointer to this fixture's registry.
        releaseTheCheck();
        window.reset();
        setHostedPluginCheck({});
        registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    }

    // The application's offer, made once the check's window is in front; the
    // user answers only after the check has ended.
    void offerWhileTheCheckRuns()
    {
        // Waits inside the hook with the event loop running, so the check can go on and open its
        // window meanwhile. On failure no offer is made, `answer` stays empty and the test's own
        // wait runs out.
        if (!QTest::qWaitFor([this] { return progress.window() && progress.window()->isVisible(); }, 60'000)) {
            ADD_FAILURE() << "the check never showed its progress window";
            return;
        }
        // Puts the progress window in front on purpose: the test is about an offer made while the
        // main window is not the active one.
        progress.window()->activateWindow();
        if (!QTest::qWaitForWindowActive(progress.window())) {
            ADD_FAILURE() << "the progress window never came in front";
            return;
        }
        // Has to be queued before the offer is made, because the message box blocks in its own
        // event loop. The timer fires inside that loop, with the box already on screen.
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no offer";
                return;
            }
            // Turns null if the box is deleted together with the progress window, so the checks
            // after the wait never touch a dead box.
            const QPointer<QMessageBox> offer(box);
            offerOwner = box->parentWidget();
            storedBeforeTheOffer = preferences.store().value(pluginScanOfferedKey);
            releaseTheCheck();
            // The box must stay up for as long as the check takes, so the test clicks nothing
            // until the progress window is gone.
            if (!QTest::qWaitFor([this] { return !progress.window(); }, 120'000))
                ADD_FAILURE() << "the check never ended";
            offerOutlivedTheCheck = offer && offer->isVisible();
            if (!offer)
                return;
            for (QAbstractButton* button : offer->buttons()) {
                if (button->text() == QStringLiteral("Skip"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        // The real message boxes, with the answer each gave.
        struct Answering final : AlertPresenter {
            MessageBoxAlertPresenter boxes;
            std::optional<AlertAnswer>& answer;
            explicit Answering(std::optional<AlertAnswer>& given)
                : answer(given)
            {
            }
            // Hands the real answer on to the offer and keeps a copy in the fixture, where the
            // waiting test sees it.
            AlertAnswer runModal(const Alert& alert) override { return answer.emplace(boxes.runModal(alert)); }
        } answering(answer);
        // The presenter is installed for the process and `answering` is local, so the previous one
        // has to be back before this function returns.
        AlertPresenter* const previous = AlertPresenter::installed();
        AlertPresenter::install(&answering);
        // Blocks until the box is answered. Skip starts no scan, so there is no task to hold.
        EXPECT_FALSE(offerFirstPluginScan(preferences.store(), { registry, progress, scanSetup() }).has_value());
        AlertPresenter::install(previous);
    }
};

} // namespace

// The offer was made a child of whatever window was active: the check's
// progress window, whose closing took the offer along and counted as Skip.
// It belongs to the main window now and waits for the user's own answer.
TEST_F(FirstStartWithDocumentTest, TheScanOfferOutlivesTheCheckOfTheDocumentsPlugin)
{
    const WithoutTestSwitch outsideTests;
    ScanProgressBar::setAnimated(false);
    // The slot names a bundle the new registry has no record of. That is what makes opening the
    // document start a check and so bring up the progress window.
    PluginSlotData slot;
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = "ZamDelay";
    identity.vst3Path = plugins.filePath(QStringLiteral("ZamDelay.vst3")).toStdString();
    slot.identity = identity;
    ProjectFile document;
    document.effectChain.plugins = { slot };
    const QString path = temporary.filePath(QStringLiteral("Delay.evosys"));
    ASSERT_NO_THROW(ProjectFile::write(document, path));
    // Called before the window is shown, so the document is already waiting when the window comes
    // up and the check can start ahead of the offer.
    controller.openFromSystem(QUrl::fromLocalFile(path)); // as handed to a first start

    window->show();
    // `answer` is filled only when the message box has closed, so this wait covers the whole
    // exchange in `offerWhileTheCheckRuns`.
    ASSERT_TRUE(QTest::qWaitFor([this] { return answer.has_value(); }, 180'000));
    EXPECT_EQ(offerOwner, window.get());
    EXPECT_EQ(storedBeforeTheOffer, std::optional(nlohmann::json(true)));
    EXPECT_TRUE(offerOutlivedTheCheck);
    // An offer taken down with its owner would also count as Skip, so this value proves the click
    // only together with the check before it.
    EXPECT_EQ(answer, std::optional(AlertAnswer { 1, false })) << "Skip, as the user clicked it";
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.currentURL() && !controller.isApplying(); }, 60'000));
    ASSERT_EQ(window->state().moduleStore().plugins().size(), 1u);
    // The document is in place while its plug-in loads.
    const std::shared_ptr<PluginModuleInstance> delay = window->state().moduleStore().plugins()[0];
    // Loading goes on after the document is applied. The shared pointer keeps the module alive
    // during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&delay] { return !delay->isLoading(); }, 60'000));
    EXPECT_TRUE(delay->backend()) << "checked, then loaded";
    ScanProgressBar::setAnimated(true);
}

// The window's own hook, under the test switch: it asks nothing and stores nothing.
TEST_F(MainWindowFixture, TheFirstScanOfferKeepsQuietUnderTheTestSwitch)
{
    // Answer 0 would accept a scan, so an offer that did come would show both as an alert and as a
    // stored mark.
    RecordingAlertPresenter alerts({ 0 });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->close(); // cuts the offer's wait short, which still makes the offer
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_FALSE(preferences.store().contains(pluginScanOfferedKey));
}

// A scan from the Plugin Manager's button over every zam plug-in and our test
// plug-ins that misbehave: each gets its status and a readable reason, the zam
// plug-ins pass, the application survives, and the main thread keeps beating.
TEST_F(FirstPluginScanTest, AScanOverMisbehavingPluginsAndTheZamCollectionJudgesEach)
{
    ScanProgressBar::setAnimated(false);
    RecordingAlertPresenter alerts({ 0 });
    // The bundle that hangs only makes the scan wait for its time-out here.
    QDir(plugins.filePath(QStringLiteral("HangOnLoad.vst3"))).removeRecursively();
    std::vector<std::string> zam;
    for (const auto& entry : std::filesystem::directory_iterator(TIDEWHELK_ZAM_VST3_DIR)) {
        if (entry.path().extension() != ".vst3")
            continue;
        const QString copy = plugins.filePath(QString::fromStdString(entry.path().filename().string()));
        // `SetUp` has already copied three of these. Copying over existing files would be an
        // error, as `copyBundle` does not ask to overwrite.
        if (!QFileInfo::exists(copy)) {
            ASSERT_NO_FATAL_FAILURE(copyBundle(entry.path().string(), copy));
        }
        // The file name without its ending, such as ZamComp for ZamComp.vst3, is later looked up
        // as the plug-in's name.
        zam.push_back(entry.path().stem().string());
    }
    // A bundle can hold more than one plug-in, so the expected rows further down go by plug-in
    // names such as "NaN Effect" and "NaN Instrument", not by these file names.
    for (const char* name : { "SecondClassCrashes", "NaNOutput", "InfiniteOutput", "ThreadOutlivesRelease",
             "Latin1Texts", "HugeLatency", "NaNParameter" })
        ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_TEST_VST3_DIR "/" + std::string(name) + ".vst3",
            plugins.filePath(QString::fromLatin1(name) + QStringLiteral(".vst3"))));

    AudioDevices devices { std::make_unique<AudioTest::FakeDeviceSource>() };
    ScanSetup setup = scanSetup();
    setup.bundleTimeout = 30; // a busy machine; nothing here hangs
    setup.classTimeout = 30;
    SettingsWindow settings(colors, { .devices = &devices, .plugins = { &registry, setup } });
    settings.view().selectTab(SettingsModel::Tab::plugins);
    settings.resize(980, 640);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    auto& manager = *qobject_cast<PluginManagerView*>(settings.page(SettingsModel::Tab::plugins));

    // The main thread's heartbeat, and the beats between the scan's results.
    int beats = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
    std::vector<int> beatsAtResults;
    QObject::connect(&registry, &PluginRegistry::remainingChanged, [&] { beatsAtResults.push_back(beats); });
    heartbeat.start();
    QTest::mouseClick(manager.scanButton(), Qt::LeftButton);
    // Waits for the start first. Without this, the next wait could find the scan not yet running
    // and take it for finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.isScanning(); }, 10'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registry.isScanning(); }, 280'000));
    heartbeat.stop();
    ASSERT_GE(beatsAtResults.size(), 10u);
    for (size_t result = 1; result < beatsAtResults.size(); ++result)
        EXPECT_GE(beatsAtResults[result], beatsAtResults[result - 1]);
    EXPECT_GT(beatsAtResults.back(), beatsAtResults.front()) << "the window stayed live between results";

    const PluginManagerModel& rows = manager.model();
    // Gives -1 for an unknown name, so the callers assert the index before they read any cell.
    const auto row = [&rows](const std::string& name) {
        for (int index = 0; index < rows.rowCount(); ++index) {
            if (rows.record(index).name == name)
                return index;
        }
        return -1;
    };
    const auto text = [&rows](int index, PluginManagerModel::Column column) {
        return rows.data(rows.index(index, static_cast<int>(column))).toString();
    };
    for (const std::string& name : zam) {
        SCOPED_TRACE(name);
        const int index = row(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(text(index, PluginManagerModel::Column::status), "OK");
    }
    struct Expected {
        std::string name;
        QString status;
        QString reason;
    };
    const QString nonFinite = QStringLiteral("Unusable sound: NaN or Inf in the output");
    // Verdicts are given for each plug-in. The two non-finite bundles are broken as effect and as
    // instrument alike, while a leftover thread, Latin-1 texts or a NaN parameter does not fail a
    // plug-in. The latency in the reason, 2147483647, is the largest signed 32-bit number.
    const std::vector<Expected> expected {
        { "Works Well", "OK", "" },
        { "Crashes When Created", "Broken", "Crashes while it is checked (at the step load): SIGSEGV" },
        { "NaN Effect", "Broken", nonFinite },
        { "NaN Instrument", "Broken", nonFinite },
        { "Infinite Effect", "Broken", nonFinite },
        { "Infinite Instrument", "Broken", nonFinite },
        { "Leftover Thread Effect", "OK", "" },
        { "Leftover Thread Instrument", "OK", "" },
        { "Latin1Texts", "OK", "" },
        { "HugeLatency", "Broken",
            "Unusable sound: it reports a latency of 2147483647 samples, longer than any render" },
        { "NaNParameter", "OK", "" },
    };
    for (const Expected& plugin : expected) {
        SCOPED_TRACE(plugin.name);
        const int index = row(plugin.name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(text(index, PluginManagerModel::Column::status), plugin.status);
        EXPECT_EQ(text(index, PluginManagerModel::Column::reason), plugin.reason);
    }
    // The letters outside ASCII have to arrive as ü and ä, not as replacement characters.
    EXPECT_EQ(text(row("Latin1Texts"), PluginManagerModel::Column::vendor), QStringLiteral("M\u00fcller Klangwerkst\u00e4tte"));
    if (const QByteArray shots = qgetenv("TIDEWHELK_SHOTS_DIR"); !shots.isEmpty())
        settings.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/plugin-manager-misbehaving.png"));
    // The switch is static, so it goes back on for the tests that follow in this process.
    ScanProgressBar::setAnimated(true);
}
