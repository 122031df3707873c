// Plug-ins that pass their check (real helpers: our own executable) and crash
// the application later, or end it from inside their call, each in a fresh copy
// of the test program running the window's own code: during an Evolve, while a
// document's plug-in is made, and while it is given the document's saved state.
// What the crashed copy left behind is then read as the next start reads it:
// the plug-in is named with the document (the one being opened, when the crash
// took an open down), marked broken, and the document opens with its slot
// refused and the slot's record kept.

#include "MainStateTestSupport.h"

#include "app/main/PluginCrashRecovery.h"
#include "app/project/CrashedPlugins.h"
#include "app/project/PluginLoadCheck.h"
#include "app/project/ProjectController.h"
#include "catalogue/CheckingHost.h"
#include "catalogue/HelperProcess.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/PluginBackendFactory.h"
#include "core/PluginWork.h"
#include "hosting/DeathTestSupport.h"
#include "hosting/HostingTestSupport.h"
#include "hosting/VST3BackendMaker.h"
#include "support/DeathTestFolder.h"

#include <QTest>

#include <filesystem>

using namespace MainStateTest;

namespace PluginCrashTest {

using Status = PluginRecord::Status;

class NoProgress final : public ScanProgressPresenter {
public:
    void show() override { }
    void close() override { }
};

class PluginCrash : public MainStateFixture {
protected:
    // Where a crashed copy found its plug-ins is where this process finds them.
    DeathTestFolder plugins { "PluginCrashPlugins" };
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    NoProgress progress;

    ScanSetup scanSetup() const
    {
        ScanSetup setup;
        setup.vst3Folders = { plugins.path() };
        setup.runHelper = [](const std::vector<std::string>& arguments, const HelperEnvironment& environment,
                              double timeout) { return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout); };
        return setup;
    }

    void SetUp() override
    {
        MainStateFixture::SetUp();
        for (const char* name : { "LateCrash", "LateExit", "CrashOnSavedState", "CrashWhenMade" }) {
            // A crashed copy finds them copied already.
            if (std::filesystem::exists(bundlePath(name).toStdString()))
                continue;
            std::error_code error;
            std::filesystem::copy(testBundle(name), bundlePath(name).toStdString(), std::filesystem::copy_options::recursive,
                error);
            ASSERT_FALSE(error) << name << ": " << error.message();
        }
        registerVST3BackendMaker();
        installHostedPluginCheck(&registry);
        makeState([this](MainState::Setup& setup) {
            setup.effectDescriptors = [this] {
                std::vector<PluginDescriptor> descriptors = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
                for (PluginDescriptor& bundle : vst3Descriptors(PluginDescriptor::Kind::effect, registry, { plugins.path() }))
                    descriptors.push_back(std::move(bundle));
                return descriptors;
            };
            setup.pluginLoadCheck = makePluginLoadCheck(registry, progress, scanSetup());
        });
        state->appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectHookInstalls == 1; }));
    }

    void TearDown() override
    {
        state.reset();
        CrashedPlugins::shared().documentOpenEnded();
        setHostedPluginCheck({});
        registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    }

    QString bundlePath(const QString& name) const { return plugins.filePath(name + ".vst3"); }

    // The document's record of the effect class (class 1) of a test bundle.
    PluginSlotData effectRecord(const QString& bundle, uint32_t bundleNumber, const std::string& name) const
    {
        PluginSlotData record;
        PluginIdentity identity;
        identity.format = "vst3";
        identity.kind = "effect";
        identity.name = name;
        identity.manufacturer = "Tidewhelk Test Plug-ins";
        identity.vst3Path = bundlePath(bundle).toStdString();
        identity.vst3ClassID = testClassID(bundleNumber, 1);
        record.identity = identity;
        return record;
    }

    QStringList open(const std::vector<PluginSlotData>& records)
    {
        ProjectFile document;
        document.effectChain.plugins = records;
        return waitForTask(state->projectBinding().applyProjectFile(std::move(document), std::nullopt));
    }

    std::shared_ptr<PluginModuleInstance> slot(size_t index) const { return state->moduleStore().plugins().at(index); }

    // The registry record of a test bundle's effect class.
    std::optional<PluginRecord> recordOf(const QString& bundle, uint32_t bundleNumber) const
    {
        return registry.record("vst3:" + resolvedPath(bundlePath(bundle)).toStdString() + "#" + testClassID(bundleNumber, 1));
    }

    // What the next start makes of the crashed copy's records: the alert, the
    // registry and the refusals.
    std::optional<Alert> restartAfterCrash(const DeathTestFolder& records)
    {
        return recoverFromPluginCrash(PluginWork::takeLeftBehind(records.path()), registry);
    }

    // The record as a failed check makes it, with this reason.
    static ::testing::AssertionResult markedBrokenByCheck(const std::optional<PluginRecord>& record, const std::string& reason)
    {
        if (!record)
            return ::testing::AssertionFailure() << "no record";
        if (record->status != Status::broken || record->reason != reason || record->checkedWith != checkingHost()
            || record->checkVersion != PluginRegistry::currentCheckVersion || record->isEnabled
            || record->offBecauseBroken != true)
            return ::testing::AssertionFailure() << "status " << rawValue(record->status) << ", reason "
                                                 << record->reason.value_or("none") << ", on " << record->isEnabled;
        return ::testing::AssertionSuccess();
    }
};


