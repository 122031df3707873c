#pragma once

#include "chain/PluginDescriptor.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FavoritesStore;
class PreferenceStore;

// The rules of the plug-in picker sheet, without its widgets: the descriptors
// offered for one kind of slot, narrowed by a tab (everything, one format or
// one of three favourite lists) and by a search text; the highlighted row that
// Return chooses; the keys the sheet takes for itself; and the editing of the
// favourite lists. As a list model its rows are the visible descriptors.
//
// The visible rows are worked out again whenever something they depend on
// changes (the descriptors, the tab, the search text, the favourite lists).
// When their sequence of identifiers changes, the highlight goes back to the
// first row, even when the highlighted row is still visible.
//
// The model never closes the sheet: it reports a choice or a cancel through
// its callbacks. Main thread only.
class PluginPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    // In the order of the tab bar and of Tab cycling.
    enum class Tab { all, mod, au, vst3, fav1, fav2, fav3 };
    static constexpr std::array allTabs { Tab::all, Tab::mod, Tab::au, Tab::vst3, Tab::fav1, Tab::fav2, Tab::fav3 };

    // What a key press in the search field does.
    enum class KeyAction { none, nextTab, previousTab, chooseHighlighted, highlightNext, highlightPrevious };
    struct KeyDecision {
        bool consumed = false; // false: the key goes on to the search field
        KeyAction action = KeyAction::none;

        bool operator==(const KeyDecision&) const = default;
    };

    enum Role {
        nameRole = Qt::DisplayRole,
        manufacturerRole = Qt::UserRole + 1,
        // "AU", "VST3" or "MOD"; empty while a format tab is current.
        badgeRole,
        isHighlightedRole,
    };

    struct Setup {
        PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect;
        // The preference that remembers the tab ("pluginPickerTab", "instrumentPickerTab").
        std::string tabKey;
        FavoritesStore& favorites;
        std::function<void(const PluginDescriptor&)> onSelect;
        std::function<void()> onCancel;
        // PreferenceStore::shared() when none.
        PreferenceStore* preferences = nullptr;
    };

    explicit PluginPickerModel(Setup setup, QObject* parent = nullptr);

    // The tab's text as stored.
    static QString rawValue(Tab tab);
    // None for any text that is not one of the seven raw values.
    static std::optional<Tab> tabFromRawValue(const QString& text);
    static bool isFavoriteTab(Tab tab);
    // The favourite list a favourite tab shows (0…2); none for the other tabs.
    static std::optional<int> favoriteList(Tab tab);

    // What a key press does, from its key and modifiers while the sheet is up.
    // The keypad and group-switch flags are ignored. While a favourite list is
    // being renamed every key goes on.
    static KeyDecision decideKey(int key, Qt::KeyboardModifiers modifiers, bool isRenaming);

    PluginDescriptor::Kind kind() const { return setup_.kind; }
    // "Choose an Instrument" or "Choose a Plugin".
    QString title() const;
    FavoritesStore& favorites() const { return setup_.favorites; }

    // Every descriptor offered for the kind, in the catalogue's order; loaded
    // once each time the sheet is shown.
    const std::vector<PluginDescriptor>& plugins() const { return plugins_; }
    void setPlugins(std::vector<PluginDescriptor> plugins);

    // The stored tab value; a value that is none of the seven counts as "all"
    // everywhere and stays stored until the user picks a tab.
    const QString& tabRaw() const { return tabRaw_; }
    Tab currentTab() const;
    // "All", "MOD", "AU", "VST3", or the favourite list's name.
    QString tabLabel(Tab tab) const;
    // Format badges show on every tab but the three format tabs.
    bool showsBadges() const;

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // The descriptors shown now, in the catalogue's order.
    std::vector<PluginDescriptor> visiblePlugins() const;
    const std::optional<std::string>& highlightedID() const { return highlightedID_; }
    // The row of the highlighted descriptor; none when nothing is highlighted.
    std::optional<int> highlightedRow() const;
    const PluginDescriptor& pluginAt(int row) const;

    void selectTab(Tab tab);
    // One tab on (+1) or back (-1), wrapping both ways.
    void cycleTab(int step);
    // One row down (+1) or up (-1), held at the first and last rows.
    void moveHighlight(int step);
    // Decides the key and does what it says; true when the key was consumed.
    bool handleKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // A row was clicked: the descriptor is chosen at once; the highlight stays.
    void choose(int row);
    void cancel();

    // ---- Favourite lists

    // The row menu's item for list 0…2: "Remove from <name>" when the
    // descriptor is on the list, else "Add to <name>". Plain text.
    QString favoriteItemTitle(const std::string& id, int list) const;
    void toggleFavorite(const std::string& id, int list);

    // The list whose name is being edited; none while no rename dialog is up.
    const std::optional<int>& renamingSlot() const { return renamingSlot_; }
    const QString& renameText() const { return renameText_; }
    // The rename dialog opens holding the list's current name.
    void beginRename(int list);
    // Cut to the name limit as the user sees characters.
    void setRenameText(const QString& text);
    // Renames the list (the store trims and falls back to the default name),
    // then closes the dialog.
    void commitRename();
    void cancelRename();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void tabChanged();
    // A favourite list's name changed: the chips' labels.
    void tabLabelsChanged();
    void searchTextChanged();
    // The highlight moved to another row, or to none.
    void highlightChanged();
    void renamingChanged();
    void renameTextChanged();

private:
    // Works out the visible rows; when their identifiers changed, announces
    // the new rows and puts the highlight on the first.
    void updateVisibleRows();
    bool passesTab(const PluginDescriptor& plugin, Tab tab, const std::vector<std::string>* favoriteIDs) const;
    bool passesSearch(size_t index) const;
    void setHighlightedID(std::optional<std::string> id);
    void setTabRaw(const QString& raw);

    Setup setup_;
    PreferenceStore& preferences_;
    std::vector<PluginDescriptor> plugins_;
    // The searchable texts of `plugins_`, made once per load.
    QStringList names_;
    QStringList manufacturers_;
    QString tabRaw_;
    QString searchText_;
    // Indices into `plugins_` of the visible rows.
    std::vector<size_t> visibleRows_;
    std::optional<std::string> highlightedID_;
    std::optional<int> renamingSlot_;
    QString renameText_;
};
