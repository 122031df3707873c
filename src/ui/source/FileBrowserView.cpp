/*
 * Builds the browser from a column of folder tabs and a listing well, and turns mouse input into
 * model calls, drags and menus. The lists report a row number, which is looked up in the entry or
 * tab model before anything acts on it. What is shown comes back through the model's change
 * signals: the Up button and the hint are worked out afresh from the model, and a new selection is
 * scrolled to. The constructor does the wiring, and its order counts, as the press filter reaches
 * only widgets already placed. Drags and menus run to their end inside the call that starts them.
 */
#include "ui/source/FileBrowserView.h"

#include "app/export/InternalDrag.h"
#include "app/services/FileDialogs.h"
#include "app/services/RevealService.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/layout/LockablePanel.h"
#include "ui/source/FileBrowserRows.h"
#include "ui/theme/RightClickWatcher.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractButton>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int menuIconSize = 16;
// The buttons' symbols at 13 points in the system font.
constexpr int buttonSymbolSide = 15;
constexpr int buttonSpacing = 10;
constexpr int tabColumnSpacing = 6;
constexpr double disabledUpOpacity = 0.35;

// A borderless button that is its symbol alone, dimmed while pressed.
class BrowserIconButton : public QAbstractButton {
public:
    BrowserIconButton(QString symbol, QColor color, QString toolTip)
        : symbol_(std::move(symbol))
        , color_(color)
    {
        setToolTip(toolTip);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // 15 + 4 makes a 19 by 19 button, 2 points free on each side of the symbol; the Fixed policy
    // turns this hint into the real size.
    QSize sizeHint() const override { return QSize(buttonSymbolSide + 4, buttonSymbolSide + 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = color_;
        // Disabled is tested before pressed: both take the secondary colour, but only a disabled
        // button is also faded.
        if (!isEnabled()) {
            ink = ThemePalette::secondaryText;
            painter.setOpacity(disabledUpOpacity);
        } else if (isDown()) {
            ink = ThemePalette::secondaryText;
        }
        const QRectF box(QPointF(0, 0), QSizeF(buttonSymbolSide, buttonSymbolSide));
        // Centres the symbol box in fractions of a point: at 19 by 19 the centres are 9.5 and 7.5,
        // so the box moves by 2 both ways. QRect's own center() would round to whole points.
        paintSymbol(painter, symbol_, box.translated(QRectF(rect()).center() - box.center()), ink);
    }

private:
    QString symbol_;
    QColor color_;
};

// The sunken rounded well behind the listing.
class BrowserWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), FileBrowserView::wellRadius, FileBrowserView::wellRadius);
        painter.fillPath(shape, ThemePalette::well);
    }
};

} // namespace

