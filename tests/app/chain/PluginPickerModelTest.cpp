/*
 * Checks the model behind the plugin picker: which plugins a tab and a search leave visible, which
 * row is highlighted, what each key does, and how favourites and their list names are kept. The
 * visible rows come from the catalogue, filtered by the tab and then by the search text, and the
 * highlight returns to the first row when those rows change. Tabs and favourites are stored
 * through one preference store, under separate keys for effects and instruments. Choosing and
 * cancelling reach the tests through callbacks, which the fixture records.
 */
#include "app/chain/PluginPickerModel.h"

#include "catalogue/FavoritesStore.h"
#include "catalogue/PluginCatalogue.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Tab = PluginPickerModel::Tab;
using KeyAction = PluginPickerModel::KeyAction;
using Decision = PluginPickerModel::KeyDecision;
using Names = std::vector<std::string>;

// The id is built from the name alone, for example
// "vst3:effect:/usr/lib/vst3/ZamComp.vst3#ZamComp", so names have to be unique for ids to be so.
// The same path goes into the source below.
PluginDescriptor effect(const std::string& name, const std::string& maker)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:effect:/usr/lib/vst3/" + name + ".vst3#" + name;
    descriptor.name = name;
    descriptor.manufacturer = maker;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString("/usr/lib/vst3/" + name + ".vst3")),
        name };
    return descriptor;
}

// The twelve built-in modules (maker "Tidewhelk") and VST3 effects named as the
// zam collection names its plug-ins, with one accented name, sorted as the
// catalogue sorts.
std::vector<PluginDescriptor> catalogue()
{
    std::vector<PluginDescriptor> plugins = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
    for (const char* name : { "ZamComp", "ZamDelay", "ZamEQ2", "ZamGEQ31", "ZamVerb", "ZaMultiComp", "ZamTube" })
        plugins.push_back(effect(name, "Damien Zammit"));
    plugins.push_back(effect("Écrin Hall", "Atelier Nord"));
    // The picker lists plugins in the order it is given, so the sort here decides the row order
    // that the tests expect.
    sortPluginDescriptorsByName(plugins);
    return plugins;
}

// Keeps the order of the plugins, so comparing two results checks the order of rows as well as
// their content.
Names names(const std::vector<PluginDescriptor>& plugins)
{
    Names names;
    for (const PluginDescriptor& plugin : plugins)
        names.push_back(plugin.name);
    return names;
}

// Holds what outlives a single picker: the preferences, one favourites store for each kind, and a
// record of the callbacks. Several models made in one test share all of this, as successive sheets
// would.
class PluginPickerModelTest : public ::testing::Test {
protected:
    // Declared before the favourites stores, which keep its address, so that it is built first and
    // destroyed last.
    PreferenceStore preferences;
    FavoritesStore effectFavorites { "pluginFavorites", &preferences };
    FavoritesStore instrumentFavorites { "instrumentFavorites", &preferences };
    std::vector<PluginDescriptor> chosen;
    int cancels = 0;

    std::unique_ptr<PluginPickerModel> makeModel(PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect)
    {
        // The kind decides both the key of the stored tab and the favourites store, which keeps
        // the two pickers apart. The catalogue given below is the same for both.
        const bool isInstrument = kind == PluginDescriptor::Kind::instrument;
        // The callbacks capture the fixture, so a model must not outlive the test that made it.
        auto model = std::make_unique<PluginPickerModel>(PluginPickerModel::Setup {
            .kind = kind,
            .tabKey = isInstrument ? "instrumentPickerTab" : "pluginPickerTab",
            .favorites = isInstrument ? instrumentFavorites : effectFavorites,
            .onSelect = [this](const PluginDescriptor& descriptor) { chosen.push_back(descriptor); },
            .onCancel = [this] { ++cancels; },
            .preferences = &preferences,
        });
        model->setPlugins(catalogue());
        return model;
    }

