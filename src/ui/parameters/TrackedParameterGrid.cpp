#include "ui/parameters/TrackedParameterGrid.h"

#include "app/parameters/GranularPanelRules.h"
#include "app/parameters/ParameterPanelModel.h"
#include "chain/PluginModuleInstance.h"
#include "ui/parameters/GranularPanelView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/OctaveKeyboardView.h"
#include "ui/parameters/TrackedKnobCard.h"

#include <QEvent>
#include <QLayout>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimumColumnWidth = 96;
constexpr int gap = 10;
constexpr int tickMilliseconds = 300;

int preferredHeight(const QWidget& widget, int width)
{
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : -1;
    return height >= 0 ? height : widget.sizeHint().height();
}

int leastHeightOf(const QWidget& widget, int width)
{
    const int height = widget.layout() ? widget.layout()->totalMinimumHeightForWidth(width) : -1;
    return height >= 0 ? height : widget.minimumSizeHint().height();
}

} // namespace

TrackedParameterGrid::TrackedParameterGrid(
    const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, QWidget* parent)
    : QScrollArea(parent)
    , colors_(colors)
    , slot_(std::move(slot))
    , canvas_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas is sized and laid out here: a header or a Granular panel
    // that asks for another height reaches the canvas as a layout request.
    setWidgetResizable(false);
    setWidget(canvas_);
    canvas_->setAutoFillBackground(false);
    canvas_->installEventFilter(this);
    viewport()->setAutoFillBackground(false);

    connect(slot_.get(), &PluginModuleInstance::descriptorChanged, this, [this] { followModule(); });
    connect(&slot_->tracking(), &ParameterTracking::trackedParametersChanged, this, [this] { rebind(); });
    connect(&slot_->configureMode(), &ConfigureMode::activeChanged, this, [this] { rebind(); });
    // The Granular panel follows the revision itself.
    connect(&slot_->tracking(), &ParameterTracking::parameterRevisionChanged, this, [this] {
        if (granular_)
            followQuantizeMode();
        else
            tick();
    });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TrackedParameterGrid::tick);
    timer->start(tickMilliseconds);
    followModule();
}

TrackedParameterGrid::~TrackedParameterGrid() = default;

void TrackedParameterGrid::setHeader(QWidget* header, int spacing)
{
    header_ = header;
    headerSpacing_ = spacing;
    header_->setParent(canvas_);
    header_->show();
    layoutCanvas();
}

void TrackedParameterGrid::setMargins(QMargins margins)
{
    margins_ = margins;
    layoutCanvas();
}

void TrackedParameterGrid::setHighlightedNames(std::set<QString> names)
{
    if (names == highlighted_)
        return;
    highlighted_ = std::move(names);
    rebind();
}

void TrackedParameterGrid::showFirstHighlighted(const QWidget& keptWhole)
{
    if (highlighted_.empty() || granular_ || arrangement_.rowHeight <= 0 || viewport()->height() <= 0)
        return;
    const std::vector<TrackedParameter>& list = slot_->trackedParameters();
    const auto first = std::find_if(list.begin(), list.end(),
        [this](const TrackedParameter& tracked) { return highlighted_.count(QString::fromStdString(tracked.name)) > 0; });
    if (first == list.end())
        return;
    // The least scroll that shows the first highlighted row whole.
    const int step = arrangement_.rowHeight + gap;
    const int top = arrangement_.bodyTop + static_cast<int>(first - list.begin()) / arrangement_.columns * step;
    const int bottom = top + arrangement_.rowHeight;
    const int shown = viewport()->height();
    QScrollBar& bar = *verticalScrollBar();
    int wanted = bar.value();
    if (top < wanted)
        wanted = top;
    else if (bottom > wanted + shown)
        wanted = std::min(top, bottom - shown);
    // Only when the kept part stays whole in view: half the way would move
    // it under the pointer and still not show the cards.
    const QRect kept(keptWhole.mapTo(canvas_, QPoint(0, 0)), keptWhole.size());
    if (kept.top() >= wanted && kept.top() + kept.height() <= wanted + shown)
        bar.setValue(wanted);
}