// The item models are children of the view from the start. The buttons, lists and hint are made
// without a parent and get one when the layouts below take them in.
FileBrowserView::FileBrowserView(FileBrowserModel& model, Actions actions, QWidget* parent, FileBrowserTaps::Clock clock)
    : QWidget(parent)
    , model_(model)
    , actions_(std::move(actions))
    , taps_(model, std::move(clock))
    , entries_(new FileBrowserEntryModel(model, this))
    , tabs_(new FileBrowserTabModel(model, this))
    , up_(new BrowserIconButton(QStringLiteral("arrow.up.folder"), ThemePalette::white62,
          QStringLiteral("One folder up (Ctrl+\u2191)")))
    , add_(new BrowserIconButton(QStringLiteral("folder.fill.badge.plus"), ThemePalette::text, QStringLiteral("Add Folder")))
    , tabList_(new FileBrowserList)
    , entryList_(new FileBrowserList)
    , hint_(new QLabel)
{
    tabList_->setModel(tabs_);
    tabList_->setItemDelegate(new FileBrowserTabDelegate(tabList_));
    tabList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    entryList_->setModel(entries_);
    entryList_->setItemDelegate(new FileBrowserEntryDelegate(entryList_));
    entryList_->setVerticalMargin(listMargin);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(buttonSpacing);
    buttons->addWidget(up_, 0, Qt::AlignVCenter);
    buttons->addWidget(add_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    auto* tabColumn = new QWidget;
    tabColumn->setFixedWidth(tabColumnWidth);
    auto* tabStack = new QVBoxLayout(tabColumn);
    tabStack->setContentsMargins(0, 0, 0, 0);
    tabStack->setSpacing(tabColumnSpacing);
    tabStack->addLayout(buttons);
    tabStack->addWidget(tabList_, 1);

    hint_->setFont(themeFont(ThemeFontWeight::everyday, 12));
    QPalette hintColors = hint_->palette();
    hintColors.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    hint_->setPalette(hintColors);
    hint_->setAlignment(Qt::AlignCenter);
    // The hint lies over the list in the same grid cell, so without this a press on its text would
    // not reach the list.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* well = new BrowserWell;
    auto* wellLayout = new QGridLayout(well);
    wellLayout->setContentsMargins(0, 0, 0, 0);
    wellLayout->addWidget(entryList_, 0, 0);
    // Added after the list, which puts it above the list in the stacking order.
    wellLayout->addWidget(hint_, 0, 0, Qt::AlignCenter);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(margin, margin, margin, margin);
    columns->setSpacing(columnSpacing);
    columns->addWidget(tabColumn);
    columns->addWidget(well, 1);

    // Behind everything, margins included.
    new RightClickWatcher(*this, [this] {
        if (actions_.onRightClick)
            actions_.onRightClick();
    });
    installEventFilter(this);
    // findChildren goes down through all levels, so the lists' viewports, where their presses
    // arrive, are covered too. It must stay after the layouts are filled; a widget added later
    // needs its own filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(up_, &QAbstractButton::clicked, this, [this] { model_.goUp(); });
    connect(add_, &QAbstractButton::clicked, this, &FileBrowserView::chooseFolderToAdd);
    connect(tabList_, &FileBrowserList::rowClicked, this, [this](int row) { model_.selectTab(tabs_->tab(row)); });
    connect(tabList_, &FileBrowserList::menuRequested, this, &FileBrowserView::openTabMenu);
    connect(entryList_, &FileBrowserList::rowClicked, this, [this](int row) { handleTap(entries_->entry(row)); });
    // Sets the selection without going through taps_, so a right press is not counted as a tap.
    connect(entryList_, &FileBrowserList::rowRightPressed, this,
        [this](int row) { model_.setSelection(entries_->entry(row).url); });
    connect(entryList_, &FileBrowserList::dragBegan, this, &FileBrowserView::beginRowDrag);
    connect(entryList_, &FileBrowserList::menuRequested, this, &FileBrowserView::openRowMenu);

    // Up and the hint may depend on any of these four, and both slots recompute from the model, so
    // running them several times for one change does no harm. The braced list has a single element
    // type: a signal added here needs the same signature.
    for (auto changed : { &FileBrowserModel::tabsChanged, &FileBrowserModel::selectedTabIDChanged,
             &FileBrowserModel::folderChanged, &FileBrowserModel::entriesChanged }) {
        connect(&model_, changed, this, &FileBrowserView::showTabs);
        connect(&model_, changed, this, &FileBrowserView::showHint);
    }
    // Only notes that the rows are stale; revealSelection() clears the flag when it needs their
    // places.
    connect(&model_, &FileBrowserModel::entriesChanged, this, [this] { listingChanged_ = true; });
    // After the entry model has taken the new selection.
    connect(&model_, &FileBrowserModel::selectionChanged, this, &FileBrowserView::revealSelection);
    // No signal has come yet, so the starting state is read once by hand.
    showTabs();
    showHint();
}

void FileBrowserView::setFocused(bool focused)
{
    entries_->setFocused(focused);
}

// An empty runner brings back the real QDrag::exec.
void FileBrowserView::setDragRunner(DragRunner runner)
{
    dragRunner_ = std::move(runner);
}

void FileBrowserView::setMenuRunner(MenuRunner runner)
{
    menuRunner_ = std::move(runner);
}

void FileBrowserView::handleTap(const FileBrowserModel::Entry& entry)
{
    taps_.handleTap(entry);
}

void FileBrowserView::chooseFolderToAdd()
{
    if (const std::optional<QString> folder
        = chooseFolder(QStringLiteral("Choose a folder to add as a tab"), {}, QStringLiteral("Add")))
        model_.addTab(*folder);
}

QString FileBrowserView::hint() const
{
    return hint_->text();
}

void FileBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Files added on disk since the browser was last shown appear now.
    model_.listFolder();
}

// Only watches: the press goes on to its widget afterwards. Qt sends a double click in place of
// the second press, so both types count. A press that a child ignores travels to its parent and
// passes here again, so onPress may run more than once for one press.
bool FileBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && actions_.onPress)
        actions_.onPress();
    return QWidget::eventFilter(watched, event);
}

void FileBrowserView::showTabs()
{
    up_->setEnabled(model_.canGoUp());
}

