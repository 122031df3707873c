// A document keeps its plug-ins without loading one that was never checked:
// real helpers (our own executable) check a bundle the registry does not know
// before its slot loads, behind the scan's progress window; a plug-in whose
// check passed loads whether it is switched on or off; a broken one is refused
// with its reason and its record survives a save unchanged.

#include "app/main/MainStateTestSupport.h"

#include "app/document/SlotCapture.h"
#include "app/project/PluginLoadCheck.h"
#include "app/project/ProjectController.h"
#include "support/RecordingAlertPresenter.h"
#include "catalogue/CheckingHost.h"
#include "catalogue/HelperProcess.h"
#include "catalogue/PluginCatalogue.h"
#include "catalogue/RegistryDiscovery.h"
#include "chain/PluginBackendFactory.h"
#include "engine/ChainRender.h"
#include "hosting/EditorAudioThread.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3Probe.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace MainStateTest;

namespace {

using Status = PluginRecord::Status;

// Stands for the scan progress window: counts how it was shown and closed, and
// whether the registry was checking while it was up.
class RecordingProgress final : public ScanProgressPresenter {
public:
    explicit RecordingProgress(const PluginRegistry& registry)
        : registry_(registry)
    {
    }
    void show() override { ++shows; }
    void close() override
    {
        ++closes;
        scanningAtClose = registry_.isScanning();
    }

    int shows = 0;
    int closes = 0;
    bool scanningAtClose = false;

private:
    const PluginRegistry& registry_;
};

void copyBundle(const std::string& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy(from, to.toStdString(), std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << from << ": " << error.message();
}

class DocumentPluginCheckTest : public MainStateFixture {
protected:
    QTemporaryDir plugins;
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    RecordingProgress progress { registry };
    std::atomic<int> helperRuns = 0;

    ScanSetup scanSetup()
    {
        ScanSetup setup;
        setup.vst3Folders = { plugins.path() };
        setup.bundleTimeout = 60;
        setup.classTimeout = 60;
        setup.runHelper = [this](const std::vector<std::string>& arguments, const HelperEnvironment& environment,
                              double timeout) {
            ++helperRuns; // on the checks' threads
            return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout);
        };
        return setup;
    }

    void SetUp() override
    {
        MainStateFixture::SetUp();
        ASSERT_TRUE(plugins.isValid());
        for (const char* name : { "ZamDelay" })
            ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_ZAM_VST3_DIR "/" + std::string(name) + ".vst3",
                bundlePath(name)));
        for (const char* name : { "CrashOnLoad", "SecondClassCrashes", "HangWhenMade" })
            ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_TEST_VST3_DIR "/" + std::string(name) + ".vst3",
                bundlePath(name)));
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
        setHostedPluginCheck({});
        registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    }

    QString bundlePath(const QString& name) const { return plugins.filePath(name + ".vst3"); }

    // The document's record of an effect of a bundle in the plug-in folder.
    PluginSlotData effectRecord(const QString& bundle, const std::string& name, std::optional<std::string> classID) const
    {
        PluginSlotData record;
        PluginIdentity identity;
        identity.format = "vst3";
        identity.kind = "effect";
        identity.name = name;
        identity.manufacturer = "Maker";
        identity.vst3Path = bundlePath(bundle).toStdString();
        identity.vst3ClassID = std::move(classID);
        record.identity = identity;
        return record;
    }

    // ZamDelay's record with its one class, as a save writes it.
    PluginSlotData zamDelayRecord() const
    {
        const std::optional<std::string> classes
            = VST3Probe::audioClassesJSONInBundleAtPath(bundlePath("ZamDelay").toStdString());
        EXPECT_TRUE(classes);
        return effectRecord("ZamDelay", "ZamDelay",
            classes ? std::optional(nlohmann::json::parse(*classes).at(0).at("cid").get<std::string>()) : std::nullopt);
    }

    // A class of the test bundle SecondClassCrashes (FixturePlugin.cpp's identifiers).
    PluginSlotData secondClassCrashesRecord(const std::string& name, uint32_t classNumber) const
    {
        char classID[33];
        std::snprintf(classID, sizeof classID, "54574649%08X%08X434F4D50", 16u, classNumber);
        return effectRecord("SecondClassCrashes", name, std::string(classID));
    }

    QStringList open(std::vector<PluginSlotData> records)
    {
        ProjectFile document;
        document.effectChain.plugins = std::move(records);
        return waitForTask(state->projectBinding().applyProjectFile(std::move(document), std::nullopt));
    }

    std::shared_ptr<PluginModuleInstance> slot(size_t index) const { return state->moduleStore().plugins().at(index); }

    // What the chain makes of a tone, with every slot's own values.
    AudioBufferPtr chainOutput() const
    {
        const ChainRenderResult result = waitForTask(renderThroughChain(TestSignals::sine(2, 4410, 44100, 440, 0.5f),
            state->moduleStore().plugins(), 0, {}, true, nullptr, nullptr));
        EXPECT_TRUE(result.failureLines.empty());
        return result.buffer;
    }

    std::optional<PluginRecord> recordOf(const QString& bundle) const
    {
        return registry.record("vst3:" + resolvedPath(bundlePath(bundle)).toStdString());
    }
};

