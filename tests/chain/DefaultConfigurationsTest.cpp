/*
 * Checks how lists of parameter entries are keyed to a plugin, saved, read back and turned into
 * the parameters a slot tracks. The first tests cover the key and the stored JSON, the later ones
 * what a loaded plugin makes of a saved list. Calls such as trackingList take no store and still
 * find what was saved through the ScopedPreferenceStore, so that object has to be created first
 * and stay alive for the whole test. Throughout, a missing list (nullopt) and an empty list are
 * different results.
 */
#include "chain/DefaultConfigurations.h"
#include "chain/ModuleBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Entry = DefaultConfigurations::Entry;

// Passing nullopt scripts a backend without a class, which is not the same input as an empty class
// string, although both lead to the same key. With no second argument the backend offers no
// parameters.
std::shared_ptr<ScriptedBackend> backendOfClass(std::optional<std::string> classID,
    std::vector<PluginParameterInfo> offered = {})
{
    auto backend = std::make_shared<ScriptedBackend>(std::move(offered));
    backend->scriptedClassID = std::move(classID);
    return backend;
}

TEST(DefaultConfigurations, KeysFollowTheClassForVST3AndTheIdentifierOtherwise)
{
    const auto withClass = backendOfClass("ABC");
    const auto emptyClass = backendOfClass("");
    const auto noClass = backendOfClass(std::nullopt);
    ModuleBackend module(ModuleType::delay);
    struct Case {
        const char* name;
        PluginDescriptor descriptor;
        // Held by reference, so the backends above must outlive the table.
        const PluginBackend& backend;
        std::optional<std::string> expected;
    };
    // With a class the key is format, kind and class. The third row gives the descriptor XYZ and
    // the backend ABC, and ABC wins. Without a usable class the identifier takes over and the kind
    // drops out, as in "vst3:Comp". A built-in module has no key.
    const std::vector<Case> cases {
        { "VST3 effect class", vst3Descriptor("Comp"), *withClass, "vst3:effect:ABC" },
        { "VST3 instrument class", vst3Descriptor("Synth", "ABC", PluginDescriptor::Kind::instrument), *withClass,
            "vst3:instrument:ABC" },
        { "class from the backend, not the descriptor", vst3Descriptor("Comp", "XYZ"), *withClass, "vst3:effect:ABC" },
        { "VST3 with an empty class", vst3Descriptor("Comp"), *emptyClass, "vst3:Comp" },
        { "VST3 without a class", vst3Descriptor("Comp"), *noClass, "vst3:Comp" },
        { "Audio Unit", audioUnitDescriptor("Verb"), *noClass, "au:Verb" },
        { "built-in module", moduleDescriptor(ModuleType::delay), module, std::nullopt },
    };
    for (const Case& test : cases)
        EXPECT_EQ(DefaultConfigurations::key(test.descriptor, test.backend), test.expected) << test.name;
}

TEST(DefaultConfigurations, ListsAreStoredUnderTheirKeysInThePreferenceFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Tidewhelk.json");
    // The second id is 2^64 − 1. It does not fit a signed 64-bit integer, and a double would round
    // it to 2^64, so it survives only if it is written and read as an unsigned integer.
    const std::vector<Entry> list { { 5, "Cutoff", true }, { 18446744073709551615ull, "Largest", false } };
    {
        // This store is destroyed at the end of the block, before the same path is opened again,
        // so the lists loaded below must have come through the file. The second save must also
        // leave the first key in place.
        PreferenceStore store(path);
        DefaultConfigurations(&store).save(list, "vst3:effect:ABC");
        DefaultConfigurations(&store).save({ { 1, "Mix", true } }, "au:Verb");
    }
    PreferenceStore reopened(path);
    const DefaultConfigurations configurations(&reopened);
    EXPECT_EQ(configurations.load("vst3:effect:ABC"), list) << "64-bit identifiers stay exact";
    EXPECT_EQ(configurations.load("au:Verb"), (std::vector<Entry> { { 1, "Mix", true } }));
    EXPECT_EQ(configurations.load("au:Other"), std::nullopt);
    // Pins the stored form itself, an array of objects with these three keys. Renaming one would
    // make lists already on disk unreadable.
    EXPECT_EQ(reopened.value(DefaultConfigurations::preferenceKey)->at("au:Verb"),
        nlohmann::json::parse(R"([{"id": 1, "name": "Mix", "isIncluded": true}])"));
}