void FileBrowserView::showHint()
{
    // Tabs are checked first, so a browser with neither tabs nor entries asks for a folder instead
    // of calling one empty.
    if (model_.tabs().empty())
        hint_->setText(noTabsHint);
    else if (model_.entries().empty())
        hint_->setText(emptyFolderHint);
    else
        hint_->clear();
    hint_->setVisible(!hint_->text().isEmpty());
}

void FileBrowserView::revealSelection()
{
    // Returning here leaves listingChanged_ set, so the next reveal in a visible view still lays
    // the rows out first.
    if (!isVisible() || !model_.selection())
        return;
    const int row = entries_->rowOf(*model_.selection());
    if (row < 0)
        return;
    // A new listing is laid out later by the list; the row must have its place now.
    if (std::exchange(listingChanged_, false))
        entryList_->doItemsLayout();
    entryList_->scrollTo(entries_->index(row), QAbstractItemView::EnsureVisible);
}

void FileBrowserView::beginRowDrag(int row, const QPoint& pressPoint)
{
    // A copy, because the drag may run a nested event loop in which a new listing replaces the
    // model's entries.
    const FileBrowserModel::Entry entry = entries_->entry(row);
    if (entry.kind != FileBrowserModel::Kind::audio)
        return;
    const QRect rowRect = entryList_->visualRect(entries_->index(row));
    // The picture is the row as painted now. With the row at (0, 60) and the press at (50, 70),
    // the hot spot is (50, 10), so the picture stays under the pointer where it was gripped.
    dragFile(entry.url, entryList_->viewport()->grab(rowRect), pressPoint - rowRect.topLeft());
}

void FileBrowserView::dragFile(const QString& path, const QPixmap& picture, const QPoint& hotSpot)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(InternalDrag::browserFileMimeData(path));
    drag->setPixmap(picture);
    drag->setHotSpot(hotSpot);
    // The window's own targets may take the file from here when the drop
    // brings no file URL, and only from a drag of this view.
    InternalDrag::beginBrowserFileDrag(path, this);
    // The view may be destroyed while the drag runs its event loop.
    const QPointer<FileBrowserView> self(this);
    if (dragRunner_)
        dragRunner_(*drag);
    else
        drag->exec(Qt::CopyAction);
    // Called whether or not the view survived, so the drag's record does not outlast it.
    InternalDrag::endBrowserFileDrag();
    // The drag is a child of the view: if the view is gone, so is the drag, and the pointer must
    // not be touched.
    if (self)
        drag->deleteLater();
}

void FileBrowserView::fillRowMenu(QMenu& menu, const FileBrowserModel::Entry& entry)
{
    if (entry.kind == FileBrowserModel::Kind::audio) {
        // Copied for the actions, which must not hold on to an entry that a new listing could
        // replace while the menu is open.
        const QString path = entry.url;
        menu.addAction(symbolIcon(QStringLiteral("waveform.badge.plus"), menuIconSize, ThemePalette::text),
            moveToSamplerTitle, this, [this, path] {
                if (actions_.onMoveToSampler)
                    actions_.onMoveToSampler(QUrl::fromLocalFile(path));
            });
        menu.addAction(symbolIcon(QStringLiteral("folder"), menuIconSize, ThemePalette::text), showInFileManagerTitle,
            this, [path] { showFileInFileManager(path); });
        menu.addSeparator();
    }
    addPanelLockItem(menu, this);
}

void FileBrowserView::fillTabMenu(QMenu& menu, const FileBrowserModel::Tab& tab)
{
    // The tab is captured by value, so the action still has it if the model's tabs change while
    // the menu is open.
    menu.addAction(QStringLiteral("Remove \"%1\"").arg(tab.name), this, [this, tab] { model_.removeTab(tab); });
}

void FileBrowserView::openRowMenu(int row, const QPoint& globalPoint)
{
    QMenu menu(this);
    fillRowMenu(menu, entries_->entry(row));
    if (!menu.isEmpty())
        runMenu(menu, globalPoint);
}

void FileBrowserView::openTabMenu(int row, const QPoint& globalPoint)
{
    QMenu menu(this);
    // No check for an empty menu here, as the Remove item is added for every tab.
    fillTabMenu(menu, tabs_->tab(row));
    runMenu(menu, globalPoint);
}

// The callers keep the menu on their stack, so a runner must be done with it when it returns.
void FileBrowserView::runMenu(QMenu& menu, const QPoint& globalPoint)
{
    if (menuRunner_)
        menuRunner_(menu, globalPoint);
    else
        menu.exec(globalPoint);
}
