#pragma once

#include "app/columns/RenderSelection.h"
#include "app/export/DraggedFile.h"
#include "engine/SoundItem.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class KeyboardNavigation;
class QDrag;
class QMenu;
class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;
class RenderColumns;
class RenderExport;
class SoundColumnList;
class SoundRowDelegate;
class ThemeButton;
class ThemeColors;

// The panel of renders: one 220-point column per generation, side by side in
// a strip that scrolls horizontally, each a list of its renders over an
// "Export Column" button; with no columns, a hint. It shows the window's
// columns and selection (RenderColumns) and the keyboard focus
// (KeyboardNavigation), and changes them only through the render selection
// rules and the exports' drag operations (RenderExport).
//
// The strip follows the selection (eased over 0.25 s) and a newly added
// column (0.3 s, once it is laid out); tests switch the easing off.
//
// A drag writes the renders' files first, then offers them as local file URLs
// with the application's internal type, as a copy only. Main thread only.
class SoundColumnsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 220;
    static constexpr int separatorWidth = 1;
    // Each further file's icon in the drag picture sits this far right and down.
    static constexpr int dragIconStep = 4;
    static constexpr int dragIconSide = 32;

    // What the panel calls in the window; each may be empty.
    struct Actions {
        std::function<void(const SoundItem&)> onSelect; // play it
        std::function<void()> onEvolve;
        // A column's rectangle in the window's coordinates, and its index.
        std::function<void(const QRect&, int)> onColumnFrame;
        std::function<void(const std::vector<SoundItem>&)> onExportColumn;
        std::function<void(const SoundItem&)> onApplyToChain;
    };

    // How a drag ran: the action the target chose, and whether the drop
    // landed on a widget of this application.
    struct DragOutcome {
        Qt::DropAction action = Qt::IgnoreAction;
        bool droppedInApplication = false;
    };
    // Runs the prepared drag; the real one is QDrag::exec with Copy only.
    using DragRunner = std::function<DragOutcome(QDrag&)>;

    SoundColumnsView(RenderColumns& renderColumns, RenderExport& renderExport, KeyboardNavigation& keyboard,
        const ThemeColors& colors, Actions actions, QWidget* parent = nullptr, RenderSelection::Clock clock = {});
    ~SoundColumnsView() override;

    RenderSelection& selection() { return *selection_; }
    void setAnimated(bool animated);
    void setDragRunner(DragRunner runner);

    int columnCount() const { return static_cast<int>(columns_.size()); }
    SoundColumnList* list(int column) const;
    ThemeButton* exportButton(int column) const;
    QScrollArea* strip() const { return strip_; }

    // The row's menu: "Apply to Chain", and the file-manager item while the
    // render's exported file exists.
    void fillRowMenu(QMenu& menu, const SoundItem& render);
    // The picture a drag of `count` files shows: file icons fanned out.
    static QPixmap dragPixmap(int count, qreal devicePixelRatio = 1.0);
    // The strip's scroll position that shows the column with the least
    // scrolling; the present one when it is visible.
    int scrollTargetFor(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column;

    void syncColumns();
    void syncSelection();
    void syncFocus();
    void redrawRows();
    void selectedSoundDidChange();
    void revealLastColumn();
    void scrollStripTo(int value, int milliseconds);
    void reportColumnFrames();
    void beginDrag(const QUuid& render);
    void openRowMenu(const QUuid& render, const QPoint& globalPoint);

    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    KeyboardNavigation& keyboard_;
    const ThemeColors& colors_;
    Actions actions_;
    RenderSelection* selection_;
    DragRunner dragRunner_;
    bool animated_ = true;
    SoundRowDelegate* delegate_;
    QStackedLayout* stack_;
    QWidget* hint_;
    QScrollArea* strip_;
    QWidget* content_;
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<QRect> reportedFrames_;
    QPointer<QPropertyAnimation> scrollAnimation_;
};