    // Gives nothing both for a missing key and for a value that is not a string.
    std::optional<std::string> storedTab(const std::string& key) const
    {
        const std::optional<nlohmann::json> value = preferences.value(key);
        return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
    }

    // Builds the catalogue again for every call. An unknown name gives an empty id, so a misspelt
    // one shows up as a failed comparison, not as an error here.
    static std::string idOf(const std::string& name)
    {
        for (const PluginDescriptor& plugin : catalogue()) {
            if (plugin.name == name)
                return plugin.id;
        }
        return {};
    }

    // Gives nothing when no row is highlighted, so pluginAt is not asked for a row that isn't
    // there.
    static std::optional<std::string> highlightedName(const PluginPickerModel& model)
    {
        const std::optional<int> row = model.highlightedRow();
        return row ? std::optional(model.pluginAt(*row).name) : std::nullopt;
    }
};

TEST_F(PluginPickerModelTest, OpensOnTheStoredTabWithTheFirstRowHighlighted)
{
    struct Case {
        const char* name;
        // Any JSON value, so that a number can be stored where a tab's name belongs; none means
        // the key is removed.
        std::optional<nlohmann::json> stored;
        Tab current;
        size_t rows;
        bool badges;
    };
    // The catalogue has 12 built-in modules and 8 VST3 effects, which gives the 20 rows under
    // "All". Badges appear on the tabs that can mix formats, "All" and the favourites, and not
    // where the tab already names the format. A value that is no known tab opens on "All".
    const std::vector<Case> cases {
        { "nothing stored", std::nullopt, Tab::all, 20, true },
        { "vst3", "vst3", Tab::vst3, 8, false },
        { "mod", "mod", Tab::mod, 12, false },
        { "au: no Audio Units here", "au", Tab::au, 0, false },
        { "fav2, an empty list", "fav2", Tab::fav2, 0, true },
        { "an unknown tab", "favourites", Tab::all, 20, true },
        { "a number", 4, Tab::all, 20, true },
    };
    for (const Case& test : cases) {
        if (test.stored)
            preferences.setValue("pluginPickerTab", *test.stored);
        else
            preferences.remove("pluginPickerTab");
        // Made anew for each case, after the preference is set, because the stored tab is what a
        // picker opens on.
        const auto model = makeModel();
        EXPECT_EQ(model->currentTab(), test.current) << test.name;
        ASSERT_EQ(static_cast<size_t>(model->rowCount()), test.rows) << test.name;
        EXPECT_EQ(model->showsBadges(), test.badges) << test.name;
        // An empty tab has no highlight at all, not one on row 0, and no rows for the checks
        // below.
        if (test.rows == 0) {
            EXPECT_EQ(model->highlightedID(), std::nullopt) << test.name;
            continue;
        }
        EXPECT_EQ(model->highlightedRow(), 0) << test.name;
        for (int row = 0; row < model->rowCount(); ++row) {
            const PluginDescriptor& plugin = model->pluginAt(row);
            if (test.current == Tab::vst3) {
                EXPECT_EQ(plugin.format, PluginDescriptor::Format::vst3) << test.name;
            }
            const QString badge = model->data(model->index(row), PluginPickerModel::badgeRole).toString();
            const QString expected = plugin.format == PluginDescriptor::Format::vst3 ? "VST3" : "MOD";
            // On a tab without badges the role gives empty text, whatever the plugin's format.
            EXPECT_EQ(badge, test.badges ? expected : QString()) << test.name << " " << plugin.name;
            EXPECT_EQ(model->data(model->index(row), PluginPickerModel::isHighlightedRole).toBool(), row == 0);
        }
    }
}

