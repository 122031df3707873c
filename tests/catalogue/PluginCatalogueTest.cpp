/*
 * Checks how plug-in descriptors are built from built-in modules, VST3 bundles on disk and
 * registry records, and when a plug-in may be offered or loaded. Helpers make records whose ids
 * follow the "vst3:<resolved path>#<class>" pattern, and tests put fake bundles into a temporary
 * folder, fill a registry with such records and compare the descriptors that come back. Two views
 * are kept apart: the VST3 listing, which also shows unchecked bundles, and the picker list, which
 * adds the modules and drops what the registry does not pass. The last two tests go on from
 * listing to loading, first through the load verdict and then through the backend factory, whose
 * process-wide hooks are set and cleared again within the test.
 */
#include "catalogue/PluginCatalogue.h"
#include "chain/PluginBackendFactory.h"
#include "core/PreferenceStore.h"

#include "catalogue/VST3TreeSupport.h"
#include "support/WaitForTask.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace PluginCatalogueTest {

using namespace vst3tree;
using Kind = PluginDescriptor::Kind;
using RecordKind = PluginRecord::Kind;
using Status = PluginRecord::Status;

// Two different 32-digit class ids, so that one bundle can hold two classes and a test can tell
// which one was matched.
const std::string classA = "0123456789ABCDEF0123456789ABCDEF";
const std::string classB = "FEDCBA9876543210FEDCBA9876543210";

// Base for the other record helpers. It leaves path, class id, stamp and reason unset, so a test
// that depends on one of them has to fill it in.
PluginRecord record(std::string id, RecordKind kind, Status status = Status::ok, bool isEnabled = true)
{
    PluginRecord made;
    made.id = std::move(id);
    // Reads made.id rather than id, because the parameter has already been moved from at this
    // point.
    made.name = "Record " + made.id;
    made.vendor = "Record Vendor";
    made.kind = kind;
    made.status = status;
    made.isEnabled = isEnabled;
    return made;
}

// Record for one class inside a bundle. The id joins the resolved bundle path and the class id
// with "#", so two classes of one bundle get separate records while sharing the same path.
PluginRecord classRecord(const QString& bundle, const std::string& classID, std::string name, RecordKind kind,
    Status status = Status::ok)
{
    PluginRecord made = record("vst3:" + resolved(bundle) + "#" + classID, kind, status);
    made.name = std::move(name);
    made.vendor = "Acme";
    made.path = resolved(bundle);
    made.classID = classID;
    return made;
}

// Record for a bundle as a whole: the id has no "#" part and classID stays unset. Name and vendor
// remain the placeholders from record(), so a test that looks at the vendor sets it itself.
PluginRecord bundleRecord(const QString& bundle, RecordKind kind, Status status = Status::ok, bool isEnabled = true)
{
    PluginRecord made = record("vst3:" + resolved(bundle), kind, status, isEnabled);
    made.path = resolved(bundle);
    return made;
}

// Keeps the order of the descriptors, so comparing the result with a literal list checks the
// sorting as well as the contents.
std::vector<std::string> ids(const std::vector<PluginDescriptor>& descriptors)
{
    std::vector<std::string> result;
    for (const PluginDescriptor& descriptor : descriptors)
        result.push_back(descriptor.id);
    return result;
}

std::vector<std::string> names(const std::vector<PluginDescriptor>& descriptors)
{
    std::vector<std::string> result;
    for (const PluginDescriptor& descriptor : descriptors)
        result.push_back(descriptor.name);
    return result;
}

// A registry on a store of its own over a VST3 folder of its own.
struct Catalogue {
    // The order of the members matters: folder is computed from root, and registry takes the
    // address of store. Destruction runs backwards, so the registry goes before its store and the
    // directory is removed last.
    QTemporaryDir root;
    QString folder = root.filePath("vst3");
    PreferenceStore store;
    PluginRegistry registry { &store };

    // The picker's view: for effects it holds the built-in modules plus the VST3 classes that the
    // registry passes.
    std::vector<PluginDescriptor> available(Kind kind) const
    {
        return availablePluginDescriptors(kind, registry, { folder });
    }
    // The plain VST3 listing, without modules. It can contain entries that available() holds back,
    // such as bundles that have not been checked.
    std::vector<PluginDescriptor> vst3(Kind kind) const { return vst3Descriptors(kind, registry, { folder }); }
    // Gives the path as spelled under folder, with links left unresolved. Expected ids therefore
    // pass it through resolved() first.
    QString bundle(const QString& name) const { return folder + "/" + name + ".vst3"; }
};

