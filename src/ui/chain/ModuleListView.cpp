/*
 * Shows the chain as a scrolling list in which one off-screen row paints the slots in view and one
 * real row takes the pointer's gestures. Changes in the model, the store or the viewport's size
 * lead to layOutRows, which works out the geometry; placeRows then puts the real widgets where
 * paintedFrame says the rows are. Painting, placing and the brackets all read paintedFrame, so
 * they agree while rows slide. The viewport's events come in through eventFilter, which records
 * the pointer and paints the rows. Clicks change the shared panel state, whose signals bring the
 * new marks back here.
 */
#include "ui/chain/ModuleListView.h"

#include "app/chain/ChainPanelState.h"
#include "app/chain/ModuleListModel.h"
#include "app/chain/ModuleListState.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/source/SourcePanelState.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/ChainLoop.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/AddPluginRow.h"
#include "ui/chain/LoopBracket.h"
#include "ui/chain/LoopLines.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/chain/PressAction.h"
#include "ui/theme/RightClickWatcher.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// One flag for every list. With it off, no positions are recorded before a reset, so layOutRows
// finds nothing to slide.
bool animated = true;

// The usual ease-out curve: fast at first, settling gently.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

constexpr int scrollStep = 20;
constexpr int spinnerTickMilliseconds = 80;

// Lays the row's parts out now: a row painted in another's place must not wait
// for the layout request its new title posts.
void settle(PluginRow& row)
{
    // Invalidating comes first because activate() skips a layout that counts as up to date; the
    // new slot's text would then be drawn with the previous slot's sizes.
    for (QLayout* layout : { row.titleArea().layout(), row.layout() }) {
        layout->invalidate();
        layout->activate();
    }
}

} // namespace

void ModuleListView::setAnimated(bool on)
{
    animated = on;
}

