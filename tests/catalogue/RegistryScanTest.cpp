// The registry scan against scripted helpers: merge, stamps, resets, the split of
// bundles into classes, each judged on its own. The scan's discovery walks a real folder tree of bundles whose
// binaries are bare ELF headers; the helpers never run them.

#include "catalogue/CheckingHost.h"
#include "catalogue/PluginRegistry.h"
#include "core/PreferenceStore.h"

#include "catalogue/VST3TreeSupport.h"
#include "support/WaitForTask.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace vst3tree;
using Kind = PluginRecord::Kind;
using Status = PluginRecord::Status;

// The modules stand first in the registry after a scan, so this is also the index of the first
// plugin record.
constexpr size_t moduleCount = 12;

// Class identifiers of 32 hexadecimal digits that differ only in the last one, which classRecord
// uses as the name.
const std::string cidA = "0000000000000000000000000000000A";
const std::string cidB = "0000000000000000000000000000000B";
const std::string cidC = "0000000000000000000000000000000C";

// Step lines are printed as a class gets through each step. When a run ends early, the step after
// the last one reported gets the blame.
const std::string passes = "STEP:1:load:ok\nSTEP:2:prepare:ok\nSTEP:5:process:ok\n";
const std::string failsToLoad = "STEP:1:load:fail:no factory\n";
// The text after "fail:" ends up in the reason: "no bus" here gives "Could not be prepared for
// rendering (no bus)".
const std::string failsToPrepare = "STEP:1:load:ok\nSTEP:2:prepare:fail:no bus\n";

std::string classJSON(const std::string& name, const std::string& cid, const std::string& kind)
{
    // The arguments go in unescaped, so they must not hold quotes or backslashes. The vendor is
    // fixed, and tests look for "Maker" to see that it came from a class and not from discovery.
    return R"({"name":")" + name + R"(","cid":")" + cid + R"(","kind":")" + kind + R"(","vendor":"Maker"})";
}

// A round-1 answer: the class list, then each tested class's lines.
std::string bundleAnswer(const std::vector<std::string>& classes,
    const std::vector<std::pair<std::string, std::string>>& tested, bool done = true)
{
    // For classes A and B with only A tested, this gives RESULT:[A,B], then CLASS:A, A's step
    // lines, CLASS-DONE and MATRIX-DONE, each on its own line. The step lines must end in a line
    // feed, or CLASS-DONE would be glued to the last of them.
    std::string output = "RESULT:[";
    for (size_t index = 0; index < classes.size(); ++index)
        output += (index ? "," : "") + classes[index];
    output += "]\n";
    for (const auto& [key, lines] : tested)
        output += "CLASS:" + key + "\n" + lines + "CLASS-DONE\n";
    // Without the closing line the answer reads as one from a helper that stopped before it was
    // through.
    return output + (done ? "MATRIX-DONE\n" : "");
}

HelperRun answered(std::string output)
{
    // The other fields keep their defaults. A test that wants a crash sets crashSignal on the
    // result, which leaves the output printed up to then in place.
    HelperRun run;
    run.output = std::move(output);
    return run;
}

// Stands in for the helper processes: answers by bundle path (round 1) or by
// "<path>#<class key>" (round 2), and notes every run. Any thread.
class ScriptedHelpers {
public:
    void answerBundle(const std::string& path, HelperRun run) { set(path, std::move(run)); }
    void answerClass(const std::string& path, const std::string& key, HelperRun run) { set(path + "#" + key, std::move(run)); }

    PluginProbe::HelperRunner runner()
    {
        // The function keeps a pointer to this object, so the object must outlive each scan that
        // was given it.
        return [this](const std::vector<std::string>& arguments, const HelperEnvironment& environment, double) {
            // Holds for both rounds. at() throws when the variable is missing, so a scan that
            // forgets it cannot pass unnoticed.
            EXPECT_EQ(environment.at("MATRIX_QUICK"), "1");
            const std::lock_guard lock(mutex_);
            // Noted before the answer is looked up, so runs that no test scripted are counted too.
            runs_.push_back(arguments);
            // Round 1 passes the bundle path right after the mode. Round 2 has the path at index 2
            // and the class key at index 3, which are joined just as answerClass joins them.
            const std::string key
                = arguments.at(0) == "--scan-vst3" ? arguments.at(1) : arguments.at(2) + "#" + arguments.at(3);
            const auto answer = answers_.find(key);
            // A run without a scripted answer acts like a helper that ended normally and printed
            // nothing.
            return answer == answers_.end() ? answered("") : answer->second;
        };
    }

    std::vector<std::vector<std::string>> runs() const
    {
        // The list is copied under the lock, so the caller can index its copy while helpers add
        // more runs.
        const std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    void set(const std::string& key, HelperRun run)
    {
        const std::lock_guard lock(mutex_);
        // A later answer for the same key replaces the earlier one.
        answers_[key] = std::move(run);
    }

    // Mutable so that the const runs() can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, HelperRun> answers_;
    std::vector<std::vector<std::string>> runs_;
};

// A folder of bundles, a registry on a store of its own, and scripted helpers.
struct ScanFixture {
    QTemporaryDir folder;
    PreferenceStore store;
    // Holds a pointer to the store, so the store has to stay declared above it: members are built
    // in this order and destroyed in reverse.
    PluginRegistry registry { &store };
    ScriptedHelpers helpers;

