/*
 * Builds the strip of render columns and keeps it in step with the window's state. Signals from
 * the render columns, the keyboard focus, the preferences and the theme colours run the sync and
 * redraw methods, which pass the news to each column's model. Input runs the other way: the lists'
 * signals lead to the selection rules, a drag or the row menu. syncColumns leaves columns_ and
 * reportedFrames_ equally long, and an index means the same column in both as in RenderColumns.
 * Scrolling and frame reports wait for a later turn of the event loop where they depend on a
 * finished layout.
 */
#include "ui/columns/SoundColumnsView.h"

#include "app/columns/RenderColumns.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/export/InternalDrag.h"
#include "app/export/RenderExport.h"
#include "app/services/RevealService.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "ui/columns/SoundColumnList.h"
#include "ui/columns/SoundColumnModel.h"
#include "ui/columns/SoundRowDelegate.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeButton.h"

#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int selectionScrollMilliseconds = 250;
constexpr int newColumnScrollMilliseconds = 300;
constexpr int buttonMargin = 6;
constexpr int menuIconSize = 16;
// A drag of many renders shows no more icons than this.
constexpr int maxDragIcons = 8;

// A thin line in the theme's line colour, as wide or as tall as its place.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        if (orientation == Qt::Vertical)
            setFixedWidth(SoundColumnsView::separatorWidth);
        else
            setFixedHeight(SoundColumnsView::separatorWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ThemePalette::line); }
};

// The one line of an empty panel, centred.
class EmptyHint : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(themeFont(ThemeFontWeight::everyday, 13));
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Load a sound and press Evolve"));
    }
};

// One audio file's icon: a page with a folded corner and a wave across it.
void paintFileIcon(QPainter& painter, const QRectF& rect)
{
    // The widths scale with the rectangle: at 32 points the page is inset by 4.48 on both sides,
    // which leaves 23.04, and the fold takes 8.96.
    const double fold = rect.width() * 0.28;
    const QRectF page = rect.adjusted(rect.width() * 0.14, 1, -rect.width() * 0.14, -1);
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(ThemePalette::line, 1));
    painter.setBrush(ThemePalette::text);
    painter.drawPath(outline);
    // The path stays open: filling closes the triangle by itself, and the side without a line is
    // the diagonal cut that the outline has already drawn.
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    painter.setBrush(ThemePalette::secondaryText);
    painter.drawPath(corner);
    QPainterPath wave;
    const double middle = page.center().y() + page.height() * 0.1;
    const double left = page.left() + 3;
    // Six steps part seven bars, so the last bar stands 3 points inside the right edge, as the
    // first does inside the left.
    const double step = (page.width() - 6) / 6;
    const double heights[] = { 0.2, 0.6, 0.35, 0.9, 0.45, 0.7, 0.25 };
    for (int i = 0; i < 7; ++i) {
        const double x = left + i * step;
        // Each bar reaches this far both up and down from the middle; the tallest, at 0.9, spans
        // about 0.4 of the page's height in all.
        const double height = heights[i] * page.height() * 0.22;
        wave.moveTo(x, middle - height);
        wave.lineTo(x, middle + height);
    }
    painter.setPen(QPen(ThemePalette::blue, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
}

} // namespace

// The pointers do not own: the widgets belong to their Qt parents, with the model, list and button
// under `widget` and the separator beside it in content_. A record can therefore be dropped while
// its widgets still wait for deletion.
struct SoundColumnsView::Column {
    QWidget* widget = nullptr;
    SoundColumnModel* model = nullptr;
    SoundColumnList* list = nullptr;
    ThemeButton* button = nullptr;
    SeparatorLine* separator = nullptr;
};