// Builds the parts, connects the signals, then runs refreshMarks and layOutRows once by hand,
// since the signals report later changes alone. The live row is created in the body because its
// actions have to be put together first.
ModuleListView::ModuleListView(ChainPanelState& chainPanel, SourcePanelState& sourcePanel,
    const KeyboardNavigation& keyboard, const ThemeColors& colors, Options options, QWidget* parent)
    : QWidget(parent)
    , chainPanel_(chainPanel)
    , sourcePanel_(sourcePanel)
    , keyboard_(keyboard)
    , colors_(colors)
    , options_(std::move(options))
    , listState_(new ModuleListState(chainPanel.moduleStore(), this))
    , model_(new ModuleListModel(chainPanel.moduleStore(), *listState_, this))
    , title_(new QLabel(QStringLiteral("Effect Chain")))
    , scrollArea_(new QAbstractScrollArea)
    , contentOrigin_(new QWidget(scrollArea_->viewport()))
    , loopLines_(new LoopLines(scrollArea_->viewport()))
    , addPluginRow_(new AddPluginRow(scrollArea_->viewport()))
    , stampRow_(new PluginRow(nullptr, {}, colors, nullptr, {}, this))
    , liveRow_(nullptr)
    , liveRowPresses_(nullptr)
    , slide_(new QVariantAnimation(this))
    , spinnerTicks_(new QTimer(this))
{
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(themeFont(ThemeFontWeight::emphasis, titleSize));
    title_->setContentsMargins(12, 12, 12, 6);
    QPalette titleColours = title_->palette();
    titleColours.setColor(QPalette::WindowText, ThemePalette::text);
    title_->setPalette(titleColours);

    // Vertical only; the panel shows through.
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->verticalScrollBar()->setSingleStep(scrollStep);
    QWidget& viewport = *scrollArea_->viewport();
    viewport.setAutoFillBackground(false);
    viewport.setMouseTracking(true);
    viewport.installEventFilter(this);
    contentOrigin_->setGeometry(0, 0, 0, 0);
    contentOrigin_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Out of sight and out of reach: it is only ever drawn into the viewport.
    stampRow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stampRow_->move(-100000, -100000);

    // One live row serves many slots, so each of these actions asks it for its slot when the
    // gesture happens. A slot captured here would be out of date as soon as the pointer reached
    // another row.
    PluginRow::Actions actions {
        .onChoosePlugin = [this] {
            if (const auto chosen = liveRow_->slot())
                chainPanel_.setPluginPickerTarget(chosen);
        },
        .onSelect = [this] {
            if (const auto chosen = liveRow_->slot())
                chainPanel_.setSelectedModuleID(chosen->id());
        },
        .onRemove = [this] {
            // Taken once, so the slot the user is asked about is the slot removed, even if the
            // live row is given another in the meantime.
            const auto removed = liveRow_->slot();
            if (removed && confirmRemove(*removed))
                chainPanel_.moduleStore().removeSlot(*removed);
        },
        .onHandleDrag = [this](QPointF location) {
            if (const auto dragged = liveRow_->slot())
                listState_->handleDrag(dragged->id(), location);
        },
        .onHandleDragEnded = [this] { listState_->endDrag(); },
        // The slot whose menu it was, whatever was selected when the menu opened.
        .onExportPreset = [this](const std::shared_ptr<PluginModuleInstance>& exported) {
            // exportPreset() is given no slot, so the selection has to move to this one before the
            // call.
            chainPanel_.setSelectedModuleID(exported->id());
            sourcePanel_.exportPreset();
        },
    };
    liveRow_ = new PluginRow(nullptr, std::move(actions), colors_, contentOrigin_, options_.rowEnvironment, &viewport);
    liveRow_->hide();
    liveRowPresses_ = new PressAction(liveRow_, {});

    // One progress value from 0 to 1 drives all sliding rows; paintedFrame turns it into a
    // position for each.
    slide_->setDuration(slideMilliseconds);
    slide_->setEasingCurve(easeOut());
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] {
        placeRows();
        refreshLoops();
        scrollArea_->viewport()->update();
    });
    // Without starting points paintedFrame returns the final frames. An explicit stop() does not
    // emit this signal, so restarting a slide in layOutRows does not wipe the starts it has just
    // stored.
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        slideStarts_.clear();
        placeRows();
        refreshLoops();
        scrollArea_->viewport()->update();
    });
    spinnerTicks_->setInterval(spinnerTickMilliseconds);
    connect(spinnerTicks_, &QTimer::timeout, scrollArea_->viewport(), qOverload<>(&QWidget::update));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addWidget(scrollArea_, 1);

    if (options_.onRightClick)
        new RightClickWatcher(*this, options_.onRightClick);

    ModuleStore& store = chainPanel.moduleStore();
    connect(addPluginRow_, &QAbstractButton::clicked, this, [this] {
        // The selection stays: it moves only once a plug-in is chosen.
        chainPanel_.setPluginPickerTarget(chainPanel_.moduleStore().addSlot());
    });
    // Runs while the model still has the old order. The painted position is recorded, not the
    // final one, so a second reorder in mid-slide carries on from where the rows are seen. The Add
    // Plugin row has no slot and goes under the null identifier.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        drawnBeforeReset_.clear();
        if (!animated || !isVisible())
            return;
        const auto [first, last] = rowsInView();
        for (int row = first; row <= last; ++row) {
            const auto slot = model_->slotAt(row);
            drawnBeforeReset_[slot ? slot->id() : QUuid()] = paintedFrame(row).y();
        }
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &ModuleListView::layOutRows);
    // Changed data alters how rows look, not how many there are or where they stand, so no new
    // layout is made.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        placeRows();
        scrollArea_->viewport()->update();
    });
    // A loop target, an enabled flag or a plug-in changed: the brackets and the gutter follow.
    connect(&store, &ModuleStore::chainChanged, this, &ModuleListView::layOutRows);
    // Brackets are kept in content coordinates, so scrolling needs just the new offset that
    // placeRows passes on, not a rebuild.
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeRows();
        scrollArea_->viewport()->update();
    });
    connect(&keyboard.focus(), &KeyboardFocus::changed, this, &ModuleListView::refreshMarks);
    connect(&chainPanel, &ChainPanelState::selectedModuleIDChanged, this, [this] {
        refreshMarks();
        if (const std::optional<QUuid>& selected = chainPanel_.selectedModuleID()) {
            if (const std::optional<QRect> frame = rowFrame(*selected))
                scrollToShow(*frame);
        }
    });
    connect(&chainPanel, &ChainPanelState::isAddPluginSelectedChanged, this, [this] {
        refreshMarks();
        if (chainPanel_.isAddPluginSelected())
            scrollToShow(addPluginFrame());
    });

    // No row height is known at the first call, so rowsInView gives 0 and -1 and no rows are
    // watched; layOutRows then sets the real range.
    refreshMarks();
    layOutRows();
}

