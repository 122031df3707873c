// The first-run offer: when it asks, what each answer does, and the scan it
// starts behind the progress window. The scan runs over an empty folder.

#include "app/services/AppUpdater.h"
#include "app/settings/FirstPluginScanOffer.h"
#include "app/settings/ScanProgress.h"
#include "core/PreferenceStore.h"

#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Removes the test variable for its scope and puts the saved value back at the end. The
// environment belongs to the whole process, so the object has to live as long as the offers under
// test.
class WithoutTestSwitch {
public:
    WithoutTestSwitch()
        : value_(qgetenv(AppUpdater::testEnvironmentVariable))
    {
        qunsetenv(AppUpdater::testEnvironmentVariable);
    }
    ~WithoutTestSwitch() { qputenv(AppUpdater::testEnvironmentVariable, value_); }

private:
    QByteArray value_;
};

// Keeps the order of the calls. onShow runs inside show, which lets a test look at the registry at
// that very moment.
struct RecordingProgress final : ScanProgressPresenter {
    std::vector<std::string> calls;
    std::function<void()> onShow;
    void show() override
    {
        calls.push_back("show");
        // Calling an empty std::function throws, and only one test sets onShow.
        if (onShow)
            onShow();
    }
    void close() override { calls.push_back("close"); }
};

// Asks the question and hands the store's value at that moment to a check.
class PeekingPresenter final : public AlertPresenter {
public:
    PeekingPresenter(std::function<void()> peek, int answer)
        : peek_(std::move(peek))
        , answer_(answer)
        , previous_(AlertPresenter::installed())
    {
        // previous_ was read in the initialiser list, before this call replaces the installed
        // presenter, so the destructor can restore it.
        AlertPresenter::install(this);
    }
    ~PeekingPresenter() override { AlertPresenter::install(previous_); }

    AlertAnswer runModal(const Alert&) override
    {
        peek_();
        return { answer_, false };
    }

private:
    std::function<void()> peek_;
    int answer_;
    AlertPresenter* previous_;
};

// The offer's flag and the plugin records live in separate stores. registry is declared after
// registryStore because it is given that store's address, and so it is destroyed first. The
// fixture has to outlive a scan that uses its registry and progress.
struct OfferFixture {
    QTemporaryDir emptyFolder;
    PreferenceStore store;
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    RecordingProgress progress;

    FirstPluginScan scan()
    {
        ScanSetup setup;
        setup.vst3Folders = { emptyFolder.path() };
        // The helper is a lambda that returns a default HelperRun at once, so the scan launches no
        // process through it.
        setup.runHelper = [](const std::vector<std::string>&, const HelperEnvironment&, double) { return HelperRun {}; };
        return { registry, progress, setup };
    }

    // An absent key gives nullopt, which keeps "never offered" apart from a stored false.
    std::optional<nlohmann::json> offered() const { return store.value(pluginScanOfferedKey); }
};

} // namespace

TEST(FirstPluginScanOffer, UnderTheTestSwitchNothingIsAskedOrStored)
{
    // A precondition on the test run: with the variable unset, the offer would go on to ask.
    ASSERT_TRUE(qEnvironmentVariableIsSet(AppUpdater::testEnvironmentVariable));
    OfferFixture fixture;
    // Answer 0 is "Scan Plugins", so a question asked by mistake would also start a scan and show
    // up in the progress calls.
    RecordingAlertPresenter alerts({ 0 });
    EXPECT_FALSE(offerFirstPluginScan(fixture.store, fixture.scan()));
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(fixture.offered(), std::nullopt);
    EXPECT_TRUE(fixture.progress.calls.empty());
}

TEST(FirstPluginScanOffer, SkipEscapeOrClosingStartNothingAndTheOfferIsNotMadeAgain)
{
    const WithoutTestSwitch outsideTests;
    // 1 is the index of "Skip", which is also the escape button; -1 is the index of no button.
    for (const int answer : { 1, -1 }) {
        SCOPED_TRACE(answer);
        OfferFixture fixture;
        RecordingAlertPresenter alerts({ answer });
        EXPECT_FALSE(offerFirstPluginScan(fixture.store, fixture.scan()));
        // An assertion that ends the test, because front() on an empty vector is undefined.
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts.front(), firstScanOfferAlert());
        EXPECT_EQ(fixture.offered(), nlohmann::json(true));
        EXPECT_TRUE(fixture.progress.calls.empty());
        EXPECT_FALSE(fixture.registry.isScanning());
        EXPECT_TRUE(fixture.registry.records().empty());

        // The next start.
        EXPECT_FALSE(offerFirstPluginScan(fixture.store, fixture.scan()));
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
}

