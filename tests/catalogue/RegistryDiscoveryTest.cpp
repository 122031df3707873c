/*
 * Builds small trees of VST3 bundles in temporary folders and checks the records that discovery
 * makes of them, beside the fixed list of built-in modules. vst3BundleRecords walks the folders,
 * and discoverCandidates puts the twelve modules in front of what that walk finds. Whole lists are
 * compared, so the order of the records counts as much as their fields. The last test carries a
 * discovered record on through the registry and its preference file and reads it back.
 */
#include "catalogue/PluginRegistry.h"
#include "catalogue/RegistryDiscovery.h"
#include "core/PreferenceStore.h"

#include "catalogue/VST3TreeSupport.h"
#include "support/WaitForTask.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vst3tree;
using Kind = PluginRecord::Kind;
using Status = PluginRecord::Status;

const QString zamComp = QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3");
const QString zamDelay = QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/ZamDelay.vst3");

// The id and the path both come from the resolved location while the name is given apart, because
// a link called MyCompressor has the id and path of ZamComp.vst3. Broken records get the general
// missing-binary reason, which withReason can replace.
PluginRecord expectedBundle(const QString& location, const std::string& name, std::string vendor, Kind kind,
    Status status, bool isEnabled)
{
    PluginRecord record;
    record.id = "vst3:" + resolved(location);
    record.name = name;
    record.vendor = std::move(vendor);
    record.format = PluginRecord::Format::vst3;
    record.kind = kind;
    record.status = status;
    record.isEnabled = isEnabled;
    record.path = resolved(location);
    if (status == Status::broken)
        record.reason = std::string(noLinuxBinaryReason);
    return record;
}

PluginRecord withReason(PluginRecord record, std::string reason)
{
    record.reason = std::move(reason);
    return record;
}

TEST(RegistryDiscovery, BuiltInModulesAreOkEnabledEffects)
{
    const std::vector<PluginRecord> records = builtInModuleRecords();
    // Stops the test on a wrong count, since records[5] is read below.
    ASSERT_EQ(records.size(), 12u);
    std::vector<std::string> names;
    for (const PluginRecord& record : records) {
        names.push_back(record.name);
        EXPECT_EQ(record.vendor, "Tidewhelk");
        EXPECT_EQ(record.format, PluginRecord::Format::brineModule);
        EXPECT_EQ(record.kind, Kind::effect);
        EXPECT_EQ(record.status, Status::ok);
        EXPECT_TRUE(record.isEnabled);
        // All three are optionals, so this demands that none of them is set.
        EXPECT_FALSE(record.path || record.reason || record.classID);
    }
    EXPECT_EQ(records[5].id, "mod:eq");
    EXPECT_EQ(names,
        std::vector<std::string>({ "Chorus", "Delay", "Filter", "Phaser", "Flanger", "EQ", "Reverse", "Pitch",
            "Amplitude", "Reverb", "Stretch", "Granular" }));
}

