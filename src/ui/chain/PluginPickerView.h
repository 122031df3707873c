#pragma once

#include "app/chain/PluginPickerModel.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <array>
#include <vector>

class PluginPickerList;
class PluginPickerTabChip;
class QLineEdit;
class QMenu;
class QScrollArea;
class RenameTabDialog;
class ThemeButton;

// The sheet in which the user chooses what goes into a slot: a fixed-size
// dialog opened window-modally over the main window, with a header (the title
// and Cancel), a strip of tab chips, the search field and the list of
// descriptors. Its rules are PluginPickerModel's; the view paints and
// forwards input.
//
// The keyboard stays in the search field. A filter on the field sees each key
// before the field and before Qt's focus chain: Tab and Shift+Tab switch tabs,
// Up and Down move the highlight, Return chooses the highlighted row (and
// never reaches a default button); every other key, and every key with other
// modifiers, goes on to the field.
//
// Any way out of the sheet that is not a choice (Cancel, Escape, closing the
// window) reports a cancel. The sheet never closes itself: its presenter
// closes it after a choice or a cancel. Main thread only.
class PluginPickerView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize { 560, 480 };
    static constexpr int standardInset = 16;
    static constexpr int tabBarBottom = 8;
    static constexpr int chipSpacing = 4;

    PluginPickerView(PluginPickerModel::Setup setup, QWidget* parent);
    ~PluginPickerView() override;

    PluginPickerModel& model() const { return *model_; }
    QLineEdit* searchField() const { return searchField_; }
    PluginPickerList* list() const { return list_; }
    ThemeButton* cancelButton() const { return cancelButton_; }
    PluginPickerTabChip& chip(PluginPickerModel::Tab tab) const;
    // The rename dialog while one is up.
    RenameTabDialog* renameDialog() const;

    // Loads the descriptors, opens the sheet window-modally over its parent and
    // gives the search field the keyboard.
    void present(std::vector<PluginDescriptor> plugins);

    // The menus of a row (add to or remove from each favourite list) and of a
    // favourite chip ("Rename…"); the other chips have none.
    void fillRowMenu(QMenu& menu, int row) const;
    void fillTabMenu(QMenu& menu, PluginPickerModel::Tab tab) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeTabBar();
    void showTabs();
    void followRenaming();

    PluginPickerModel* model_;
    QLineEdit* searchField_ = nullptr;
    PluginPickerList* list_ = nullptr;
    ThemeButton* cancelButton_ = nullptr;
    QScrollArea* tabBar_ = nullptr;
    std::array<PluginPickerTabChip*, PluginPickerModel::allTabs.size()> chips_ {};
    QPointer<RenameTabDialog> renameDialog_;
};

// One chip of the picker's tab strip: the tab's label on one line on a rounded
// face. The current tab's chip stands out: a favourite list's light with dark
// text, another tab's raised. The others lie flat on the dark control grey,
// a favourite list's outlined, so that no chip but the current one looks
// pressed. Never takes the keyboard focus.
class PluginPickerTabChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double paddingX = 10;
    static constexpr double paddingY = 5;
    static constexpr double cornerRadius = 4;

    PluginPickerTabChip(PluginPickerModel::Tab tab, QWidget* parent = nullptr);

    PluginPickerModel::Tab tab() const { return tab_; }
    void setCurrent(bool current);
    bool isCurrent() const { return isCurrent_; }
    QColor textColor() const;
    QColor faceColor() const;
    // The 1-point outline; transparent for none.
    QColor edgeColor() const;

    QSize sizeHint() const override;

signals:
    void menuRequested(const QPoint& globalPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PluginPickerModel::Tab tab_;
    bool isCurrent_ = false;
};