TEST(PluginCatalogue, BuiltInModulesAreTheEffectsOfTidewhelk)
{
    // The modules come in the order of allModuleTypes(), not by name: Chorus is at 0 and Granular
    // at 11, with EQ between them at 5. Sorting is left to the picker list.
    const std::vector<PluginDescriptor> modules = builtInModuleDescriptors(Kind::effect);
    ASSERT_EQ(modules.size(), 12u);
    EXPECT_EQ(modules[5].id, "mod:eq");
    EXPECT_EQ(modules[5].name, "EQ");
    EXPECT_EQ(modules[0].name, "Chorus");
    EXPECT_EQ(modules[11].name, "Granular");
    for (size_t index = 0; index < modules.size(); ++index) {
        EXPECT_EQ(modules[index].manufacturer, "Tidewhelk");
        EXPECT_EQ(modules[index].format, PluginDescriptor::Format::module);
        EXPECT_EQ(modules[index].kind, Kind::effect);
        EXPECT_EQ(std::get<ModuleType>(modules[index].source), allModuleTypes()[index]);
    }
    EXPECT_TRUE(builtInModuleDescriptors(Kind::instrument).empty());
}

TEST(PluginCatalogue, WithoutRecordsThePickerOffersOnlyTheModulesSortedByName)
{
    Catalogue catalogue;
    // Both bundles have a binary for this machine and a moduleinfo that names their kind, so the
    // missing registry record is the one thing that keeps them out of the picker.
    ASSERT_NO_FATAL_FAILURE(makeBundle(catalogue.bundle("Echo"), elfHeader(x86_64),
        moduleInfo("Acme", { R"(["Fx"])" })));
    ASSERT_NO_FATAL_FAILURE(makeBundle(catalogue.bundle("Keys"), elfHeader(x86_64),
        moduleInfo("Acme", { R"(["Instrument"])" })));
    // Twelve names in alphabetical order, unlike the order of builtInModuleDescriptors(), where
    // Chorus comes first.
    EXPECT_EQ(names(catalogue.available(Kind::effect)),
        std::vector<std::string>({ "Amplitude", "Chorus", "Delay", "EQ", "Filter", "Flanger", "Granular", "Phaser",
            "Pitch", "Reverb", "Reverse", "Stretch" }));
    EXPECT_TRUE(catalogue.available(Kind::instrument).empty());
}

TEST(PluginCatalogue, ModulesDisappearOnlyWhenSwitchedOff)
{
    Catalogue catalogue;
    // One record switches a module off and the other leaves its module on. The ten modules without
    // a record must stay, which gives 12 - 1 = 11, and the record for the delay must not list it a
    // second time.
    catalogue.registry.setRecords(
        { record("mod:reverb", RecordKind::effect, Status::ok, false), record("mod:delay", RecordKind::effect) });
    const std::vector<std::string> offered = ids(catalogue.available(Kind::effect));
    EXPECT_EQ(offered.size(), 11u);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "mod:reverb"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "mod:delay"), 1);
}