// The four references are stored, so the objects behind them must outlive this view. actions_ is
// declared ahead of selection_, whose initialiser reads two of its functions; in the opposite
// order they would be read before they exist.
SoundColumnsView::SoundColumnsView(RenderColumns& renderColumns, RenderExport& renderExport, KeyboardNavigation& keyboard,
    const ThemeColors& colors, Actions actions, QWidget* parent, RenderSelection::Clock clock)
    : QWidget(parent)
    , renderColumns_(renderColumns)
    , renderExport_(renderExport)
    , keyboard_(keyboard)
    , colors_(colors)
    , actions_(std::move(actions))
    , selection_(new RenderSelection(
          renderColumns, keyboard.focus(), { actions_.onSelect, actions_.onEvolve }, std::move(clock), this))
    , delegate_(new SoundRowDelegate(colors, this))
    , stack_(new QStackedLayout(this))
    , hint_(new EmptyHint)
    , strip_(new QScrollArea)
    , content_(new QWidget)
{
    stack_->addWidget(hint_);
    stack_->addWidget(strip_);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the content fills its background, so the panel colour from
    // paintEvent shows behind the columns.
    strip_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stays the last item of the row, since columns are inserted ahead of it, and takes up the
    // spare width so that a few columns keep to the left.
    row->addStretch(1);
    strip_->setWidget(content_);
    // Scrolling the strip moves content_, and a resize or show of the panel reaches the filter on
    // the view itself; either can change where the columns lie in the window.
    content_->installEventFilter(this);
    installEventFilter(this);

    connect(&renderColumns_, &RenderColumns::columnsChanged, this, &SoundColumnsView::syncColumns);
    connect(&renderColumns_, &RenderColumns::selectedSoundIDsChanged, this, &SoundColumnsView::syncSelection);
    connect(&keyboard_.focus(), &KeyboardFocus::changed, this, &SoundColumnsView::syncFocus);
    connect(&renderColumns_, &RenderColumns::selectedSoundIDChanged, this, &SoundColumnsView::selectedSoundDidChange);
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("numberingPosition") || key == QLatin1String("chosenRenderColor"))
            redrawRows();
    });
    connect(&colors_, &ThemeColors::accentChanged, this, &SoundColumnsView::redrawRows);
    connect(&colors_, &ThemeColors::modulationChanged, this, &SoundColumnsView::redrawRows);
    connect(&colors_, &ThemeColors::evolveChanged, this, &SoundColumnsView::redrawRows);
    // The signals report only later changes, so columns that exist already are built here.
    syncColumns();
}

SoundColumnsView::~SoundColumnsView() = default;

void SoundColumnsView::setAnimated(bool animated)
{
    animated_ = animated;
}

void SoundColumnsView::setDragRunner(DragRunner runner)
{
    dragRunner_ = std::move(runner);
}

SoundColumnList* SoundColumnsView::list(int column) const
{
    // at() throws std::out_of_range for an index with no column; a negative one becomes a huge
    // unsigned value and is caught as well.
    return columns_.at(static_cast<std::size_t>(column))->list;
}

ThemeButton* SoundColumnsView::exportButton(int column) const
{
    return columns_.at(static_cast<std::size_t>(column))->button;
}