ModuleListView::~ModuleListView()
{
    // The slide is a child object, destroyed after this class's own members. Stopping it first
    // keeps a step from reaching members that are gone.
    slide_->stop();
}

std::optional<QRect> ModuleListView::rowFrame(const QUuid& slotID) const
{
    const std::optional<int> row = model_->rowOf(slotID);
    return row ? std::optional<QRect>(targetFrame(*row)) : std::nullopt;
}

QRect ModuleListView::addPluginFrame() const
{
    return targetFrame(model_->addPluginRow());
}

std::optional<ChainRowStyle> ModuleListView::rowStyle(const QUuid& slotID) const
{
    const std::optional<int> row = model_->rowOf(slotID);
    return row ? std::optional<ChainRowStyle>(styleOfRow(*row)) : std::nullopt;
}

ChainRowStyle ModuleListView::addPluginStyle() const
{
    return styleOfRow(model_->addPluginRow());
}

std::vector<QUuid> ModuleListView::displayedOrder() const
{
    std::vector<QUuid> order;
    order.reserve(model_->displayedPlugins().size());
    for (const std::shared_ptr<PluginModuleInstance>& slot : model_->displayedPlugins())
        order.push_back(slot->id());
    return order;
}

ChainRowStyle ModuleListView::styleOfRow(int row) const
{
    // The braces fill ChainRowStyle by position, so these three must stay in the order of its
    // fields: selected, focused, dragged.
    const QModelIndex index = model_->index(row);
    return { model_->data(index, ModuleListModel::isSelectedRole).toBool(),
        model_->data(index, ModuleListModel::isFocusedRole).toBool(),
        model_->data(index, ModuleListModel::isDraggedRole).toBool() };
}

int ModuleListView::scrollOffset() const
{
    return scrollArea_->verticalScrollBar()->value();
}

// Multiplying by one height holds for the Add Plugin row too, since it comes last and its own
// height moves no other row. With four slots 30 high it starts at y 120.
QRect ModuleListView::targetFrame(int row) const
{
    const int height = row == model_->addPluginRow() ? addPluginHeight_ : rowHeight_;
    return { rowLeft_, row * rowHeight_, rowWidth_, height };
}

QRect ModuleListView::paintedFrame(int row) const
{
    QRect frame = targetFrame(row);
    if (slideStarts_.empty())
        return frame;
    const auto slot = model_->slotAt(row);
    const auto start = slideStarts_.find(slot ? slot->id() : QUuid());
    if (start == slideStarts_.end())
        return frame;
    // Interpolates between the starting y and the final y: a row going from 90 to 30 is drawn at
    // 60 when progress is 0.5. Rows without a starting point were returned above at their final
    // place.
    const double progress = slide_->currentValue().toDouble();
    frame.moveTop(static_cast<int>(std::lround(start->second + (frame.y() - start->second) * progress)));
    return frame;
}

std::pair<int, int> ModuleListView::rowsInView() const
{
    const int addRow = model_->addPluginRow();
    // Not laid out yet: nothing is in view (and nothing is watched).
    if (rowHeight_ <= 0)
        return { 0, -1 };
    // Both ends are inclusive. With rows 30 high, offset 95 and a viewport 100 high, the rows are
    // 95 / 30 = 3 to 195 / 30 = 6. Clamping to the Add Plugin row covers the space below it, which
    // belongs to no row.
    const int offset = scrollOffset();
    const int first = std::clamp(offset / rowHeight_, 0, addRow);
    const int last = std::clamp((offset + scrollArea_->viewport()->height()) / rowHeight_, first, addRow);
    return { first, last };
}

