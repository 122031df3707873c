#pragma once

#include "chain/ModuleStore.h"
#include "ui/chain/ChainRowStyle.h"
#include "ui/chain/PluginRow.h"

#include <QPointF>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AddPluginRow;
class ChainPanelState;
class LoopLines;
class KeyboardNavigation;
class ModuleListModel;
class ModuleListState;
class PressAction;
class QAbstractScrollArea;
class QLabel;
class QTimer;
class QVariantAnimation;
class SourcePanelState;
class ThemeColors;

// The effect-chain panel's list: the title, then a scrolling area with one
// row per slot and the Add Plugin row under them, and the loop brackets in a
// gutter right of the rows. It is bound to the chain panel's state (the
// selected slot, the Add Plugin highlight and the picker target live there),
// to the keyboard focus, and to the source panel for a preset export. The
// Add Plugin row and an empty slot's title open the picker only by setting the
// picker target.
//
// A chain may hold a million slots, so the rows are no widgets of their own:
// the rows come from a ModuleListModel, all of one height, and only those in
// view are painted, each by one stamp row drawn in its place. One live row
// (a PluginRow) stands over the slot under the pointer and takes every
// gesture there: presses, the title's double press, the switch, the buttons,
// the handle's drag, the context menu. It looks exactly like the painted rows,
// so it may stay where the pointer left it.
//
// A slot moves by dragging its handle: the rows show the order a release
// would give, sliding into place, and the chain changes once, on release
// (ModuleListState). Row frames, drag locations and brackets are all in the
// content's coordinates, which scroll with the rows. Main thread only; the
// states and the colours must outlive the list.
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

    ModuleListView(ChainPanelState& chainPanel, SourcePanelState& sourcePanel, const KeyboardNavigation& keyboard,
        const ThemeColors& colors, Options options, QWidget* parent = nullptr);
    ~ModuleListView() override;

    // The parts, for tests and pictures.
    QLabel& title() const { return *title_; }
    QAbstractScrollArea& scrollArea() const { return *scrollArea_; }
    LoopLines& loopLines() const { return *loopLines_; }
    AddPluginRow& addPluginRow() const { return *addPluginRow_; }
    ModuleListState& listState() const { return *listState_; }
    ModuleListModel& model() const { return *model_; }
    // The live row: over the slot last under the pointer, or hidden.
    PluginRow& rowUnderPointer() const { return *liveRow_; }

    // In the content's coordinates: where the slot's row stands once any
    // slide ends (none for a slot not shown), and the Add Plugin row.
    std::optional<QRect> rowFrame(const QUuid& slotID) const;
    QRect addPluginFrame() const;
    QSize contentSize() const { return contentSize_; }
    // How the slot's row is drawn now; none for a slot not shown.
    std::optional<ChainRowStyle> rowStyle(const QUuid& slotID) const;
    ChainRowStyle addPluginStyle() const;
    // The slot identifiers in the order the rows are laid out.
    std::vector<QUuid> displayedOrder() const;
    // The right inset kept free for the brackets.
    double gutterWidth() const { return gutterWidth_; }
    // The rows the view paints now, first and last (the Add Plugin row's
    // number is the slot count); last is below first before the first layout.
    std::pair<int, int> rowsInView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutRows();
    void placeRows();
    void refreshLoops();
    void refreshMarks();
    void scrollToShow(const QRect& target);
    void paintRows(QPainter& painter, const QRect& exposed);
    // Puts the live row over the slot row at `point` (viewport coordinates),
    // unless a gesture on it is under way.
    void pointAt(QPoint point);
    // pointAt without placing the rows; true when the live row changed.
    bool standOverRowAt(QPoint point);
    // Where the pointer rests over the viewport (viewport coordinates); none
    // once it has left it.
    std::optional<QPoint> restingPointer() const;
    ChainRowStyle styleOfRow(int row) const;
    QRect targetFrame(int row) const;
    // Where the row is drawn now, between its old place and its frame while it slides.
    QRect paintedFrame(int row) const;
    // The rows in view before a change of order, and where each was drawn.
    std::map<QUuid, int> drawnBeforeReset_;
    int scrollOffset() const;

    ChainPanelState& chainPanel_;
    SourcePanelState& sourcePanel_;
    const KeyboardNavigation& keyboard_;
    const ThemeColors& colors_;
    Options options_;
    ModuleListState* listState_;
    ModuleListModel* model_;
    QLabel* title_;
    QAbstractScrollArea* scrollArea_;
    // A widget without size whose origin is the content's: handle drags are
    // reported in its coordinates.
    QWidget* contentOrigin_;
    LoopLines* loopLines_;
    AddPluginRow* addPluginRow_;
    // Paints every row in view but the live one; never on screen.
    PluginRow* stampRow_;
    PluginRow* liveRow_;
    PressAction* liveRowPresses_;
    QVariantAnimation* slide_;
    // Redraws the rows in view while one of them shows its loading spinner.
    QTimer* spinnerTicks_;
    int liveRowIndex_ = 0;
    // The pointer as last seen over the viewport or the live row, global.
    std::optional<QPointF> pointer_;
    // Where sliding rows (and the Add Plugin row, under the null identifier) started.
    std::map<QUuid, int> slideStarts_;
    std::vector<ModuleStore::LoopEntry> loops_;
    std::map<int, int> lanes_;
    QSize contentSize_;
    int rowHeight_ = 0;
    int addPluginHeight_ = 0;
    int rowLeft_ = 0;
    int rowWidth_ = 0;
    double gutterWidth_ = 0;
};