void TrackedParameterGrid::followModule()
{
    const bool granular = ParameterPanelModel::builtInType(*slot_) == ModuleType::granular;
    if (granular == (granular_ != nullptr))
        return;
    if (granular) {
        granular_ = new GranularPanelView(colors_, slot_, canvas_);
        rebind(); // the grid's cards go to the spares
        keyboardShown_ = false;
        followQuantizeMode();
    } else {
        delete granular_;
        granular_ = nullptr;
        layoutCanvas();
    }
}

void TrackedParameterGrid::followQuantizeMode()
{
    if (!granular_ || !granular_->keyboard())
        return;
    if (GranularPanelRules::quantizeMode(*slot_) != GranularProcessor::Quantize::custom) {
        keyboardShown_ = false;
        return;
    }
    if (keyboardShown_)
        return;
    keyboardShown_ = true;
    keyboardPending_ = true;
    QTimer::singleShot(0, this, [this] { showKeyboard(); });
}

void TrackedParameterGrid::showKeyboard()
{
    // Once the panel is shown and its rows have their places: the keyboard
    // sits below the tuning knobs, under most windows' scroll edge.
    if (!keyboardPending_ || !granular_ || !granular_->keyboard() || !isVisible() || viewport()->height() <= 0
        || granular_->keyboard()->height() <= 0)
        return;
    keyboardPending_ = false;
    ensureWidgetVisible(granular_->keyboard(), 0, gap);
}

void TrackedParameterGrid::tick()
{
    if (granular_) {
        followQuantizeMode();
        granular_->refresh();
    }
    for (const auto& [index, card] : live_)
        card->refresh();
}

std::vector<KnobCard*> TrackedParameterGrid::liveCards() const
{
    std::vector<KnobCard*> cards;
    for (const auto& [index, card] : live_)
        cards.push_back(card);
    return cards;
}

bool TrackedParameterGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas_ && event->type() == QEvent::LayoutRequest)
        layoutCanvas();
    return QScrollArea::eventFilter(watched, event);
}

void TrackedParameterGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutCanvas();
    if (keyboardPending_)
        QTimer::singleShot(0, this, [this] { showKeyboard(); });
}

void TrackedParameterGrid::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    layoutCanvas();
}

void TrackedParameterGrid::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    placeCards();
}

void TrackedParameterGrid::rebind()
{
    // Every card is bound afresh by placeCards.
    for (const auto& [index, card] : live_) {
        card->hide();
        spare_.push_back(card);
    }
    live_.clear();
    layoutCanvas();
}

KnobCard* TrackedParameterGrid::takeCard()
{
    if (!spare_.empty()) {
        KnobCard* card = spare_.back();
        spare_.pop_back();
        return card;
    }
    return new KnobCard(colors_, {}, canvas_);
}

int TrackedParameterGrid::cardCount() const
{
    return granular_ ? 0 : static_cast<int>(slot_->trackedParameters().size());
}

int TrackedParameterGrid::rowHeightFor(int cellWidth)
{
    if (!probe_) {
        KnobCard::Fields twoLines;
        twoLines.title = QStringLiteral("Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg");
        probe_ = std::make_unique<KnobCard>(colors_, std::move(twoLines));
    }
    const int height = probe_->heightForWidth(cellWidth);
    return height > 0 ? height : probe_->sizeHint().height();
}

TrackedParameterGrid::Arrangement TrackedParameterGrid::arrange(int width, int viewHeight)
{
    Arrangement arrangement;
    arrangement.width = width;
    const int body = std::max(1, width - margins_.left() - margins_.right());
    const int cards = cardCount();
    const bool showsGranular = granular_ && !slot_->trackedParameters().empty();
    if (!granular_) {
        arrangement.columns = std::max(1, static_cast<int>((body + gap) / (minimumColumnWidth + gap)));
        arrangement.columnWidth = (body - gap * (arrangement.columns - 1)) / static_cast<double>(arrangement.columns);
        arrangement.cellWidth = static_cast<int>(std::floor(arrangement.columnWidth));
        arrangement.rowHeight = rowHeightFor(arrangement.cellWidth);
    }
    const bool hasBody = cards > 0 || showsGranular;
    int top = margins_.top();
    if (header_ && !header_->isHidden()) {
        const int preferred = preferredHeight(*header_, body);
        const int least = std::min(preferred, leastHeightOf(*header_, body));
        // What the view leaves the header with the first row of cards whole
        // under it (or, without cards, with the bottom margin).
        const int room = viewHeight - margins_.top()
            - (cards > 0 ? headerSpacing_ + arrangement.rowHeight : margins_.bottom());
        arrangement.headerHeight = std::clamp(room, least, preferred);
        top += arrangement.headerHeight + (hasBody ? headerSpacing_ : 0);
    }
    arrangement.bodyTop = top;
    int bodyHeight = 0;
    if (cards > 0) {
        const int rows = (cards + arrangement.columns - 1) / arrangement.columns;
        bodyHeight = rows * (arrangement.rowHeight + gap) - gap;
    } else if (showsGranular) {
        bodyHeight = preferredHeight(*granular_, body);
    }
    arrangement.height = arrangement.bodyTop + bodyHeight + margins_.bottom();
    return arrangement;
}