// Recomputes all geometry from the displayed order, in a fixed sequence: loops and lanes give the
// gutter, the gutter gives the row width, heights give the scroll range, and the range settles the
// offset that rowsInView needs. Rows are placed last.
void ModuleListView::layOutRows()
{
    const ModuleStore::Slots& displayed = model_->displayedPlugins();
    // Kept in members together with the lanes, because refreshLoops rebuilds the brackets from
    // them at each step of a slide.
    loops_ = ModuleStore::chainLoops(displayed);
    std::vector<ChainLoop> loops;
    loops.reserve(loops_.size());
    for (const ModuleStore::LoopEntry& entry : loops_)
        loops.push_back(entry.loop);
    lanes_ = ChainLoop::assignLanes(loops);

    gutterWidth_ = loopGutterWidth(lanes_);
    const QWidget& viewport = *scrollArea_->viewport();
    const double padding = options_.horizontalPadding;
    // With a loop and a padding of 10 the content is at least 200 + 20 = 220 wide, even in a
    // viewport of 180. A gutter of 24 then leaves rows of 220 - 20 - 24 = 176.
    const double minimumWidth = gutterWidth_ > 0 ? minimumWidthWithLoops + 2 * padding : 0;
    const int contentWidth = std::max(viewport.width(), static_cast<int>(std::ceil(minimumWidth)));
    rowLeft_ = static_cast<int>(std::lround(padding));
    rowWidth_ = std::max(0, contentWidth - 2 * rowLeft_ - static_cast<int>(std::ceil(gutterWidth_)));
    // The stamp row's size hint sets the height of every slot row. Finding a row by division, in
    // rowsInView and standOverRowAt, depends on this.
    rowHeight_ = stampRow_->sizeHint().height();
    addPluginHeight_ = addPluginRow_->sizeHint().height();
    // Added up in 64 bits and capped afterwards: a hundred million rows of 30 would make
    // 3,000,000,000, more than an int holds.
    const qint64 height = static_cast<qint64>(displayed.size()) * rowHeight_ + addPluginHeight_
        + static_cast<qint64>(bottomInset);
    contentSize_ = QSize(contentWidth, static_cast<int>(std::min<qint64>(height, INT_MAX)));
    listState_->setRowLayout({ static_cast<double>(rowLeft_), static_cast<double>(rowWidth_),
        static_cast<double>(rowHeight_) });

    QScrollBar& bar = *scrollArea_->verticalScrollBar();
    // Setting the range can clamp the scroll value and so call placeRows at once. The sizes above
    // must therefore be final by now, and the offset is read for the slide only after this.
    bar.setPageStep(viewport.height());
    bar.setRange(0, std::max(0, contentSize_.height() - viewport.height()));

    // Rows that were in view and now stand elsewhere glide there.
    std::map<QUuid, int> drawn = std::exchange(drawnBeforeReset_, {});
    // The recorded positions were emptied as they were taken, so a later layout with no reset
    // before it starts no slide. Only rows in view both before and after can glide; one that comes
    // from outside appears in its place.
    if (!drawn.empty()) {
        std::map<QUuid, int> starts;
        const auto [first, last] = rowsInView();
        for (int row = first; row <= last; ++row) {
            const auto slot = model_->slotAt(row);
            const auto before = drawn.find(slot ? slot->id() : QUuid());
            if (before != drawn.end() && before->second != targetFrame(row).y())
                starts[before->first] = before->second;
        }
        if (!starts.empty()) {
            // Stored before start(), which may report its first value immediately and have the
            // rows placed by these positions.
            slideStarts_ = std::move(starts);
            slide_->stop();
            slide_->start();
        }
    }
    placeRows();
    refreshLoops();
    scrollArea_->viewport()->update();
}

