/*
 * Builds throwaway trees of VST3 bundles on disk and checks what the bundle functions read from
 * them: the paths a folder walk finds, whether a bundle's binary runs here, the kind and vendor in
 * its module info, and its date stamp. Each tree lives in a QTemporaryDir that removes it when the
 * test ends, so the tests share no state. The table-driven tests write one bundle per case and
 * name the case on failure. A real ZamComp bundle stands beside the made ones as a binary that
 * must pass.
 */
#include "catalogue/VST3BundleFiles.h"

#include "catalogue/VST3TreeSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace vst3tree;
using Kind = PluginRecord::Kind;

QString zamBundle(const char* name)
{
    return QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/") + name + ".vst3";
}

// Sets the modification time of a file or folder to seconds + nanoseconds.
void setModified(const QString& path, time_t seconds, long nanoseconds = 0)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    // An ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well. The flag 0 follows symbolic links, so a link's target would be dated.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

TEST(VST3BundleFiles, TheDefaultFoldersAreTheLinuxVST3FoldersSystemFirst)
{
    EXPECT_EQ(defaultVST3Folders(),
        QStringList({ "/usr/lib/vst3", "/usr/local/lib/vst3", QDir::homePath() + "/.vst3" }));
}

// Lays out two roots with nested, hidden, linked and looping entries, then compares the whole
// list, so both a wrong order and an extra path fail.
TEST(VST3BundleFiles, TheWalkFindsEachBundleOnceAndNeverLooksInsideOne)
{
    QTemporaryDir root;
    const QString system = root.filePath("system");
    const QString user = root.filePath("user");
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Alpha.vst3"));
    // A bundle inside a bundle; it must not appear in the result.
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Alpha.vst3/Contents/PlugIns/Inner.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Vendor/Deep/Gamma.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/.hidden/Hidden.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeLink(system + "/Alpha.vst3", user + "/AlphaLink.vst3"));
    // The same name as the system bundle but a separate folder, so it is listed: duplicates are
    // judged by where a path leads, not by name.
    ASSERT_NO_FATAL_FAILURE(makeBundle(user + "/Copy/Alpha.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeLink(system + "/Vendor", user + "/LinkedVendor"));
    // A link back to its own parent; a walk that followed it without remembering visited folders
    // would go round again.
    ASSERT_NO_FATAL_FAILURE(makeLink(user, user + "/Loop"));
    ASSERT_NO_FATAL_FAILURE(makeBundle(user + "/Linked/Shout.VST3"));
    // The target does not exist, yet the link is still expected in the list, because its own name
    // ends in .vst3.
    ASSERT_NO_FATAL_FAILURE(makeLink(root.filePath("nowhere.vst3"), user + "/dangling.vst3"));
    ASSERT_NO_FATAL_FAILURE(writeFile(user + "/readme.txt", "not a bundle"));

    // The missing root in the middle must add nothing and must not stop the walk before user.
    const QStringList found = vst3BundlePaths({ system, root.filePath("missing"), user });
    // Roots keep the order given, and within a root capitals sort before small letters, so Linked
    // comes before dangling. AlphaLink and LinkedVendor are absent because their targets were
    // already found under system.
    EXPECT_EQ(found,
        QStringList({
            system + "/.hidden/Hidden.vst3",
            system + "/Alpha.vst3",
            system + "/Vendor/Deep/Gamma.vst3",
            user + "/Copy/Alpha.vst3",
            user + "/Linked/Shout.VST3",
            user + "/dangling.vst3",
        }));
}

// The first path to reach a bundle wins and is kept as written, so with user ahead of system the
// link is reported and its target is dropped.
TEST(VST3BundleFiles, ABundleLinkedFromAFolderThatComesFirstIsListedAsTheLink)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(makeBundle(root.filePath("system/Alpha.vst3")));
    ASSERT_NO_FATAL_FAILURE(makeLink(root.filePath("system/Alpha.vst3"), root.filePath("user/AlphaLink.vst3")));
    EXPECT_EQ(vst3BundlePaths({ root.filePath("user"), root.filePath("system") }),
        QStringList({ root.filePath("user/AlphaLink.vst3") }));
}

