#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// The lock flag of a lockable panel. The window owns it; the panel and the
// menu items inside it read and write it through these.
struct PanelLockBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// A panel that can be locked so that opening a system leaves it as it is.
// While locked it shows a lock mark in its top trailing corner. Its whole
// area takes the context click: the menu offers "Show in File Manager" when
// the panel has a file, then the lock toggle. Views inside the panel end
// their own context menus with the same toggle (addPanelLockItem). Main
// thread only.
class LockablePanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString lockTitle = QStringLiteral("Lock Panel When Opening a System");
    static inline const QString lockedToolTip = QStringLiteral("Locked: opening a system leaves this panel as it is");

    // Takes `content` as its child, filling the panel.
    LockablePanel(QWidget* content, PanelLockBinding lock, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    bool isLocked() const;
    // Through the binding; the mark follows at once.
    void setLocked(bool locked);
    // Shows or hides the mark after the window changed the flag itself.
    void lockChanged();

    // A file the panel can show in the file manager; none for none.
    void setFileToShow(std::optional<QString> file);
    const std::optional<QString>& fileToShow() const { return fileToShow_; }

    // Appends the panel's own menu to `menu`.
    void fillContextMenu(QMenu& menu);

    // The lock mark, for looks and tests; hidden while unlocked.
    QWidget* lockMark() const { return lockMark_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLockMark();

    QWidget* content_;
    QWidget* lockMark_;
    PanelLockBinding lock_;
    std::optional<QString> fileToShow_;
};

// The nearest lockable panel around `widget` (itself included), or none.
LockablePanel* enclosingLockablePanel(QWidget* widget);

// Appends the lock toggle of the panel around `widget` to `menu`, checked
// while locked; nothing outside a lockable panel. Returns the item, if any.
QAction* addPanelLockItem(QMenu& menu, QWidget* widget);
