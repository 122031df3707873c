/*
 * Narrows the loaded descriptors to rows by tab and search text, and turns key presses into tab
 * changes, highlight moves or a choice. setPlugins fills plugins_ and two text lists that share
 * its indices; visibleRows_ holds indices into all three, and a view's row is a position in
 * visibleRows_. Search edits, tab changes and the favourites store's signal end in
 * updateVisibleRows, which resets the model when the indices differ and then highlights the first
 * row. The highlight is kept as an identifier and the tab as its stored text, so both are looked
 * up again when used.
 */
#include "app/chain/PluginPickerModel.h"

#include "catalogue/FavoritesStore.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

namespace {

using Tab = PluginPickerModel::Tab;
using KeyAction = PluginPickerModel::KeyAction;

constexpr int tabCount = static_cast<int>(PluginPickerModel::allTabs.size());

QString storedTab(const PreferenceStore& preferences, const std::string& key)
{
    // A missing preference gives "all", while a value that is not text gives an empty string. The
    // empty string differs from "all", so picking the All tab then still counts as a change and
    // overwrites the odd value.
    const std::optional<nlohmann::json> value = preferences.value(key);
    if (!value)
        return PluginPickerModel::rawValue(Tab::all);
    // Text that is not a tab, or a value that is not text at all, counts as
    // "all" and stays stored.
    return value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// None for the "all" and favourite tabs. Callers also use that as the test for whether a format
// tab is current.
std::optional<PluginDescriptor::Format> tabFormat(Tab tab)
{
    switch (tab) {
    case Tab::mod:
        return PluginDescriptor::Format::module;
    case Tab::au:
        return PluginDescriptor::Format::au;
    case Tab::vst3:
        return PluginDescriptor::Format::vst3;
    default:
        return std::nullopt;
    }
}

QString badge(PluginDescriptor::Format format)
{
    return QString::fromLatin1(rawValue(format).data(), static_cast<qsizetype>(rawValue(format).size()));
}

} // namespace

// Members are initialised in the order the class declares them: preferences_ and tabRaw_ read
// setup_, so setup_ has to stay declared before both. The favourites and preference stores are
// held by reference and must outlive the model.
PluginPickerModel::PluginPickerModel(Setup setup, QObject* parent)
    : QAbstractListModel(parent)
    , setup_(std::move(setup))
    , preferences_(setup_.preferences ? *setup_.preferences : PreferenceStore::shared())
    , tabRaw_(storedTab(preferences_, setup_.tabKey))
{
    connect(&setup_.favorites, &FavoritesStore::pluginIDsChanged, this, &PluginPickerModel::updateVisibleRows);
    connect(&setup_.favorites, &FavoritesStore::namesChanged, this, &PluginPickerModel::tabLabelsChanged);
}

QString PluginPickerModel::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::all:
        return QStringLiteral("all");
    case Tab::mod:
        return QStringLiteral("mod");
    case Tab::au:
        return QStringLiteral("au");
    case Tab::vst3:
        return QStringLiteral("vst3");
    case Tab::fav1:
        return QStringLiteral("fav1");
    case Tab::fav2:
        return QStringLiteral("fav2");
    case Tab::fav3:
        return QStringLiteral("fav3");
    }
    return {};
}