TEST(PluginCatalogue, ClassRecordsGiveOneDescriptorPerClassOfTheAskedKind)
{
    Catalogue catalogue;
    const QString suite = catalogue.bundle("Suite");
    ASSERT_NO_FATAL_FAILURE(makeBundle(suite));
    // One class of each relevant kind in a single bundle. The class of unknown kind could be
    // either, so the VST3 listing is expected to show it under both effects and instruments.
    catalogue.registry.setRecords({
        classRecord(suite, classA, "Suite Echo", RecordKind::effect),
        classRecord(suite, classB, "Suite Keys", RecordKind::instrument),
        classRecord(suite, "00000000000000000000000000000000", "Suite Probe", RecordKind::unknown),
    });
    const std::string path = resolved(suite);

    const std::vector<PluginDescriptor> effects = catalogue.vst3(Kind::effect);
    // The id of a descriptor carries the asked kind after "vst3:", which the registry id does not.
    // That keeps the two entries of the unknown class distinct.
    EXPECT_EQ(ids(effects),
        std::vector<std::string>({ "vst3:effect:" + path + "#" + classA,
            "vst3:effect:" + path + "#00000000000000000000000000000000" }));
    // Stops the test before effects[0] is read from an empty list.
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects[0].name, "Suite Echo");
    EXPECT_EQ(effects[0].manufacturer, "Acme");
    EXPECT_EQ(effects[0].format, PluginDescriptor::Format::vst3);
    const auto& source = std::get<PluginDescriptor::VST3Source>(effects[0].source);
    // The URL is compared with the path as the folder spells it, whereas the ids above use the
    // resolved path.
    EXPECT_EQ(source.bundleURL.toLocalFile(), suite);
    EXPECT_EQ(source.classID, classA);
    EXPECT_EQ(ids(catalogue.vst3(Kind::instrument)),
        std::vector<std::string>({ "vst3:instrument:" + path + "#" + classB,
            "vst3:instrument:" + path + "#00000000000000000000000000000000" }));

    // The picker leaves out the class of unknown kind.
    const std::vector<std::string> offeredEffects = ids(catalogue.available(Kind::effect));
    EXPECT_EQ(std::count(offeredEffects.begin(), offeredEffects.end(), "vst3:effect:" + path + "#" + classA), 1);
    // 12 modules plus Suite Echo make 13; with the class of unknown kind it would be 14.
    EXPECT_EQ(offeredEffects.size(), 13u);
    EXPECT_EQ(ids(catalogue.available(Kind::instrument)),
        std::vector<std::string>({ "vst3:instrument:" + path + "#" + classB }));
}

TEST(PluginCatalogue, TheRegistryDecidesWhichPluginsThePickerOffers)
{
    // One variation of a good record, with the answer expected for each of the two kinds.
    struct Case {
        const char* name;
        PluginRecord record;
        bool asEffect;
        bool asInstrument;
    };
    QTemporaryDir root;
    const QString bundle = root.filePath("vst3/Plug.vst3");
    ASSERT_NO_FATAL_FAILURE(makeBundle(bundle));
    const PluginRecord ok = classRecord(bundle, classA, "Plug", RecordKind::effect);
    // Copies the good record and applies one change, so each case differs from "ok effect" in a
    // single field and a failure points at that field.
    const auto changed = [&ok](auto change) {
        PluginRecord made = ok;
        change(made);
        return made;
    };
    // A kind of "other" counts as an effect, while "unknown" is offered as neither. The last three
    // cases keep the effect kind and show that being switched off, broken or unchecked is each
    // enough to hide the plug-in.
    const std::vector<Case> cases {
        { "ok effect", ok, true, false },
        { "ok instrument", changed([](PluginRecord& r) { r.kind = RecordKind::instrument; }), false, true },
        { "ok other", changed([](PluginRecord& r) { r.kind = RecordKind::other; }), true, false },
        { "ok unknown", changed([](PluginRecord& r) { r.kind = RecordKind::unknown; }), false, false },
        { "switched off", changed([](PluginRecord& r) { r.isEnabled = false; }), false, false },
        { "broken", changed([](PluginRecord& r) { r.status = Status::broken; }), false, false },
        { "unchecked", changed([](PluginRecord& r) { r.status = Status::unchecked; }), false, false },
    };
    for (const Case& test : cases) {
        // A fresh store and registry for each case, so no record carries over from the case
        // before. The bundle on disk is shared, as it does not change.
        PreferenceStore store;
        PluginRegistry registry(&store);
        registry.setRecords({ test.record });
        // Looks for a descriptor of the VST3 format instead of testing for an empty list, because
        // the effects list also holds the built-in modules.
        const auto offers = [&](Kind kind) {
            const std::vector<PluginDescriptor> offered = availablePluginDescriptors(kind, registry, { root.filePath("vst3") });
            return std::any_of(offered.begin(), offered.end(),
                [](const PluginDescriptor& descriptor) { return descriptor.format == PluginDescriptor::Format::vst3; });
        };
        EXPECT_EQ(offers(Kind::effect), test.asEffect) << test.name;
        EXPECT_EQ(offers(Kind::instrument), test.asInstrument) << test.name;
    }
}