TEST_F(PluginPickerModelTest, AnUnknownStoredTabStaysUntilATabIsPickedAndEachKindKeepsItsOwn)
{
    preferences.setValue("pluginPickerTab", "favourites");
    preferences.setValue("instrumentPickerTab", "fav1");
    const auto effects = makeModel();
    const auto instruments = makeModel(PluginDescriptor::Kind::instrument);
    // The model shows "All" but keeps the unknown value as it is; merely opening the picker does
    // not overwrite what was stored.
    EXPECT_EQ(effects->tabRaw(), "favourites");
    EXPECT_EQ(storedTab("pluginPickerTab"), "favourites");

    // Tab goes on from "All".
    EXPECT_TRUE(effects->handleKeyDown(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(effects->currentTab(), Tab::mod);
    EXPECT_EQ(storedTab("pluginPickerTab"), "mod");
    // Both models write to the same preferences, so this also shows that a tab change in one
    // leaves the other's key alone.
    EXPECT_EQ(instruments->currentTab(), Tab::fav1);
    EXPECT_EQ(storedTab("instrumentPickerTab"), "fav1");

    instruments->selectTab(Tab::vst3);
    EXPECT_EQ(storedTab("instrumentPickerTab"), "vst3");
    EXPECT_EQ(storedTab("pluginPickerTab"), "mod");
    // The next sheet of the kind opens where the last one was left.
    EXPECT_EQ(makeModel()->currentTab(), Tab::mod);
}

TEST_F(PluginPickerModelTest, TabCyclingWrapsBothWays)
{
    struct Case {
        Tab from;
        int step;
        Tab to;
    };
    // "All" is the first tab and Fav3 the last, so a step back from one or forward from the other
    // comes round. The remaining cases step inside the row and across the border between the
    // formats and the favourites.
    const std::vector<Case> cases {
        { Tab::all, -1, Tab::fav3 },
        { Tab::fav3, 1, Tab::all },
        { Tab::all, 1, Tab::mod },
        { Tab::vst3, 1, Tab::fav1 },
        { Tab::fav1, -1, Tab::vst3 },
    };
    const auto model = makeModel();
    for (const Case& test : cases) {
        model->selectTab(test.from);
        model->cycleTab(test.step);
        EXPECT_EQ(model->currentTab(), test.to) << PluginPickerModel::rawValue(test.from).toStdString() << test.step;
        // Cycling stores the new tab just as picking one does.
        EXPECT_EQ(storedTab("pluginPickerTab"), PluginPickerModel::rawValue(test.to).toStdString());
    }
    // Shift+Tab, as Qt reports it, steps back.
    model->selectTab(Tab::all);
    EXPECT_TRUE(model->handleKeyDown(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_EQ(model->currentTab(), Tab::fav3);
    EXPECT_TRUE(model->handleKeyDown(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(model->currentTab(), Tab::all);
}

TEST_F(PluginPickerModelTest, SearchIgnoresLetterCaseButNotAccentsAndIsNotTrimmed)
{
    const Names zam { "ZamComp", "ZamDelay", "ZamEQ2", "ZamGEQ31", "ZaMultiComp", "ZamTube", "ZamVerb" };
    struct Case {
        QString search;
        std::optional<Names> visible; // none: every descriptor
        size_t count;
    };
    // A text matches when the name or the maker contains it. "eq " with its space finds nothing;
    // trimmed, it would find ZamEQ2 and ZamGEQ31. "ZAM" also finds ZaMultiComp, since letter case
    // is ignored.
    const std::vector<Case> cases {
        { "", std::nullopt, 20 },
        { "ampl", Names { "Amplitude" }, 1 },
        { "ZAM", std::nullopt, 7 },
        // The maker, when the name does not hold the text.
        { "tidewhelk", std::nullopt, 12 },
        { "atelier", Names { "Écrin Hall" }, 1 },
        { "écrin", Names { "Écrin Hall" }, 1 },
        { "ecrin", Names {}, 0 },
        // A space is searched for: the zam plug-ins' maker and the accented name hold one.
        { " ", std::nullopt, 8 },
        { "eq ", Names {}, 0 },
    };
    // One model goes through all cases: each search starts from the whole catalogue, not from the
    // rows the previous one left.
    const auto model = makeModel();
    for (const Case& test : cases) {
        model->setSearchText(test.search);
        const Names visible = names(model->visiblePlugins());
        EXPECT_EQ(visible.size(), test.count) << test.search.toStdString();
        if (test.visible) {
            EXPECT_EQ(visible, *test.visible) << test.search.toStdString();
        }
    }
    model->setSearchText("zam");
    // Both sides are sorted because only the set of names matters here; std::sort puts capitals
    // before small letters, which need not be the catalogue's order.
    Names sorted = names(model->visiblePlugins());
    std::sort(sorted.begin(), sorted.end());
    Names expected = zam;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(PluginPickerModelTest, TheHighlightGoesToTheFirstRowWheneverTheVisibleRowsChange)
{
    const auto model = makeModel();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    const std::string first = model->pluginAt(0).name;

    // Held at both ends.
    model->moveHighlight(-1);
    EXPECT_EQ(highlightedName(*model), first);
    // More steps than the 20 rows, so the highlight would leave the list if it were not held at
    // the last one.
    for (int step = 0; step < 30; ++step)
        model->handleKeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(model->highlightedRow(), model->rowCount() - 1);

    // A narrower search that keeps the highlighted row, no longer first.
    model->setSearchText("zam");
    // ZamDelay is one of the seven matches, so the stepping reaches it.
    while (highlightedName(*model) != "ZamDelay")
        model->moveHighlight(1);
    // ZamDelay is still visible, in row 1, yet the highlight does not stay with it: changed rows
    // send it to the first one, Delay.
    model->setSearchText("delay");
    EXPECT_EQ(names(model->visiblePlugins()), (Names { "Delay", "ZamDelay" }));
    EXPECT_EQ(highlightedName(*model), "Delay");

    // The same rows by another search keep the highlight.
    model->setSearchText("zam");
    model->moveHighlight(1);
    // The second row is held, because a highlight that wrongly went back to the first would
    // otherwise go unnoticed.
    const std::optional<std::string> held = model->highlightedID();
    const auto resetsBefore = resets.count();
    model->setSearchText("za");
    EXPECT_EQ(resets.count(), resetsBefore) << "the rows stayed";
    EXPECT_EQ(model->highlightedID(), held);

    // A tab change that moves the rows.
    model->setSearchText("");
    model->moveHighlight(1);
    // The highlight was on row 1 under "All"; the VST3 tab has other rows, so it starts again at
    // 0.
    model->selectTab(Tab::vst3);
    EXPECT_EQ(model->highlightedRow(), 0);

    // Nothing visible: nothing highlighted, and the keys do nothing but are kept.
    model->setSearchText("no such plug-in");
    EXPECT_EQ(model->highlightedID(), std::nullopt);
    model->moveHighlight(1);
    EXPECT_EQ(model->highlightedID(), std::nullopt);
    // True means the key is taken. That holds even with no row to act on, so the caller does not
    // pass the key on to something else.
    for (int key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down, Qt::Key_Up })
        EXPECT_TRUE(model->handleKeyDown(key, Qt::NoModifier));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PluginPickerModelTest, KeysFollowTheDecisionTable)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool isRenaming;
        // Whether the key is taken, and the action it leads to. A default Decision means the key
        // is left to others and nothing is done.
        Decision decision;
    };
    // The keypad modifier makes no difference, as Qt sets it for the keypad's Enter and arrows.
    // Shift only has a meaning with Tab, and Ctrl or Alt turns a key away. While a list is being
    // renamed, even the picker's own keys are left alone.
    const std::vector<Case> cases {
        { "Tab", Qt::Key_Tab, none, false, { true, KeyAction::nextTab } },
        { "Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, false, { true, KeyAction::previousTab } },
        { "Backtab", Qt::Key_Backtab, Qt::ShiftModifier, false, { true, KeyAction::previousTab } },
        { "Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false, {} },
        { "Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, {} },
        { "Return", Qt::Key_Return, none, false, { true, KeyAction::chooseHighlighted } },
        { "keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, { true, KeyAction::chooseHighlighted } },
        { "Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, {} },
        { "Down", Qt::Key_Down, none, false, { true, KeyAction::highlightNext } },
        { "Down on the keypad", Qt::Key_Down, Qt::KeypadModifier, false, { true, KeyAction::highlightNext } },
        { "Up", Qt::Key_Up, none, false, { true, KeyAction::highlightPrevious } },
        { "Alt+Down", Qt::Key_Down, Qt::AltModifier, false, {} },
        { "Ctrl+A", Qt::Key_A, Qt::ControlModifier, false, {} },
        { "a letter", Qt::Key_A, none, false, {} },
        { "Left", Qt::Key_Left, none, false, {} },
        { "Escape", Qt::Key_Escape, none, false, {} },
        { "Tab while renaming", Qt::Key_Tab, none, true, {} },
        { "Return while renaming", Qt::Key_Return, none, true, {} },
        { "Down while renaming", Qt::Key_Down, none, true, {} },
    };
    // The decision depends on these three arguments alone, so no model is needed.
    for (const Case& test : cases)
        EXPECT_EQ(PluginPickerModel::decideKey(test.key, test.modifiers, test.isRenaming), test.decision) << test.name;
}

TEST_F(PluginPickerModelTest, ReturnChoosesTheHighlightedRowAndAClickItsOwnRow)
{
    const auto model = makeModel();
    model->setSearchText("zam");
    model->moveHighlight(1);
    // The new search put the highlight on row 0 and one step moved it to row 1, so this is the id
    // Return has to choose.
    const std::string highlighted = model->pluginAt(1).id;

    EXPECT_TRUE(model->handleKeyDown(Qt::Key_Return, Qt::NoModifier));
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen.back().id, highlighted);

    // The number is a row of the visible list, here the fourth match for "zam", not a place in the
    // whole catalogue.
    model->choose(3);
    ASSERT_EQ(chosen.size(), 2U);
    EXPECT_EQ(chosen.back().id, model->pluginAt(3).id);
    EXPECT_EQ(model->highlightedID(), highlighted) << "a click leaves the highlight";

    model->cancel();
    EXPECT_EQ(cancels, 1);
}

TEST_F(PluginPickerModelTest, FavouriteTabsListTheirPluginsInCatalogueOrder)
{
    const auto model = makeModel();
    const auto instruments = makeModel(PluginDescriptor::Kind::instrument);
    // Added in another order than the catalogue's, with one the catalogue no longer offers.
    for (const std::string& id : { idOf("ZamVerb"), std::string("vst3:effect:/gone.vst3"), idOf("Amplitude"), idOf("ZamComp") })
        model->toggleFavorite(id, 1);
    // Lists are counted from 0 and their names from 1, so list 1 is Fav2. The title depends on
    // whether that very list holds the plugin, which is why list 0 still offers to add it.
    EXPECT_EQ(model->favoriteItemTitle(idOf("ZamVerb"), 1), "Remove from Fav2");
    EXPECT_EQ(model->favoriteItemTitle(idOf("ZamVerb"), 0), "Add to Fav1");
    EXPECT_EQ(model->favoriteItemTitle(idOf("Delay"), 1), "Add to Fav2");

    model->selectTab(Tab::fav2);
    // Four ids were added but three rows appear: the id missing from the catalogue has no
    // descriptor to show. The order is the catalogue's, although ZamVerb was added first.
    EXPECT_EQ(names(model->visiblePlugins()), (Names { "Amplitude", "ZamComp", "ZamVerb" }));
    EXPECT_TRUE(model->showsBadges());

    // Removed on its own tab: the row goes at once, the highlight to the first row.
    model->moveHighlight(1);
    // The highlight was on ZamComp in row 1. Removing the row above makes ZamComp row 0, and the
    // highlight goes there as it does after any change of the rows.
    model->toggleFavorite(idOf("Amplitude"), 1);
    EXPECT_EQ(names(model->visiblePlugins()), (Names { "ZamComp", "ZamVerb" }));
    EXPECT_EQ(model->highlightedRow(), 0);
    // Four ids were added and one was taken off. The id without a plugin is kept, so three remain
    // although two rows are visible.
    EXPECT_EQ(effectFavorites.pluginIDs()[1].size(), 3U) << "the missing plug-in stays on the list";

    // The instrument picker's lists are its own.
    instruments->selectTab(Tab::fav2);
    EXPECT_EQ(instruments->rowCount(), 0);
    EXPECT_TRUE(instrumentFavorites.pluginIDs()[1].empty());
}

TEST_F(PluginPickerModelTest, RenamingCutsToTwentyCharactersAsSeenAndTheStoreTrims)
{
    // Spelled out as UTF-8 bytes. One family is a sequence of several code points that is seen as
    // a single character, and the limit must count it as one and not cut inside it.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString piano = QString::fromUtf8("\xF0\x9F\x8E\xB9");
    struct Case {
        const char* name;
        int list;
        QString typed;
        QString field; // what the field holds after typing
        QString stored;
    };
    // The cut happens while typing and the trim only on commit, so the field and the stored name
    // can differ. "abc", 17 spaces and "def" make 23 characters: the field keeps the first 20,
    // "abc" and the spaces, and the store keeps "abc". A name of spaces only is empty after the
    // trim, and the list goes back to its default, Fav2.
    const std::vector<Case> cases {
        { "25 characters pasted", 0, "Pads and evolving drones!", "Pads and evolving dr", "Pads and evolving dr" },
        { "25 letters", 0, "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst" },
        { "spaces around", 0, "  Pads  ", "  Pads  ", "Pads" },
        { "spaces only, second list", 1, "     ", "     ", "Fav2" },
        { "the cut ends in spaces", 2, "abc" + QString(17, QChar(' ')) + "def", "abc" + QString(17, QChar(' ')), "abc" },
        { "25 emoji", 0, piano.repeated(25), piano.repeated(20), piano.repeated(20) },
        { "a family is one character", 0, family.repeated(21), family.repeated(20), family.repeated(20) },
    };
    // The same model and store serve all cases, so a name committed in one case is what the field
    // opens with the next time that list is renamed.
    const auto model = makeModel();
    QSignalSpy labels(model.get(), &PluginPickerModel::tabLabelsChanged);
    for (const Case& test : cases) {
        model->beginRename(test.list);
        EXPECT_EQ(model->renamingSlot(), test.list) << test.name;
        // The field opens with the list's present name, read from the store.
        EXPECT_EQ(model->renameText(), effectFavorites.names()[test.list]) << test.name;
        // While the dialog is up, every key is the dialog's.
        EXPECT_FALSE(model->handleKeyDown(Qt::Key_Tab, Qt::NoModifier)) << test.name;
        model->setRenameText(test.typed);
        EXPECT_EQ(model->renameText(), test.field) << test.name;
        model->commitRename();
        EXPECT_EQ(model->renamingSlot(), std::nullopt) << test.name;
        EXPECT_EQ(effectFavorites.names()[test.list], test.stored) << test.name;
        // The favourites are the tabs from index 4 on in allTabs, so list 0 is tab 4 and list 2 is
        // tab 6. The label is the stored name, not the text of the field.
        EXPECT_EQ(model->tabLabel(PluginPickerModel::allTabs[static_cast<size_t>(4 + test.list)]), test.stored);
    }
    EXPECT_GT(labels.count(), 0);

    // Cancel keeps the name, whatever was typed.
    model->beginRename(0);
    model->setRenameText("Something else");
    model->cancelRename();
    // The last case for list 0 left this name behind, so the order of the cases matters here.
    EXPECT_EQ(effectFavorites.names()[0], family.repeated(20));
    // The instrument lists keep their default names through all the renaming, because they live in
    // a store of their own.
    EXPECT_EQ(instrumentFavorites.names(), (QStringList { "Fav1", "Fav2", "Fav3" }));
}

} // namespace