// Moves the real widgets to where their rows are drawn now: the origin, the bracket layer, the Add
// Plugin row and the live row. It does not repaint the stamped rows, so each caller also updates
// the viewport.
void ModuleListView::placeRows()
{
    QWidget& viewport = *scrollArea_->viewport();
    const int offset = scrollOffset();
    contentOrigin_->move(0, -offset);
    loopLines_->setGeometry(viewport.rect());
    loopLines_->setScrollOffset(offset);

    const int addRow = model_->addPluginRow();
    addPluginRow_->setGeometry(paintedFrame(addRow).translated(0, -offset));
    addPluginRow_->setRowStyle(styleOfRow(addRow));
    const auto [first, last] = rowsInView();
    model_->setWatchedRows(first, last);

    // Rows that moved under a resting pointer: the row now under it comes
    // alive, as a move of the pointer would make it, so that the next press
    // reaches its controls.
    if (const std::optional<QPoint> resting = restingPointer())
        standOverRowAt(*resting);
    // The live row follows its slot; it goes once its slot has left the list.
    const auto slot = liveRow_->slot();
    // The remembered index is checked first, and the model is searched only when the slot has
    // moved. A slot no longer listed gives -1, which hides the row and lets go of the slot below.
    if (slot && model_->slotAt(liveRowIndex_) != slot) {
        const std::optional<int> row = model_->rowOf(slot->id());
        liveRowIndex_ = row.value_or(-1);
    }
    if (!slot || liveRowIndex_ < 0) {
        liveRow_->hide();
        liveRow_->setSlot(nullptr);
    } else {
        const QRect frame = paintedFrame(liveRowIndex_).translated(0, -offset);
        liveRow_->setGeometry(frame);
        liveRow_->setRowStyle(styleOfRow(liveRowIndex_));
        // A row scrolled out of view is hidden, but not while pressed: hiding a widget takes its
        // mouse grab away and would cut off a handle drag.
        if (!frame.intersects(viewport.rect()) && !liveRowPresses_->isPressed())
            liveRow_->hide();
    }
    // Keeps the brackets above the live row and the Add Plugin row. Clicks still reach those, as
    // the layer takes no mouse events.
    loopLines_->raise();
}

void ModuleListView::pointAt(QPoint point)
{
    if (!standOverRowAt(point))
        return;
    placeRows();
    scrollArea_->viewport()->update();
}

// Changes the live row's slot, index and visibility but leaves its geometry to placeRows. Since
// placeRows calls this itself, calling back from here would recurse.
bool ModuleListView::standOverRowAt(QPoint point)
{
    // During a press the row keeps its slot, so a drag that passes over other rows still belongs
    // to the one it began on.
    if (liveRowPresses_->isPressed() || rowHeight_ <= 0)
        return false;
    const int contentY = point.y() + scrollOffset();
    // Integer division rounds towards zero, so -5 / 30 would give row 0; a point above the content
    // is caught first.
    const int row = contentY < 0 ? -1 : contentY / rowHeight_;
    const bool onARow = row >= 0 && row < model_->addPluginRow() && point.x() >= rowLeft_
        && point.x() < rowLeft_ + rowWidth_;
    // Hiding counts as a change only if the row was showing. Its slot stays set, so users of the
    // live row also check that it is visible.
    if (!onARow) {
        if (!liveRow_->isVisible())
            return false;
        liveRow_->hide();
        return true;
    }
    const auto slot = model_->slotAt(row);
    // The index is compared as well as the slot, because a reorder can put the same slot under the
    // pointer at another row.
    if (liveRow_->isVisible() && liveRow_->slot() == slot && liveRowIndex_ == row)
        return false;
    liveRow_->setSlot(slot);
    liveRowIndex_ = row;
    liveRow_->show();
    return true;
}

std::optional<QPoint> ModuleListView::restingPointer() const
{
    if (!pointer_)
        return std::nullopt;
    const QWidget& viewport = *scrollArea_->viewport();
    // The pointer is stored in global coordinates and mapped at each call, so the result follows
    // the viewport's present position.
    const QPoint point = viewport.mapFromGlobal(*pointer_).toPoint();
    if (!viewport.rect().contains(point))
        return std::nullopt;
    return point;
}

void ModuleListView::refreshLoops()
{
    const int addRow = model_->addPluginRow();
    // The callback gives painted frames, so brackets travel with sliding rows. Positions outside
    // the slots, the Add Plugin row among them, have no frame.
    loopLines_->setBrackets(loopBrackets(loops_, lanes_, [this, addRow](int row) -> std::optional<QRectF> {
        if (row < 0 || row >= addRow)
            return std::nullopt;
        return QRectF(paintedFrame(row));
    }));
}

void ModuleListView::refreshMarks()
{
    model_->setMarks(chainPanel_.selectedModuleID(), chainPanel_.isAddPluginSelected(),
        keyboard_.focus().panel() == FocusedPanel::effectChain);
    placeRows();
    scrollArea_->viewport()->update();
}

