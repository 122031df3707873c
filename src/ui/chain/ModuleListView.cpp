#include "ui/chain/ModuleListView.h"

#include "app/chain/ModuleListState.h"
#include "app/main/MainState.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/ChainLoop.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/AddPluginRow.h"
#include "ui/chain/LoopBracket.h"
#include "ui/chain/LoopLines.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/theme/RightClickWatcher.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

bool animated = true;

// The usual ease-out curve: fast at first, settling gently.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The loops of the slots in this order and the lane of each.
struct ChainLoops {
    std::vector<ModuleStore::LoopEntry> loops;
    std::map<int, int> lanes;
};

ChainLoops chainLoops(const ModuleStore::Slots& displayed)
{
    ChainLoops result { ModuleStore::chainLoops(displayed), {} };
    std::vector<ChainLoop> loops;
    for (const ModuleStore::LoopEntry& entry : result.loops)
        loops.push_back(entry.loop);
    result.lanes = ChainLoop::assignLanes(loops);
    return result;
}

} // namespace

void ModuleListView::setAnimated(bool on)
{
    animated = on;
}

ModuleListView::ModuleListView(MainState& state, const ThemeColors& colors, Options options, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(colors)
    , options_(std::move(options))
    , listState_(new ModuleListState(state.moduleStore(), this))
    , title_(new QLabel(QStringLiteral("Effect Chain")))
    , scrollArea_(new QScrollArea)
    , content_(new QWidget)
    , loopLines_(new LoopLines(content_))
    , addPluginRow_(new AddPluginRow(content_))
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
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setWidget(content_);
    scrollArea_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    scrollArea_->viewport()->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addWidget(scrollArea_, 1);

    if (options_.onRightClick)
        new RightClickWatcher(*this, options_.onRightClick);

    ModuleStore& store = state.moduleStore();
    connect(addPluginRow_, &QAbstractButton::clicked, this, [this] {
        // The selection stays: it moves only once a plug-in is chosen.
        state_.setPluginPickerTarget(state_.moduleStore().addSlot());
    });
    connect(&store, &ModuleStore::pluginsChanged, this, &ModuleListView::followChain);
    // A loop target, an enabled flag or a plug-in changed: the brackets and the gutter follow.
    connect(&store, &ModuleStore::chainChanged, this, &ModuleListView::layOutRows);
    connect(listState_, &ModuleListState::dragChanged, this, [this] {
        layOutRows();
        refreshStyles();
    });
    connect(&state, &MainState::keyFocusChanged, this, &ModuleListView::refreshStyles);
    connect(&state, &MainState::selectedModuleIDChanged, this, [this] {
        refreshStyles();
        if (const std::optional<QUuid>& selected = state_.selectedModuleID()) {
            if (const auto target = targetFrames_.find(*selected); target != targetFrames_.end())
                scrollToShow(target->second);
        }
    });
    connect(&state, &MainState::isAddPluginSelectedChanged, this, [this] {
        refreshStyles();
        if (state_.isAddPluginSelected())
            scrollToShow(targetFrames_[QUuid()]);
    });

    followChain();
}

ModuleListView::~ModuleListView()
{
    // The slides end before the rows they move.
    for (const auto& [slotID, slide] : slides_)
        slide->stop();
}

PluginRow* ModuleListView::row(const QUuid& slotID) const
{
    const auto found = rows_.find(slotID);
    return found == rows_.end() ? nullptr : found->second;
}

PluginRow* ModuleListView::makeRow(const std::shared_ptr<PluginModuleInstance>& slot)
{
    const QUuid slotID = slot->id();
    const std::weak_ptr<PluginModuleInstance> weakSlot = slot;
    PluginRow::Actions actions {
        .onChoosePlugin = [this, weakSlot] {
            if (const auto chosen = weakSlot.lock())
                state_.setPluginPickerTarget(chosen);
        },
        .onSelect = [this, slotID] { state_.setSelectedModuleID(slotID); },
        .onRemove = [this, weakSlot] {
            const auto removed = weakSlot.lock();
            if (removed && confirmRemove(*removed))
                state_.moduleStore().removeSlot(*removed);
        },
        .onHandleDrag = [this, slotID](QPointF location) { listState_->handleDrag(slotID, location); },
        .onHandleDragEnded = [this] { listState_->endDrag(); },
        // The slot whose menu it was, whatever was selected when the menu opened.
        .onExportPreset = [this](const std::shared_ptr<PluginModuleInstance>& exported) {
            state_.setSelectedModuleID(exported->id());
            state_.exportPreset();
        },
    };
    auto* made = new PluginRow(slot, std::move(actions), colors_, content_, options_.rowEnvironment, content_);
    connect(made, &PluginRow::frameChanged, this, [this, made] {
        noteRowFrame(*made);
        if (!isLayingOut_)
            refreshLoops();
    });
    made->show();
    loopLines_->raise();
    return made;
}