// Matches the number of records to the data first, adding and removing only at the end, and then
// gives each model its renders. A surviving column keeps its widgets and never changes place,
// which is why the handlers below can capture its index once.
void SoundColumnsView::syncColumns()
{
    const RenderColumns::Columns& columns = renderColumns_.columns();
    const std::size_t oldCount = columns_.size();
    auto* row = static_cast<QHBoxLayout*>(content_->layout());
    while (columns_.size() > columns.size()) {
        // Later, not now: a drag's event loop may be running inside this list.
        columns_.back()->widget->hide();
        columns_.back()->separator->hide();
        columns_.back()->widget->deleteLater();
        columns_.back()->separator->deleteLater();
        // The record goes at once though its widgets linger, so the sync methods and columnCount()
        // no longer see the column.
        columns_.pop_back();
    }
    while (columns_.size() < columns.size()) {
        const int index = static_cast<int>(columns_.size());
        auto column = std::make_unique<Column>();
        column->widget = new QWidget(content_);
        column->widget->setFixedWidth(columnWidth);
        column->model = new SoundColumnModel(column->widget);
        column->list = new SoundColumnList(*column->model, column->widget);
        // One delegate serves the lists together. A view does not take ownership of its delegate,
        // so deleting a column leaves it alive for the others.
        column->list->setItemDelegate(delegate_);
        column->button = new ThemeButton(QStringLiteral("Export Column"));
        column->button->setTitleFits(false);
        column->button->setFont(themeFont(ThemeFontWeight::medium, 12));
        column->button->setMaximumWidth(columnWidth - 2 * buttonMargin);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(buttonMargin, buttonMargin, buttonMargin, buttonMargin);
        buttonRow->addWidget(column->button, 0, Qt::AlignCenter);
        auto* stackLayout = new QVBoxLayout(column->widget);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->setSpacing(0);
        stackLayout->addWidget(column->list, 1);
        stackLayout->addWidget(new SeparatorLine(Qt::Horizontal));
        stackLayout->addLayout(buttonRow);
        column->separator = new SeparatorLine(Qt::Vertical, content_);
        // A column takes two places in the row, its widget and its line: column 2 goes to place 4
        // and its line to place 5.
        row->insertWidget(2 * index, column->widget);
        row->insertWidget(2 * index + 1, column->separator);
        column->widget->installEventFilter(this);

        connect(column->list, &SoundColumnList::pressed, this,
            [this] { keyboard_.focus().setPanel(FocusedPanel::renders); });
        connect(column->list, &SoundColumnList::renderClicked, this,
            [this, index](const QUuid& render, Qt::KeyboardModifiers modifiers) {
                selection_->handleTap(index, render,
                    { modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier) });
            });
        // The press point goes unused, because the drag picture is held by the centre of its first
        // icon.
        connect(column->list, &SoundColumnList::dragBegan, this,
            [this](const QUuid& render, const QPoint&) { beginDrag(render); });
        connect(column->list, &SoundColumnList::menuRequested, this, &SoundColumnsView::openRowMenu);
        connect(column->button, &QAbstractButton::clicked, this, [this, index] {
            // The renders are looked up at the click, so the export gets the column as it is then
            // and not as it was when the button was made.
            if (actions_.onExportColumn && static_cast<std::size_t>(index) < renderColumns_.columns().size())
                actions_.onExportColumn(renderColumns_.columns()[static_cast<std::size_t>(index)]);
        });
        // A new model starts unselected and unfocused, and no signal repeats the present state for
        // it, so both are handed over here.
        column->model->setSelectedIDs(renderColumns_.selectedSoundIDs());
        column->model->setFocused(keyboard_.focus().panel() == FocusedPanel::renders);
        columns_.push_back(std::move(column));
    }
    // Refills old columns as well as new ones; setRenders works out the difference and announces
    // nothing where a column is unchanged.
    for (std::size_t index = 0; index < columns.size(); ++index) {
        columns_[index]->model->setRenders(columns[index]);
        columns_[index]->button->setEnabled(!columns[index].empty());
    }
    // Three columns need 3 × 221 = 663 points: a narrower strip scrolls over that width, and a
    // wider one stretches content_ to fill it.
    content_->setMinimumWidth(static_cast<int>(columns_.size()) * (columnWidth + separatorWidth));
    stack_->setCurrentWidget(columns.empty() ? hint_ : static_cast<QWidget*>(strip_));
    // reportColumnFrames indexes this alongside columns_. A removed column's entry is dropped, so
    // a column added later at that index starts from a null rectangle and is reported afresh.
    reportedFrames_.resize(columns_.size());
    // Put off to a later turn of the event loop, since the new column has no place in the layout
    // yet.
    if (RenderSelection::revealsNewColumn(oldCount, columns_.size()))
        QTimer::singleShot(0, this, &SoundColumnsView::revealLastColumn);
}

void SoundColumnsView::syncSelection()
{
    for (const std::unique_ptr<Column>& column : columns_)
        column->model->setSelectedIDs(renderColumns_.selectedSoundIDs());
}

void SoundColumnsView::syncFocus()
{
    for (const std::unique_ptr<Column>& column : columns_)
        column->model->setFocused(keyboard_.focus().panel() == FocusedPanel::renders);
}

void SoundColumnsView::redrawRows()
{
    for (const std::unique_ptr<Column>& column : columns_)
        column->model->announceAllRows();
}