::testing::AssertionResult sameSamples(const AudioBufferPtr& a, const AudioBufferPtr& b)
{
    if (!a || !b || a->channelCount() != b->channelCount() || a->frameLength() != b->frameLength())
        return ::testing::AssertionFailure() << "the buffers differ in shape";
    for (int channel = 0; channel < a->channelCount(); ++channel) {
        if (!std::equal(a->channel(channel), a->channel(channel) + a->frameLength(), b->channel(channel)))
            return ::testing::AssertionFailure() << "channel " << channel << " differs";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// ZamDelay in a document opened before any scan: checked, then loaded; opened
// again after it was switched off: loaded without a check. Both sound alike.
TEST_F(DocumentPluginCheckTest, APluginNeverCheckedIsCheckedThenLoadsAndSwitchedOffStillLoads)
{
    ASSERT_TRUE(registry.records().empty());
    EXPECT_EQ(open({ zamDelayRecord() }), QStringList {});
    ASSERT_TRUE(slot(0)->backend()) << slot(0)->loadError().value_or("");
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(progress.closes, 1);
    EXPECT_FALSE(progress.scanningAtClose);
    EXPECT_EQ(helperRuns, 1);
    const std::optional<PluginRecord> checked = recordOf("ZamDelay");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, Status::ok);
    EXPECT_EQ(checked->checkedWith, checkingHost());
    const AudioBufferPtr firstSound = chainOutput();

    registry.setEnabled(false, checked->id);
    EXPECT_EQ(open({ zamDelayRecord() }), QStringList {});
    ASSERT_TRUE(slot(0)->backend()) << slot(0)->loadError().value_or("");
    EXPECT_EQ(helperRuns, 1) << "a plug-in whose check passed is not checked again";
    EXPECT_EQ(progress.shows, 1);
    EXPECT_TRUE(sameSamples(chainOutput(), firstSound));

    // A package upgrade replaces the binary: checked again before it loads.
    const QString binary = bundlePath("ZamDelay") + "/Contents/x86_64-linux/ZamDelay.so";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(binary).constData(), &status), 0);
    const timespec later[2] = { status.st_atim, { status.st_mtim.tv_sec + 100, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(binary).constData(), later, 0), 0);
    EXPECT_EQ(open({ zamDelayRecord() }), QStringList {});
    ASSERT_TRUE(slot(0)->backend());
    EXPECT_EQ(helperRuns, 2);
    EXPECT_EQ(progress.shows, 2);
    EXPECT_TRUE(sameSamples(chainOutput(), firstSound));
}

// A plug-in this build found broken stays refused with its reason, and the
// document's record of it survives a save unchanged.
TEST_F(DocumentPluginCheckTest, ABrokenPluginIsRefusedWithItsReasonAndItsRecordIsKept)
{
    PluginRecord broken = vst3BundleRecord(bundlePath("ZamDelay"));
    broken.status = Status::broken;
    broken.reason = "Does not answer (time-out at the step process)";
    broken.isEnabled = false;
    broken.offBecauseBroken = true;
    broken.checkedWith = checkingHost();
    broken.stamp = bundleStamp(bundlePath("ZamDelay"));
    registry.setRecords({ broken });

    PluginSlotData record = zamDelayRecord();
    record.stateBase64 = QByteArray("kept as it was").toBase64().toStdString();
    record.feedbackIterations = 3;
    EXPECT_EQ(open({ record }),
        QStringList { "Could not load ZamDelay: Does not answer (time-out at the step process)." });
    EXPECT_FALSE(slot(0)->backend());
    EXPECT_EQ(helperRuns, 0);
    EXPECT_EQ(progress.shows, 0);
    const ProjectFile saved = state->projectBinding().makeProjectFile(true, std::nullopt);
    ASSERT_EQ(saved.effectChain.plugins.size(), 1u);
    EXPECT_EQ(saved.effectChain.plugins[0], record);
}