TEST(DefaultConfigurations, StoredValuesOfAnotherShapeReadAsAbsent)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    const DefaultConfigurations configurations(&store);

    store.setValue(DefaultConfigurations::preferenceKey, "not a dictionary");
    EXPECT_EQ(configurations.load("k"), std::nullopt);
    DefaultConfigurations(&store).save({ { 2, "Two", false } }, "k");
    EXPECT_EQ(*store.value(DefaultConfigurations::preferenceKey),
        nlohmann::json::parse(R"({"k": [{"id": 2, "name": "Two", "isIncluded": false}]})"))
        << "saving replaces the text with a dictionary of the one key";

    // Decoding is all or nothing: in the last row a valid entry is followed by 7, and the result
    // is nullopt, not a list of one.
    const std::vector<std::pair<const char*, const char*>> undecodable {
        { "not an array", R"({"id": 1, "name": "A", "isIncluded": true})" },
        { "missing name", R"([{"id": 1, "isIncluded": true}])" },
        { "missing isIncluded", R"([{"id": 1, "name": "A"}])" },
        { "negative id", R"([{"id": -1, "name": "A", "isIncluded": true}])" },
        { "fractional id", R"([{"id": 1.5, "name": "A", "isIncluded": true}])" },
        { "id as text", R"([{"id": "1", "name": "A", "isIncluded": true}])" },
        { "isIncluded as number", R"([{"id": 1, "name": "A", "isIncluded": 1}])" },
        { "one bad entry spoils the list", R"([{"id": 1, "name": "A", "isIncluded": true}, 7])" },
    };
    for (const auto& [name, text] : undecodable) {
        // The nested braces build the object {"k": …}, and setValue replaces the whole dictionary,
        // so no list from an earlier round remains.
        store.setValue(DefaultConfigurations::preferenceKey, nlohmann::json { { "k", nlohmann::json::parse(text) } });
        EXPECT_EQ(configurations.load("k"), std::nullopt) << name;
    }
    store.setValue(DefaultConfigurations::preferenceKey,
        nlohmann::json { { "k", nlohmann::json::parse(R"([{"id": 3, "name": "C", "isIncluded": true, "extra": 0}])") } });
    EXPECT_EQ(configurations.load("k"), (std::vector<Entry> { { 3, "C", true } })) << "extra keys are ignored";
}

TEST(DefaultConfigurations, AListThatCannotBeWrittenRemovesItsKey)
{
    ScopedPreferenceStore preferences;
    DefaultConfigurations configurations(&preferences.store());
    configurations.save({ { 1, "Good", true } }, "keep");
    configurations.save({ { 1, "Good", true } }, "plugin");
    // The byte 0xff never occurs in valid UTF-8, so this name cannot be written as JSON text. The
    // good list saved just before under the same key goes too, while other keys stay.
    configurations.save({ { 1, std::string("Bad \xff name"), true } }, "plugin");
    EXPECT_EQ(configurations.load("plugin"), std::nullopt);
    EXPECT_EQ(configurations.load("keep"), (std::vector<Entry> { { 1, "Good", true } }));
}