TEST(PluginCatalogue, ABundleWithoutClassRecordsIsListedByItsFilesAndOfferedOnceChecked)
{
    Catalogue catalogue;
    const QString plain = catalogue.bundle("Plain");
    const QString echo = catalogue.bundle("Echo");
    const QString meter = catalogue.bundle("Meter");
    // Plain gets no moduleinfo, so nothing on disk tells its kind. Echo declares itself an effect,
    // and Meter an analyzer.
    ASSERT_NO_FATAL_FAILURE(makeBundle(plain));
    ASSERT_NO_FATAL_FAILURE(makeBundle(echo, elfHeader(x86_64), moduleInfo("Acme", { R"(["Fx"])" })));
    ASSERT_NO_FATAL_FAILURE(makeBundle(meter, elfHeader(x86_64), moduleInfo("Acme", { R"(["Analyzer"])" })));

    const std::vector<PluginDescriptor> effects = catalogue.vst3(Kind::effect);
    // Plain appears here and again among the instruments below because its kind is open. Meter
    // appears in neither list, and Echo is sorted before Plain.
    EXPECT_EQ(ids(effects),
        std::vector<std::string>({ "vst3:effect:" + resolved(echo), "vst3:effect:" + resolved(plain) }));
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].manufacturer, "Acme");
    // With no moduleinfo to read, the name comes from the file name without its suffix, and "VST3"
    // stands in for the manufacturer. No class is known either, so classID is empty.
    EXPECT_EQ(effects[1].name, "Plain");
    EXPECT_EQ(effects[1].manufacturer, "VST3");
    EXPECT_EQ(std::get<PluginDescriptor::VST3Source>(effects[1].source).classID, std::nullopt);
    EXPECT_EQ(ids(catalogue.vst3(Kind::instrument)), std::vector<std::string>({ "vst3:instrument:" + resolved(plain) }));
    // Just the 12 modules: being listed from files is not enough for the picker while the registry
    // has no record.
    EXPECT_EQ(catalogue.available(Kind::effect).size(), 12u);

    // A bundle record's kind and vendor replace the moduleinfo's.
    PluginRecord plainRecord = bundleRecord(plain, RecordKind::instrument);
    plainRecord.vendor = "Checked Vendor";
    // Plain is now checked as an instrument, so it leaves the effects. Echo has a record but is
    // unchecked, so it stays in the VST3 listing and is still kept out of the picker.
    catalogue.registry.setRecords({ plainRecord, bundleRecord(echo, RecordKind::effect, Status::unchecked) });
    EXPECT_EQ(ids(catalogue.vst3(Kind::effect)), std::vector<std::string>({ "vst3:effect:" + resolved(echo) }));
    const std::vector<PluginDescriptor> instruments = catalogue.available(Kind::instrument);
    // Guards the reads of instruments[0] below. One entry is enough proof that the instruments
    // list has no built-in modules in it.
    ASSERT_EQ(instruments.size(), 1u);
    EXPECT_EQ(instruments[0].id, "vst3:instrument:" + resolved(plain));
    EXPECT_EQ(instruments[0].manufacturer, "Checked Vendor");
    EXPECT_EQ(catalogue.available(Kind::effect).size(), 12u) << "the echo is not checked yet";
}

TEST(PluginCatalogue, BundlesWithoutABinaryForThisMachineAreNeverListed)
{
    Catalogue catalogue;
    const QString arm = catalogue.bundle("Arm");
    const QString hollow = catalogue.bundle("Hollow");
    // Arm has a binary for another processor and Hollow has none at all, two different ways of not
    // being loadable here.
    ASSERT_NO_FATAL_FAILURE(makeBundle(arm, elfHeader(aarch64)));
    ASSERT_NO_FATAL_FAILURE(makeBundle(hollow, std::nullopt));
    // Both records have the status ok, one for the whole bundle and one for a class, to show that
    // a good record does not bring back a bundle that fails the binary test.
    catalogue.registry.setRecords({ bundleRecord(arm, RecordKind::effect), classRecord(hollow, classA, "H", RecordKind::effect) });
    EXPECT_TRUE(catalogue.vst3(Kind::effect).empty());
    EXPECT_TRUE(catalogue.vst3(Kind::instrument).empty());
    EXPECT_EQ(catalogue.available(Kind::effect).size(), 12u);
}