void TrackedParameterGrid::layoutCanvas()
{
    // Hidden, the view has no size to lay out for: showing lays it out.
    // Placing the canvas moves the scroll bar, which resizes the view.
    if (!isVisible() || layingOut_)
        return;
    const QScopedValueRollback<bool> layingOut(layingOut_, true);
    // The scroll bar shows exactly when the canvas at the view's whole width
    // is taller than the view: then the cards take the rest of the width.
    const QSize room = maximumViewportSize();
    Arrangement arrangement = arrange(room.width(), room.height());
    if (arrangement.height > room.height())
        arrangement = arrange(std::max(1, room.width() - verticalScrollBar()->sizeHint().width()), room.height());
    arrangement_ = arrangement;
    // The least view that keeps the header at its least and the first row
    // whole, measured beside the scroll bar whether or not it shows, so that
    // the answer never depends on the height it asks for.
    const Arrangement narrow = arrange(std::max(1, room.width() - verticalScrollBar()->sizeHint().width()), 0);
    const int least = narrow.bodyTop + (cardCount() > 0 ? narrow.rowHeight : 0) + margins_.bottom();
    if (least != leastHeight_) {
        leastHeight_ = least;
        // Later: the owner lays the panel out again, which lays this out.
        QMetaObject::invokeMethod(this, &TrackedParameterGrid::leastHeightChanged, Qt::QueuedConnection);
    }
    const int body = std::max(1, arrangement.width - margins_.left() - margins_.right());
    if (header_)
        header_->setGeometry(margins_.left(), margins_.top(), body, arrangement.headerHeight);
    if (granular_) {
        const bool shown = !slot_->trackedParameters().empty();
        granular_->setVisible(shown);
        if (shown)
            granular_->setGeometry(margins_.left(), arrangement.bodyTop, body, preferredHeight(*granular_, body));
    }
    canvas_->resize(arrangement.width, arrangement.height);
    placeCards();
}

void TrackedParameterGrid::placeCards()
{
    if (granular_)
        return;
    const Arrangement& arrangement = arrangement_;
    const std::vector<TrackedParameter>& list = slot_->trackedParameters();
    const int count = static_cast<int>(list.size());
    const int columns = arrangement.columns;
    const int rows = (count + columns - 1) / columns;
    const int step = arrangement.rowHeight + gap;
    if (step <= gap)
        return;

    // The band of rows in view, in the cards' own coordinates.
    const int top = verticalScrollBar()->value() - arrangement.bodyTop;
    const int firstRow = std::max(0, top / step - 1);
    const int lastRow = std::min(rows - 1, std::max(0, top + viewport()->height()) / step + 1);
    const int first = firstRow * columns;
    const int last = std::min(count, (lastRow + 1) * columns); // one past

    // Cards that left the band go to the spares.
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < first || it->first >= last) {
            it->second->hide();
            spare_.push_back(it->second);
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index < last; ++index) {
        KnobCard*& card = live_[index];
        if (!card) {
            card = takeCard();
            const TrackedParameter& tracked = list[static_cast<size_t>(index)];
            card->setFields(trackedKnobCardFields(
                slot_, tracked, highlighted_.count(QString::fromStdString(tracked.name)) > 0));
        }
        const int row = index / columns;
        const int column = index % columns;
        const int x = margins_.left() + static_cast<int>(std::lround(column * (arrangement.columnWidth + gap)));
        card->setGeometry(x, arrangement.bodyTop + row * step, arrangement.cellWidth,
            card->heightForWidth(arrangement.cellWidth));
        card->show();
    }
}