// A plug-in that fails late: it crashes the program, or calls exit() inside
// its render.
struct LateFault {
    const char* bundle;
    uint32_t number;
    const char* name;
    bool (*died)(int status);
};

void PrintTo(const LateFault& fault, std::ostream* out)
{
    *out << fault.bundle;
}

class PluginFailingLate : public PluginCrash, public ::testing::WithParamInterface<LateFault> { };

// The plug-in passes its check and loads; an Evolve through it takes the
// program down. The next start names it, what it did and the document, and
// marks it broken; opening the document then refuses its slot and keeps the
// slot's record; Rescan Broken checks it again, and it passes.
TEST_P(PluginFailingLate, DuringAnEvolveIsNamedAtTheNextStartMarkedBrokenAndRefusedByTheDocument)
{
    useFreshProcessForDeathTests();
    const LateFault& fault = GetParam();
    const DeathTestFolder records(std::string("PluginCrashLateEvolve") + fault.bundle);
    const QString document = records.filePath("Late Night.evosys");
    PluginSlotData record = effectRecord(fault.bundle, fault.number, fault.name);
    record.feedbackIterations = 2;
    ASSERT_EQ(open({ record }), QStringList {});
    ASSERT_TRUE(slot(0)->backend()) << slot(0)->loadError().value_or("");
    ASSERT_EQ(recordOf(fault.bundle, fault.number).value_or(PluginRecord {}).status, Status::ok);

    const QString wav = temporary.filePath("Tone.wav");
    ASSERT_TRUE(EvolutionTest::writeSineWAV(wav, 1.0, 44100));
    ASSERT_TRUE(waitForTask(state->sourcePanel().loadSample(wav)));
    state->evolveSession().setEvolveOptions({ .generations = 1, .pick = EvolveOptions::Pick::first, .samples = 16,
        .input = EvolveOptions::Input::renderChild, .inheritDNA = false });
    EXPECT_EXIT(
        {
            PluginWork::startRecording(records.path());
            PluginWork::setDocument(document);
            state->evolveSession().evolve();
            std::_Exit(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 60000) ? 0 : 1);
        },
        fault.died, "");

    const std::optional<Alert> told = restartAfterCrash(records);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message, QString::fromStdString(std::string(fault.name) + " crashed Tidewhelk while rendering"));
    EXPECT_TRUE(told->informativeText.contains(document)) << told->informativeText.toStdString();
    EXPECT_TRUE(markedBrokenByCheck(recordOf(fault.bundle, fault.number), "Crashed Tidewhelk while rendering"));

    EXPECT_EQ(open({ record }),
        QStringList { QString::fromStdString("Could not load " + std::string(fault.name) + ": Crashed Tidewhelk while rendering.") });
    EXPECT_FALSE(slot(0)->backend());
    const ProjectFile saved = state->projectBinding().makeProjectFile(true, std::nullopt);
    ASSERT_EQ(saved.effectChain.plugins.size(), 1u);
    EXPECT_EQ(saved.effectChain.plugins[0], record);

    waitForTask(registry.recheckBroken(scanSetup()));
    EXPECT_EQ(recordOf(fault.bundle, fault.number).value_or(PluginRecord {}).status, Status::ok);
}

INSTANTIATE_TEST_SUITE_P(CrashAndExit, PluginFailingLate,
    ::testing::Values(LateFault { "LateCrash", 40, "Late Crash Effect", diedOfSegmentationFault },
        LateFault { "LateExit", 41, "Late Exit Effect",
            [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; } }),
    [](const ::testing::TestParamInfo<LateFault>& fault) { return std::string(fault.param.bundle); });

// A document whose plug-in crashes it as it is made, or as it is given the
// document's saved state.
struct CrashAtOpen {
    const char* bundle;
    uint32_t number;
    const char* name;
    std::optional<QByteArray> state;
    const char* doing;
};

void PrintTo(const CrashAtOpen& crash, std::ostream* out)
{
    *out << crash.bundle;
}

