#pragma once

#include "ui/chain/PluginRow.h"

#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AddPluginRow;
class LoopLines;
class MainState;
class ModuleListState;
class QLabel;
class QScrollArea;
class ThemeColors;
class QPropertyAnimation;

// The effect-chain panel's list: the title, then a scrolling area with one
// row per slot and the Add Plugin row under them, and the loop brackets in a
// gutter right of the rows. It is bound to the window's state: the selected
// slot, the keyboard focus, the Add Plugin highlight and the picker target
// live there. The Add Plugin row and an empty slot's title open the picker
// only by setting the picker target.
//
// A slot moves by dragging its handle: the rows show the order a release
// would give, sliding into place, and the chain changes once, on release
// (ModuleListState). Rows, drag locations and brackets are all measured in
// the content widget, which scrolls with the rows. Main thread only; the
// state and the colours must outlive the list.
class ModuleListView : public QWidget {
    Q_OBJECT
public:
    static constexpr double titleSize = 14;
    static constexpr double bottomInset = 10;
    // The rows and the gutter together are at least this wide while a loop is drawn.
    static constexpr double minimumWidthWithLoops = 200;
    static constexpr int slideMilliseconds = 120;
    static constexpr double doubleClickWindowSeconds = 0.4;

    struct Options {
        // The inset of the rows from the panel's left and right edges.
        double horizontalPadding = 10;
        // A right click anywhere in the list, rows included.
        std::function<void()> onRightClick = {};
        // The rows' clock and editor window commands (tests).
        PluginRow::Environment rowEnvironment = {};
    };

    // Off: order changes place the rows at once (tests, pictures). On by default.
    static void setAnimated(bool animated);

    ModuleListView(MainState& state, const ThemeColors& colors, Options options, QWidget* parent = nullptr);
    ~ModuleListView() override;

    // The parts, for tests and pictures.
    QLabel& title() const { return *title_; }
    QScrollArea& scrollArea() const { return *scrollArea_; }
    // The rows' parent and the coordinate space of frames, drags and brackets.
    QWidget& content() const { return *content_; }
    LoopLines& loopLines() const { return *loopLines_; }
    AddPluginRow& addPluginRow() const { return *addPluginRow_; }
    ModuleListState& listState() const { return *listState_; }
    // The slot's row; none for a slot not in the chain.
    PluginRow* row(const QUuid& slotID) const;
    // The slot identifiers in the order the rows are laid out.
    const std::vector<QUuid>& displayedOrder() const { return displayedOrder_; }
    // The right inset kept free for the brackets.
    double gutterWidth() const { return gutterWidth_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followChain();
    void layOutRows();
    void refreshLoops();
    void refreshStyles();
    void scrollToShow(const QRect& target);
    void noteRowFrame(PluginRow& row);
    PluginRow* makeRow(const std::shared_ptr<PluginModuleInstance>& slot);

    MainState& state_;
    const ThemeColors& colors_;
    Options options_;
    ModuleListState* listState_;
    QLabel* title_;
    QScrollArea* scrollArea_;
    QWidget* content_;
    LoopLines* loopLines_;
    AddPluginRow* addPluginRow_;
    std::map<QUuid, PluginRow*> rows_;
    std::map<QUuid, QRect> targetFrames_;
    std::map<QUuid, QPropertyAnimation*> slides_;
    std::vector<QUuid> displayedOrder_;
    double gutterWidth_ = 0;
    bool isLayingOut_ = false;
};