// Never checked, and it crashes when it is made: the check finds that in its
// helper, the application goes on, the slot is refused with the check's reason;
// the working sibling class of the same bundle loads.
TEST_F(DocumentPluginCheckTest, APluginThatCrashesIsRefusedWithTheChecksReasonAndTheApplicationGoesOn)
{
    // The bundle that crashes is never opened here, not even to learn its class.
    EXPECT_EQ(open({ effectRecord("CrashOnLoad", "Crash On Load", std::nullopt),
                  secondClassCrashesRecord("Works Well", 1), secondClassCrashesRecord("Crashes When Created", 2) }),
        (QStringList { "Could not load Crash On Load: Crashes while it is opened (signal 11).",
            "Could not load Crashes When Created: Crashes while it is checked (at the step load): SIGSEGV." }));
    EXPECT_FALSE(slot(0)->backend());
    EXPECT_TRUE(slot(1)->backend()) << slot(1)->loadError().value_or("");
    EXPECT_FALSE(slot(2)->backend());
    EXPECT_EQ(helperRuns, 2) << "one check per bundle";
}

// A plug-in that passes its check but hangs whenever a slot makes it: its
// document is in place at once, unedited, with the slot loading under the
// plug-in's name, and a save meanwhile keeps the slot's record as it was read.
// The load given up marks the plug-in broken with the time-out's reason, as a
// failed check does, so that the next open refuses it at once.
TEST_F(DocumentPluginCheckTest, APluginThatHangsWhileItLoadsLetsItsDocumentOpenAndIsRefusedFromThenOn)
{
    // The bound a load is given up at, shortened.
    registerVST3BackendMaker(EditorAudioThread::shared(), 1.0);
    // What the copy of the test bundle exports for the tests, once a slot loaded it.
    const std::string binary = VST3Module::binaryPath(bundlePath("HangWhenMade").toStdString());
    const auto fixture = [&binary](const char* name) -> void* {
        void* library = dlopen(binary.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        return library ? dlsym(library, name) : nullptr;
    };
    const auto hangingCalls = [&fixture] {
        const auto count = reinterpret_cast<int (*)()>(fixture("TidewhelkFixtureHangingCalls"));
        return count ? count() : 0;
    };
    struct EndHangs {
        std::function<void*(const char*)> fixture;
        ~EndHangs()
        {
            if (const auto end = reinterpret_cast<void (*)()>(fixture("TidewhelkFixtureEndHangs")))
                end();
        }
    } endHangs { fixture };

    // Its effect class, as a save names it (FixturePlugin.cpp's identifiers, bundle 46).
    const std::string effectClass = "545746490000002E00000001434F4D50";
    PluginSlotData record = effectRecord("HangWhenMade", "Hang When Made", effectClass);
    record.stateBase64 = QByteArray("kept as it was").toBase64().toStdString();
    record.feedbackIterations = 3;
    ProjectFile document;
    document.effectChain.plugins = { record };
    const QString path = plugins.filePath("Song.evosys");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.encoded());
    }
    const QUrl url = QUrl::fromLocalFile(path);
    ProjectController controller;
    controller.installHooks(state->projectBinding().projectHooks());
    const QString timeOut = QStringLiteral("Could not load Hang When Made: Does not answer (time-out at the step load).");

    RecordingAlertPresenter alerts;
    waitForTask(controller.open(url, false));
    EXPECT_EQ(controller.currentURL(), url);
    EXPECT_EQ(controller.title(), QStringLiteral("Song \u2014 Tidewhelk"));
    ASSERT_TRUE(slot(0)->isLoading()) << "the document waited for its plug-in";
    EXPECT_EQ(slot(0)->displayName(), "Hang When Made");
    const QString copy = plugins.filePath("Copy.evosys");
    ASSERT_TRUE(controller.write(QUrl::fromLocalFile(copy)));
    EXPECT_EQ(ProjectFile::read(copy).effectChain.plugins.at(0).toJson().dump(),
        ProjectFile::read(path).effectChain.plugins.at(0).toJson().dump());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot(0)->isLoading(); }, 60'000));
    EXPECT_EQ(hangingCalls(), 1) << "the plug-in was made, and hung";
    EXPECT_EQ(slot(0)->loadError(), "Does not answer (time-out at the step load)");
    EXPECT_EQ(slot(0)->displayName(), "Missing: Hang When Made");
    const std::optional<PluginRecord> marked
        = registry.record("vst3:" + resolvedPath(bundlePath("HangWhenMade")).toStdString() + "#" + effectClass);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->status, Status::broken);
    EXPECT_EQ(marked->reason, "Does not answer (time-out at the step load)");
    EXPECT_FALSE(marked->isEnabled);
    EXPECT_EQ(marked->offBecauseBroken, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts.empty(); }));
    EXPECT_EQ(alerts.alerts[0].informativeText, timeOut);
    controller.refreshDirtyState();
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(ProjectFile::read(copy).effectChain.plugins.at(0), record);

    const int checks = helperRuns;
    RecordingAlertPresenter again;
    waitForTask(controller.open(url, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.alerts.empty(); }));
    EXPECT_EQ(again.alerts[0].informativeText, timeOut);
    EXPECT_FALSE(slot(0)->isLoading());
    EXPECT_EQ(hangingCalls(), 1) << "refused without being made again";
    EXPECT_EQ(helperRuns, checks);
}