TEST(PluginCatalogue, LinksAndCopiesOfOneBundle)
{
    Catalogue catalogue;
    // A second search folder beside the first one, which lets a link and a copy of Echo be found
    // separately from the original.
    const QString user = catalogue.root.filePath("user");
    ASSERT_NO_FATAL_FAILURE(makeBundle(catalogue.bundle("Echo")));
    ASSERT_NO_FATAL_FAILURE(makeBundle(catalogue.folder + "/Vendor/Deep/Keys.vst3"));
    // A bundle nested inside another bundle. It must not show up, whereas Keys, two ordinary
    // folders deep, must.
    ASSERT_NO_FATAL_FAILURE(makeBundle(catalogue.bundle("Echo") + "/Contents/PlugIns/Inner.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeLink(catalogue.bundle("Echo"), user + "/EchoLink.vst3"));
    ASSERT_NO_FATAL_FAILURE(makeBundle(user + "/Echo.vst3"));
    const std::vector<PluginDescriptor> effects = vst3Descriptors(Kind::effect, catalogue.registry, { catalogue.folder, user });
    // EchoLink resolves to the first Echo and so adds nothing, while the copy in user has a path
    // of its own and counts as another bundle. Results follow the order of the search folders: the
    // second Echo comes after Keys although its name sorts earlier.
    EXPECT_EQ(ids(effects),
        std::vector<std::string>({ "vst3:effect:" + resolved(catalogue.bundle("Echo")),
            "vst3:effect:" + resolved(catalogue.folder + "/Vendor/Deep/Keys.vst3"),
            "vst3:effect:" + resolved(user + "/Echo.vst3") }));
}

TEST(PluginCatalogue, RegistryIdentifiersDropTheKindAndResolveLinks)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(makeBundle(root.filePath("Echo.vst3")));
    ASSERT_NO_FATAL_FAILURE(makeLink(root.filePath("Echo.vst3"), root.filePath("link/EchoLink.vst3")));
    // The descriptor's own id is deliberately useless here: the expected registry id can come only
    // from the source, that is, the link's target and the class id.
    const PluginDescriptor linked { "vst3:effect:whatever", "Echo", "Acme", PluginDescriptor::Format::vst3,
        PluginDescriptor::VST3Source { QUrl::fromLocalFile(root.filePath("link/EchoLink.vst3")), classA }, Kind::effect };
    EXPECT_EQ(registryID(linked), "vst3:" + resolved(root.filePath("Echo.vst3")) + "#" + classA);
    PluginDescriptor bundle = linked;
    // Without a class id the result ends at the path, with no "#", which is the form
    // bundleRecord() uses.
    bundle.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(root.filePath("Echo.vst3")), std::nullopt };
    EXPECT_EQ(registryID(bundle), "vst3:" + resolved(root.filePath("Echo.vst3")));
    // Descriptors that are not VST3 have no bundle path to resolve, so their own id serves as the
    // registry id unchanged.
    EXPECT_EQ(registryID(builtInModuleDescriptors(Kind::effect)[5]), "mod:eq");
    const PluginDescriptor audioUnit { "au:1635083896:1:2", "Unit", "Maker", PluginDescriptor::Format::au,
        PluginDescriptor::AudioUnitSource {}, Kind::effect };
    EXPECT_EQ(registryID(audioUnit), "au:1635083896:1:2");
}

TEST(PluginCatalogue, RecordsAreGroupedByPathInTheirOrder)
{
    PluginRecord first = record("a", RecordKind::effect);
    first.path = "/p";
    PluginRecord second = record("b", RecordKind::effect);
    second.path = "/q";
    PluginRecord third = record("c", RecordKind::effect);
    third.path = "/p";
    // The record for mod:eq has no path and must not create a group, hence two groups from four
    // records. Within "/p", first stays ahead of third although second stood between them.
    const auto grouped = recordsByPath({ first, second, third, record("mod:eq", RecordKind::effect) });
    EXPECT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped.at("/p"), std::vector<PluginRecord>({ first, third }));
    EXPECT_EQ(grouped.at("/q"), std::vector<PluginRecord>({ second }));
}

