// Opening bundles, reading their factories and making instances: the zam
// collection, our test bundles and bundles that cannot be opened.

#include "DeathTestSupport.h"
#include "HostingTestSupport.h"

#include "hosting/VST3HostApplication.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3PlugProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <fstream>

#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Each entry serves twice: zamBundle turns it into a path, and the class listing test expects the
// bundle's first class to have exactly this name.
const char* const zamBundles[] = { "ZamCompX2", "ZamComp", "ZamDelay", "ZamVerb", "ZamEQ2" };

// Keeps the factory's order and any duplicates, so a caller can compare names by position.
std::vector<std::string> namesOf(const std::vector<VST3ClassInfo>& classes)
{
    std::vector<std::string> names;
    for (const VST3ClassInfo& info : classes)
        names.push_back(info.name);
    return names;
}

TEST(VST3Module, ListsTheClassesOfEachZamBundle)
{
    for (const char* name : zamBundles) {
        SCOPED_TRACE(name);
        std::string error;
        std::shared_ptr<VST3Module> module = VST3Module::open(zamBundle(name), error);
        ASSERT_TRUE(module) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(module->factory().vendor(), "Damien Zammit");
        const std::vector<VST3ClassInfo> classes = module->factory().classInfos();
        // An assertion rather than an expectation, because the lines below index both entries. The
        // effect must come first and its controller second, an order the connection test relies on
        // when it takes the front class.
        ASSERT_EQ(classes.size(), 2u);
        EXPECT_EQ(classes[0].name, name);
        EXPECT_EQ(classes[0].category, kVstAudioEffectClass);
        // The bar belongs to the expected prefix, so "Fx" alone would fail: the joined text needs
        // a further subcategory after it.
        EXPECT_THAT(classes[0].subcategoriesText(), StartsWith("Fx|"));
        EXPECT_EQ(classes[0].vendor, "Damien Zammit");
        EXPECT_EQ(classes[1].category, kVstComponentControllerClass);
        // MatchesRegex compares the whole text, so the identifier must be exactly 32 upper-case
        // hexadecimal digits, two for each of the 16 bytes of a VST3 class identifier, without
        // braces or dashes.
        EXPECT_THAT(classes[0].classIDText(), ::testing::MatchesRegex("[0-9A-F]{32}"));
    }
}

TEST(VST3Module, ReadsEveryFieldOfOurClassesInFactoryOrder)
{
    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::open(testBundle("TestMultiClass"), error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->factory().vendor(), "Tidewhelk Test Plug-ins");
    const std::vector<VST3ClassInfo> classes = module->factory().classInfos();
    // Stops the test before the fixed positions below, up to index 9, could run past the end of
    // the list.
    ASSERT_EQ(classes.size(), 16u);
    const std::vector<std::string> names = namesOf(classes);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
        (std::vector<std::string> { "Multi Analyzer", "Multi Effect", "Multi Instrument", "Multi Mono Synth",
            "Multi Surround Synth", "Multi Broken Init", "Multi No Processor", "Multi Lying Buses" }));

    const VST3ClassInfo& effect = classes[1];
    // Class numbers and list positions differ here: the class at index 1 has the number 2 in its
    // identifier.
    EXPECT_EQ(effect.classIDText(), testClassID(testMultiClassBundle, 2));
    EXPECT_EQ(effect.category, kVstAudioEffectClass);
    EXPECT_EQ(effect.subcategories, std::vector<std::string> { "Fx" });
    EXPECT_EQ(effect.vendor, "Multi Vendor");
    EXPECT_EQ(effect.version, "1.0.0");
    EXPECT_EQ(effect.sdkVersion, kVstVersionString);
    // The same subcategories are checked in both forms: split into a list, and joined again by a
    // bar in the order the list holds them.
    EXPECT_EQ(classes[2].subcategories, (std::vector<std::string> { "Instrument", "Synth" }));
    EXPECT_EQ(classes[2].subcategoriesText(), "Instrument|Synth");
    EXPECT_EQ(classes[2].vendor, "");
    EXPECT_EQ(classes[9].category, kVstComponentControllerClass);
    // This controller has the same name as the effect at index 1. A search by name therefore has
    // to compare the category as well, as the refusal test below does.
    EXPECT_EQ(classes[9].name, "Multi Effect");
}