// The comparison is exact, letter case included: "au" gives the AU tab, "AU" gives none.
std::optional<Tab> PluginPickerModel::tabFromRawValue(const QString& text)
{
    for (Tab tab : allTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

bool PluginPickerModel::isFavoriteTab(Tab tab)
{
    return favoriteList(tab).has_value();
}

std::optional<int> PluginPickerModel::favoriteList(Tab tab)
{
    switch (tab) {
    case Tab::fav1:
        return 0;
    case Tab::fav2:
        return 1;
    case Tab::fav3:
        return 2;
    default:
        return std::nullopt;
    }
}

PluginPickerModel::KeyDecision PluginPickerModel::decideKey(int key, Qt::KeyboardModifiers modifiers, bool isRenaming)
{
    // The rename dialog's field and buttons get every key.
    if (isRenaming)
        return {};
    // The keypad and group-switch flags say where a key is, not what is held.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Tab is taken bare or with Shift alone; Ctrl+Tab, for instance, is left unconsumed.
    if (key == Qt::Key_Tab) {
        if (held == Qt::NoModifier)
            return { true, KeyAction::nextTab };
        if (held == Qt::ShiftModifier)
            return { true, KeyAction::previousTab };
        return {};
    }
    // Shift+Tab arrives as Backtab, with or without Shift as the platform has it.
    if (key == Qt::Key_Backtab) {
        if (held == Qt::NoModifier || held == Qt::ShiftModifier)
            return { true, KeyAction::previousTab };
        return {};
    }
    // From here on a held modifier lets the key through, so Shift+Return is not a choice. On macOS
    // Qt sets the keypad flag on the arrow keys; without the mask above, Up and Down would leave
    // here too.
    if (held != Qt::NoModifier)
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return { true, KeyAction::chooseHighlighted };
    case Qt::Key_Down:
        return { true, KeyAction::highlightNext };
    case Qt::Key_Up:
        return { true, KeyAction::highlightPrevious };
    default:
        return {};
    }
}

QString PluginPickerModel::title() const
{
    return setup_.kind == PluginDescriptor::Kind::instrument ? QStringLiteral("Choose an Instrument")
                                                             : QStringLiteral("Choose a Plugin");
}

void PluginPickerModel::setPlugins(std::vector<PluginDescriptor> plugins)
{
    beginResetModel();
    plugins_ = std::move(plugins);
    // names_ and manufacturers_ must stay parallel to plugins_: entry i of each belongs to
    // descriptor i, which data and passesSearch rely on.
    names_.clear();
    manufacturers_.clear();
    names_.reserve(static_cast<qsizetype>(plugins_.size()));
    manufacturers_.reserve(static_cast<qsizetype>(plugins_.size()));
    for (const PluginDescriptor& plugin : plugins_) {
        names_.append(QString::fromStdString(plugin.name));
        manufacturers_.append(QString::fromStdString(plugin.manufacturer));
    }
    // The old indices refer to the previous descriptors and could lie past the end of the new
    // ones. Clearing them inside the reset also makes updateVisibleRows see any non-empty result
    // as a change.
    visibleRows_.clear();
    endResetModel();
    // A fresh load always starts on the first row.
    updateVisibleRows();
    // Needed when no row passes the filters: updateVisibleRows then compares empty with empty and
    // returns early, leaving the previous highlight in place. In other cases this sets the same
    // identifier again and does nothing.
    setHighlightedID(visibleRows_.empty() ? std::nullopt : std::optional(plugins_[visibleRows_.front()].id));
}

Tab PluginPickerModel::currentTab() const
{
    return tabFromRawValue(tabRaw_).value_or(Tab::all);
}

QString PluginPickerModel::tabLabel(Tab tab) const
{
    if (const std::optional<int> list = favoriteList(tab))
        return setup_.favorites.names().value(*list);
    switch (tab) {
    case Tab::all:
        return QStringLiteral("All");
    case Tab::mod:
        return QStringLiteral("MOD");
    case Tab::au:
        return QStringLiteral("AU");
    case Tab::vst3:
        return QStringLiteral("VST3");
    default:
        return {};
    }
}

bool PluginPickerModel::showsBadges() const
{
    return !tabFormat(currentTab());
}

void PluginPickerModel::setSearchText(const QString& text)
{
    if (!setIfChanged(searchText_, text))
        return;
    // Sent before the rows are worked out, so a directly connected listener still reads the old
    // rows here.
    emit searchTextChanged();
    updateVisibleRows();
}

std::vector<PluginDescriptor> PluginPickerModel::visiblePlugins() const
{
    std::vector<PluginDescriptor> visible;
    visible.reserve(visibleRows_.size());
    for (size_t index : visibleRows_)
        visible.push_back(plugins_[index]);
    return visible;
}

std::optional<int> PluginPickerModel::highlightedRow() const
{
    if (!highlightedID_)
        return std::nullopt;
    // A linear search, since only the identifier is stored. It finds nothing while the rows are
    // being replaced and the old identifier is not among the new ones.
    for (size_t row = 0; row < visibleRows_.size(); ++row) {
        if (plugins_[visibleRows_[row]].id == *highlightedID_)
            return static_cast<int>(row);
    }
    return std::nullopt;
}

const PluginDescriptor& PluginPickerModel::pluginAt(int row) const
{
    // The row must be in range: at() throws std::out_of_range otherwise, also for a negative row,
    // which the cast turns into a huge index.
    return plugins_[visibleRows_.at(static_cast<size_t>(row))];
}

void PluginPickerModel::selectTab(Tab tab)
{
    // The stored texts are compared, not the tabs, so choosing All over an unrecognised stored
    // value replaces that value.
    setTabRaw(rawValue(tab));
}

void PluginPickerModel::cycleTab(int step)
{
    const int index = static_cast<int>(currentTab());
    // The remainder of a negative number is negative or zero in C++, hence the second addition.
    // From the first tab, step -1 gives (-1 + 7) % 7 = 6, the last tab; from the last, step +1
    // gives 7 % 7 = 0. The enum values must match the positions in allTabs.
    setTabRaw(rawValue(allTabs[static_cast<size_t>(((index + step) % tabCount + tabCount) % tabCount)]));
}

void PluginPickerModel::moveHighlight(int step)
{
    // Without rows the upper bound below would be -1, and std::clamp is undefined when the upper
    // bound is less than the lower.
    if (visibleRows_.empty())
        return;
    const int last = static_cast<int>(visibleRows_.size()) - 1;
    // With five rows and row 4 highlighted, +1 gives 5, which is held at 4. No highlight counts as
    // row 0, so +1 goes to row 1.
    const int row = std::clamp(highlightedRow().value_or(0) + step, 0, last);
    setHighlightedID(pluginAt(row).id);
}

bool PluginPickerModel::handleKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const KeyDecision decision = decideKey(key, modifiers, renamingSlot_.has_value());
    switch (decision.action) {
    case KeyAction::none:
        break;
    case KeyAction::nextTab:
        cycleTab(1);
        break;
    case KeyAction::previousTab:
        cycleTab(-1);
        break;
    case KeyAction::chooseHighlighted:
        // With nothing highlighted no choice is made, yet the key is still reported as consumed
        // and does not reach the search field.
        if (const std::optional<int> row = highlightedRow())
            choose(*row);
        break;
    case KeyAction::highlightNext:
        moveHighlight(1);
        break;
    case KeyAction::highlightPrevious:
        moveHighlight(-1);
        break;
    }
    // Reads the local decision rather than a member, because choose may have ended this model's
    // life.
    return decision.consumed;
}

