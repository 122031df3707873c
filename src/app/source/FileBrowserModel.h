#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class PreferenceStore;

// The Browser tab of the source panel: folder tabs, the folder each tab shows,
// that folder's sub-folders, sound files and documents, and the selected entry.
// It plays nothing and opens nothing itself: a sound file the keyboard
// selection reaches goes to onPreview, an activated sound file or document to
// onActivate.
//
// Paths are absolute file-system paths. Kept in the preferences under
// "fileBrowserTabs" (an array of {"id", "name", "path"}), "fileBrowserSelectedTab"
// (the tab's UUID text) and "fileBrowserOpenFolders" (UUID text → folder path);
// a key is written only when its value changes, never when the model is made.
//
// Published: tabs, selectedTabID, folder, entries and selection, each signal
// emitted only on a real change. Main thread only; the folder is listed
// synchronously.
class FileBrowserModel : public QObject {
    Q_OBJECT
public:
    struct Tab {
        QUuid id; // stored as upper-case UUID text
        QString name; // the folder's name when it was added
        QString path; // the tab's root folder
        bool operator==(const Tab&) const = default;
    };

    enum class Kind { folder, audio, project };

    struct Entry {
        QString url; // file path
        Kind kind;
        bool operator==(const Entry&) const = default;
    };

    // Reads the tabs, the selected tab and the remembered folders from
    // `defaults` (which must outlive the model) and lists the shown folder.
    explicit FileBrowserModel(PreferenceStore& defaults, QObject* parent = nullptr);

    const std::vector<Tab>& tabs() const { return tabs_; }
    const std::optional<QUuid>& selectedTabID() const { return selectedTabID_; }
    // The folder being listed; it may no longer exist.
    const std::optional<QString>& folder() const { return folder_; }
    // Folders first, then sound files and documents, each in the Finder-like
    // order of their names (case-insensitive, digit runs as numbers).
    const std::vector<Entry>& entries() const { return entries_; }
    const std::optional<QString>& selection() const { return selection_; }
    // The view and the main window select entries directly.
    void setSelection(const std::optional<QString>& selection);
    // The folder each tab showed last, by tab.
    const std::map<QUuid, QString>& openFolders() const { return openFolders_; }

    void setOnPreview(std::function<void(const QString&)> onPreview) { onPreview_ = std::move(onPreview); }
    void setOnActivate(std::function<void(const Entry&)> onActivate) { onActivate_ = std::move(onActivate); }
    // Call the installed callback; nothing without one.
    void preview(const QString& url) const;
    void activate(const Entry& entry) const;

    // One tab for the Desktop and one for the Documents folder, each only
    // when it exists, with new identifiers.
    static std::vector<Tab> defaultTabs();

    std::optional<Tab> selectedTab() const;
    // Reads the shown folder again. A folder that cannot be read lists nothing;
    // a selection that is no longer listed is cleared.
    void listFolder();
    // The shown folder is not the selected tab's root.
    bool canGoUp() const;
    void selectTab(const Tab& tab);
    // Selects the tab of that folder when there is one, else adds it at the end.
    void addTab(const QString& folderPath);
    void removeTab(const Tab& tab);
    void openFolder(const QString& folderPath);
    // Opens the parent folder with the folder just left selected.
    void goUp();
    // Moves the selection by `step` entries, stopping at either end; with no
    // selection a forward step selects the first entry, any other the last.
    void moveSelection(int step);
    // Opens a selected folder or hands a selected file to onActivate; false
    // when nothing is selected.
    bool activateSelection();

signals:
    void tabsChanged();
    void selectedTabIDChanged();
    void folderChanged();
    void entriesChanged();
    void selectionChanged();

private:
    void setSelectedTabID(const std::optional<QUuid>& id);
    void setFolder(const std::optional<QString>& folder);
    void setEntries(std::vector<Entry> entries);
    void saveTabs();
    void saveOpenFolders();
    void readOpenFolders();

    PreferenceStore& defaults_;
    std::vector<Tab> tabs_;
    std::optional<QUuid> selectedTabID_;
    std::optional<QString> folder_;
    std::vector<Entry> entries_;
    std::optional<QString> selection_;
    std::map<QUuid, QString> openFolders_;
    std::function<void(const QString&)> onPreview_;
    std::function<void(const Entry&)> onActivate_;
};