TEST(RegistryDiscovery, EachBundleBecomesACandidateJudgedFromItsFilesAlone)
{
    QTemporaryDir root;
    const QString system = root.filePath("system");
    const QString user = root.filePath("user");
    // A fatal failure inside makeBundle only returns from makeBundle. The wrapper ends the test as
    // well, so it does not go on with half a tree.
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Acme/Echo.vst3", elfHeader(x86_64),
        moduleInfo("Acme", { R"(["Fx", "Delay"])" })));
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Acme/Keys.vst3", elfHeader(x86_64),
        moduleInfo("Acme", { R"(["Instrument"])" })));
    // With an empty vendor the record falls back to "VST3". The Analyzer category gives the kind
    // other, which starts switched off although nothing is broken.
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Meter.vst3", elfHeader(x86_64),
        moduleInfo("", { R"(["Analyzer"])" })));
    // The module info is still read when the binary is for another machine, so the broken record
    // keeps its vendor and kind.
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Arm.vst3", elfHeader(aarch64), moduleInfo("Acme", { R"(["Fx"])" })));
    ASSERT_NO_FATAL_FAILURE(makeBundle(system + "/Hollow.vst3", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(makeLink(zamComp, user + "/MyCompressor.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeLink(zamDelay, user + "/Zam/ZamDelay.vst3"));
    // A second way to a bundle already found adds no record: eight entries are made here, but
    // seven records are expected, and the one for Echo keeps its own name.
    ASSERT_NO_FATAL_FAILURE(makeLink(system + "/Acme/Echo.vst3", user + "/EchoAgain.vst3"));

    const std::vector<PluginRecord> expected {
        expectedBundle(system + "/Acme/Echo.vst3", "Echo", "Acme", Kind::effect, Status::unchecked, true),
        expectedBundle(system + "/Acme/Keys.vst3", "Keys", "Acme", Kind::instrument, Status::unchecked, true),
        withReason(expectedBundle(system + "/Arm.vst3", "Arm", "Acme", Kind::effect, Status::broken, false),
            std::string(noLinuxBinaryPrefix) + ": this plugin is built for aarch64"),
        expectedBundle(system + "/Hollow.vst3", "Hollow", "VST3", Kind::unknown, Status::broken, false),
        expectedBundle(system + "/Meter.vst3", "Meter", "VST3", Kind::other, Status::unchecked, false),
        // A link keeps its own name but stands for its target; the host looks for
        // the binary under the link's name, which this one does not match.
        expectedBundle(zamComp, "MyCompressor", "VST3", Kind::unknown, Status::broken, false),
        expectedBundle(zamDelay, "ZamDelay", "VST3", Kind::unknown, Status::unchecked, true),
    };
    // The expected order is by path, with the bundles of the system folder ahead of those of the
    // user folder.
    EXPECT_EQ(vst3BundleRecords({ system, user }), expected);

    const std::vector<PluginRecord> candidates = waitForTask(discoverCandidates({ system, user }));
    // Must hold before the iterator is moved 12 places on below.
    ASSERT_EQ(candidates.size(), 12 + expected.size());
    EXPECT_EQ(candidates.front().id, "mod:chorus");
    EXPECT_EQ(std::vector<PluginRecord>(candidates.begin() + 12, candidates.end()), expected);
}

TEST(RegistryDiscovery, TextsThatAreNotUTF8AreCleanedAndTheRegistryStillSaves)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(makeBundle(root.filePath("Echo.vst3"), elfHeader(x86_64),
        moduleInfo("Gr\xfcn Audio", { R"(["Fx"])" })));
    // A folder whose name is not UTF-8 (an old archive unpacked as Latin-1) cannot
    // be named in a record; the walk passes over it and lists the rest.
    const QByteArray latin1 = QFile::encodeName(root.path()) + "/Caf\xe9.vst3";
    // Made with the raw bytes through the system call, because byte E9 followed by a dot is not
    // valid UTF-8 and a QString path would not carry it unchanged.
    ASSERT_EQ(mkdir(latin1.constData(), 0755), 0);

    const std::vector<PluginRecord> records = vst3BundleRecords({ root.path() });
    ASSERT_EQ(records.size(), 1u);
    // The one bad byte FC is replaced by U+FFFD, which is EF BF BD in UTF-8, and the text around
    // it stays.
    EXPECT_EQ(records[0].vendor, "Gr\xef\xbf\xbd" "n Audio");
    EXPECT_EQ(records[0].kind, Kind::effect);

    QTemporaryDir preferences;
    const QString path = preferences.filePath("Tidewhelk.json");
    {
        // The inner scope ends the first store and registry before the file is opened again, so
        // the comparison below rests on what was written to disk.
        PreferenceStore store(path);
        PluginRegistry registry(&store);
        registry.setRecords(records);
        EXPECT_TRUE(registry.save());
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(PluginRegistry(&reopened).records(), records);
    // Removed by the same raw bytes, before the QTemporaryDir cleans up the tree around it.
    ASSERT_EQ(rmdir(latin1.constData()), 0);
}

} // namespace