// What the registry says about loading a plug-in a document names.
TEST(PluginCatalogue, TheLoadVerdictLoadsWhatPassedChecksWhatWasNeverCheckedAndRefusesTheBroken)
{
    using Readiness = LoadVerdict::Readiness;
    Catalogue catalogue;
    const QString split = catalogue.bundle("Split");
    const QString single = catalogue.bundle("Single");
    const QString changed = catalogue.bundle("Changed");
    const QString unknown = catalogue.bundle("Unknown");
    const QString unchecked = catalogue.bundle("Unchecked");
    // The bundles have to exist before bundleStamp() is called on them below.
    for (const QString& bundle : { split, single, changed, unknown, unchecked })
        ASSERT_NO_FATAL_FAILURE(makeBundle(bundle));
    const QString arm = catalogue.bundle("Arm");
    ASSERT_NO_FATAL_FAILURE(makeBundle(arm, elfHeader(aarch64)));

    // Carries the stamp the bundle has now, so the check still counts. It is switched off on
    // purpose: that hides a plug-in from the picker but must not stop a document from loading it.
    PluginRecord passed = classRecord(split, classA, "Passed", RecordKind::effect);
    passed.stamp = bundleStamp(split);
    passed.isEnabled = false;
    // Shares its bundle with the passed class, which shows that the verdict is reached per class.
    // Its reason is expected back word for word.
    PluginRecord broken = classRecord(split, classB, "Broken", RecordKind::effect, Status::broken);
    broken.reason = "Crashes while it is checked (at the step load): SIGSEGV";
    // A record for the bundle as a whole, with no class id. It has to answer for a descriptor that
    // names a class as well as for one that names just the bundle.
    PluginRecord singleRecord = bundleRecord(single, RecordKind::instrument);
    singleRecord.stamp = bundleStamp(single);
    PluginRecord changedRecord = bundleRecord(changed, RecordKind::effect);
    // A value that does not match the bundle's real stamp, as if the files had changed after the
    // check.
    changedRecord.stamp = "1";
    catalogue.registry.setRecords({ passed, broken, singleRecord, changedRecord,
        bundleRecord(unchecked, RecordKind::effect, Status::unchecked) });

    // The id, name and empty manufacturer are the same for all cases, so a different verdict can
    // come only from the bundle, the class or the kind.
    const auto descriptor = [](const QString& bundle, std::optional<std::string> classID, Kind kind) {
        return PluginDescriptor { "vst3:document", "From a document", "", PluginDescriptor::Format::vst3,
            PluginDescriptor::VST3Source { QUrl::fromLocalFile(bundle), std::move(classID) }, kind };
    };
    struct Case {
        const char* name;
        PluginDescriptor descriptor;
        LoadVerdict verdict;
    };
    // Unknown and Arm both lack a record, yet Unknown needs a check while Arm is refused: a
    // missing binary is decided without one. Single is a known instrument, so asking for it as an
    // effect is refused with a reason and is not sent for a new check.
    const std::vector<Case> cases {
        { "a built-in module", builtInModuleDescriptors(Kind::effect)[0], { Readiness::ready, {} } },
        { "passed, though switched off", descriptor(split, classA, Kind::effect), { Readiness::ready, {} } },
        { "broken", descriptor(split, classB, Kind::effect), { Readiness::refused, *broken.reason } },
        { "the one class of a bundle, named by its class", descriptor(single, classB, Kind::instrument),
            { Readiness::ready, {} } },
        { "the one class of a bundle, named by its bundle", descriptor(single, std::nullopt, Kind::instrument),
            { Readiness::ready, {} } },
        { "of the other kind", descriptor(single, std::nullopt, Kind::effect),
            { Readiness::refused, "it is not an effect" } },
        { "its bundle changed since its check", descriptor(changed, std::nullopt, Kind::effect),
            { Readiness::needsCheck, {} } },
        { "never seen", descriptor(unknown, classA, Kind::effect), { Readiness::needsCheck, {} } },
        { "seen, never checked", descriptor(unchecked, std::nullopt, Kind::effect), { Readiness::needsCheck, {} } },
        { "no binary for this machine", descriptor(arm, classA, Kind::effect),
            { Readiness::refused, std::string(noLinuxBinaryPrefix) + ": this plugin is built for aarch64" } },
    };
    for (const Case& test : cases) {
        // Puts the name of the case into the failure messages of both comparisons below.
        SCOPED_TRACE(test.name);
        const LoadVerdict verdict = loadVerdict(test.descriptor, catalogue.registry);
        EXPECT_EQ(verdict.readiness, test.verdict.readiness);
        EXPECT_EQ(verdict.reason, test.verdict.reason);
    }
}