TEST(DefaultConfigurations, TrackingListsFollowWhatThePluginOffersNow)
{
    ScopedPreferenceStore preferences;
    DefaultConfigurations(&preferences.store())
        .save({ { 5, "Five", true }, { 9, "Nine", false }, { 12, "Twelve", false } }, "vst3:effect:ABC");
    // The saved list decides which parameters are tracked and included, the plugin what they are
    // called. Id 9 is no longer offered and drops out; id 12 is offered twice and takes the first
    // name, "Renamed". The included flags stay true and false as saved, though the offered entries
    // carry the opposite values.
    const auto now = backendOfClass("ABC", { { 5, "Five", false }, { 12, "Renamed", true }, { 12, "Second name", true } });
    EXPECT_EQ(DefaultConfigurations::trackingList(vst3Descriptor("Comp"), *now),
        (std::vector<TrackedParameter> { { 5, "Five", true, std::nullopt, 0.5, false },
            { 12, "Renamed", false, std::nullopt, 0.5, false } }));

    // A plugin that offers nothing at all does not empty the list: the three saved entries are
    // kept.
    EXPECT_EQ(DefaultConfigurations::trackingList(vst3Descriptor("Comp"), *backendOfClass("ABC"))->size(), 3u);

    const auto offersOthers = backendOfClass("ABC", { { 1, "One", true } });
    EXPECT_EQ(DefaultConfigurations::trackingList(vst3Descriptor("Comp"), *offersOthers),
        std::vector<TrackedParameter> {})
        << "an empty list is a result";

    EXPECT_EQ(DefaultConfigurations::trackingList(vst3Descriptor("Comp"), *backendOfClass("OTHER", { { 1, "One", true } })),
        std::nullopt);
}

TEST(DefaultConfigurations, ASlotsListIsStoredAndFoundAgainWhenTheBundleMoves)
{
    ScopedPreferenceStore preferences;
    // Whatever descriptor is loaded, the backend reports class ABC, so further down only the kind
    // can separate the effect from the instrument.
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([](const PluginDescriptor&) {
        auto backend = std::make_shared<ScriptedBackend>(numberedParameters(6, 6));
        backend->scriptedClassID = "ABC";
        return backend;
    }));
    PluginModuleInstance slot;
    waitForTask(slot.load(vst3Descriptor("Comp", "ABC", PluginDescriptor::Kind::effect, "/old/Comp.vst3"), false));
    slot.tracking().untrackParameter(0);
    slot.tracking().setIncluded(false, 3);
    slot.tracking().setLFOIndex(1, 2);
    slot.tracking().saveDefaultConfiguration();

    PluginModuleInstance elsewhere;
    waitForTask(
        elsewhere.load(vst3Descriptor("Comp", "ABC", PluginDescriptor::Kind::effect, "/new/Comp.vst3"), false));
    // The expected list is the first slot's live one, so the removed parameter and the changed
    // included flag must both have travelled through the store to a slot with another path.
    std::vector<TrackedParameter> expected = slot.trackedParameters();
    expected[1].lfoIndex.reset(); // connections are not part of a default list
    EXPECT_EQ(elsewhere.trackedParameters(), expected);

    PluginModuleInstance instrument;
    waitForTask(instrument.load(vst3Descriptor("Comp", "ABC", PluginDescriptor::Kind::instrument), false));
    EXPECT_EQ(instrument.trackedParameters().size(), 6u) << "an instrument class keeps its own list";

    // Another store, and built-in modules, which keep no lists.
    PreferenceStore other;
    slot.tracking().saveDefaultConfiguration(&other);
    EXPECT_EQ(DefaultConfigurations(&other).load("vst3:effect:ABC")->size(), 5u);
    PluginModuleInstance module;
    waitForTask(module.load(moduleDescriptor(ModuleType::delay), false));
    // Neither the built-in module nor a slot that never loaded anything may change the dictionary,
    // so it is compared as a whole.
    const auto before = preferences.store().value(DefaultConfigurations::preferenceKey);
    module.tracking().saveDefaultConfiguration();
    PluginModuleInstance().tracking().saveDefaultConfiguration();
    EXPECT_EQ(preferences.store().value(DefaultConfigurations::preferenceKey), before);
}

} // namespace
