/*
 * Runs a FileBrowserModel against real temporary folders and a PreferenceStore and checks what it
 * lists, selects, signals and stores. A test first creates files with make and writes tabs into
 * the store with storeTabs, and only then constructs the model, which starts from what the store
 * holds. It then calls the model and compares three things: the getters, the signal counts in
 * BrowserSpies and the JSON left in the store. Many tests also check that reading a bad stored
 * value does not rewrite it.
 */
#include "app/source/FileBrowserModel.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable failures: paths as text, entries as kind and path.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// GoogleTest finds these overloads by argument-dependent lookup, so they stand in the global
// namespace beside their types. Inside the unnamed namespace below they would not be found.
void PrintTo(const FileBrowserModel::Entry& entry, std::ostream* out)
{
    // The numeric value of the kind is the index, so the texts must stand in the order of the
    // enumerators. A new kind needs its own text here, or the read goes past the end.
    static const char* const kinds[] = { "folder", "audio", "project" };
    *out << kinds[static_cast<int>(entry.kind)] << ' ' << entry.url.toStdString();
}

namespace {

using Entry = FileBrowserModel::Entry;
using EntryKind = FileBrowserModel::Kind;
using Tab = FileBrowserModel::Tab;

// Every published signal of one model, counted.
struct BrowserSpies {
    // Counting begins here, so a test constructs the spies after its preparing calls; signals sent
    // earlier are not seen.
    explicit BrowserSpies(FileBrowserModel& model)
        : tabs(&model, &FileBrowserModel::tabsChanged)
        , selectedTabID(&model, &FileBrowserModel::selectedTabIDChanged)
        , folder(&model, &FileBrowserModel::folderChanged)
        , entries(&model, &FileBrowserModel::entriesChanged)
        , selection(&model, &FileBrowserModel::selectionChanged)
    {
    }
    // A total of zero shows that no signal was sent. A total equal to one spy's count shows that
    // no other signal came with it.
    qsizetype total() const
    {
        return tabs.count() + selectedTabID.count() + folder.count() + entries.count() + selection.count();
    }
    QSignalSpy tabs, selectedTabID, folder, entries, selection;
};

// GoogleTest builds a new fixture object for each test, so folders and tabs of one test do not
// reach the next.
class FileBrowserModelTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, and the name order test changes it. Setting
    // it before each test keeps that change from leaking.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A file, or a folder when the name ends in "/"; parents are made too.
    QString make(const QString& relative)
    {
        const QString path = root.filePath(relative);
        // The trailing slash alone decides between folder and file. cleanPath then strips it, so
        // the answer has the same form as the one from at().
        if (relative.endsWith(QLatin1Char('/'))) {
            EXPECT_TRUE(QDir().mkpath(path));
            return QDir::cleanPath(path);
        }
        // "Plugin.vst3/Contents/x86_64-linux/Plugin.so" needs three folders before the file can be
        // created. If they could not be made, the open below fails and reports it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening for writing is enough to create the file, which stays empty. The listing tests
        // therefore tell sounds from documents by name alone.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Only computes a path and touches nothing on disk, so it also serves for files that are gone
    // or never existed.
    QString at(const QString& relative) const { return QDir::cleanPath(root.filePath(relative)); }

    // Builds the shape in which the model itself stores a tab: an upper-case identifier without
    // braces, the folder's last path component as name, and the path.
    static nlohmann::json tabJson(const QUuid& id, const QString& path)
    {
        return { { "id", id.toString(QUuid::WithoutBraces).toUpper().toStdString() },
            { "name", QFileInfo(path).fileName().toStdString() }, { "path", path.toStdString() } };
    }

    // Stores one tab per folder (made when missing) and answers their identifiers.
    std::vector<QUuid> storeTabs(const QStringList& relatives)
    {
        std::vector<QUuid> ids;
        nlohmann::json tabs = nlohmann::json::array();
        for (const QString& relative : relatives) {
            ids.push_back(QUuid::createUuid());
            // An empty name stands for the temporary folder itself, which exists already. Any
            // other name gets a slash so that make creates a folder and not a file.
            tabs.push_back(tabJson(ids.back(), relative.isEmpty() ? root.path() : make(relative + QLatin1Char('/'))));
        }
        store.setValue("fileBrowserTabs", tabs);
        // The identifiers are in the order of the names given, so ids[1] belongs to the second
        // tab.
        return ids;
    }

    // Deletes itself with its contents when the fixture ends. The models are locals of the test
    // bodies, so they are gone before this folder and the store they refer to.
    QTemporaryDir root;
    PreferenceStore store;
};

// The user's standard folders under the test's private home, removed again
// after the test.
class StandardFolder {
public:
    explicit StandardFolder(QStandardPaths::StandardLocation location)
        : path_(QStandardPaths::writableLocation(location))
    {
        QDir().mkpath(path_);
    }
    // Takes the whole folder away, even if it was there before the constructor ran, which is why
    // the tests need a private home.
    ~StandardFolder() { QDir(path_).removeRecursively(); }
    const QString& path() const { return path_; }

private:
    // Kept from construction, so the destructor removes exactly the folder that was created.
    QString path_;
};

TEST_F(FileBrowserModelTest, ListsFoldersThenSoundsAndDocumentsInNameOrder)
{
    // The names are given out of order to exercise the sorting. "b.WAV" must count as a sound
    // despite its capitals. Hidden names, the text file, the four folders with plug-in or
    // application endings and the file named just "wav" must not be listed.
    for (const char* name : { "b.WAV", "a.aif", "Sub/", ".hidden.wav", ".Hidden/", "song.evosys", "notes.txt",
             "Plugin.vst3/Contents/x86_64-linux/Plugin.so", "Tool.app/", "Kit.bundle/", "Sampler.component/", "wav" })
        make(QString::fromLatin1(name));
    storeTabs({ QString() });
    FileBrowserModel model(store);
    const std::vector<Entry> expected {
        { at("Sub"), EntryKind::folder },
        { at("a.aif"), EntryKind::audio },
        { at("b.WAV"), EntryKind::audio },
        { at("song.evosys"), EntryKind::project },
    };
    EXPECT_EQ(model.entries(), expected);

    // Digit runs compare as numbers, and case does not count, also in a
    // process without a locale.
    for (const char* name : { "takes/Take 10.wav", "takes/take 3.AIFF", "takes/Take 2.wav", "takes/Bank 10/",
             "takes/bank 9/", "takes/Take 2.evosys" })
        make(QString::fromLatin1(name));
    // Plain comparison by character code would put "Bank 10" before "bank 9", since 'B' is 66 and
    // 'b' is 98, and "Take 10" before "Take 2". Both locales must avoid that.
    for (const QLocale& locale : { QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c() }) {
        QLocale::setDefault(locale);
        model.openFolder(at("takes"));
        QStringList names;
        for (const Entry& entry : model.entries())
            names.append(QFileInfo(entry.url).fileName());
        // Folders come first, then sounds and documents mixed in one order: "Take 2.evosys"
        // precedes "Take 2.wav" because only the endings differ, and 3 comes before 10.
        EXPECT_EQ(names, QStringList({ "bank 9", "Bank 10", "Take 2.evosys", "Take 2.wav", "take 3.AIFF", "Take 10.wav" }))
            << locale.name().toStdString();
    }
}

TEST_F(FileBrowserModelTest, FirstStartShowsTheDesktopAndDocumentsFoldersThatExist)
{
    {
        // Neither standard folder exists yet, so there is nothing to make a tab from. The block
        // ends this model before the folders appear.
        FileBrowserModel model(store);
        EXPECT_TRUE(model.tabs().empty());
        EXPECT_EQ(model.selectedTabID(), std::nullopt);
        EXPECT_EQ(model.folder(), std::nullopt);
        EXPECT_FALSE(model.canGoUp());
    }
    // Lives to the end of the test, while the Documents folder below lives only for its block. The
    // last model therefore finds the Desktop alone.
    StandardFolder desktop(QStandardPaths::DesktopLocation);
    {
        StandardFolder documents(QStandardPaths::DocumentsLocation);
        // The temporary QFile creates the file and closes it at the end of the statement.
        QFile(desktop.path() + QStringLiteral("/kick.wav")).open(QIODevice::WriteOnly);
        FileBrowserModel model(store);
        ASSERT_EQ(model.tabs().size(), 2u);
        EXPECT_EQ(model.tabs()[0].name, QStringLiteral("Desktop"));
        EXPECT_EQ(model.tabs()[0].path, desktop.path());
        EXPECT_EQ(model.tabs()[1].name, QStringLiteral("Documents"));
        EXPECT_EQ(model.selectedTabID(), model.tabs()[0].id);
        EXPECT_EQ(model.folder(), desktop.path());
        EXPECT_EQ(model.entries().size(), 1u);
        // The shown folder is the tab's own root, and going up stops there.
        EXPECT_FALSE(model.canGoUp());
    }
    FileBrowserModel model(store);
    ASSERT_EQ(model.tabs().size(), 1u);
    EXPECT_EQ(model.tabs()[0].name, QStringLiteral("Desktop"));
    // Default tabs are not written to the store. They are worked out again at each start, which is
    // why two tabs above became one here.
    EXPECT_FALSE(store.contains("fileBrowserTabs"));
    EXPECT_FALSE(store.contains("fileBrowserSelectedTab"));
    EXPECT_FALSE(store.contains("fileBrowserOpenFolders"));
}

TEST_F(FileBrowserModelTest, StoredTabsOfTheWrongShapeGiveTheDefaultTabs)
{
    // Only the Desktop is created, so falling back to the defaults gives exactly one tab with a
    // known path.
    StandardFolder desktop(QStandardPaths::DesktopLocation);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::string path = make(QStringLiteral("A/")).toStdString();
    struct Case {
        const char* what;
        nlohmann::json stored;
        bool usesDefaults;
    };
    // The braces decide the JSON shape: a list of pairs that begin with a text becomes an object,
    // and one more pair of braces makes an array holding it. An empty array is a valid list
    // without tabs, so it does not bring the defaults.
    const Case cases[] = {
        { "an empty array", nlohmann::json::array(), false },
        { "a complete tab", { { { "id", id.toStdString() }, { "name", "A" }, { "path", path } } }, false },
        { "a lower-case id", { { { "id", id.toLower().toStdString() }, { "name", "A" }, { "path", path } } }, false },
        { "a tab without path", { { { "id", id.toStdString() }, { "name", "A" } } }, true },
        { "an id that is no UUID", { { { "id", "tab-1" }, { "name", "A" }, { "path", path } } }, true },
        { "an id in braces", { { { "id", "{" + id.toStdString() + "}" }, { "name", "A" }, { "path", path } } }, true },
        { "a name that is a number", { { { "id", id.toStdString() }, { "name", 1 }, { "path", path } } }, true },
        { "an object", { { "id", id.toStdString() }, { "name", "A" }, { "path", path } }, true },
        { "a text", "[]", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.setValue("fileBrowserTabs", c.stored);
        FileBrowserModel model(store);
        if (c.usesDefaults) {
            ASSERT_EQ(model.tabs().size(), 1u);
            EXPECT_EQ(model.tabs()[0].path, desktop.path());
            EXPECT_EQ(model.folder(), desktop.path());
        } else {
            EXPECT_EQ(model.tabs().size(), c.stored.size());
            // An empty list leaves no folder to show; the one complete tab shows its root.
            EXPECT_EQ(model.folder(), c.stored.empty() ? std::nullopt : std::optional<QString>(at("A")));
            // The lower-case spelling must parse to the same UUID. The first half of the condition
            // keeps tabs()[0] from being read when there are no tabs.
            EXPECT_TRUE(c.stored.empty() || model.tabs()[0].id == QUuid::fromString(id));
        }
        EXPECT_EQ(model.selectedTabID().has_value(), !model.tabs().empty());
        // Reading must leave the stored value as it was, whether it was accepted or refused.
        EXPECT_EQ(store.value("fileBrowserTabs"), c.stored);
    }
}

TEST_F(FileBrowserModelTest, AStoredSelectedTabThatDoesNotExistSelectsTheFirst)
{
    const std::vector<QUuid> ids = storeTabs({ "A", "B" });
    const std::string second = ids[1].toString(QUuid::WithoutBraces).toUpper().toStdString();
    // Only the identifier of an existing tab counts. An unknown identifier, a tab's name and a
    // number all lead to the first tab.
    const std::pair<nlohmann::json, QUuid> cases[] = {
        { second, ids[1] },
        { QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), ids[0] },
        { "B", ids[0] },
        { 2, ids[0] },
    };
    for (const auto& [stored, selected] : cases) {
        SCOPED_TRACE(stored.dump());
        store.setValue("fileBrowserSelectedTab", stored);
        FileBrowserModel model(store);
        EXPECT_EQ(model.selectedTabID(), selected);
        // The fallback changes what is shown, not what is stored.
        EXPECT_EQ(store.value("fileBrowserSelectedTab"), stored);
    }
}

// A remembered folder must still be a folder inside its tab's root.
TEST_F(FileBrowserModelTest, RememberedFoldersOutsideTheirRootOrGoneOpenTheRoot)
{
    const std::vector<QUuid> ids = storeTabs({ "R" });
    // Remembered folders are stored as one object with the tab's identifier as key and the
    // folder's path as value.
    const std::string id = ids[0].toString(QUuid::WithoutBraces).toUpper().toStdString();
    make(QStringLiteral("R/sub/deep/"));
    make(QStringLiteral("R/take.wav"));
    make(QStringLiteral("Other/"));
    // The path of RX begins with the text of R's path but is its sibling. A bare prefix comparison
    // would wrongly take it as inside R.
    make(QStringLiteral("RX/"));
    const auto under = [this](const char* relative) { return at(QString::fromLatin1(relative)).toStdString(); };
    struct Case {
        nlohmann::json stored;
        QString folder;
        bool remembered;
    };
    // Paths are resolved before they are judged: "R/sub/./deep/../" is R/sub and is kept, while
    // "R/../Other" starts inside R and ends outside. "take.wav" exists but is no folder. One value
    // that is not text, the 5 under "note", makes the valid entry beside it be dropped too.
    const Case cases[] = {
        { { { id, under("R/sub") } }, at("R/sub"), true },
        { { { id, under("R/sub") + "/./deep/../" } }, at("R/sub"), true },
        { { { id, under("R") } }, at("R"), true },
        { { { id, under("R") + "/../Other" } }, at("R"), false },
        { { { id, under("RX") } }, at("R"), false },
        { { { id, under("R/gone") } }, at("R"), false },
        { { { id, under("R/take.wav") } }, at("R"), false },
        { { { QUuid::createUuid().toString().toStdString(), under("R/sub") } }, at("R"), false },
        { { { id, under("R/sub") }, { "note", 5 } }, at("R"), false },
        { nlohmann::json::array({ under("R/sub") }), at("R"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        store.setValue("fileBrowserOpenFolders", c.stored);
        FileBrowserModel model(store);
        EXPECT_EQ(model.folder(), c.folder);
        // A refused folder is absent from the model's own map as well, not merely replaced by the
        // root on display.
        EXPECT_EQ(model.openFolders().size(), c.remembered ? 1u : 0u);
        EXPECT_EQ(store.value("fileBrowserOpenFolders"), c.stored);
    }
}

TEST_F(FileBrowserModelTest, MovesAndActivatesTheSelection)
{
    make(QStringLiteral("Sub/inner.wav"));
    make(QStringLiteral("a.aif"));
    make(QStringLiteral("song.evosys"));
    storeTabs({ QString() });
    FileBrowserModel model(store);
    QStringList previews;
    std::vector<Entry> activated;
    model.setOnPreview([&](const QString& url) { previews.append(url); });
    model.setOnActivate([&](const Entry& entry) { activated.push_back(entry); });
    // The steps below rely on this listing: Sub, a.aif, song.evosys.
    ASSERT_EQ(model.entries().size(), 3u);

    struct Step {
        std::optional<QString> before; // selection set first; "keep" leaves it
        int step;
        QString selected;
        // A running total since the start of the test, not the number for this step.
        qsizetype previews;
    };
    const QString keep = QStringLiteral("keep");
    // With nothing selected, a positive step takes the first entry and zero or a negative step
    // takes the last. A selection that is not listed counts as none. Steps stop at the ends: -5
    // from index 2 gives index 0. The total grows only when the move lands on the sound.
    const Step steps[] = {
        { std::nullopt, 1, at("Sub"), 0 },
        { keep, 1, at("a.aif"), 1 },
        { keep, 1, at("song.evosys"), 1 },
        { keep, 1, at("song.evosys"), 1 },
        { keep, -5, at("Sub"), 1 },
        { std::nullopt, -1, at("song.evosys"), 1 },
        { std::nullopt, 0, at("song.evosys"), 1 },
        { at("nowhere.wav"), 1, at("Sub"), 1 },
        { at("song.evosys"), -1, at("a.aif"), 2 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.before != keep)
            model.setSelection(s.before);
        model.moveSelection(s.step);
        EXPECT_EQ(model.selection(), s.selected);
        EXPECT_EQ(previews.size(), s.previews);
    }
    EXPECT_EQ(previews.last(), at("a.aif"));
    EXPECT_TRUE(activated.empty());

    // The last step above left a.aif selected, so this activates the sound.
    EXPECT_TRUE(model.activateSelection());
    model.setSelection(at("song.evosys"));
    EXPECT_TRUE(model.activateSelection());
    EXPECT_EQ(activated, (std::vector<Entry> { { at("a.aif"), EntryKind::audio }, { at("song.evosys"), EntryKind::project } }));
    model.setSelection(std::nullopt);
    EXPECT_FALSE(model.activateSelection());
    // A selection may name a file that is not listed, but activating it then reports false and
    // calls nothing.
    model.setSelection(at("gone.wav"));
    EXPECT_FALSE(model.activateSelection());
    EXPECT_EQ(activated.size(), 2u);

    model.setSelection(at("Sub"));
    // A folder is opened in the model itself, which clears the selection, since the old one
    // belonged to the listing just left.
    EXPECT_TRUE(model.activateSelection());
    EXPECT_EQ(model.folder(), at("Sub"));
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_EQ(model.entries(), (std::vector<Entry> { { at("Sub/inner.wav"), EntryKind::audio } }));
    const std::string id = model.selectedTabID()->toString(QUuid::WithoutBraces).toUpper().toStdString();
    EXPECT_EQ(store.value("fileBrowserOpenFolders"), nlohmann::json({ { id, at("Sub").toStdString() } }));

    // Without callbacks a file is still acted on; an empty folder moves nothing.
    model.setOnActivate(nullptr);
    model.setOnPreview(nullptr);
    // Selects inner.wav, the only entry, with no preview callback to call.
    model.moveSelection(1);
    EXPECT_TRUE(model.activateSelection());
    // Made after Sub was listed: openFolder takes a path and does not need the folder to be among
    // the entries.
    make(QStringLiteral("Sub/Empty/"));
    model.openFolder(at("Sub/Empty"));
    model.moveSelection(1);
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_FALSE(model.activateSelection());
}

TEST_F(FileBrowserModelTest, RefreshingKeepsAListedSelectionAndDropsAGoneOne)
{
    make(QStringLiteral("R/a.wav"));
    make(QStringLiteral("R/b.wav"));
    storeTabs({ "R" });
    FileBrowserModel model(store);
    model.setSelection(at("R/b.wav"));
    // Constructed after the selection is set, so that only signals from listing again are counted.
    BrowserSpies spies(model);
    model.listFolder();
    EXPECT_EQ(model.selection(), at("R/b.wav"));
    // A listing equal to the one before must be silent, or views would be refreshed for nothing.
    EXPECT_EQ(spies.total(), 0);

    QFile::remove(at("R/b.wav"));
    model.listFolder();
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(spies.entries.count(), 1);
    // Losing the selected file sends one signal for the entries and one for the selection.
    EXPECT_EQ(spies.selection.count(), 1);

    // A tab whose folder is gone stays and lists nothing.
    QDir(at("R")).removeRecursively();
    model.listFolder();
    EXPECT_TRUE(model.entries().empty());
    EXPECT_EQ(model.folder(), at("R"));
    EXPECT_EQ(model.tabs().size(), 1u);
}

TEST_F(FileBrowserModelTest, GoingUpSelectsTheFolderJustLeft)
{
    make(QStringLiteral("R/A/B/deep.wav"));
    make(QStringLiteral("R/z.wav"));
    storeTabs({ "R" });
    FileBrowserModel model(store);
    EXPECT_FALSE(model.canGoUp());
    BrowserSpies spies(model);
    // At the root, going up is allowed and does nothing, so callers need not ask canGoUp first.
    model.goUp();
    EXPECT_EQ(spies.total(), 0);

    // Jumps two levels at once; the way back still goes one level at a time, through R/A.
    model.openFolder(at("R/A/B"));
    EXPECT_TRUE(model.canGoUp());
    model.goUp();
    EXPECT_EQ(model.folder(), at("R/A"));
    EXPECT_EQ(model.selection(), at("R/A/B"));
    model.goUp();
    EXPECT_EQ(model.folder(), at("R"));
    EXPECT_EQ(model.selection(), at("R/A"));
    EXPECT_FALSE(model.canGoUp());

    // A root written with a trailing slash is still the root.
    model.addTab(at("R") + QStringLiteral("/A/"));
    // The tab's path "R/A/" and this "R/A/B/.." differ as text but name the same folder, so the
    // check for the root has to compare cleaned paths.
    model.openFolder(at("R/A/B/.."));
    EXPECT_FALSE(model.canGoUp());
}

TEST_F(FileBrowserModelTest, AddingAFolderThatIsATabSelectsThatTab)
{
    const std::vector<QUuid> ids = storeTabs({ "A" });
    make(QStringLiteral("A/Sub/x.wav"));
    make(QStringLiteral("B/"));
    FileBrowserModel model(store);

    model.addTab(at("B") + QLatin1Char('/'));
    ASSERT_EQ(model.tabs().size(), 2u);
    // A copy, because later calls may change the model's list.
    const Tab added = model.tabs()[1];
    EXPECT_EQ(added.name, QStringLiteral("B"));
    // The path is kept as it was given, slash included, while the name is taken without it.
    EXPECT_EQ(added.path, at("B") + QLatin1Char('/'));
    EXPECT_EQ(model.selectedTabID(), added.id);
    EXPECT_EQ(model.folder(), added.path);
    const std::string addedID = added.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    EXPECT_EQ(store.value("fileBrowserSelectedTab"), nlohmann::json(addedID));
    const nlohmann::json storedTab { { "id", addedID }, { "name", "B" }, { "path", added.path.toStdString() } };
    EXPECT_EQ(store.value("fileBrowserTabs")->at(1), storedTab);

    // B/../A resolves to A, which has a tab already, so that tab is selected and none is added.
    model.addTab(at("B") + QStringLiteral("/../A"));
    EXPECT_EQ(model.tabs().size(), 2u);
    EXPECT_EQ(model.selectedTabID(), ids[0]);

    model.openFolder(at("A/Sub"));
    model.setSelection(at("A/Sub/x.wav"));
    const nlohmann::json tabsBefore = *store.value("fileBrowserTabs");
    BrowserSpies spies(model);
    // A/Sub/./.. is the root of the tab already selected. The tab must stay in A/Sub with its
    // selection and not jump back to its root.
    model.addTab(at("A/Sub/./.."));
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(model.folder(), at("A/Sub"));
    EXPECT_EQ(model.selection(), at("A/Sub/x.wav"));
    EXPECT_EQ(store.value("fileBrowserTabs"), tabsBefore);
}

TEST_F(FileBrowserModelTest, RemovingTabsSelectsTheNeighbourOrEmptiesTheBrowser)
{
    const std::vector<QUuid> ids = storeTabs({ "A", "B", "C", "D" });
    make(QStringLiteral("C/c.wav"));
    make(QStringLiteral("B/Sub/"));
    FileBrowserModel model(store);
    // A copy taken before the removals, so tabs[3] still means D after the model's own list has
    // become shorter.
    const std::vector<Tab> tabs = model.tabs();
    model.selectTab(tabs[1]);
    // Gives B a remembered folder, so that its removal has something to forget.
    model.openFolder(at("B/Sub"));

    model.removeTab(tabs[1]); // the selected middle tab
    // The tab that moves into the removed one's place takes over, here C after B. When the last
    // tab D goes, the selection falls back to C as its left neighbour.
    EXPECT_EQ(model.selectedTabID(), ids[2]);
    EXPECT_EQ(model.folder(), at("C"));
    EXPECT_EQ(model.entries().size(), 1u);
    // The remembered folder goes together with its tab.
    EXPECT_EQ(store.value("fileBrowserOpenFolders"), nlohmann::json::object());
    EXPECT_EQ(store.value("fileBrowserTabs")->size(), 3u);

    model.selectTab(tabs[3]);
    model.removeTab(tabs[3]); // the selected last tab
    EXPECT_EQ(model.selectedTabID(), ids[2]);

    model.setSelection(at("C/c.wav"));
    {
        BrowserSpies spies(model);
        model.removeTab(tabs[0]); // not selected
        model.removeTab(tabs[0]); // no longer there
        // The identifier and path match C but the name does not, so nothing is removed.
        model.removeTab({ ids[2], QStringLiteral("other name"), at("C") }); // not equal in every field
        EXPECT_EQ(spies.tabs.count(), 1);
        // Three calls give one signal in all: only A was really removed, and the folder, entries
        // and selection stayed untouched.
        EXPECT_EQ(spies.total(), 1);
    }
    EXPECT_EQ(model.selection(), at("C/c.wav"));
    EXPECT_EQ(store.value("fileBrowserTabs")->size(), 1u);

    model.removeTab(tabs[2]); // the only tab
    EXPECT_TRUE(model.tabs().empty());
    EXPECT_EQ(model.selectedTabID(), std::nullopt);
    EXPECT_EQ(model.folder(), std::nullopt);
    EXPECT_TRUE(model.entries().empty());
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_FALSE(store.contains("fileBrowserSelectedTab"));
    // An empty array is stored instead of dropping the key. A missing key would bring the default
    // tabs back at the next start.
    EXPECT_EQ(store.value("fileBrowserTabs"), nlohmann::json::array());
}

TEST_F(FileBrowserModelTest, TabsAndFoldersComeBackAfterARestart)
{
    const QString preferences = root.filePath(QStringLiteral("config/Tidewhelk.json"));
    make(QStringLiteral("A/x/"));
    make(QStringLiteral("B/sub/"));
    std::vector<Tab> tabs;
    {
        // Each block ends its model and store before the next store opens the same file, so the
        // second one can know the tabs only from disk.
        PreferenceStore fileStore(preferences);
        // The empty list keeps default tabs out, whatever standard folders exist, so A and B are
        // the only ones.
        fileStore.setValue("fileBrowserTabs", nlohmann::json::array());
        FileBrowserModel model(fileStore);
        model.addTab(at("A"));
        model.addTab(at("B"));
        // Adding a tab selects it, so this opens the folder for B. A gets its own below, after
        // being selected again.
        model.openFolder(at("B/sub"));
        model.selectTab(model.tabs()[0]);
        model.openFolder(at("A/x"));
        tabs = model.tabs();
    }
    {
        PreferenceStore fileStore(preferences);
        FileBrowserModel model(fileStore);
        EXPECT_EQ(model.tabs(), tabs);
        EXPECT_EQ(model.selectedTabID(), tabs[0].id);
        EXPECT_EQ(model.folder(), at("A/x"));
        // Also stores B as the selected tab, which the last model depends on.
        model.selectTab(tabs[1]);
        EXPECT_EQ(model.folder(), at("B/sub"));
    }
    QDir(at("B/sub")).removeRecursively();
    PreferenceStore fileStore(preferences);
    FileBrowserModel model(fileStore);
    EXPECT_EQ(model.selectedTabID(), tabs[1].id);
    // The remembered folder was deleted between the runs, so B opens at its root.
    EXPECT_EQ(model.folder(), at("B"));
}

} // namespace