void ModuleListView::scrollToShow(const QRect& target)
{
    // The least scroll that shows the whole row; none when it is in view.
    QScrollBar& bar = *scrollArea_->verticalScrollBar();
    // With offset 0 and 100 visible, a row from 90 to 120 scrolls to 120 - 100 = 20. If the view
    // is only 20 high, the smaller value, 90, wins and the row's top is shown. The bottom is
    // computed because QRect::bottom() is one less than top plus height.
    const int visibleHeight = scrollArea_->viewport()->height();
    const int top = target.top();
    const int bottom = target.top() + target.height();
    if (top < bar.value())
        bar.setValue(top);
    else if (bottom > bar.value() + visibleHeight)
        bar.setValue(std::min(top, bottom - visibleHeight));
}

void ModuleListView::paintRows(QPainter& painter, const QRect& exposed)
{
    const auto [first, last] = rowsInView();
    const int offset = scrollOffset();
    // While hidden, the live row draws nothing, so its slot is stamped like the others.
    const auto live = liveRow_->isVisible() ? liveRow_->slot() : nullptr;
    bool isLoading = false;
    for (int row = first; row <= last; ++row) {
        const auto slot = model_->slotAt(row);
        if (!slot)
            continue;
        // Checked before rows are skipped, so the live row and rows outside the exposed area count
        // too. Otherwise a small repaint could stop the timer while a spinner is still in view.
        isLoading = isLoading || slot->isLoading();
        const QRect frame = paintedFrame(row).translated(0, -offset);
        if (slot == live || !frame.intersects(exposed))
            continue;
        // Slot, style and size must all be set before settle(), which lays the parts out for
        // exactly this row.
        stampRow_->setSlot(slot);
        stampRow_->setRowStyle(styleOfRow(row));
        stampRow_->resize(frame.size());
        settle(*stampRow_);
        // Drawn into a picture first: rendering straight into a painter that
        // is itself redirected (a grab of the list) places the row twice offset.
        const qreal ratio = scrollArea_->viewport()->devicePixelRatioF();
        // The picture is made in device pixels: a 280 by 30 row at ratio 2 takes 560 by 60, and
        // the ratio set on it brings it back to 280 by 30 when drawn.
        QPixmap picture(frame.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // Leaving out the window background flag keeps the picture transparent where the row draws
        // nothing, so the panel shows through.
        stampRow_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawPixmap(frame.topLeft(), picture);
    }
    // Started only when idle, because start() on a running timer begins its interval again;
    // repaints closer together than 80 ms would keep it from firing.
    if (isLoading && !spinnerTicks_->isActive())
        spinnerTicks_->start();
    else if (!isLoading)
        spinnerTicks_->stop();
}

// Handles the viewport's events before the viewport does. Paint ends here; the other events are
// noted and passed on, so scrolling still works.
bool ModuleListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != scrollArea_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        layOutRows();
        break;
    case QEvent::Paint: {
        QPainter painter(scrollArea_->viewport());
        paintRows(painter, static_cast<QPaintEvent*>(event)->rect());
        return true;
    }
    // The viewport sees the pointer over the live row too: moves and wheel
    // turns that the row's parts leave come up to it.
    case QEvent::Enter:
        pointer_ = static_cast<QEnterEvent*>(event)->globalPosition();
        break;
    case QEvent::Leave:
        // With no pointer, scrolling no longer moves the live row to another slot; it follows the
        // one it has.
        pointer_.reset();
        break;
    case QEvent::Wheel:
        // Noted before the scroll takes place, so when the scroll bar's change reaches placeRows,
        // the live row can move to the row now under the pointer.
        pointer_ = static_cast<QWheelEvent*>(event)->globalPosition();
        break;
    case QEvent::MouseMove:
        pointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
        pointAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress: {
        // A press that came without a move first: the row under it is made
        // live and its slot selected, as a press on the row would.
        pointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        pointAt(point);
        // Point and geometry are both in viewport coordinates. On empty space pointAt has hidden
        // the live row, so the selection stays as it is.
        if (liveRow_->isVisible() && liveRow_->geometry().contains(point)) {
            if (const auto slot = liveRow_->slot())
                chainPanel_.setSelectedModuleID(slot->id());
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
