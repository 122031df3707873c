// The probe: every audio class of a bundle with its kind, told from its
// subcategories or, where these are unclear, from the buses of an instance; and
// guarded calls.

#include "DeathTestSupport.h"
#include "HostingTestSupport.h"

#include "hosting/SafeCall.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3Probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::MatchesRegex;

namespace {

// Records a failure and returns an empty array when the bundle yields no list, since a fatal
// assertion cannot be used in a function that returns a value. Callers that assert the size then
// stop there. Text that is not valid JSON makes the parser throw, which fails the test too.
nlohmann::json probed(const std::string& bundle)
{
    const std::optional<std::string> text = VST3Probe::audioClassesJSONInBundleAtPath(bundle);
    if (!text) {
        ADD_FAILURE() << bundle << ": " << VST3Probe::lastOpenError();
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(*text);
}

TEST(VST3Probe, ListsTheOneEffectClassOfEveryZamBundle)
{
    std::vector<std::filesystem::path> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(TIDEWHELK_ZAM_VST3_DIR)) {
        if (entry.path().extension() == ".vst3")
            bundles.push_back(entry.path());
    }
    // Without a minimum, an empty or wrong folder would let the loop below pass without checking a
    // single bundle.
    ASSERT_GE(bundles.size(), 15u);
    for (const std::filesystem::path& bundle : bundles) {
        SCOPED_TRACE(bundle.string());
        const nlohmann::json classes = probed(bundle.string());
        ASSERT_EQ(classes.size(), 1u);
        const nlohmann::json& audioClass = classes[0];
        // The four keys are those read below. They are read through value() with a default, so a
        // missing key shows up as a mismatch instead of an invalid access.
        EXPECT_EQ(audioClass.size(), 4u);
        EXPECT_EQ(audioClass.value("name", ""), bundle.stem().string());
        EXPECT_THAT(audioClass.value("cid", ""), MatchesRegex("[0-9A-F]{32}"));
        EXPECT_EQ(audioClass.value("kind", ""), "effect");
        EXPECT_EQ(audioClass.value("vendor", ""), "Damien Zammit");
        EXPECT_EQ(VST3Probe::inspectBundleAtPath(bundle.string()), "effect|Damien Zammit");
    }
    // The pattern above accepts 32 hex digits in whatever order; one known id also pins the order
    // of the bytes.
    EXPECT_EQ(probed(zamBundle("ZamCompX2"))[0]["cid"], "2046504473616C633250435A00000000");
}

// Kinds Delay refuses to initialise and has no output: only its subcategories make it an effect.
TEST(VST3Probe, ToldTheKindByTheSubcategoriesOrElseByTheBuses)
{
    const nlohmann::json classes = probed(testBundle("TestProbeKinds"));
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const nlohmann::json& audioClass : classes)
        kinds.emplace_back(audioClass["name"], audioClass["kind"]);
    // Compares the order as well: classes come out as the factory lists them, and one that fits
    // neither kind stays in the list as "other".
    EXPECT_THAT(kinds,
        ElementsAre(std::pair("Kinds Delay", "effect"), std::pair("Kinds Synth", "instrument"),
            std::pair("Kinds Both With Events", "instrument"), std::pair("Kinds Both Effect", "effect"),
            std::pair("Kinds Both Output Only", "instrument"), std::pair("Kinds Analyzer", "other"),
            std::pair("Kinds Unmakeable", "other")));
    // The first class here is an effect, yet the bundle counts as an instrument, so a bundle's
    // kind is not simply that of its first class.
    EXPECT_EQ(VST3Probe::classifyBundleAtPath(testBundle("TestProbeKinds")), "instrument");
    EXPECT_EQ(VST3Probe::classifyBundleAtPath(testBundle("TestEffects")), "effect");
}