// Component and separate controller, both initialised and connected through
// their connection points.
TEST(VST3PlugProvider, ConnectsComponentAndSeparateController)
{
    std::vector<std::string> bundles;
    for (const char* name : zamBundles)
        bundles.push_back(zamBundle(name));
    bundles.push_back(testBundle("TestEffects"));
    bundles.push_back(testBundle("TestInstrument"));
    for (const std::string& bundle : bundles) {
        SCOPED_TRACE(bundle);
        std::string error;
        std::shared_ptr<VST3Module> module = VST3Module::open(bundle, error);
        ASSERT_TRUE(module) << error;
        // The front class is the one with a component to create, not a controller. It is copied
        // out of the list, so it stays valid whatever becomes of the list classInfos gave.
        const VST3ClassInfo info = module->factory().classInfos().front();
        // Declared after the module, so in every round the provider is destroyed first, while the
        // module that holds the plug-in's code is still open.
        std::unique_ptr<VST3PlugProvider> provider
            = VST3PlugProvider::create(module->factory(), info, &VST3HostApplication::forHostBridge());
        ASSERT_TRUE(provider);
        ASSERT_TRUE(provider->component());
        ASSERT_TRUE(provider->controller());
        // Component and controller are reached through different interface types, so both are cast
        // to their common base FUnknown to be comparable. Equal pointers would mean that one
        // object plays both parts.
        EXPECT_NE(static_cast<FUnknown*>(provider->component().get()), static_cast<FUnknown*>(provider->controller().get()));
        EXPECT_TRUE(provider->isConnected());
    }
}

// Our controllers note the message their component sends them over the
// connection (a message object the host made) in a read-only parameter.
TEST(VST3PlugProvider, TheComponentReachesItsControllerThroughTheHostsMessages)
{
    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::open(testBundle("TestInstrument"), error);
    ASSERT_TRUE(module) << error;
    std::unique_ptr<VST3PlugProvider> provider = VST3PlugProvider::create(
        module->factory(), module->factory().classInfos().front(), &VST3HostApplication::forHostBridge());
    ASSERT_TRUE(provider);
    // The parameter is read straight after create, with no wait or event loop between. The message
    // must therefore have been delivered by the time create returns.
    constexpr ParamID connectionCheck = 100;
    EXPECT_EQ(provider->controller()->getParamNormalized(connectionCheck), 1.0);
}

TEST(VST3PlugProvider, GivesNothingForAComponentThatRefusesToInitialise)
{
    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::open(testBundle("TestMultiClass"), error);
    ASSERT_TRUE(module) << error;
    for (const VST3ClassInfo& info : module->factory().classInfos()) {
        // Opening the module succeeds; the refusal concerns this one class. The expected result is
        // a null provider, not an exception, so callers have to test what create gives them.
        if (info.name == "Multi Broken Init" && info.category == kVstAudioEffectClass) {
            EXPECT_FALSE(VST3PlugProvider::create(module->factory(), info, &VST3HostApplication::forHostBridge()));
        }
    }
}