void PluginPickerModel::choose(int row)
{
    // The range check keeps pluginAt from throwing, for example when a row number dates from
    // before a filter change.
    if (row < 0 || row >= rowCount() || !setup_.onSelect)
        return;
    // A copy: the callback closes the sheet, and this model with it.
    const PluginDescriptor chosen = pluginAt(row);
    // Has to stay the last use of this object in the method, for the reason given above.
    setup_.onSelect(chosen);
}

void PluginPickerModel::cancel()
{
    if (setup_.onCancel)
        setup_.onCancel();
}

// ---- Favourite lists

QString PluginPickerModel::favoriteItemTitle(const std::string& id, int list) const
{
    const QString name = setup_.favorites.names().value(list);
    return setup_.favorites.contains(id, list) ? QStringLiteral("Remove from ") + name : QStringLiteral("Add to ") + name;
}

void PluginPickerModel::toggleFavorite(const std::string& id, int list)
{
    // The store announces the change, and the rows follow.
    setup_.favorites.toggle(id, list);
}

void PluginPickerModel::beginRename(int list)
{
    if (list < 0 || list >= FavoritesStore::listCount)
        return;
    // Set before renamingChanged, so a dialog that opens on that signal already finds the name to
    // edit.
    setRenameText(setup_.favorites.names().value(list));
    if (setIfChanged(renamingSlot_, list))
        emit renamingChanged();
}

void PluginPickerModel::setRenameText(const QString& text)
{
    if (setIfChanged(renameText_, firstCharacters(text, FavoritesStore::maxNameLength)))
        emit renameTextChanged();
}

void PluginPickerModel::commitRename()
{
    if (!renamingSlot_)
        return;
    // Must come before cancelRename, which empties renamingSlot_. The edited text stays behind
    // until the next beginRename replaces it.
    setup_.favorites.rename(*renamingSlot_, renameText_);
    cancelRename();
}

void PluginPickerModel::cancelRename()
{
    if (setIfChanged(renamingSlot_, std::nullopt))
        emit renamingChanged();
}

// ---- The rows

int PluginPickerModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(visibleRows_.size());
}