// Brings the selected render into view in two directions: its own list scrolls to the row, then
// the strip scrolls to the column.
void SoundColumnsView::selectedSoundDidChange()
{
    const std::optional<QUuid> selected = renderColumns_.selectedSoundID();
    if (!selected)
        return;
    // The data and the widgets are brought up to date by separate signals, so the index found in
    // the data is also checked against columns_.
    const std::optional<int> column = RenderSelection::columnHolding(renderColumns_.columns(), *selected);
    if (!column || static_cast<std::size_t>(*column) >= columns_.size())
        return;
    const Column& holder = *columns_[static_cast<std::size_t>(*column)];
    // A model that does not hold the render yet answers -1; the strip still moves to the column.
    if (const int row = holder.model->rowOf(*selected); row >= 0)
        holder.list->scrollTo(holder.model->index(row), QAbstractItemView::EnsureVisible);
    const int target = scrollTargetFor(*column);
    if (target != strip_->horizontalScrollBar()->value())
        scrollStripTo(target, selectionScrollMilliseconds);
}

// At position 100 with 500 points visible, column 0 (0 to 220) gives 0, column 1 (221 to 441)
// leaves 100, and column 2 (442 to 662) gives 662 - 500 = 162.
int SoundColumnsView::scrollTargetFor(int column) const
{
    const int current = strip_->horizontalScrollBar()->value();
    const int visible = strip_->viewport()->width();
    const int left = column * (columnWidth + separatorWidth);
    const int right = left + columnWidth;
    if (left < current)
        return left;
    if (right > current + visible)
        return right - visible;
    return current;
}

void SoundColumnsView::revealLastColumn()
{
    // This runs from a timer, and the columns may have gone in the meantime.
    if (columns_.empty())
        return;
    // Carries out a pending layout now: the bar limits its value to its range, and a range that
    // lacks the new column would end the scroll short of it.
    content_->layout()->activate();
    const int end = static_cast<int>(columns_.size()) * (columnWidth + separatorWidth);
    // Three columns in 500 visible points scroll to 663 - 500 = 163; columns that fit give a
    // negative difference, which becomes 0.
    scrollStripTo(std::max(end - strip_->viewport()->width(), 0), newColumnScrollMilliseconds);
}

void SoundColumnsView::scrollStripTo(int value, int milliseconds)
{
    QScrollBar* bar = strip_->horizontalScrollBar();
    // Two animations would pull the same bar in different directions, so the earlier one stops
    // first. It deletes itself when it stops or finishes, and the QPointer then reads null instead
    // of dangling.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    if (!animated_) {
        bar->setValue(value);
        return;
    }
    // With no start value set, the animation begins at the bar's present value, so a scroll that
    // replaces another carries on from where that one stopped.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(value);
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Reports only the rectangles that differ from the last report for the same index. A hidden view
// reports nothing; its next Show event brings the report about.
void SoundColumnsView::reportColumnFrames()
{
    if (!actions_.onColumnFrame || !isVisible())
        return;
    QWidget* root = window();
    for (std::size_t index = 0; index < columns_.size(); ++index) {
        const QWidget* column = columns_[index]->widget;
        const QRect frame(column->mapTo(root, QPoint(0, 0)), column->size());
        if (reportedFrames_[index] == frame)
            continue;
        reportedFrames_[index] = frame;
        actions_.onColumnFrame(frame, static_cast<int>(index));
    }
}

// Only watches, and lets the event go on to its receiver. The report waits for the event loop,
// when the geometry has had time to settle; a burst of events schedules several reports, but the
// later ones find the frames unchanged and call nothing.
bool SoundColumnsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &SoundColumnsView::reportColumnFrames);
    return QWidget::eventFilter(watched, event);
}

void SoundColumnsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemePalette::panel);
}

// Reached by presses that no child has taken, such as one on the hint. The lists accept theirs and
// give the panel the focus through their own signal.
void SoundColumnsView::mousePressEvent(QMouseEvent* event)
{
    keyboard_.focus().setPanel(FocusedPanel::renders);
    QWidget::mousePressEvent(event);
}

