/*
 * Exercises a store of three named favourites lists, each holding plug-in identifiers, on top of a
 * preference store. A FavoritesStore is built from a preference key and a pointer to a
 * PreferenceStore, changed through toggle and rename, and read back through names, pluginIDs and
 * contains. Whether a change was saved is checked by building another FavoritesStore with the same
 * key on the same preferences, or on preferences reopened from their file. The PreferenceStore is
 * declared first in each test, so it outlives the favourites that point at it.
 */
#include "catalogue/FavoritesStore.h"
#include "core/PreferenceStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using IDLists = std::vector<std::vector<std::string>>;

// What the lists are called when nothing usable is stored; a list whose own name is missing or
// empty takes the entry at its own index.
const QStringList defaultNames { "Fav1", "Fav2", "Fav3" };

TEST(FavoritesStore, StartsWithThreeEmptyDefaultLists)
{
    PreferenceStore store;
    FavoritesStore favorites("pluginFavorites", &store);
    EXPECT_EQ(favorites.names(), defaultNames);
    // Three empty inner lists: the parentheses pick the vector constructor that takes a count.
    EXPECT_EQ(favorites.pluginIDs(), IDLists(3));
    EXPECT_EQ(favorites.defaultsKey(), "pluginFavorites");
}

TEST(FavoritesStore, LoadingCutsLongNamesAndKeepsDefaultsForWhatIsMissing)
{
    struct Case {
        const char* name;
        nlohmann::json stored;
        QStringList names;
        IDLists pluginIDs;
    };
    const auto json = [](const char* text) { return nlohmann::json::parse(text); };
    // A value of the right shape is taken entry by entry: gaps get the default, and names or lists
    // after the third are dropped. A missing "pluginIDs" or one entry of the wrong type discards
    // the whole value, so even the good name "A" is lost. The long name keeps its first 20
    // characters, including the space at the end, because loading does not trim.
    const std::vector<Case> cases {
        { "names cut, empty name kept as the default",
            json(R"({"names": ["A", "", "Synths and pads for ambient"], "pluginIDs": [["mod:eq"], [], ["x", "y"]]})"),
            { "A", "Fav2", "Synths and pads for " }, { { "mod:eq" }, {}, { "x", "y" } } },
        { "one list and five names", json(R"({"names": ["a", "b", "c", "d", "e"], "pluginIDs": [["mod:eq"]]})"),
            { "a", "b", "c" }, { { "mod:eq" }, {}, {} } },
        { "four lists", json(R"({"names": [], "pluginIDs": [[], [], [], ["x"]]})"), defaultNames, IDLists(3) },
        { "names not trimmed on load", json(R"({"names": ["  Pads  "], "pluginIDs": []})"),
            { "  Pads  ", "Fav2", "Fav3" }, IDLists(3) },
        { "no pluginIDs", json(R"({"names": ["A"]})"), defaultNames, IDLists(3) },
        { "a name that is not text", json(R"({"names": ["A", 2], "pluginIDs": []})"), defaultNames, IDLists(3) },
        { "an identifier that is not text", json(R"({"names": ["A"], "pluginIDs": [["mod:eq", 3]]})"), defaultNames,
            IDLists(3) },
        { "a list instead of an object", json("[]"), defaultNames, IDLists(3) },
        { "text", json(R"("Fav")"), defaultNames, IDLists(3) },
    };
    for (const Case& test : cases) {
        PreferenceStore store;
        // Stored before the FavoritesStore is made, so what it shows comes from loading and not
        // from a later change.
        store.setValue("pluginFavorites", test.stored);
        FavoritesStore favorites("pluginFavorites", &store);
        EXPECT_EQ(favorites.names(), test.names) << test.name;
        EXPECT_EQ(favorites.pluginIDs(), test.pluginIDs) << test.name;
    }
}

TEST(FavoritesStore, TogglingAddsAtTheEndAndRemovesTheFirstOccurrence)
{
    PreferenceStore store;
    store.setValue("pluginFavorites", nlohmann::json::parse(R"({"names": [], "pluginIDs": [["a", "b", "a"]]})"));
    FavoritesStore favorites("pluginFavorites", &store);
    QSignalSpy changes(&favorites, &FavoritesStore::pluginIDsChanged);

    // From a, b, a only the first "a" goes, which leaves b, a; the second "a" stays as it was
    // stored.
    favorites.toggle("a", 0);
    EXPECT_EQ(favorites.pluginIDs()[0], std::vector<std::string>({ "b", "a" }));
    // "c" is not in the list, so the first call appends it and the second takes it out again.
    favorites.toggle("c", 0);
    favorites.toggle("c", 0);
    EXPECT_EQ(favorites.pluginIDs()[0], std::vector<std::string>({ "b", "a" }));
    favorites.toggle("mod:delay", 2);
    EXPECT_TRUE(favorites.contains("mod:delay", 2));
    EXPECT_FALSE(favorites.contains("mod:delay", 1));
    // Identifiers are compared with regard to case.
    EXPECT_FALSE(favorites.contains("MOD:DELAY", 2));
    // One signal for each of the four toggles, whether it added or removed.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(FavoritesStore("pluginFavorites", &store).pluginIDs(), IDLists({ { "b", "a" }, {}, { "mod:delay" } }));
}