// Whether the bundle has a binary this machine runs, and if not, why: the
// machine its binary is built for, a binary that is a symbolic link loop, or
// else that it cannot run here.
TEST(VST3BundleFiles, OnlyAnX86_64ElfBinaryRunsOnThisMachine)
{
    QTemporaryDir root;
    const std::string cannotRun(noLinuxBinaryReason);
    const auto builtFor = [](const std::string& machine) {
        return std::string(noLinuxBinaryPrefix) + ": this plugin is built for " + machine;
    };
    struct Case {
        const char* name;
        // No value means no binary is written, while an empty array writes a file of zero bytes.
        std::optional<QByteArray> binary;
        std::optional<std::string> problem;
    };
    // The ELF machine field fills bytes 18 and 19, so a header cut to 19 bytes ends halfway
    // through it and no machine can be named. The word size and byte order count too: x86_64 in a
    // 32-bit or big-endian file is refused.
    const std::vector<Case> cases {
        { "x86-64 shared object", elfHeader(x86_64), std::nullopt },
        { "AArch64", elfHeader(aarch64), builtFor("aarch64") },
        { "32-bit i386", elfHeader(i386, 1), builtFor("i386 (32-bit)") },
        { "x86-64 machine in a 32-bit file", elfHeader(x86_64, 1), builtFor("x86_64 (32-bit)") },
        { "big-endian", elfHeader(x86_64, 2, 2), builtFor("x86_64 (big-endian)") },
        { "a script", QByteArray("#!/bin/sh\necho a plug-in\n"), cannotRun },
        { "header cut short", elfHeader(x86_64).left(19), cannotRun },
        { "empty", QByteArray(), cannotRun },
        { "no binary", std::nullopt, cannotRun },
    };
    for (const Case& test : cases) {
        // The case name becomes the folder name, so names must be unique and hold no slash.
        const QString bundle = root.filePath(QString::fromUtf8(test.name) + ".vst3");
        ASSERT_NO_FATAL_FAILURE(makeBundle(bundle, test.binary));
        EXPECT_EQ(bundleHasLinuxBinary(bundle), !test.problem) << test.name;
        EXPECT_EQ(linuxBinaryProblem(bundle), test.problem) << test.name;
    }
    EXPECT_EQ(linuxBinaryProblem(root.filePath("missing.vst3")), cannotRun);
    EXPECT_EQ(linuxBinaryProblem(zamBundle("ZamComp")), std::nullopt);

    // A bundle made for another machine alone, and a binary that leads back to itself.
    ASSERT_NO_FATAL_FAILURE(makeBundle(root.filePath("Elsewhere.vst3"), std::nullopt));
    // With no x86_64 binary present, the reason still names the machine of the one found, not the
    // general text.
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("Elsewhere.vst3/Contents/aarch64-linux/Elsewhere.so"), elfHeader(aarch64)));
    EXPECT_EQ(linuxBinaryProblem(root.filePath("Elsewhere.vst3")), builtFor("aarch64"));
    const QString loop = root.filePath("Loop.vst3/Contents/x86_64-linux/Loop.so");
    ASSERT_NO_FATAL_FAILURE(makeLink(loop, loop));
    EXPECT_EQ(linuxBinaryProblem(root.filePath("Loop.vst3")),
        std::string(noLinuxBinaryPrefix) + ": its binary " + loop.toStdString() + " is a symbolic link loop");

    // The binary is looked for where the host loads it from: a link named like its
    // bundle has one, a link with a name of its own does not.
    ASSERT_NO_FATAL_FAILURE(makeLink(zamBundle("ZamComp"), root.filePath("links/ZamComp.vst3")));
    // The binary's file name follows the bundle's own: MyCompressor.vst3 leads to a search for
    // MyCompressor.so, but the linked folder holds ZamComp.so.
    ASSERT_NO_FATAL_FAILURE(makeLink(zamBundle("ZamComp"), root.filePath("links/MyCompressor.vst3")));
    EXPECT_TRUE(bundleHasLinuxBinary(root.filePath("links/ZamComp.vst3")));
    EXPECT_FALSE(bundleHasLinuxBinary(root.filePath("links/MyCompressor.vst3")));
}

