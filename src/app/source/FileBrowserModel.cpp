/*
 * Keeps a row of folder tabs, the folder open in the selected tab and the sorted listing of that
 * folder. The constructor restores all of this from the preferences, and the methods that change
 * tabs or folders write it back. Changing place follows one path: selectTab or openFolder sets the
 * folder, clears the selection and calls listFolder, which replaces entries_. The selection is
 * held as a path, so it is looked up again in entries_ whenever it is moved or activated.
 */
#include "app/source/FileBrowserModel.h"

#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"
#include "core/SortLocale.h"
#include "engine/AudioFileImport.h"
#include "engine/JsonFields.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <set>

namespace {

// The stored shapes are an array of objects with id, name and path, the id text of one tab, and an
// object from tab id to folder path. decodeTabs and readOpenFolders must change together with
// saveTabs and saveOpenFolders.
constexpr const char* tabsKey = "fileBrowserTabs";
constexpr const char* selectedTabKey = "fileBrowserSelectedTab";
constexpr const char* openFoldersKey = "fileBrowserOpenFolders";

// In lower case, because listFolder lowers an item's suffix before comparing it.
const QString projectExtension = QStringLiteral("evosys");

// Directories that a file manager shows as one item (plug-in and application
// bundles): never listed, neither as folders nor as files.
bool isPackage(const QString& lowerSuffix)
{
    static const std::array<QString, 4> packageExtensions { QStringLiteral("vst3"), QStringLiteral("app"),
        QStringLiteral("bundle"), QStringLiteral("component") };
    return std::ranges::find(packageExtensions, lowerSuffix) != packageExtensions.end();
}

// Absolute, without "." and ".." components or a trailing slash, so two paths
// of the same folder compare equal.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// "/Music/Samples/" gives "Samples". The root "/" is returned as it is, because fileName() would
// be empty for it and a tab would have no name.
QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed == QStringLiteral("/") ? trimmed : QFileInfo(trimmed).fileName();
}