// The real factory with the catalogue's check installed: the VST3 maker is asked
// only for what the registry vouches for.
TEST(PluginCatalogue, TheBackendFactoryLoadsOnlyWhatTheRegistryVouchesFor)
{
    Catalogue catalogue;
    const QString zam = catalogue.bundle("ZamComp");
    // The bundle in the catalogue is a link to a real one outside it. Records use the resolved
    // path, so a descriptor naming either path leads to the same record.
    ASSERT_NO_FATAL_FAILURE(makeLink(QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3"), zam));
    const QString arm = catalogue.bundle("Arm");
    ASSERT_NO_FATAL_FAILURE(makeBundle(arm, elfHeader(aarch64)));
    // Has the same file name as the known bundle but another path and no record, which shows that
    // a matching name is not enough.
    const QString elsewhere = catalogue.root.filePath("elsewhere/ZamComp.vst3");
    ASSERT_NO_FATAL_FAILURE(makeBundle(elsewhere));
    catalogue.registry.setRecords({
        classRecord(zam, classA, "ZamComp", RecordKind::effect),
        classRecord(zam, classB, "ZamComp Off", RecordKind::effect),
        classRecord(arm, classA, "Arm", RecordKind::effect),
    });
    // Uses the registry id, so one class is switched off and the other class of the same bundle
    // stays on.
    catalogue.registry.setEnabled(false, "vst3:" + resolved(zam) + "#" + classB);

    // A type of its own, so that reaching the maker can be told apart from a refusal, which
    // arrives as PluginBackendError.
    struct MakerAsked : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    int makerCalls = 0;
    registerPluginBackendMaker(PluginDescriptor::Format::vst3,
        [&makerCalls](PluginDescriptor) -> QCoro::Task<std::shared_ptr<PluginBackend>> {
            ++makerCalls;
            throw MakerAsked("asked");
            // Not reached, but a co_return in the body is what makes this lambda a coroutine;
            // without it the lambda would be an ordinary function that has no return value for its
            // Task.
            co_return std::shared_ptr<PluginBackend> {};
        });
    installHostedPluginCheck(&catalogue.registry);

    const auto descriptor = [](const QString& bundle, const std::string& classID, Kind kind) {
        return PluginDescriptor { "vst3:document", "From a document", "", PluginDescriptor::Format::vst3,
            PluginDescriptor::VST3Source { QUrl::fromLocalFile(bundle), classID }, kind };
    };
    struct Case {
        const char* name;
        PluginDescriptor descriptor;
        bool loads;
    };
    // The class the registry does not know is refused although its bundle is known: the records
    // there are per class, and none of them matches. Asking for the checked effect as an
    // instrument fails in the same way.
    const std::vector<Case> cases {
        { "checked and enabled", descriptor(zam, classA, Kind::effect), true },
        { "the same bundle through its real path", descriptor(QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/ZamComp.vst3"), classA, Kind::effect), true },
        { "asked as an instrument", descriptor(zam, classA, Kind::instrument), false },
        { "switched off: the switch only hides it from the picker", descriptor(zam, classB, Kind::effect), true },
        { "a class the registry does not know", descriptor(zam, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", Kind::effect), false },
        { "no binary for this machine", descriptor(arm, classA, Kind::effect), false },
        { "a bundle from elsewhere", descriptor(elsewhere, classA, Kind::effect), false },
    };
    for (const Case& test : cases) {
        // Reset for each case, so the count below covers one request.
        makerCalls = 0;
        try {
            waitForTask(makePluginBackend(test.descriptor));
            ADD_FAILURE() << test.name << ": a backend was made";
        } catch (const MakerAsked&) {
            EXPECT_TRUE(test.loads) << test.name;
        } catch (const PluginBackendError& error) {
            EXPECT_FALSE(test.loads) << test.name << ": " << error.what();
            // Checks the wording too, so that a PluginBackendError raised for some other cause
            // does not pass as a refusal by the registry.
            EXPECT_NE(std::string(error.what()).find("checked plug-in list"), std::string::npos) << error.what();
        }
        // Confirms that a refusal happens before the maker is called, and that an accepted request
        // calls it exactly once.
        EXPECT_EQ(makerCalls, test.loads ? 1 : 0) << test.name;
    }

    // A built-in module never needs the registry.
    EXPECT_NE(waitForTask(makePluginBackend(builtInModuleDescriptors(Kind::effect)[0])), nullptr);

    // The maker refers to makerCalls and the check was installed with a pointer to this test's
    // registry. Both are locals, so the hooks are replaced with empty ones before the locals go
    // away and later tests use the factory.
    setHostedPluginCheck({});
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
}

} // namespace PluginCatalogueTest