// Lets the selection rules decide which renders go along, gets their files, runs the drag, and
// then tells the exports how it ended. With no files there is no drag, and finishDrag is not
// called.
void SoundColumnsView::beginDrag(const QUuid& render)
{
    const std::vector<DraggedFile> files = renderExport_.filesForDrag(selection_->selectForDrag(render));
    if (files.empty())
        return;
    std::vector<QUuid> ids;
    for (const DraggedFile& file : files)
        ids.push_back(file.id);

    auto* drag = new QDrag(this);
    drag->setMimeData(InternalDrag::renderMimeData(files));
    drag->setPixmap(dragPixmap(static_cast<int>(files.size()), devicePixelRatioF()));
    drag->setHotSpot(QPoint(dragIconSide / 2, dragIconSide / 2));
    // Set just before the drag starts, so that the ids are there for the whole time it hovers over
    // this application.
    InternalDrag::setDraggedRenderIDs(std::move(ids));
    // The drag runs a nested event loop in which this view may be destroyed, so `self` is tested
    // before its members are used again.
    const QPointer<SoundColumnsView> self(this);
    DragOutcome outcome;
    if (dragRunner_) {
        outcome = dragRunner_(*drag);
    } else {
        // Copy only: a move would take away the file the render is marked with.
        outcome.action = drag->exec(Qt::CopyAction);
        outcome.droppedInApplication = drag->target() != nullptr;
    }
    // Comes before the test of `self`, because the ids are kept outside this view and must not
    // outlast the drag even when the view has gone.
    InternalDrag::setDraggedRenderIDs({});
    if (!self)
        return;
    drag->deleteLater();
    // Passes true only for a drop accepted outside this application; a cancelled drag and a drop
    // on one of its own widgets both pass false.
    renderExport_.finishDrag(files, outcome.action != Qt::IgnoreAction && !outcome.droppedInApplication);
}

// Three files give a side of 32 + 4 × 2 = 40 points, and 20 files draw 8 icons on 32 + 4 × 7 = 60.
// At a pixel ratio of 2 the first is 80 pixels wide, while the painting still counts in points.
QPixmap SoundColumnsView::dragPixmap(int count, qreal devicePixelRatio)
{
    const int icons = std::clamp(count, 1, maxDragIcons);
    const int side = dragIconSide + dragIconStep * (icons - 1);
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it must be cleared before the icons are painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The first file on top, centred on the press.
    for (int icon = icons - 1; icon >= 0; --icon) {
        const double offset = dragIconStep * icon;
        paintFileIcon(painter, QRectF(offset, offset, dragIconSide, dragIconSide));
    }
    return pixmap;
}

void SoundColumnsView::fillRowMenu(QMenu& menu, const SoundItem& render)
{
    QAction* apply = menu.addAction(
        symbolIcon(QStringLiteral("arrow.uturn.backward.circle"), menuIconSize, ThemePalette::text),
        QStringLiteral("Apply to Chain"));
    apply->setEnabled(!render.dna.slotEntries.empty());
    // Captures a copy of the render, since the action may fire after the caller's reference has
    // ended.
    connect(apply, &QAction::triggered, this, [this, render] {
        if (actions_.onApplyToChain)
            actions_.onApplyToChain(render);
    });
    // The file is looked for while the menu is being filled, so a render whose exported file has
    // since been deleted gets no such item.
    if (render.exportedURL && QFileInfo::exists(*render.exportedURL)) {
        const QString path = *render.exportedURL;
        menu.addAction(symbolIcon(QStringLiteral("folder"), menuIconSize, ThemePalette::text), showInFileManagerTitle,
            this, [path] { showFileInFileManager(path); });
    }
}

void SoundColumnsView::openRowMenu(const QUuid& render, const QPoint& globalPoint)
{
    // The list hands over only an id, so the render is looked up as the menu opens; one that has
    // left the columns opens no menu.
    const std::optional<std::pair<SoundItem, int>> found = renderColumns_.renderWithColumn(render);
    if (!found)
        return;
    QMenu menu(this);
    fillRowMenu(menu, found->first);
    menu.exec(globalPoint);
}