TEST(FavoritesStore, RenamingTrimsCutsAndFallsBackToTheDefaultName)
{
    struct Case {
        const char* text;
        QString name;
    };
    // The blank text is given to list 1, so it falls back to "Fav2". The long text is cut to 20
    // characters, "Synths and pads for ", and the space now at its end goes too, leaving 19.
    // Loading keeps that space, so the two paths differ.
    const std::vector<Case> cases {
        { "   ", "Fav2" },
        { "  Drums  ", "Drums" },
        { "\n\tDrums\n", "Drums" },
        { "Synths and pads for ambient", "Synths and pads for" },
        { "Exactly twenty chars", "Exactly twenty chars" },
    };
    for (const Case& test : cases) {
        PreferenceStore store;
        FavoritesStore favorites("instrumentFavorites", &store);
        favorites.rename(1, QString::fromUtf8(test.text));
        EXPECT_EQ(favorites.names()[1], test.name) << test.text;
        EXPECT_EQ(FavoritesStore("instrumentFavorites", &store).names()[1], test.name) << test.text;
    }
}

TEST(FavoritesStore, NamesAreCutBetweenCharactersAsTheUserSeesThem)
{
    // Leaves room for one more character out of twenty, so the cut falls right at the sequence
    // under test.
    const QString nineteen(19, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString text;
        QString kept;
    };
    // Each sequence counts as one character although it takes several UTF-16 units: "e" with its
    // accent takes two, the thumb with its skin tone four. A cut by QString length would split
    // them. Of the 21 flags, two code points each, 20 whole ones stay.
    const std::vector<Case> cases {
        { "accent as a combining mark", nineteen + QString::fromUtf8("e\u0301xyz"), nineteen + QString::fromUtf8("e\u0301") },
        { "emoji with a skin tone", nineteen + QString::fromUtf8("\U0001F44D\U0001F3FDb"),
            nineteen + QString::fromUtf8("\U0001F44D\U0001F3FD") },
        { "family emoji joined by zero-width joiners",
            nineteen + QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467c"),
            nineteen + QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467") },
        { "twenty flags", QString::fromUtf8("\U0001F1EB\U0001F1F7").repeated(21),
            QString::fromUtf8("\U0001F1EB\U0001F1F7").repeated(20) },
        { "short", QStringLiteral("Pads"), QStringLiteral("Pads") },
    };
    for (const Case& test : cases) {
        // The cutting function is checked by itself first, then through rename, so a failure shows
        // which of the two is at fault.
        EXPECT_EQ(firstCharacters(test.text, FavoritesStore::maxNameLength), test.kept) << test.name;
        PreferenceStore store;
        FavoritesStore favorites("pluginFavorites", &store);
        favorites.rename(0, test.text);
        EXPECT_EQ(favorites.names()[0], test.kept) << test.name;
    }
}

TEST(FavoritesStore, ListsOutsideTheThreeChangeNothing)
{
    PreferenceStore store;
    FavoritesStore favorites("pluginFavorites", &store);
    // Watches the preference store and not the lists, and is made after them, so it counts just
    // the writes caused by the calls below.
    QSignalSpy writes(&store, &PreferenceStore::valueChanged);
    // The nearest indices on either side of the valid range 0 to 2.
    for (int list : { -1, 3 }) {
        EXPECT_FALSE(favorites.contains("mod:eq", list));
        favorites.toggle("mod:eq", list);
        favorites.rename(list, "Drums");
    }
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(favorites.names(), defaultNames);
    EXPECT_EQ(favorites.pluginIDs(), IDLists(3));
}

TEST(FavoritesStore, EffectAndInstrumentListsAreKeptApartInThePreferenceFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Tidewhelk.json");
    {
        // This store and both sets of favourites are gone at the end of the block, so what is read
        // afterwards can come only from the file.
        PreferenceStore store(path);
        FavoritesStore effects("pluginFavorites", &store);
        FavoritesStore instruments("instrumentFavorites", &store);
        effects.toggle("vst3:effect:/usr/lib/vst3/ZamComp.vst3", 0);
        instruments.rename(2, "Keys");
    }
    PreferenceStore store(path);
    // One toggle saves the whole object, default names included, and the renamed instrument list
    // leaves no trace under this key.
    EXPECT_EQ(store.value("pluginFavorites"),
        nlohmann::json::parse(R"({"names": ["Fav1", "Fav2", "Fav3"], "pluginIDs": [["vst3:effect:/usr/lib/vst3/ZamComp.vst3"], [], []]})"));
    FavoritesStore instruments("instrumentFavorites", &store);
    EXPECT_EQ(instruments.names(), QStringList({ "Fav1", "Fav2", "Keys" }));
    EXPECT_FALSE(instruments.contains("vst3:effect:/usr/lib/vst3/ZamComp.vst3", 0));
}

} // namespace