class PluginCrashAtOpen : public PluginCrash, public ::testing::WithParamInterface<CrashAtOpen> { };

// The first open takes the program down; the open after the next start refuses
// the slot, with the work named, and keeps the slot's record.
TEST_P(PluginCrashAtOpen, ADocumentWhosePluginCrashesItOpensAtTheSecondAttemptWithTheSlotRefused)
{
    useFreshProcessForDeathTests();
    const CrashAtOpen& crash = GetParam();
    const DeathTestFolder records(std::string("PluginCrashOpen") + crash.bundle);
    PluginSlotData record = effectRecord(crash.bundle, crash.number, crash.name);
    if (crash.state)
        record.stateBase64 = crash.state->toBase64().toStdString();
    // Checked as the open checks it (the registry is the one the next start reads).
    waitForTask(registry.checkBundle(bundlePath(crash.bundle), scanSetup()));
    ASSERT_EQ(recordOf(crash.bundle, crash.number).value_or(PluginRecord {}).status, Status::ok);
    EXPECT_EXIT(
        {
            PluginWork::startRecording(records.path());
            PluginWork::setDocument(records.filePath("Crashing.evosys"));
            open({ record });
            std::_Exit(0);
        },
        diedOfSegmentationFault, "");

    const std::optional<Alert> told = restartAfterCrash(records);
    ASSERT_TRUE(told);
    const std::string reason = std::string("Crashed Tidewhelk while ") + crash.doing;
    EXPECT_EQ(told->message.toStdString(), std::string(crash.name) + " crashed Tidewhelk while " + crash.doing);
    EXPECT_TRUE(told->informativeText.contains(records.filePath("Crashing.evosys")));
    EXPECT_TRUE(markedBrokenByCheck(recordOf(crash.bundle, crash.number), reason));
    EXPECT_EQ(open({ record }), QStringList { QString::fromStdString("Could not load " + std::string(crash.name) + ": " + reason + ".") });
    EXPECT_FALSE(slot(0)->backend());
    const ProjectFile saved = state->projectBinding().makeProjectFile(true, std::nullopt);
    ASSERT_EQ(saved.effectChain.plugins.size(), 1u);
    EXPECT_EQ(saved.effectChain.plugins[0], record);
}

INSTANTIATE_TEST_SUITE_P(MadeAndSavedState, PluginCrashAtOpen,
    ::testing::Values(CrashAtOpen { "CrashWhenMade", 45, "Crash When Made Effect", std::nullopt, "loading" },
        CrashAtOpen { "CrashOnSavedState", 44, "Saved State Crash Effect", testPluginState({ { 1, 0.5 }, { 2, 1.0 } }),
            "loading its saved settings" }),
    [](const ::testing::TestParamInfo<CrashAtOpen>& crashing) { return std::string(crashing.param.bundle); });

// The application's document record follows the controller's open from the
// start of its read: a plug-in that crashes as it is given the document's saved
// state (its slot loads once the document is in place) takes the process down,
// and the next start names the document opened, not the untitled one the
// window showed before.
TEST_F(PluginCrash, ACrashWhileADocumentOpensNamesThatDocument)
{
    useFreshProcessForDeathTests();
    const DeathTestFolder records("PluginCrashWhileOpening");
    PluginSlotData record = effectRecord("CrashOnSavedState", 44, "Saved State Crash Effect");
    record.stateBase64 = testPluginState({ { 2, 1.0 } }).toBase64().toStdString();
    waitForTask(registry.checkBundle(bundlePath("CrashOnSavedState"), scanSetup()));
    ProjectFile document;
    document.effectChain.plugins = { record };
    const QString path = records.filePath("Opening Night.evosys");
    ProjectFile::write(document, path);
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    EXPECT_EXIT(
        {
            PluginWork::startRecording(records.path());
            recordDocumentInUse(controller);
            waitForTask(controller.open(QUrl::fromLocalFile(path), false));
            // The document is in place before its plug-in's slot has loaded.
            const bool loaded = QTest::qWaitFor(
                [this] { return !state->moduleStore().plugins().empty() && !slot(0)->isLoading(); }, 60000);
            std::_Exit(loaded ? 0 : 1);
        },
        diedOfSegmentationFault, "");

    const std::optional<Alert> told = restartAfterCrash(records);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message, QStringLiteral("Saved State Crash Effect crashed Tidewhelk while loading its saved settings"));
    EXPECT_TRUE(told->informativeText.startsWith(
        QStringLiteral("The document \u201cOpening Night\u201d was open (%1).").arg(path)))
        << told->informativeText.toStdString();
}

} // namespace PluginCrashTest