    // Makes NAME.vst3 with an x86-64 binary; gives its record path.
    std::string bundle(const QString& name)
    {
        const QString location = folder.filePath(name + ".vst3");
        makeBundle(location);
        // Records carry resolved paths and the scripted answers are found by them. With the
        // unresolved path, a temporary folder reached through a link would never match.
        return resolved(location);
    }

    ScanCounts scan() { return waitForTask(registry.scan(setup())); }
    ScanCounts recheckBroken() { return waitForTask(registry.recheckBroken(setup())); }

    ScanSetup setup()
    {
        // The time-outs keep their defaults, which do not matter here because the scripted runner
        // ignores them.
        ScanSetup setup;
        setup.vst3Folders = { folder.path() };
        setup.runHelper = helpers.runner();
        return setup;
    }

    std::vector<PluginRecord> plugins() const
    {
        // Valid only once a scan has put the modules in, since the first iterator skips twelve
        // records. Both iterators must belong to one vector, so this relies on records() giving a
        // reference and not a copy.
        return { registry.records().begin() + moduleCount, registry.records().end() };
    }
};

PluginRecord bundleRecord(const std::string& path)
{
    // Looks like a bundle fresh from discovery: the vendor is the "VST3" fallback, and there is no
    // class, stamp or check version.
    PluginRecord record;
    record.id = "vst3:" + path;
    record.name = std::filesystem::path(path).stem().string();
    record.vendor = "VST3";
    record.format = PluginRecord::Format::vst3;
    record.path = path;
    return record;
}

PluginRecord classRecord(const std::string& path, const std::string& cid, Kind kind)
{
    PluginRecord record = bundleRecord(path);
    record.id += "#" + cid;
    // Index 31 is the last of the 32 digits, so cidB gives the name "B".
    record.name = cid.substr(31);
    record.kind = kind;
    record.status = Status::ok;
    record.classID = cid;
    // The stamp matches the files on disk, so a scan sees the bundle as unchanged. The check
    // version stays unset, which leaves the class itself in need of a check.
    record.stamp = bundleStamp(QString::fromStdString(path));
    return record;
}

TEST(RegistryScan, NothingButModulesRunsNoHelper)
{
    ScanFixture fixture;
    std::vector<int> remaining;
    // Collects each value the signal sends, so that the sequence can be compared and not just the
    // last state.
    QObject::connect(&fixture.registry, &PluginRegistry::remainingChanged, [&](int value) { remaining.push_back(value); });
    // The first number counts records new to the registry, the second the helper runs. The twelve
    // modules are new but need no helper.
    EXPECT_EQ(fixture.scan(), (ScanCounts { static_cast<int>(moduleCount), 0 }));
    EXPECT_TRUE(fixture.helpers.runs().empty());
    EXPECT_EQ(fixture.registry.records().size(), moduleCount);
    EXPECT_FALSE(fixture.registry.isScanning());
    EXPECT_EQ(fixture.registry.remaining(), 0);
    EXPECT_EQ(fixture.registry.total(), 0);
    // With nothing to check, the signal must not be sent at all, not even with 0.
    EXPECT_TRUE(remaining.empty());
    EXPECT_EQ(fixture.store.value(PluginRegistry::preferenceKey), encodeRecords(fixture.registry.records()));
}

TEST(RegistryScan, ASecondScanWhileOneRunsReturnsNothing)
{
    ScanFixture fixture;
    // Gives the first scan a helper to wait for, so it is still under way when the second one is
    // asked for.
    fixture.bundle("One");
    // A QCoro task starts running when it is called, so the scan is already marked as running
    // before anything waits for it.
    QCoro::Task<ScanCounts> first = fixture.registry.scan(fixture.setup());
    EXPECT_TRUE(fixture.registry.isScanning());
    // The refused scan gives zero counts and must leave the first one undisturbed, which the full
    // counts below show.
    EXPECT_EQ(waitForTask(fixture.registry.scan(fixture.setup())), ScanCounts {});
    // The task can only be moved. The bundle has no scripted answer, yet its empty run still
    // counts as one check.
    EXPECT_EQ(waitForTask(std::move(first)), (ScanCounts { static_cast<int>(moduleCount) + 1, 1 }));
}

// Three classes, two of them effects: round 1 puts the first effect and the
// instrument through the matrix and checks the second effect on its own; each
// class keeps its own verdict. A class the helper never reached goes to round 2.
TEST(RegistryScan, BundlesSplitIntoClassesEachJudgedOnItsOwn)
{
    // The scripted lines of the two effects and the reason each must end up with. An absent reason
    // means that the class passes.
    struct Case {
        const char* what;
        std::string firstEffect;
        std::optional<std::string> firstReason;
        // The second effect's lines; none when the helper never reached it.
        std::optional<std::string> secondEffect;
        std::optional<std::string> secondReason;
        bool crashesAtTheSecond = false;
    };
    const std::vector<Case> cases {
        { "all pass", passes, std::nullopt, passes, std::nullopt },
        { "the first fails to prepare, the second passes", failsToPrepare,
            "Could not be prepared for rendering (no bus)", passes, std::nullopt },
        { "the first fails to load, the second passes", failsToLoad, "Could not be loaded: no factory", passes,
            std::nullopt },
        { "the second crashes when it is made", passes, std::nullopt, "", "Crashes while it is checked (at the step "
                                                                       "load): SIGSEGV",
            true },
        { "the helper ended the process at the first's prepare", "STEP:1:load:ok\n",
            "The plugin ended the process while it was checked (at the step prepare)", std::nullopt, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScanFixture fixture;
        const std::string three = fixture.bundle("Three");
        const std::string one = fixture.bundle("One");
        const std::vector<std::string> classes { classJSON("Effect A", cidA, "effect"),
            classJSON("Synth B", cidB, "instrument"), classJSON("Effect C", cidC, "effect") };
        HelperRun run;
        // With no lines for the second effect, the helper is taken to have ended inside the first
        // one.
        const bool exited = !test.secondEffect;
        if (exited) {
            // A helper that exits inside the first class reaches no other: round 2 checks them.
            const std::string answer = bundleAnswer(classes, { { cidA, test.firstEffect } }, false);
            // Cuts the answer just before CLASS-DONE, so it ends with the class list, CLASS and
            // the one step line. The first class is thereby begun but not finished, and its
            // missing next step, prepare, is named in the reason.
            run = answered(answer.substr(0, answer.find("CLASS-DONE")));
            fixture.helpers.answerClass(three, cidB, answered(passes + "MATRIX-DONE\n"));
            fixture.helpers.answerClass(three, cidC, answered(passes + "MATRIX-DONE\n"));
        } else if (test.crashesAtTheSecond) {
            // The two finished classes are followed by a bare CLASS line for the third. With no
            // step line after it, the crash is laid on that class at its first step, load, and the
            // verdicts before it stand.
            run = answered(bundleAnswer(classes, { { cidA, test.firstEffect }, { cidB, passes } }, false) + "CLASS:" + cidC
                + "\n");
            run.crashSignal = SIGSEGV;
        } else {
            run = answered(bundleAnswer(
                classes, { { cidA, test.firstEffect }, { cidB, passes }, { cidC, *test.secondEffect } }));
        }
        fixture.helpers.answerBundle(three, run);
        // A bundle with one class reports it under the key "-" and not under its identifier.
        fixture.helpers.answerBundle(one,
            answered(bundleAnswer({ classJSON("Only", cidA, "instrument") }, { { "-", passes } })));

        std::vector<int> remaining;
        QObject::connect(
            &fixture.registry, &PluginRegistry::remainingChanged, [&](int value) { remaining.push_back(value); });
        const size_t runs = exited ? 4 : 2; // else no round 2: every class has its verdict
        // Added counts bundles and not classes: both bundles make it 14, although four plugin
        // records come out of them. Checked counts helper runs, two in round 1 and two more when
        // round 2 is needed.
        EXPECT_EQ(fixture.scan(), (ScanCounts { static_cast<int>(moduleCount) + 2, static_cast<int>(runs) }));
        EXPECT_EQ(fixture.helpers.runs().size(), runs);
        // The count starts anew for each round. In the last case it goes 2, 1, 0 for the bundles
        // and again 2, 1, 0 for the two classes left over.
        EXPECT_EQ(remaining, exited ? (std::vector<int> { 2, 1, 0, 2, 1, 0 }) : (std::vector<int> { 2, 1, 0 }));

        const std::vector<PluginRecord> plugins = fixture.plugins();
        // One record for the single-class bundle and three for the split one. One sorts before
        // Three, which fixes the indexes used below.
        ASSERT_EQ(plugins.size(), 4u);
        // The single-class bundle keeps its record and takes the class's kind and vendor.
        EXPECT_EQ(plugins[0].id, "vst3:" + one);
        EXPECT_EQ(plugins[0].kind, Kind::instrument);
        EXPECT_EQ(plugins[0].vendor, "Maker");
        EXPECT_EQ(plugins[0].status, Status::ok);
        EXPECT_EQ(plugins[0].checkVersion, PluginRegistry::currentCheckVersion);
        EXPECT_EQ(plugins[0].checkedWith, checkingHost());
        EXPECT_EQ(plugins[0].stamp, bundleStamp(QString::fromStdString(one)));
        // The bundle of three is replaced, at its place, by its classes.
        EXPECT_EQ(plugins[1].id, "vst3:" + three + "#" + cidA);
        EXPECT_EQ(plugins[2].id, "vst3:" + three + "#" + cidB);
        EXPECT_EQ(plugins[3].id, "vst3:" + three + "#" + cidC);
        EXPECT_EQ(plugins[1].classID, cidA);
        EXPECT_EQ(plugins[2].kind, Kind::instrument);
        EXPECT_EQ(plugins[2].status, Status::ok);
        EXPECT_EQ(plugins[1].reason, test.firstReason);
        EXPECT_EQ(plugins[3].reason, test.secondReason);
        // A class that fails is switched off by itself, and the other classes of its bundle stay
        // on.
        EXPECT_EQ(plugins[1].isEnabled, !test.firstReason);
        EXPECT_EQ(plugins[3].isEnabled, !test.secondReason);
        for (const PluginRecord& record : plugins) {
            EXPECT_EQ(record.checkVersion, PluginRegistry::currentCheckVersion) << record.id;
            // Holds for the broken classes as well: a failure is a finished verdict, not an open
            // question.
            EXPECT_FALSE(record.needsCheck()) << record.id;
        }

        const ScanReport& report = fixture.registry.lastScanReport();
        ASSERT_EQ(report.helpers.size(), runs);
        // Exactly zero stands for a round that did not take place.
        EXPECT_EQ(report.round2Seconds == 0, !exited);
        for (const ScanReport::Helper& helper : report.helpers) {
            // The two rounds can be told apart by name: round 2 helpers end in "(VST3)", while a
            // round 1 helper bears the name of its bundle.
            EXPECT_EQ(helper.round, helper.name.ends_with("(VST3)") ? 2 : 1) << helper.name;
            if (helper.name == "Three") {
                // A helper that checked several classes is reported with the first failure among
                // them, or "ok" when none failed.
                EXPECT_EQ(helper.outcome, test.firstReason.value_or(test.secondReason.value_or("ok")));
            }
        }
        // Saved at the end of the scan.
        EXPECT_EQ(fixture.store.value(PluginRegistry::preferenceKey), encodeRecords(fixture.registry.records()));
        EXPECT_FALSE(fixture.registry.hasUnsavedChanges());
    }
}

TEST(RegistryScan, ABundleThatCannotBeOpenedIsBrokenWithItsReason)
{
    HelperRun timedOut;
    timedOut.timedOut = true;
    // Both are set, as when a hanging helper is stopped by a signal. The reason must speak of the
    // time-out and not of a crash.
    timedOut.crashSignal = SIGTERM;
    HelperRun crashed;
    crashed.crashSignal = SIGSEGV;
    HelperRun notStarted;
    notStarted.couldNotStart = "no room for its answer";
    // Each run fails before a class can be checked. In the last case the reason takes its detail
    // from the ERROR line, and RESULT:failed adds nothing to it.
    const std::vector<std::pair<HelperRun, std::string>> cases {
        { timedOut, "Does not answer while it is opened (time-out)" },
        { crashed, "Crashes while it is opened (signal 11)" },
        { notStarted, "Could not start the helper process: no room for its answer" },
        { answered("RESULT:[]\n"), "It holds no audio plugin" },
        { answered("ERROR:dlopen failed\nRESULT:failed\n"), "Could not be loaded: dlopen failed" },
    };
    for (const auto& [run, reason] : cases) {
        SCOPED_TRACE(reason);
        ScanFixture fixture;
        const std::string path = fixture.bundle("Bad");
        fixture.helpers.answerBundle(path, run);
        fixture.scan();
        const std::vector<PluginRecord> plugins = fixture.plugins();
        ASSERT_EQ(plugins.size(), 1u);
        EXPECT_EQ(plugins[0].status, Status::broken);
        EXPECT_EQ(plugins[0].reason, reason);
        EXPECT_FALSE(plugins[0].isEnabled);
        // Notes that the failure switched the record off, which sets it apart from one the user
        // switched off.
        EXPECT_EQ(plugins[0].offBecauseBroken, true);
        EXPECT_EQ(plugins[0].checkedWith, checkingHost());
        // No class was reached, so there is no check version, although checkedWith tells which
        // host gave the verdict.
        EXPECT_EQ(plugins[0].checkVersion, std::nullopt);
        EXPECT_EQ(fixture.registry.lastScanReport().helpers.at(0).outcome, reason);
    }
}

TEST(RegistryScan, UnchangedBundlesKeepTheirClassesAndChangedOnesAreOpenedAgain)
{
    ScanFixture fixture;
    const std::string path = fixture.bundle("Two");
    fixture.helpers.answerBundle(path,
        answered(bundleAnswer({ classJSON("A", cidA, "effect"), classJSON("B", cidB, "instrument") },
            { { cidA, passes }, { cidB, passes } })));
    fixture.scan();
    // A copy, because the next scans work on the registry's own list.
    const std::vector<PluginRecord> checked = fixture.registry.records();
    ASSERT_EQ(checked.size(), moduleCount + 2);

    // Unchanged stamps mean nothing added and no helper started. The run count below stays at the
    // one from the first scan.
    EXPECT_EQ(fixture.scan(), (ScanCounts { 0, 0 }));
    EXPECT_EQ(fixture.helpers.runs().size(), 1u);
    EXPECT_EQ(fixture.registry.records(), checked);

    // A package upgrade replaces the binary: a new stamp.
    const std::string binary = path + "/Contents/x86_64-linux/Two.so";
    struct stat status {};
    ASSERT_EQ(::stat(binary.c_str(), &status), 0);
    // utimensat takes the access time first and the modification time second. The first is kept
    // and the second moved on by 100 whole seconds, so the stamp differs even where file times are
    // coarse.
    const timespec later[2] = { status.st_atim, { status.st_mtim.tv_sec + 100, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, binary.c_str(), later, 0), 0);
    // The bundle is opened again but is not new, so nothing counts as added.
    EXPECT_EQ(fixture.scan(), (ScanCounts { 0, 1 }));
    EXPECT_EQ(fixture.helpers.runs().size(), 2u);
    const std::vector<PluginRecord> plugins = fixture.plugins();
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0].stamp, bundleStamp(QString::fromStdString(path)));
    // The index picks the first plugin record of the earlier scan, right after the modules.
    EXPECT_NE(plugins[0].stamp, checked[moduleCount].stamp);
}

