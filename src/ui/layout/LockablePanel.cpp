/*
 * Wraps a content widget in a panel that shows a lock mark over its top right corner and offers
 * the lock in a context menu. The lock state is not stored here: isLocked() and setLocked() go
 * through the binding, and lockChanged() brings the mark in line with it. addPanelLockItem() finds
 * the panel by climbing the parents, so a widget inside can put the same toggle in a menu of its
 * own.
 */
#include "ui/layout/LockablePanel.h"

#include "app/services/RevealService.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {

// The symbol is drawn in a square a little larger than its 11-point text
// size, so that its ink stands as tall as the text's.
constexpr int markSymbolSide = 14;
constexpr int markPadding = 8;
constexpr int menuIconSize = 16;

class LockMark : public QWidget {
public:
    explicit LockMark(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(markSymbolSide + 2 * markPadding, markSymbolSide + 2 * markPadding);
        setToolTip(LockablePanel::lockedToolTip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSymbol(painter, QStringLiteral("lock.fill"),
            QRectF(markPadding, markPadding, markSymbolSide, markSymbolSide), ThemePalette::secondaryText);
    }
};

} // namespace

LockablePanel::LockablePanel(QWidget* content, PanelLockBinding lock, QWidget* parent)
    : QWidget(parent)
    , content_(content)
    , lockMark_(new LockMark(this))
    , lock_(std::move(lock))
{
    // Takes ownership of the content. Changing the parent hides a widget, hence show(); it also
    // stacks the content above the mark, which lockChanged() raises again.
    content_->setParent(this);
    content_->show();
    lockChanged();
}

bool LockablePanel::isLocked() const
{
    // Without a getter the panel counts as unlocked.
    return lock_.get && lock_.get();
}

void LockablePanel::setLocked(bool locked)
{
    if (lock_.set)
        lock_.set(locked);
    // Reads the state back through the binding, so the mark shows what was really stored, not what
    // was asked for.
    lockChanged();
}

void LockablePanel::lockChanged()
{
    lockMark_->setVisible(isLocked());
    lockMark_->raise();
}

void LockablePanel::setFileToShow(std::optional<QString> file)
{
    fileToShow_ = std::move(file);
}

void LockablePanel::fillContextMenu(QMenu& menu)
{
    if (fileToShow_) {
        QAction* show = menu.addAction(symbolIcon(QStringLiteral("folder"), menuIconSize, ThemePalette::text),
            showInFileManagerTitle);
        // The path is copied into the action, so a later setFileToShow() does not alter an open
        // menu.
        connect(show, &QAction::triggered, this, [file = *fileToShow_] { showFileInFileManager(file); });
        menu.addSeparator();
    }
    addPanelLockItem(menu, this);
}

void LockablePanel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    fillContextMenu(menu);
    menu.exec(event->globalPos());
}

void LockablePanel::resizeEvent(QResizeEvent*)
{
    content_->setGeometry(rect());
    placeLockMark();
}

void LockablePanel::placeLockMark()
{
    lockMark_->move(width() - lockMark_->width(), 0);
    lockMark_->raise();
}

// The search starts at `widget` itself, so a panel finds itself, and the innermost of nested
// panels wins.
LockablePanel* enclosingLockablePanel(QWidget* widget)
{
    for (QWidget* each = widget; each != nullptr; each = each->parentWidget()) {
        if (auto* panel = qobject_cast<LockablePanel*>(each))
            return panel;
    }
    return nullptr;
}

QAction* addPanelLockItem(QMenu& menu, QWidget* widget)
{
    LockablePanel* panel = enclosingLockablePanel(widget);
    if (panel == nullptr)
        return nullptr;
    QAction* toggle
        = menu.addAction(symbolIcon(QStringLiteral("lock"), menuIconSize, ThemePalette::text), LockablePanel::lockTitle);
    toggle->setCheckable(true);
    toggle->setChecked(panel->isLocked());
    // Flips the state as it is when triggered, not as it was when the menu was filled. The guard
    // covers a panel deleted in the meantime.
    QObject::connect(toggle, &QAction::triggered, panel, [guarded = QPointer(panel)] {
        if (guarded)
            guarded->setLocked(!guarded->isLocked());
    });
    return toggle;
}