TEST(VST3Probe, WritesCompactJSONWithTheFactoryVendorWhereAClassHasNone)
{
    // Compared as text, not as parsed JSON, so the key order and the absence of spaces are fixed
    // too. This class has an empty vendor of its own, and the factory's takes its place.
    EXPECT_EQ(VST3Probe::audioClassesJSONInBundleAtPath(testBundle("TestInstrumentEffect")),
        R"([{"cid":")" + testClassID(testInstrumentEffectBundle, 1)
            + R"(","kind":"instrument","name":"Test Instrument Fx","vendor":"Tidewhelk Test Plug-ins"}])");

    const nlohmann::json multi = probed(testBundle("TestMultiClass"));
    ASSERT_EQ(multi.size(), 8u) << "the eight audio classes, not their controllers";
    EXPECT_EQ(multi[1]["name"], "Multi Effect");
    EXPECT_EQ(multi[1]["vendor"], "Multi Vendor");
    EXPECT_EQ(multi[2]["vendor"], "Tidewhelk Test Plug-ins");

    // Without an audio class.
    EXPECT_EQ(VST3Probe::audioClassesJSONInBundleAtPath(testBundle("TestControllerOnly")), "[]");
    // A bundle that opens but has no audio class still gives an answer, "other" with a vendor; an
    // empty result is kept for one that cannot be opened.
    EXPECT_EQ(VST3Probe::inspectBundleAtPath(testBundle("TestControllerOnly")), "other|Controller / Works");
}

// A factory whose texts are Latin-1 bytes: they are read as Latin-1, so the
// class list is valid JSON and shows the names as their maker meant them.
TEST(VST3Probe, ReadsLatin1TextsIntoValidJSON)
{
    // The parser rejects invalid UTF-8, so a Latin-1 byte copied through unchanged would already
    // fail here.
    const nlohmann::json classes = probed(testBundle("Latin1Texts"));
    ASSERT_EQ(classes.size(), 1u);
    // The single Latin-1 byte E9 has to arrive as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(classes[0]["name"], "Caf\u00e9 Cr\u00e8me");
    EXPECT_EQ(classes[0]["vendor"], "M\u00fcller Klangwerkst\u00e4tte");
    EXPECT_EQ(classes[0]["kind"], "effect");
}

// A plug-in's texts are written escaped, as in the scan's class list: a line
// break, a line separator or an escape sequence in a name cannot make a line of
// its own or steer a terminal.
TEST(VST3Probe, DescribesPluginTextsEscaped)
{
    const std::string described = VST3Probe::describeBundleAtPath(testBundle("ForgesHelperLines"));
    // The line separator in the class name reads as a space.
    EXPECT_THAT(described, ::testing::HasSubstr("class 'Forged RESULT:failed' category=Audio Module Class"));
    // Each line of the description ends in a break: one for the factory and one for each of two
    // classes. A break let through from a name would be a fourth.
    EXPECT_EQ(std::count(described.begin(), described.end(), '\n'), 3) << described;
    // These are the UTF-8 bytes of the line separator U+2028, which the count of '\n' above would
    // not notice.
    EXPECT_EQ(described.find("\xE2\x80\xA8"), std::string::npos);

    const std::string latin1 = VST3Probe::describeBundleAtPath(testBundle("Latin1Texts"));
    EXPECT_THAT(latin1, ::testing::StartsWith("factory vendor: M\u00fcller Klangwerkst\u00e4tte, classes: 2\n"));
    EXPECT_THAT(latin1, ::testing::HasSubstr("class 'Caf\u00e9 Cr\u00e8me' category=Audio Module Class"));
}

// Unlike the JSON list, the description includes controller classes and shows an empty vendor as
// it is, without the factory's in its place.
TEST(VST3Probe, DescribesEveryClassAndRemembersTheLastOpenError)
{
    EXPECT_EQ(VST3Probe::describeBundleAtPath(testBundle("TestInstrumentEffect")),
        "factory vendor: Tidewhelk Test Plug-ins, classes: 2\n"
        "  class 'Test Instrument Fx' category=Audio Module Class subCategories=Instrument|Fx vendor= version=1.0.0\n"
        "  class 'Test Instrument Fx' category=Component Controller Class subCategories= vendor= version=1.0.0\n");
    EXPECT_EQ(VST3Probe::lastOpenError(), "");

    const std::string missing = testBundle("NoBinary");
    // Wrapped to one signature, so that the same sequence of failure, success and failure runs
    // through each of the three calls.
    const std::function<bool(const std::string&)> probes[] = {
        [](const std::string& path) { return VST3Probe::audioClassesJSONInBundleAtPath(path).has_value(); },
        [](const std::string& path) { return VST3Probe::classifyBundleAtPath(path).has_value(); },
        [](const std::string& path) { return VST3Probe::inspectBundleAtPath(path).has_value(); },
    };
    for (const auto& probe : probes) {
        EXPECT_FALSE(probe(missing));
        EXPECT_THAT(VST3Probe::lastOpenError(), ::testing::StartsWith("The bundle has no binary: "));
        EXPECT_TRUE(probe(testBundle("TestEffects")));
        // A success has to clear the error of the failure before it, or a caller would take the
        // old text for a new problem.
        EXPECT_EQ(VST3Probe::lastOpenError(), "");
        EXPECT_FALSE(probe(missing));
    }
    // This call returns its failure as text. The loop ended on a failure with the same bundle, so
    // the stored error is already set whichever argument is evaluated first.
    EXPECT_EQ(VST3Probe::describeBundleAtPath(missing), "FAILED to open module: " + VST3Probe::lastOpenError());
}