// Stored verdicts from earlier scans, against what the merge does with them.
TEST(RegistryScan, TheMergeResetsWhatAnotherBuildFoundBroken)
{
    // A stored record and the files now on disk, with the verdict the scan must arrive at.
    struct Case {
        const char* what;
        // The host that gave the stored verdict. A failure found by a host other than
        // checkingHost() is reset, and one found by the same host is kept.
        std::optional<std::string> checkedWith;
        // Absent means a bundle folder without a binary, which is judged from its files and needs
        // no helper.
        std::optional<QByteArray> binary;
        // Also decides the stored state: with a reason the record starts broken and off, without
        // one it starts ok and on.
        std::optional<std::string> storedReason;
        size_t helperRuns;
        Status status;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases {
        { "broken by another build: checked again", "0.0.1(?) hardened=0", elfHeader(x86_64), "Could not be loaded", 1,
            Status::ok, std::nullopt },
        { "broken by this build: stays broken", checkingHost(), elfHeader(x86_64), "Could not be loaded", 0,
            Status::broken, "Could not be loaded" },
        { "without a binary: stays broken", "0.0.1(?) hardened=0", std::nullopt, std::string(noLinuxBinaryReason), 0,
            Status::broken, std::string(noLinuxBinaryReason) },
        { "ok before, its binary gone now: broken", checkingHost(), std::nullopt, std::nullopt, 0, Status::broken,
            std::string(noLinuxBinaryReason) },
        { "stored as without a binary, built for another machine: says which", "0.0.1(?) hardened=0",
            elfHeader(aarch64), std::string(noLinuxBinaryReason), 0, Status::broken,
            std::string(noLinuxBinaryPrefix) + ": this plugin is built for aarch64" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScanFixture fixture;
        const QString location = fixture.folder.filePath("Stored.vst3");
        ASSERT_NO_FATAL_FAILURE(makeBundle(location, test.binary));
        const std::string path = resolved(location);
        PluginRecord stored = bundleRecord(path);
        // Neither value is what discovery gives for this bundle, so the checks below show which
        // side of the merge wins: the name is replaced, the stored vendor stays.
        stored.name = "Old name";
        stored.vendor = "Maker";
        stored.status = test.storedReason ? Status::broken : Status::ok;
        stored.reason = test.storedReason;
        stored.isEnabled = !test.storedReason;
        stored.checkedWith = test.checkedWith;
        // An old check version alone does not bring a broken record back: the second case has it
        // too and runs no helper.
        stored.checkVersion = 1;
        // Taken from the files as they are, so a stamp change cannot be what causes a new check.
        stored.stamp = bundleStamp(location);
        fixture.registry.setRecords({ stored });
        // Scripted as passing in each case, so a bundle opened against the rules would show up as
        // ok and not as broken.
        fixture.helpers.answerBundle(path, answered(bundleAnswer({ classJSON("C", cidA, "effect") }, { { "-", passes } })));

        const ScanCounts counts = fixture.scan();
        // The stored record is matched by the merge and not counted as new, so only the modules
        // are added.
        EXPECT_EQ(counts.added, static_cast<int>(moduleCount));
        EXPECT_EQ(fixture.helpers.runs().size(), test.helperRuns);
        const std::vector<PluginRecord> plugins = fixture.plugins();
        ASSERT_EQ(plugins.size(), 1u);
        EXPECT_EQ(plugins[0].name, "Stored"); // the name comes from discovery
        EXPECT_EQ(plugins[0].vendor, "Maker");
        EXPECT_EQ(plugins[0].status, test.status);
        EXPECT_EQ(plugins[0].reason, test.reason);
        // A record switched off by its failure comes back on once it passes.
        EXPECT_EQ(plugins[0].isEnabled, test.status == Status::ok);
    }
}

// Round 2 checks every class that needs it on its own: no class takes another's
// verdict, a failure to load included.
TEST(RegistryScan, RoundTwoChecksEveryClassOnItsOwn)
{
    // Load was reported and nothing after it, so the crash is laid on prepare.
    HelperRun crashedAfterLoad = answered("STEP:1:load:ok\n");
    crashedAfterLoad.crashSignal = SIGSEGV;
    const std::vector<std::tuple<const char*, HelperRun, std::optional<std::string>>> cases {
        { "passes", answered(passes + "MATRIX-DONE\n"), std::nullopt },
        { "fails to prepare", answered(failsToPrepare + "MATRIX-DONE\n"), "Could not be prepared for rendering (no bus)" },
        { "crashes after load", crashedAfterLoad, "Crashes while it is checked (at the step prepare): SIGSEGV" },
        { "fails to load", answered(failsToLoad + "MATRIX-DONE\n"), "Could not be loaded: no factory" },
    };
    for (const auto& [what, run, firstReason] : cases) {
        SCOPED_TRACE(what);
        ScanFixture fixture;
        const std::string path = fixture.bundle("Pair");
        // Class records never checked, as a recheck leaves them.
        fixture.registry.setRecords({ classRecord(path, cidA, Kind::effect), classRecord(path, cidB, Kind::instrument),
            classRecord(path, cidC, Kind::effect) });
        // Only the first class varies and the other two always pass, so a verdict that spilled
        // over to them would show.
        fixture.helpers.answerClass(path, cidA, run);
        fixture.helpers.answerClass(path, cidB, answered(passes + "MATRIX-DONE\n"));
        fixture.helpers.answerClass(path, cidC, answered(passes + "MATRIX-DONE\n"));

        EXPECT_EQ(fixture.scan(), (ScanCounts { static_cast<int>(moduleCount), 3 }));
        const auto runs = fixture.helpers.runs();
        ASSERT_EQ(runs.size(), 3u);
        // No bundle is opened: the stamp is unchanged and the classes are already known, so the
        // scan goes straight to round 2.
        for (const auto& arguments : runs)
            EXPECT_EQ(arguments.at(0), "--host-matrix");
        const std::vector<PluginRecord> plugins = fixture.plugins();
        ASSERT_EQ(plugins.size(), 3u);
        EXPECT_EQ(plugins[0].reason, firstReason);
        EXPECT_EQ(plugins[1].status, Status::ok);
        EXPECT_EQ(plugins[2].status, Status::ok);
        EXPECT_EQ(plugins[2].checkVersion, PluginRegistry::currentCheckVersion);
        const ScanReport& report = fixture.registry.lastScanReport();
        ASSERT_EQ(report.helpers.size(), 3u);
        EXPECT_EQ(report.helpers[0].round, 2);
        // Zero because round 1 had nothing to do.
        EXPECT_EQ(report.round1Seconds, 0);
    }
}

// What an earlier version of the check passed is checked again; what it found
// broken is not (a new build resets that).
TEST(RegistryScan, RecordsOfAnEarlierCheckVersionAreCheckedAgain)
{
    ScanFixture fixture;
    const std::string path = fixture.bundle("Pair");
    // Differs from the other record in its check version, which is what must get it checked again
    // although it was ok with this same host.
    PluginRecord follower = classRecord(path, cidC, Kind::effect);
    follower.checkedWith = checkingHost();
    follower.checkVersion = 1;
    PluginRecord current = classRecord(path, cidA, Kind::effect);
    current.checkedWith = checkingHost();
    current.checkVersion = PluginRegistry::currentCheckVersion;
    fixture.registry.setRecords({ current, follower });
    // A crash without a single step line, which counts as a crash at load.
    HelperRun crashed = answered("");
    crashed.crashSignal = SIGSEGV;
    fixture.helpers.answerClass(path, cidC, crashed);

    EXPECT_EQ(fixture.scan().checked, 1);
    ASSERT_EQ(fixture.helpers.runs().size(), 1u);
    // Index 3 of a round 2 call is the class key, so the one run was for the outdated class.
    EXPECT_EQ(fixture.helpers.runs()[0].at(3), cidC);
    EXPECT_EQ(fixture.plugins().at(1).reason, "Crashes while it is checked (at the step load): SIGSEGV");
    EXPECT_EQ(fixture.plugins().at(0).status, Status::ok);
}

TEST(RegistryScan, RecheckBrokenSendsClassesToRoundTwoAndBundlesToRoundOne)
{
    ScanFixture fixture;
    const std::string split = fixture.bundle("Split");
    const std::string whole = fixture.bundle("Whole");
    // Carries a class identifier, so a recheck can go straight to that class in round 2.
    PluginRecord brokenClass = classRecord(split, cidA, Kind::effect);
    brokenClass.status = Status::broken;
    brokenClass.reason = "Could not be loaded";
    brokenClass.isEnabled = false; // offBecauseBroken absent: an older record
    brokenClass.checkedWith = checkingHost();
    brokenClass.checkVersion = 1;
    // Has no class yet, since the bundle never opened. A recheck must begin with round 1 to learn
    // what it holds.
    PluginRecord brokenBundle = bundleRecord(whole);
    brokenBundle.status = Status::broken;
    brokenBundle.reason = "Crashes while it is opened (signal 11)";
    brokenBundle.isEnabled = false;
    brokenBundle.offBecauseBroken = true;
    brokenBundle.checkedWith = checkingHost();
    // A matching stamp, so that the plain scan below has no changed files as a reason to open the
    // bundle.
    brokenBundle.stamp = bundleStamp(QString::fromStdString(whole));
    fixture.registry.setRecords({ brokenClass, brokenBundle });
    fixture.helpers.answerClass(split, cidA, answered(passes + "MATRIX-DONE\n"));
    fixture.helpers.answerBundle(whole, answered(bundleAnswer({ classJSON("W", cidB, "effect") }, { { "-", passes } })));

    // This build found both broken, so a plain scan leaves them.
    EXPECT_EQ(fixture.scan().checked, 0);
    EXPECT_EQ(fixture.plugins().at(1).status, Status::broken);

    EXPECT_EQ(fixture.recheckBroken().checked, 2);
    const auto runs = fixture.helpers.runs();
    ASSERT_EQ(runs.size(), 2u);
    // The bundle goes first although the broken class is stored ahead of it, because round 1 is
    // finished before round 2 starts.
    EXPECT_EQ(runs[0].at(0), "--scan-vst3");
    EXPECT_EQ(runs[0].at(1), whole);
    EXPECT_EQ(runs[1].at(0), "--host-matrix");
    for (const PluginRecord& record : fixture.plugins()) {
        SCOPED_TRACE(record.id);
        EXPECT_EQ(record.status, Status::ok);
        EXPECT_TRUE(record.isEnabled);
        // Written as false on both, also where the older record had no value. That record is
        // switched on again too, so a missing value on a broken record counts as switched off by
        // its failure.
        EXPECT_EQ(record.offBecauseBroken, false);
        EXPECT_EQ(record.checkVersion, PluginRegistry::currentCheckVersion);
    }
}

} // namespace

namespace {

// Copies a bundle folder with everything in it.
void copyBundle(const std::string& from, const QString& to)
{
    std::error_code error;
    // This overload reports through the error code and does not throw, so the failure can be told
    // with the bundle's path.
    std::filesystem::copy(from, to.toStdString(), std::filesystem::copy_options::recursive, error);
    // Leaves only this function, so callers need ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_FALSE(error) << from << ": " << error.message();
}

// The pointer leads into the given vector and holds only while that vector is unchanged. It is
// null when nothing matches, and the first record wins when names repeat.
const PluginRecord* findByName(const std::vector<PluginRecord>& records, const std::string& name)
{
    const auto found = std::find_if(
        records.begin(), records.end(), [&name](const PluginRecord& record) { return record.name == name; });
    return found == records.end() ? nullptr : &*found;
}

} // namespace

// Real helpers (our own executable) on copies of zam bundles and of test plug-ins
// that crash, hang or end the process while they are checked, give sounds that
// are not numbers or a latency no render can hold, speak Latin-1, report a NaN
// parameter or leave a thread running.
TEST(RegistryScanWithRealHelpers, ScansATreeOfGoodAndMisbehavingBundles)
{
    QTemporaryDir folder;
    const std::vector<std::string> zam { "ZamComp", "ZamDelay", "ZamEQ2", "ZamGate" };
    for (const std::string& name : zam)
        ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_ZAM_VST3_DIR "/" + name + ".vst3",
            folder.filePath(QString::fromStdString(name + ".vst3"))));
    for (const char* name : { "TestMultiClass", "CrashOnLoad", "HangOnLoad", "ExitInProcess", "CrashInProcess",
             "NoEntryPoints", "SecondClassCrashes", "NaNOutput", "InfiniteOutput", "HugeLatency", "Latin1Texts",
             "NaNParameter", "ThreadOutlivesRelease" })
        ASSERT_NO_FATAL_FAILURE(copyBundle(TIDEWHELK_TEST_VST3_DIR "/" + std::string(name) + ".vst3",
            folder.filePath(QString::fromLatin1(name) + QStringLiteral(".vst3"))));

    // Guards running and peak, because the scan calls the runner from several threads at once.
    std::mutex mutex;
    int running = 0;
    int peak = 0;
    ScanSetup setup;
    setup.vst3Folders = { folder.path() };
    setup.bundleTimeout = 20; // for the bundle that hangs
    setup.classTimeout = 20;
    // Captures locals by reference, which is sound because the scan is waited for before they go
    // out of scope.
    setup.runHelper = [&](const std::vector<std::string>& arguments, const HelperEnvironment& environment, double timeout) {
        {
            // The lock is let go before the helper starts. Held across the run, it would let
            // helpers through one at a time and peak would never pass 1.
            const std::lock_guard lock(mutex);
            peak = std::max(peak, ++running);
        }
        HelperRun run = runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout);
        const std::lock_guard lock(mutex);
        --running;
        return run;
    };
    PreferenceStore store;
    PluginRegistry registry(&store);
    const ScanCounts counts = waitForTask(registry.scan(setup));

    // The two bounds show that helpers do overlap and that the scan keeps to its own limit.
    EXPECT_GE(peak, 2);
    EXPECT_LE(peak, PluginRegistry::helperRunsAtOnce);
    // A lower bound only: 17 bundles are copied in, and classes checked in round 2 come on top.
    EXPECT_GE(counts.checked, 10);
    const std::vector<PluginRecord>& records = registry.records();
    for (const std::string& name : zam) {
        SCOPED_TRACE(name);
        const PluginRecord* record = findByName(records, name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->status, Status::ok);
        EXPECT_EQ(record->kind, Kind::effect);
        // A bundle with a single class keeps its bundle record, so no class identifier is set.
        EXPECT_EQ(record->classID, std::nullopt);
        EXPECT_EQ(record->checkVersion, PluginRegistry::currentCheckVersion);
    }
    // Gives the reason, "ok" when there is none, and "missing" when no record has the name, so a
    // lost record cannot pass for a good one.
    const auto reasonOf = [&records](const std::string& name) {
        const PluginRecord* record = findByName(records, name);
        return record ? record->reason.value_or("ok") : "missing";
    };
    EXPECT_EQ(reasonOf("CrashOnLoad"), "Crashes while it is opened (signal 11)");
    EXPECT_EQ(reasonOf("HangOnLoad"), "Does not answer while it is opened (time-out)");
    // rfind with position 0 tests for the prefix alone, so the detail after it is left open.
    EXPECT_EQ(reasonOf("NoEntryPoints").rfind("Could not be loaded: ", 0), 0u) << reasonOf("NoEntryPoints");
    // These process their first block while they are prepared.
    EXPECT_EQ(reasonOf("Exit Effect"), "The plugin ended the process while it was checked (at the step prepare)");
    EXPECT_EQ(reasonOf("Exit Instrument"), "The plugin ended the process while it was checked (at the step prepare)");
    EXPECT_EQ(reasonOf("Crash Effect"), "Crashes while it is checked (at the step prepare): SIGSEGV");
    EXPECT_EQ(reasonOf("Crash Instrument"), "Crashes while it is checked (at the step prepare): SIGSEGV");
    EXPECT_EQ(reasonOf("Multi Effect"), "ok");
    EXPECT_EQ(reasonOf("Multi Instrument"), "ok");
    // The other classes of a bundle are each made, prepared and processed.
    EXPECT_EQ(reasonOf("Multi Mono Synth"), "ok");
    // A class that cannot be set up is broken by itself, while the Multi classes above stay ok.
    EXPECT_EQ(reasonOf("Multi Broken Init"), "Could not be loaded: The plugin failed to initialize.");
    EXPECT_EQ(reasonOf("Multi No Processor"), "Could not be loaded: The plugin has no audio processor.");
    EXPECT_EQ(reasonOf("Works Well"), "ok");
    EXPECT_EQ(reasonOf("Crashes When Created"), "Crashes while it is checked (at the step load): SIGSEGV");
    for (const char* name : { "NaN Effect", "NaN Instrument", "Infinite Effect", "Infinite Instrument" })
        EXPECT_EQ(reasonOf(name), "Unusable sound: NaN or Inf in the output") << name;
    // The reported latency is the largest signed 32-bit number, so it must be turned down as a
    // reason and not used as a length.
    EXPECT_EQ(reasonOf("HugeLatency"),
        "Unusable sound: it reports a latency of 2147483647 samples, longer than any render");
    EXPECT_EQ(reasonOf("Latin1Texts"), "ok");
    // Protects the dereference on the next line.
    ASSERT_NE(findByName(records, "Latin1Texts"), nullptr);
    // Here the Latin-1 bytes come out as the right letters, whereas discovery puts U+FFFD for such
    // a byte in a module info file.
    EXPECT_EQ(findByName(records, "Latin1Texts")->vendor, "M\u00fcller Klangwerkst\u00e4tte");
    EXPECT_EQ(reasonOf("NaNParameter"), "ok");
    EXPECT_EQ(reasonOf("Leftover Thread Effect"), "ok");
    EXPECT_EQ(reasonOf("Leftover Thread Instrument"), "ok");
    for (const PluginRecord& record : records) {
        SCOPED_TRACE(record.id);
        EXPECT_FALSE(record.needsCheck());
        // Holds for modules and plugins alike: a record is on only when it passed and is an
        // instrument, an effect or of unknown kind. One of the kind other stays off even when it
        // is ok.
        EXPECT_EQ(record.isEnabled, record.status == Status::ok && record.kind != Kind::other);
    }
}