// The form in which ids are stored; uuidFromText reads it back.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Canonical 8-4-4-4-12 text in either case, without braces.
std::optional<QUuid> uuidFromText(const QString& text)
{
    // The length check turns away the form with braces, which fromString would accept.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString answers bad text with the null id, which is also the right answer for the text of
    // that id, so only the text tells the two apart.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// The stored tabs, or nothing when the value is not an array of complete tabs.
std::optional<std::vector<FileBrowserModel::Tab>> decodeTabs(const std::optional<nlohmann::json>& value)
{
    // An empty array is a valid value and gives an empty list, so someone who removed every tab
    // does not get the default tabs back.
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<FileBrowserModel::Tab> tabs;
    for (const nlohmann::json& element : *value) {
        const std::optional<QString> idText = JsonFields::text(element, "id");
        const std::optional<QUuid> id = idText ? uuidFromText(*idText) : std::nullopt;
        const std::optional<QString> name = JsonFields::text(element, "name");
        const std::optional<QString> path = JsonFields::text(element, "path");
        // One incomplete element rejects the whole list, and the constructor then falls back to
        // the default tabs.
        if (!id || !name || !path)
            return std::nullopt;
        tabs.push_back({ *id, *name, *path });
    }
    return tabs;
}

// An entry and the name it is sorted by.
struct NamedEntry {
    QString name;
    FileBrowserModel::Entry entry;
};

void appendSortedByName(std::vector<NamedEntry> items, const QCollator& collator,
    std::vector<FileBrowserModel::Entry>& sorted)
{
    // Sort keys make the comparisons cheap in folders of thousands of files.
    struct Keyed {
        QCollatorSortKey key;
        // Points into `items`, which must not grow or shrink until the entries have been moved
        // out.
        FileBrowserModel::Entry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (NamedEntry& item : items)
        keyed.push_back({ collator.sortKey(item.name), &item.entry });
    // Names that compare equal, such as "Kick.wav" and "kick.wav" without regard to case, keep the
    // order in which the directory gave them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    for (Keyed& item : keyed)
        sorted.push_back(std::move(*item.entry));
}

} // namespace

FileBrowserModel::FileBrowserModel(PreferenceStore& defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
{
    // Default tabs are not saved here; they first reach the store when addTab or removeTab calls
    // saveTabs.
    if (std::optional<std::vector<Tab>> stored = decodeTabs(defaults_.value(tabsKey)))
        tabs_ = std::move(*stored);
    else
        tabs_ = defaultTabs();

    const std::optional<nlohmann::json> storedSelection = defaults_.value(selectedTabKey);
    if (storedSelection && storedSelection->is_string()) {
        const std::optional<QUuid> id = uuidFromText(QString::fromStdString(storedSelection->get<std::string>()));
        // A stored id is taken only if one of the tabs has it; otherwise the first tab is selected
        // below.
        if (id && std::ranges::any_of(tabs_, [&](const Tab& tab) { return tab.id == *id; }))
            selectedTabID_ = id;
    }
    if (!selectedTabID_ && !tabs_.empty())
        selectedTabID_ = tabs_.front().id;

    // Needs tabs_ to be filled, because it keeps only folders that belong to a known tab.
    readOpenFolders();

    if (const std::optional<Tab> tab = selectedTab()) {
        const auto remembered = openFolders_.find(tab->id);
        folder_ = remembered != openFolders_.end() ? remembered->second : tab->path;
    }
    listFolder();
}

// A remembered folder is taken only while it is still a folder inside its
// tab's root, so a stale or edited preference never shows something else.
void FileBrowserModel::readOpenFolders()
{
    const std::optional<nlohmann::json> stored = defaults_.value(openFoldersKey);
    if (!stored || !stored->is_object())
        return;
    // A single value that is not a string makes the whole map count as unreadable, and each tab
    // then opens at its root.
    if (!std::ranges::all_of(stored->items(), [](const auto& pair) { return pair.value().is_string(); }))
        return;
    for (const auto& [key, value] : stored->items()) {
        const std::optional<QUuid> id = uuidFromText(QString::fromStdString(key));
        // The lambda tests `id` first, so a key that is no UUID matches no tab and is skipped;
        // past this check `id` is set.
        const auto tab = std::ranges::find_if(tabs_, [&](const Tab& candidate) { return id && candidate.id == *id; });
        if (tab == tabs_.end())
            continue;
        const QString candidate = standardized(QString::fromStdString(value.get<std::string>()));
        const QString root = standardized(tab->path);
        if (!QFileInfo(candidate).isDir())
            continue;
        // The slash keeps siblings out: with the root "/Music", the folder "/Music2" must not
        // count as inside. The root "/" already ends in one.
        const QString rootPrefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (candidate == root || candidate.startsWith(rootPrefix))
            openFolders_[*id] = candidate;
    }
}

std::vector<FileBrowserModel::Tab> FileBrowserModel::defaultTabs()
{
    std::vector<Tab> tabs;
    for (const auto location : { QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation }) {
        const QString path = QStandardPaths::writableLocation(location);
        // A location that is unknown or does not exist gets no tab, so the list can come out
        // empty.
        if (path.isEmpty() || !QFileInfo(path).isDir())
            continue;
        tabs.push_back({ QUuid::createUuid(), lastPathComponent(path), path });
    }
    return tabs;
}

// This setter and the three after it emit only when setIfChanged reports a change, and none of
// them writes a preference.
void FileBrowserModel::setSelection(const std::optional<QString>& selection)
{
    if (setIfChanged(selection_, selection))
        emit selectionChanged();
}

void FileBrowserModel::setSelectedTabID(const std::optional<QUuid>& id)
{
    if (setIfChanged(selectedTabID_, id))
        emit selectedTabIDChanged();
}

void FileBrowserModel::setFolder(const std::optional<QString>& folder)
{
    if (setIfChanged(folder_, folder))
        emit folderChanged();
}

void FileBrowserModel::setEntries(std::vector<Entry> entries)
{
    if (setIfChanged(entries_, std::move(entries)))
        emit entriesChanged();
}

void FileBrowserModel::preview(const QString& url) const
{
    if (onPreview_)
        onPreview_(url);
}

void FileBrowserModel::activate(const Entry& entry) const
{
    if (onActivate_)
        onActivate_(entry);
}

// Returns a copy, so the result stays usable when tabs_ changes.
std::optional<FileBrowserModel::Tab> FileBrowserModel::selectedTab() const
{
    if (!selectedTabID_)
        return std::nullopt;
    const auto found = std::ranges::find_if(tabs_, [this](const Tab& tab) { return tab.id == *selectedTabID_; });
    return found == tabs_.end() ? std::nullopt : std::optional<Tab>(*found);
}

void FileBrowserModel::listFolder()
{
    if (!folder_) {
        setEntries({});
        return;
    }

    // Hidden items are left out; a folder that cannot be read gives no items.
    // The iterator takes the directory flag from the directory read itself
    // where the file system gives it, so most items cost no further call.
    QDirIterator iterator(*folder_, QDir::AllEntries | QDir::NoDotAndDotDot);
    const std::set<QString>& audioExtensions = supportedAudioExtensions();
    std::vector<NamedEntry> folders;
    std::vector<NamedEntry> files;
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo item = iterator.fileInfo();
        const QString suffix = item.suffix().toLower();
        // Directories are settled in this branch whatever their suffix: a folder named "Loops.wav"
        // is listed as a folder, and a package is dropped without being tried as a file.
        if (item.isDir()) {
            if (!isPackage(suffix))
                folders.push_back({ item.fileName(), { item.filePath(), Kind::folder } });
        } else if (audioExtensions.contains(suffix)) {
            files.push_back({ item.fileName(), { item.filePath(), Kind::audio } });
        } else if (suffix == projectExtension) {
            files.push_back({ item.fileName(), { item.filePath(), Kind::project } });
        }
    }

    QCollator collator(sortLocale());
    // Digits compare as numbers, so "kick 2" comes before "kick 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<Entry> listed;
    listed.reserve(folders.size() + files.size());
    // Folders come first. Audio files and projects share the second list and are mixed by name.
    appendSortedByName(std::move(folders), collator, listed);
    appendSortedByName(std::move(files), collator, listed);
    setEntries(std::move(listed));

    // Checked against the new entries_, so it must follow setEntries. A selected item that is no
    // longer listed loses its selection.
    if (selection_ && std::ranges::none_of(entries_, [this](const Entry& entry) { return entry.url == *selection_; }))
        setSelection(std::nullopt);
}

bool FileBrowserModel::canGoUp() const
{
    const std::optional<Tab> tab = selectedTab();
    // Standardized on both sides, so a trailing slash does not make the tab's root look like a
    // folder below it.
    return folder_ && tab && standardized(*folder_) != standardized(tab->path);
}

// Callers pass references into tabs_, so tabs_ must not change while this runs.
void FileBrowserModel::selectTab(const Tab& tab)
{
    if (selectedTabID_ == tab.id)
        return;
    setSelectedTabID(tab.id);
    defaults_.setValue(selectedTabKey, uuidText(tab.id).toStdString());
    // A tab reopens at the folder last opened in it, or at its root if there is none.
    const auto remembered = openFolders_.find(tab.id);
    setFolder(remembered != openFolders_.end() ? remembered->second : tab.path);
    setSelection(std::nullopt);
    listFolder();
}

void FileBrowserModel::addTab(const QString& folderPath)
{
    const QString wanted = standardized(folderPath);
    // A folder has at most one tab through this method: adding "/Music/" when "/Music" is there
    // selects the existing tab.
    const auto existing = std::ranges::find_if(tabs_, [&](const Tab& tab) { return standardized(tab.path) == wanted; });
    if (existing != tabs_.end()) {
        selectTab(*existing);
        return;
    }
    const Tab tab { QUuid::createUuid(), lastPathComponent(folderPath), folderPath };
    tabs_.push_back(tab);
    emit tabsChanged();
    // The tab list is saved before selectTab stores the selected id, since the constructor accepts
    // that id only if the saved tabs contain it.
    saveTabs();
    selectTab(tab);
}

void FileBrowserModel::removeTab(const Tab& tab)
{
    const auto found = std::ranges::find(tabs_, tab);
    if (found == tabs_.end())
        return;
    // Taken before the erase, which invalidates the iterator. Afterwards the same index names the
    // tab that followed the removed one.
    const auto position = static_cast<size_t>(found - tabs_.begin());
    tabs_.erase(found);
    emit tabsChanged();
    openFolders_.erase(tab.id);
    saveOpenFolders();
    saveTabs();

    if (selectedTabID_ != tab.id)
        return;
    setSelectedTabID(std::nullopt);
    // With tabs A, B and C, removing the selected B selects C, and removing the selected C selects
    // B. Without a tab left, the folder, the listing, the selection and the stored id are all
    // cleared.
    if (position < tabs_.size()) {
        selectTab(tabs_[position]);
    } else if (!tabs_.empty()) {
        selectTab(tabs_.back());
    } else {
        setFolder(std::nullopt);
        setEntries({});
        setSelection(std::nullopt);
        defaults_.remove(selectedTabKey);
    }
}

void FileBrowserModel::openFolder(const QString& folderPath)
{
    setFolder(folderPath);
    if (selectedTabID_) {
        // Remembered without a check against the tab's root; readOpenFolders makes that check when
        // the map is read back.
        openFolders_[*selectedTabID_] = folderPath;
        saveOpenFolders();
    }
    setSelection(std::nullopt);
    listFolder();
}

void FileBrowserModel::goUp()
{
    if (!canGoUp())
        return;
    // Kept before openFolder replaces folder_, so the folder just left can be selected in its
    // parent: going up from "/Music/Drums" lists "/Music" with "Drums" selected.
    const QString left = standardized(*folder_);
    openFolder(QFileInfo(left).path());
    const auto found = std::ranges::find_if(entries_, [&](const Entry& entry) { return standardized(entry.url) == left; });
    if (found != entries_.end())
        setSelection(found->url);
}

void FileBrowserModel::moveSelection(int step)
{
    if (entries_.empty())
        return;
    const auto last = static_cast<long long>(entries_.size()) - 1;
    // Without a selection in the list, a positive step starts at the first entry and other steps
    // at the last.
    long long position = step > 0 ? 0 : last;
    if (selection_) {
        const auto found = std::ranges::find_if(entries_, [this](const Entry& entry) { return entry.url == *selection_; });
        // Stops at the ends instead of wrapping: in a list of 5, index 3 with step 2 gives 5,
        // clamped to 4.
        if (found != entries_.end())
            position = std::clamp(static_cast<long long>(found - entries_.begin()) + step, 0LL, last);
    }
    const Entry entry = entries_[static_cast<size_t>(position)];
    setSelection(entry.url);
    // Runs even when the selection did not move, so a further step at the end of the list previews
    // the last file again.
    if (entry.kind == Kind::audio && onPreview_)
        onPreview_(entry.url);
}

// Returns whether the selection names a listed entry, which is true even when no activation
// callback is set.
bool FileBrowserModel::activateSelection()
{
    if (!selection_)
        return false;
    const auto found = std::ranges::find_if(entries_, [this](const Entry& entry) { return entry.url == *selection_; });
    if (found == entries_.end())
        return false;
    // A copy, because openFolder replaces entries_ while it still uses the path passed to it.
    const Entry entry = *found;
    if (entry.kind == Kind::folder)
        openFolder(entry.url);
    else if (onActivate_)
        onActivate_(entry);
    return true;
}

void FileBrowserModel::saveTabs()
{
    // Created as an array so that an empty tab list is stored as [] and not as null, which
    // decodeTabs would reject.
    nlohmann::json stored = nlohmann::json::array();
    for (const Tab& tab : tabs_)
        stored.push_back({ { "id", uuidText(tab.id).toStdString() }, { "name", tab.name.toStdString() },
            { "path", tab.path.toStdString() } });
    defaults_.setValue(tabsKey, std::move(stored));
}

void FileBrowserModel::saveOpenFolders()
{
    // Created as an object for the same reason: readOpenFolders accepts nothing else, even when no
    // folder is remembered.
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [id, folder] : openFolders_)
        stored[uuidText(id).toStdString()] = folder.toStdString();
    defaults_.setValue(openFoldersKey, std::move(stored));
}