// Builds three broken bundles in a temporary folder, takes the others from the fixtures, and holds
// each failure to a message of its own. The folder and what was written into it go when the test
// ends.
TEST(VST3Module, SaysWhyABundleCannotBeOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string plainFile = folder.filePath("Plain.vst3").toStdString();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // bundle is opened. The same holds for the fake binary below.
    std::ofstream(plainFile) << "not a folder";
    const std::string notABinary = folder.filePath("NotABinary.vst3").toStdString();
    // The architecture folder has to exist first, since opening a file for writing creates no
    // folders. The text then lands in NotABinary.vst3/Contents/x86_64-linux/NotABinary.so, where a
    // binary is looked for, so the failure comes from dlopen and not from a missing file.
    std::filesystem::create_directories(notABinary + "/Contents/" + VST3Module::architectureFolder());
    std::ofstream(VST3Module::binaryPath(notABinary)) << "just text";
    const std::string linkLoop = folder.filePath("LinkLoop.vst3").toStdString();
    std::filesystem::create_directories(linkLoop + "/Contents/" + VST3Module::architectureFolder());
    // The link names itself as its target, so following it never reaches a file. Creating it works
    // because a symbolic link's target need not exist.
    std::filesystem::create_symlink(VST3Module::binaryPath(linkLoop), VST3Module::binaryPath(linkLoop));

    struct Case {
        std::string bundle;
        std::string expectedStart;
        std::string alsoMentions;
    };
    // The two architecture cases differ in what gives the mismatch away: the first message names a
    // folder such as aarch64-linux, the second what the binary itself is built for. For dlopen
    // only the start is fixed, because the rest is the system's own text.
    const Case cases[] = {
        { "/no/such/Bundle.vst3", "There is no VST3 bundle at /no/such/Bundle.vst3", "" },
        { plainFile, plainFile + " is not a VST3 bundle (not a folder)", "" },
        { testBundle("NoBinary"), "The bundle has no binary: " + VST3Module::binaryPath(testBundle("NoBinary")), "" },
        { linkLoop, "The bundle's binary " + VST3Module::binaryPath(linkLoop) + " is a symbolic link loop", "" },
        { testBundle("ForeignArchitecture"), "The bundle has an incompatible architecture", "aarch64-linux" },
        { testBundle("MislabelledArchitecture"), "The bundle's binary", "incompatible architecture (it is built for aarch64" },
        { notABinary, "dlopen failed: ", "" },
        { testBundle("NoEntryPoints"), "The binary does not export the required function 'ModuleEntry'", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        // Fresh for each case, so a message left by the case before cannot satisfy the checks.
        std::string error;
        EXPECT_FALSE(VST3Module::open(c.bundle, error));
        EXPECT_THAT(error, StartsWith(c.expectedStart));
        EXPECT_THAT(error, HasSubstr(c.alsoMentions));
    }
}

TEST(VST3Module, BinaryPathFollowsTheLinuxBundleLayout)
{
    EXPECT_EQ(VST3Module::architectureFolder(), "x86_64-linux");
    EXPECT_EQ(VST3Module::binaryPath("/usr/lib/vst3/ZamComp.vst3"), "/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so");
    // A trailing slash must change nothing: the binary is still named after the bundle's folder,
    // not after the empty part behind the slash, and no double slash appears in the path.
    EXPECT_EQ(VST3Module::binaryPath("/usr/lib/vst3/ZamComp.vst3/"), "/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so");
}

// A plug-in's library stays loaded once its last module is gone: nothing of the
// plug-in is alive any more, yet its code is still there to run.
TEST(VST3Module, KeepsAPluginsLibraryLoadedAfterItsLastModuleIsGone)
{
    // Both modules of a round are open together and are gone when it ends. The second round thus
    // opens the bundle again after its last module went, on a library that was kept.
    for (int round = 0; round < 2; ++round) {
        std::string error;
        std::shared_ptr<VST3Module> first = VST3Module::open(testBundle("TestEffects"), error);
        std::shared_ptr<VST3Module> second = VST3Module::open(testBundle("TestEffects"), error);
        ASSERT_TRUE(first && second) << error;
        EXPECT_FALSE(first->factory().classInfos().empty());
    }
    // Looked up only after the loop, when no module of this test is left. A null pointer is taken
    // as a sign that the library is no longer loaded.
    const auto liveObjects = fixtureFunction<int()>("TestEffects", "TidewhelkFixtureLiveObjects");
    ASSERT_NE(liveObjects, nullptr) << "the library was unloaded";
    EXPECT_EQ(liveObjects(), 0);
}

// A bundle that hangs while it is opened never gives its opener back control, so
// only a child process opens it; the child's alarm bounds the wait, after the
// bundle has said that it hangs.
TEST(VST3ModuleDeathTest, ABundleThatHangsWhileOpenedNeverAnswers)
{
    useFreshProcessForDeathTests();
    // The alarm is set before the open call, since nothing after that call would run. SIGALRM's
    // default action ends the child after two seconds, and the text expected on its standard error
    // shows that it had got as far as ModuleEntry. Should open return, the child would not die by
    // the signal and the test would fail.
    EXPECT_EXIT(
        {
            alarm(2);
            std::string error;
            VST3Module::open(testBundle("HangOnLoad"), error);
        },
        ::testing::KilledBySignal(SIGALRM), "test plug-in: hanging in ModuleEntry");
}

} // namespace
