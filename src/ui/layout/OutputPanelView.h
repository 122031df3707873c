#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QMenu;
class ThemeButton;

// The bar under the columns of renders: where exports go (the output folder,
// its path shortened in the middle when it does not fit, with a context menu
// that opens it) and four buttons: "Export Selected", "Export All", "Output
// Folder" and "Settings". As the bar narrows, the path gives up its width
// first, down to the name of its last folder; then titles read as their last
// word ("Folder"), as few as must; then the path gives up the rest but its
// ends and at last all but the ellipsis; last the titles shorten as FitText
// allows, never to nothing. It holds no state of its own: the window hands in
// the folder, the two flags and the four actions. Main thread only.
class OutputPanelView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onExportSelected;
        std::function<void()> onExportAll;
        std::function<void()> onChooseFolder;
        std::function<void()> onOpenSettings;
    };

    explicit OutputPanelView(Actions actions, QWidget* parent = nullptr);

    const QString& outputFolder() const { return outputFolder_; }
    void setOutputFolder(const QString& path);
    // At least one render is selected.
    void setCanExportSelected(bool canExportSelected);
    // An export is running: both export buttons are disabled.
    void setExporting(bool isExporting);

    ThemeButton* exportSelectedButton() const { return buttons_[0]; }
    ThemeButton* exportAllButton() const { return buttons_[1]; }
    ThemeButton* outputFolderButton() const { return buttons_[2]; }
    ThemeButton* settingsButton() const { return buttons_[3]; }
    // The path as the bar shows it at its present width.
    QString shownPath() const;

    // The folder's context menu: "Show in File Manager".
    void fillFolderMenu(QMenu& menu) const;

    // The least width at which every title reads whole and the path names
    // its last folder; the second for any folder, whatever its name's length.
    int wholeTitlesWidth() const;
    int wholeTitlesWidthForAnyFolder() const;
    // The least width at which the path names its last folder and the titles
    // still read (each at least its last word).
    int readableWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // wholeTitlesWidth and readableWidth changed (another folder).
    void wholeTitlesWidthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width of the folder row and of each button, in order, at each step
    // of giving way, narrowest first; the last is every item's natural width.
    std::vector<std::vector<int>> widthSteps() const;
    void updateEnabling();
    void placeChildren();

    QString outputFolder_;
    bool canExportSelected_ = false;
    bool isExporting_ = false;
    QWidget* folderRow_;
    std::array<ThemeButton*, 4> buttons_ {};
};