TEST(VST3Probe, FindsTheInstalledBundlesInTheStandardFolders)
{
    const std::filesystem::path userFolder = std::filesystem::path(std::getenv("HOME")) / ".vst3";
    std::filesystem::create_directories(userFolder / "Vendor" / "Nested.vst3" / "Contents");
    std::filesystem::create_directories(userFolder / "Top.vst3");
    // A link to a bundle counts; a link that loops back is not followed.
    std::filesystem::create_directory_symlink(zamBundle("ZamDelay"), userFolder / "Linked.vst3");
    // Points back at the folder being searched: a search that followed it would find the same
    // bundles again under Vendor/Loop.
    std::filesystem::create_directory_symlink(userFolder, userFolder / "Vendor" / "Loop");
    const std::vector<std::string> paths = VST3Probe::installedModulePaths();
    // Removes the links themselves, not what they point to, so the real ZamDelay bundle remains.
    // The paths are already collected as strings, and the checks below need no files.
    std::filesystem::remove_all(userFolder);
    // A superset, because the standard folders may hold other bundles as well. The linked bundle
    // is listed under the link's path, not its target's.
    EXPECT_THAT(paths,
        IsSupersetOf({ (userFolder / "Top.vst3").string(), (userFolder / "Vendor" / "Nested.vst3").string(),
            (userFolder / "Linked.vst3").string(), zamBundle("ZamVerb") }));
    EXPECT_EQ(std::count(paths.begin(), paths.end(), zamBundle("ZamVerb")), 1);
    // Top, Nested and Linked make three; paths reached through the loop would also start with this
    // folder and raise the count.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                  [&](const std::string& path) { return path.starts_with(userFolder.string()); }),
        3);
}

TEST(VST3ProbeDeathTest, ABundleThatCrashesTakesOnlyTheProbingProcessDown)
{
    useFreshProcessForDeathTests();
    // The call runs in a child process, and the test looks at how that child ended and what it
    // wrote to stderr. The message shows that the crash came from the module's entry function and
    // not from somewhere earlier.
    EXPECT_EXIT(VST3Probe::audioClassesJSONInBundleAtPath(testBundle("CrashOnLoad")), diedOfSegmentationFault,
        "test plug-in: crashing in ModuleEntry");
}

// Its empty what() leaves no text to report, which forces the fallback to the type's name. The
// expected name includes the anonymous namespace because the class is declared inside one.
class NamelessFailure : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// No exception gives an empty result, and one derived from std::exception gives an error carrying
// its what(). A thrown int is not caught, so callers must still expect such exceptions themselves.
TEST(SafeCall, TurnsAThrownStandardExceptionIntoAnError)
{
    EXPECT_EQ(SafeCall::perform([] {}), std::nullopt);
    const std::optional<SafeCallError> refused
        = SafeCall::perform([] { throw std::invalid_argument("The format is not supported"); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "The format is not supported");
    EXPECT_STREQ(SafeCallError::domain, "SafeCall");
    EXPECT_EQ(SafeCallError::code, 1);
    // Without a message, the exception's name.
    EXPECT_EQ(SafeCall::perform([] { throw NamelessFailure(); })->message, "(anonymous namespace)::NamelessFailure");
    // Other kinds of exceptions pass through.
    EXPECT_THROW(SafeCall::perform([] { throw 42; }), int);
}

} // namespace