void ModuleListView::followChain()
{
    const ModuleStore::Slots& plugins = state_.moduleStore().plugins();
    QSet<QUuid> staying;
    staying.reserve(static_cast<qsizetype>(plugins.size()));
    for (const std::shared_ptr<PluginModuleInstance>& slot : plugins) {
        staying.insert(slot->id());
        if (!rows_.contains(slot->id()))
            rows_[slot->id()] = makeRow(slot);
    }
    for (auto entry = rows_.begin(); entry != rows_.end();) {
        const QUuid& slotID = entry->first;
        if (staying.contains(slotID)) {
            ++entry;
            continue;
        }
        if (const auto slide = slides_.find(slotID); slide != slides_.end()) {
            slide->second->stop();
            slides_.erase(slide);
        }
        targetFrames_.erase(slotID);
        // Later: the row may be the one whose remove button is still being clicked.
        entry->second->hide();
        entry->second->deleteLater();
        entry = rows_.erase(entry);
    }
    layOutRows();
    refreshStyles();
}

void ModuleListView::layOutRows()
{
    const ModuleStore::Slots displayed = listState_->displayedPlugins();
    std::vector<QUuid> order;
    for (const std::shared_ptr<PluginModuleInstance>& slot : displayed)
        order.push_back(slot->id());

    const ChainLoops loops = chainLoops(displayed);
    gutterWidth_ = loopGutterWidth(loops.lanes);
    const double padding = options_.horizontalPadding;
    const double minimumWidth = gutterWidth_ > 0 ? minimumWidthWithLoops + 2 * padding : 0;
    const int contentWidth = std::max(scrollArea_->viewport()->width(), static_cast<int>(std::ceil(minimumWidth)));
    const int left = static_cast<int>(std::lround(padding));
    const int rowWidth
        = std::max(0, contentWidth - 2 * left - static_cast<int>(std::ceil(gutterWidth_)));

    const bool slide = animated && order != displayedOrder_ && content_->isVisible();
    // Glides a widget from where it stands to its place, or puts it there.
    const auto place = [&](QWidget& widget, const QUuid& key, const QRect& target) {
        const bool wasPlaced = targetFrames_.contains(key);
        targetFrames_[key] = target;
        auto running = slides_.find(key);
        if (slide && wasPlaced && widget.geometry() != target) {
            if (running == slides_.end()) {
                auto* animation = new QPropertyAnimation(&widget, "geometry", &widget);
                animation->setDuration(slideMilliseconds);
                animation->setEasingCurve(easeOut());
                running = slides_.emplace(key, animation).first;
            }
            running->second->stop();
            running->second->setStartValue(widget.geometry());
            running->second->setEndValue(target);
            running->second->start();
        } else if (running != slides_.end() && running->second->state() == QAbstractAnimation::Running) {
            running->second->setEndValue(target);
        } else {
            widget.setGeometry(target);
        }
    };

    // The frames are noted once all rows stand where they go.
    isLayingOut_ = true;
    int y = 0;
    for (const QUuid& slotID : order) {
        PluginRow& shown = *rows_.at(slotID);
        const int height = shown.sizeHint().height();
        place(shown, slotID, QRect(left, y, rowWidth, height));
        y += height;
    }
    const int addHeight = addPluginRow_->sizeHint().height();
    place(*addPluginRow_, QUuid(), QRect(left, y, rowWidth, addHeight));
    y += addHeight;

    content_->resize(contentWidth, y + static_cast<int>(bottomInset));
    loopLines_->setGeometry(content_->rect());
    displayedOrder_ = std::move(order);
    isLayingOut_ = false;
    for (const auto& [slotID, shown] : rows_)
        noteRowFrame(*shown);
    refreshLoops();
}

void ModuleListView::noteRowFrame(PluginRow& shown)
{
    listState_->setRowFrame(shown.slotID(), QRectF(shown.geometry()));
}

void ModuleListView::refreshLoops()
{
    ModuleStore::Slots displayed;
    std::vector<std::optional<QRectF>> frames;
    const PluginDrag::RowFrames& rowFrames = listState_->rowFrames();
    for (const QUuid& slotID : displayedOrder_) {
        const PluginRow* shown = row(slotID);
        const std::shared_ptr<PluginModuleInstance> slot = shown ? shown->slot() : nullptr;
        if (!slot)
            return;
        displayed.push_back(slot);
        const auto frame = rowFrames.find(slotID);
        frames.push_back(frame == rowFrames.end() ? std::nullopt : std::optional<QRectF>(frame->second));
    }
    ChainLoops loops = chainLoops(displayed);
    loopLines_->setLoops(std::move(loops.loops), std::move(loops.lanes), std::move(frames));
}

void ModuleListView::refreshStyles()
{
    const bool focused = state_.keyFocus() == KeyboardFocus::effectChain;
    const std::optional<QUuid>& selected = state_.selectedModuleID();
    for (const auto& [slotID, shown] : rows_)
        shown->setRowStyle({ selected == slotID, focused, listState_->isDragged(slotID) });
    addPluginRow_->setRowStyle({ state_.isAddPluginSelected(), focused, false });
}

void ModuleListView::scrollToShow(const QRect& target)
{
    // The least scroll that shows the whole row; none when it is in view.
    QScrollBar& bar = *scrollArea_->verticalScrollBar();
    const int visibleHeight = scrollArea_->viewport()->height();
    const int top = target.top();
    const int bottom = target.top() + target.height();
    if (top < bar.value())
        bar.setValue(top);
    else if (bottom > bar.value() + visibleHeight)
        bar.setValue(std::min(top, bottom - visibleHeight));
}

bool ModuleListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize)
        layOutRows();
    return QWidget::eventFilter(watched, event);
}
