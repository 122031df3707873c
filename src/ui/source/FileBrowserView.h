#pragma once

#include "app/source/FileBrowserModel.h"
#include "app/source/FileBrowserTaps.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class FileBrowserEntryModel;
class FileBrowserList;
class FileBrowserTabModel;
class QAbstractButton;
class QDrag;
class QLabel;
class QMenu;

// The source panel's browser: a narrow column with the Up and Add buttons
// over the folder tabs, and the listing of the shown folder in a sunken well.
// Everything shown lives in FileBrowserModel; the view reads no folder
// itself, but has the model list its folder again whenever it is shown. A tap
// follows FileBrowserTaps; a sound row drags its file out as a copy.
//
// Rows and tabs have context menus; a right press on a row selects it before
// its menu opens, one on a tab selects nothing. A changed selection is
// scrolled into view by the least amount. Main thread only.
class FileBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;
    static constexpr int columnSpacing = 8;
    static constexpr int tabColumnWidth = 64;
    static constexpr int listMargin = 4;
    static constexpr double wellRadius = 6;

    static inline const QString noTabsHint = QStringLiteral("Add a folder to browse");
    static inline const QString emptyFolderHint = QStringLiteral("No sounds or systems here");
    static inline const QString moveToSamplerTitle = QStringLiteral("Move Sample to Sampler");

    // What the view calls in the window; each may be empty.
    struct Actions {
        std::function<void(const QUrl&)> onMoveToSampler;
        // A right press anywhere in the view, before any menu.
        std::function<void()> onRightClick;
        // Any press inside the view, before what it does.
        std::function<void()> onPress;
    };

    // Runs the prepared drag; the real one is QDrag::exec with Copy only.
    using DragRunner = std::function<void(QDrag&)>;
    // Shows a filled context menu at a global point; the real one is QMenu::exec.
    using MenuRunner = std::function<void(QMenu&, const QPoint&)>;

    // `clock` times double taps; the steady clock when none is given. The
    // model must outlive the view.
    FileBrowserView(FileBrowserModel& model, Actions actions, QWidget* parent = nullptr,
        FileBrowserTaps::Clock clock = {});

    // The browser has the keyboard focus: the selected row is tinted blue.
    void setFocused(bool focused);
    void setDragRunner(DragRunner runner);
    void setMenuRunner(MenuRunner runner);

    void handleTap(const FileBrowserModel::Entry& entry);
    // The folder panel; a chosen folder becomes (or selects) a tab.
    void chooseFolderToAdd();
    // The drag of a sound row, run to its end.
    void dragFile(const QString& path, const QPixmap& picture, const QPoint& hotSpot);

    void fillRowMenu(QMenu& menu, const FileBrowserModel::Entry& entry);
    void fillTabMenu(QMenu& menu, const FileBrowserModel::Tab& tab);

    QAbstractButton& upButton() const { return *up_; }
    QAbstractButton& addButton() const { return *add_; }
    FileBrowserList& tabList() const { return *tabList_; }
    FileBrowserList& entryList() const { return *entryList_; }
    // The hint over the listing; empty when none shows.
    QString hint() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTabs();
    void showHint();
    void revealSelection();
    void beginRowDrag(int row, const QPoint& pressPoint);
    void openRowMenu(int row, const QPoint& globalPoint);
    void openTabMenu(int row, const QPoint& globalPoint);
    void runMenu(QMenu& menu, const QPoint& globalPoint);

    FileBrowserModel& model_;
    Actions actions_;
    FileBrowserTaps taps_;
    DragRunner dragRunner_;
    MenuRunner menuRunner_;
    FileBrowserEntryModel* entries_;
    FileBrowserTabModel* tabs_;
    QAbstractButton* up_;
    QAbstractButton* add_;
    FileBrowserList* tabList_;
    FileBrowserList* entryList_;
    QLabel* hint_;
    bool listingChanged_ = false;
};