// The kind is unknown when the class list cannot be read, and other when it can but no audio class
// is marked Fx or Instrument. Instrument wins over an effect listed before it.
TEST(VST3BundleFiles, KindAndVendorComeFromModuleInfo)
{
    QTemporaryDir root;
    struct Case {
        const char* name;
        std::optional<QByteArray> moduleInfo;
        Kind kind;
        std::optional<std::string> vendor;
    };
    // The vendor is read apart from the classes, so Acme survives a missing list. An invalid UTF-8
    // byte becomes the replacement character, a line break becomes one space and control
    // characters are dropped; a vendor left empty counts as none.
    const std::vector<Case> cases {
        { "no moduleinfo", std::nullopt, Kind::unknown, std::nullopt },
        { "not JSON", QByteArray("{\"Classes\": ["), Kind::unknown, std::nullopt },
        { "a list at the top", QByteArray("[]"), Kind::unknown, std::nullopt },
        { "no classes", QByteArray(R"({"Factory Info": {"Vendor": "Acme"}})"), Kind::unknown, "Acme" },
        { "classes not objects", QByteArray(R"({"Classes": [{"Category": "Audio Module Class"}, 3]})"), Kind::unknown,
            std::nullopt },
        { "classes not a list", QByteArray(R"({"Classes": {}})"), Kind::unknown, std::nullopt },
        { "empty classes", QByteArray(R"({"Classes": []})"), Kind::other, std::nullopt },
        { "effect", moduleInfo("Acme", { R"(["Fx", "Delay"])" }), Kind::effect, "Acme" },
        { "instrument after an effect", moduleInfo("Acme", { R"(["Fx"])", R"(["Instrument", "Synth"])" }),
            Kind::instrument, "Acme" },
        { "neither", moduleInfo("Acme", { R"(["Analyzer"])" }), Kind::other, "Acme" },
        { "sub-categories of mixed types", moduleInfo("Acme", { R"(["Fx", 3])" }), Kind::other, "Acme" },
        { "sub-categories as one text", moduleInfo("Acme", { R"("Fx")" }), Kind::other, "Acme" },
        { "empty vendor",
            QByteArray(R"({"Factory Info": {"Vendor": ""}, "Classes": [{"Category": "Audio Module Class", "Sub Categories": ["Fx"]}]})"),
            Kind::effect, std::nullopt },
        { "only other categories",
            QByteArray(R"({"Classes": [{"Category": "Component Controller Class", "Sub Categories": ["Instrument"]}]})"),
            Kind::other, std::nullopt },
        { "vendor in Latin-1", moduleInfo("Caf\xe9 Audio", { R"(["Fx"])" }), Kind::effect, "Caf\xef\xbf\xbd Audio" },
        { "vendor with a line break and controls", moduleInfo(R"(Ac\r\nme\u001b\u202e)", { R"(["Fx"])" }), Kind::effect,
            "Ac me" },
        { "vendor of controls only", moduleInfo(R"(\u001b\u202e)", { R"(["Fx"])" }), Kind::effect, std::nullopt },
    };
    for (const Case& test : cases) {
        const QString bundle = root.filePath(QString::fromUtf8(test.name) + ".vst3");
        ASSERT_NO_FATAL_FAILURE(makeBundle(bundle, elfHeader(x86_64), test.moduleInfo));
        EXPECT_EQ(moduleInfoKind(bundle), test.kind) << test.name;
        EXPECT_EQ(moduleInfoVendor(bundle), test.vendor) << test.name;
    }
}

// The stamp is whole seconds as text, with the fraction cut off, not rounded.
TEST(VST3BundleFiles, TheStampIsTheLaterOfTheBundlesAndItsBinarysDate)
{
    QTemporaryDir root;
    const QString bundle = root.filePath("Alpha.vst3");
    ASSERT_NO_FATAL_FAILURE(makeBundle(bundle));
    const QString binary = bundle + "/Contents/x86_64-linux/Alpha.so";

    ASSERT_NO_FATAL_FAILURE(setModified(binary, 1'600'000'000));
    // Dated after the tree is complete, since adding entries to a folder would change its date.
    // The folder is now the later one, and its 999'999'999 nanoseconds must not lift the result to
    // 1700000001.
    ASSERT_NO_FATAL_FAILURE(setModified(bundle, 1'700'000'000, 999'999'999));
    EXPECT_EQ(bundleStamp(bundle), "1700000000");

    // A package upgrade replaces the binary and leaves the folder's date.
    ASSERT_NO_FATAL_FAILURE(setModified(binary, 1'750'000'000, 500'000'000));
    EXPECT_EQ(bundleStamp(bundle), "1750000000");

    // Dates before 1970 are cut towards zero.
    const QString old = root.filePath("Old.vst3");
    // Made without a binary, whose fresh date would otherwise be the later one and hide the
    // folder's.
    ASSERT_NO_FATAL_FAILURE(makeBundle(old, std::nullopt));
    // Two seconds before 1970 plus half a second is -1.5, which gives -1; rounding down would give
    // -2.
    ASSERT_NO_FATAL_FAILURE(setModified(old, -2, 500'000'000));
    EXPECT_EQ(bundleStamp(old), "-1");

    // A bundle that does not exist gives the text 0, not an empty one.
    EXPECT_EQ(bundleStamp(root.filePath("missing.vst3")), "0");
}

} // namespace