TEST(FirstPluginScanOffer, TheKeyIsSetBeforeTheQuestionShows)
{
    const WithoutTestSwitch outsideTests;
    OfferFixture fixture;
    // Stays nullopt if the question never comes, so the final check fails then too, not only when
    // the key is set late.
    std::optional<nlohmann::json> whileAsking;
    PeekingPresenter presenter([&] { whileAsking = fixture.offered(); }, 1);
    offerFirstPluginScan(fixture.store, fixture.scan());
    EXPECT_EQ(whileAsking, nlohmann::json(true));
}

// Only the Boolean true means the offer was made.
TEST(FirstPluginScanOffer, TheStoredFlagIsReadStrictly)
{
    const WithoutTestSwitch outsideTests;
    // A string, a number and false each count as "not offered": the question comes and the stored
    // value is replaced by true.
    for (const nlohmann::json& stored : { nlohmann::json("true"), nlohmann::json(1), nlohmann::json(false) }) {
        SCOPED_TRACE(stored.dump());
        OfferFixture fixture;
        fixture.store.setValue(pluginScanOfferedKey, stored);
        RecordingAlertPresenter alerts({ 1 });
        offerFirstPluginScan(fixture.store, fixture.scan());
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(fixture.offered(), nlohmann::json(true));
    }
}

TEST(FirstPluginScanOffer, ScanPluginsShowsTheProgressScansAndClosesIt)
{
    const WithoutTestSwitch outsideTests;
    OfferFixture fixture;
    RecordingAlertPresenter alerts({ 0 });
    // Starts as true so that the check below also fails if show never runs the callback.
    bool scanningWhenShown = true;
    fixture.progress.onShow = [&] { scanningWhenShown = fixture.registry.isScanning(); };
    std::optional<QCoro::Task<>> scanning = offerFirstPluginScan(fixture.store, fixture.scan());
    ASSERT_TRUE(scanning);
    EXPECT_FALSE(scanningWhenShown) << "the window comes first";
    // When the offer returns, the task has got no further than showing the window; closing it
    // happens while waitForTask runs.
    EXPECT_EQ(fixture.progress.calls, (std::vector<std::string> { "show" }));
    // A QCoro task can't be copied, so it is moved out of the optional.
    waitForTask(std::move(*scanning));
    EXPECT_EQ(fixture.progress.calls, (std::vector<std::string> { "show", "close" }));
    EXPECT_FALSE(fixture.registry.isScanning());
    EXPECT_FALSE(fixture.registry.records().empty()) << "the scan merged the built-in modules";
    EXPECT_EQ(fixture.offered(), nlohmann::json(true));
}

TEST(FirstPluginScanOffer, TheQuestionsTexts)
{
    const Alert alert = firstScanOfferAlert();
    EXPECT_EQ(alert.message, "Scan your plugins?");
    EXPECT_EQ(alert.buttons, (QStringList { "Scan Plugins", "Skip" }));
    EXPECT_EQ(alert.escapeButton, 1);
    EXPECT_TRUE(alert.informativeText.startsWith("Tidewhelk can look at all the plugins you have installed"));
    EXPECT_TRUE(alert.informativeText.contains("an instrument.\n\nScanning opens"));
    EXPECT_TRUE(alert.informativeText.endsWith("do it later: Settings > Plugin Manager."));
}

TEST(ScanProgress, FractionPercentageAndWhetherTheBarHasAValue)
{
    struct Case {
        int total;
        int remaining;
        bool indeterminate;
        double fraction;
        QString percent;
    };
    // A total of 0 has no meaningful share, so the bar is indeterminate and the fraction is 0
    // whatever remains. Otherwise the fraction is the finished part: 3 in all with 1 remaining
    // gives 2/3, shown as 67%.
    const std::vector<Case> cases {
        { 0, 0, true, 0, "0%" },
        { 0, 7, true, 0, "0%" },
        { 10, 10, false, 0, "0%" },
        { 10, 5, false, 0.5, "50%" },
        { 10, 0, false, 1, "100%" },
        { 3, 1, false, 2.0 / 3, "67%" },
        { 8, 7, false, 0.125, "13%" }, // 12.5, half away from zero
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.total) + "/" + std::to_string(test.remaining));
        const ScanProgress progress { test.total, test.remaining };
        EXPECT_EQ(progress.isIndeterminate(), test.indeterminate);
        EXPECT_DOUBLE_EQ(progress.progressFraction(), test.fraction);
        EXPECT_EQ(progress.percentText(), test.percent);
    }
    EXPECT_EQ((ScanProgress { 10, 5 }).remainingText(), "5 plugins left");
}