QVariant PluginPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Row to descriptor: with visibleRows_ holding 2 and 5, row 1 reads entry 5 of plugins_,
    // names_ and manufacturers_.
    const size_t plugin = visibleRows_[static_cast<size_t>(index.row())];
    switch (role) {
    case nameRole:
        return names_[static_cast<qsizetype>(plugin)];
    case manufacturerRole:
        return manufacturers_[static_cast<qsizetype>(plugin)];
    case badgeRole:
        return showsBadges() ? badge(plugins_[plugin].format) : QString();
    case isHighlightedRole:
        return highlightedID_ && plugins_[plugin].id == *highlightedID_;
    default:
        return {};
    }
}

// ---- Private

bool PluginPickerModel::passesTab(const PluginDescriptor& plugin, Tab tab,
    const std::vector<std::string>* favoriteIDs) const
{
    if (const std::optional<PluginDescriptor::Format> format = tabFormat(tab))
        return plugin.format == *format;
    // A null list lets nothing through, so a favourite tab without a list in the store shows no
    // rows.
    if (isFavoriteTab(tab))
        return favoriteIDs && std::find(favoriteIDs->begin(), favoriteIDs->end(), plugin.id) != favoriteIDs->end();
    return true;
}

bool PluginPickerModel::passesSearch(size_t index) const
{
    // Letter case is ignored, accents are not, and the text is not trimmed. The
    // manufacturer is asked only when the name does not hold it.
    if (searchText_.isEmpty())
        return true;
    const auto row = static_cast<qsizetype>(index);
    return names_[row].contains(searchText_, Qt::CaseInsensitive)
        || manufacturers_[row].contains(searchText_, Qt::CaseInsensitive);
}

void PluginPickerModel::updateVisibleRows()
{
    const Tab tab = currentTab();
    // Points into the store's own lists, so it is used within this call and not kept.
    const std::vector<std::string>* favoriteIDs = nullptr;
    if (const std::optional<int> list = favoriteList(tab)) {
        const auto& lists = setup_.favorites.pluginIDs();
        if (static_cast<size_t>(*list) < lists.size())
            favoriteIDs = &lists[static_cast<size_t>(*list)];
    }
    std::vector<size_t> rows;
    rows.reserve(plugins_.size());
    // Walking plugins_ from the front keeps the indices ascending, so the rows follow the loaded
    // order and two results can be compared element by element.
    for (size_t index = 0; index < plugins_.size(); ++index) {
        if (passesTab(plugins_[index], tab, favoriteIDs) && passesSearch(index))
            rows.push_back(index);
    }
    // The descriptors stay put while the sheet is up, so equal indices are
    // equal identifiers.
    if (rows == visibleRows_)
        return;
    // A filter changes the rows wholesale: one reset costs less than the
    // removals and insertions it stands for.
    beginResetModel();
    visibleRows_ = std::move(rows);
    endResetModel();
    // Comes after the reset has ended, because setHighlightedID builds model indices from the new
    // rows and emits dataChanged for them.
    setHighlightedID(visibleRows_.empty() ? std::nullopt : std::optional(plugins_[visibleRows_.front()].id));
}

void PluginPickerModel::setHighlightedID(std::optional<std::string> id)
{
    // Looked up before the identifier changes, since afterwards the old row can no longer be
    // found. Moving from row 0 to row 1 announces both, one to lose its mark and one to gain it;
    // after a reset that dropped the old descriptor, only the new row is announced.
    const std::optional<int> before = highlightedRow();
    if (!setIfChanged(highlightedID_, std::move(id)))
        return;
    const QVector<int> roles { isHighlightedRole };
    if (before)
        emit dataChanged(index(*before), index(*before), roles);
    if (const std::optional<int> after = highlightedRow())
        emit dataChanged(index(*after), index(*after), roles);
    emit highlightChanged();
}

void PluginPickerModel::setTabRaw(const QString& raw)
{
    // Read before tabRaw_ changes, because showsBadges depends on it. If every descriptor is an AU
    // one, going from All to AU leaves the rows equal and causes no reset, so the badges vanish
    // only through the dataChanged at the end.
    const bool hadBadges = showsBadges();
    if (!setIfChanged(tabRaw_, raw))
        return;
    // Stored before tabChanged goes out, so a directly connected listener that reads the
    // preference finds the new tab, though the rows are still the old ones.
    preferences_.setValue(setup_.tabKey, raw.toStdString());
    emit tabChanged();
    updateVisibleRows();
    // Rows that stayed as they were may still gain or lose their badges.
    if (showsBadges() != hadBadges && rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), { badgeRole });
}
