#include "ui/parameters/TrackedParameterGrid.h"

#include "app/GranularPanelRules.h"
#include "app/ParameterPanelModel.h"
#include "chain/PluginModuleInstance.h"
#include "ui/parameters/GranularPanelView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/OctaveKeyboardView.h"
#include "ui/parameters/TrackedKnobCard.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimumColumnWidth = 96;
constexpr int gap = 10;
constexpr int trailingPadding = 4; // room for the scroll indicator
constexpr int tickMilliseconds = 300;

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
    setWidget(canvas_);
    setWidgetResizable(false);
    canvas_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    connect(slot_.get(), &PluginModuleInstance::descriptorChanged, this, [this] { followModule(); });
    connect(slot_.get(), &PluginModuleInstance::trackedParametersChanged, this, [this] { rebind(); });
    connect(slot_.get(), &PluginModuleInstance::configuringChanged, this, [this] { rebind(); });
    // The Granular panel follows the revision itself.
    connect(slot_.get(), &PluginModuleInstance::parameterRevisionChanged, this, [this] {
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

void TrackedParameterGrid::setHighlightedNames(std::set<QString> names)
{
    if (names == highlighted_)
        return;
    highlighted_ = std::move(names);
    rebind();
    showFirstHighlighted();
}

void TrackedParameterGrid::showFirstHighlighted()
{
    // Before the first layout there are no rows yet: it comes back then.
    showsHighlightedOnLayout_ = rowHeight_ <= 0 || viewport()->height() <= 0;
    if (highlighted_.empty() || showsHighlightedOnLayout_)
        return;
    const std::vector<TrackedParameter>& list = slot_->trackedParameters();
    const auto first = std::find_if(list.begin(), list.end(),
        [this](const TrackedParameter& tracked) { return highlighted_.count(QString::fromStdString(tracked.name)) > 0; });
    if (first == list.end())
        return;
    // The handle's cards are what the user works on now: bring their first row
    // into view, unless it is already there.
    const int step = rowHeight_ + gap;
    const int top = static_cast<int>(first - list.begin()) / columns_ * step;
    QScrollBar& bar = *verticalScrollBar();
    if (top < bar.value() || top + rowHeight_ > bar.value() + viewport()->height())
        bar.setValue(top);
}

void TrackedParameterGrid::followModule()
{
    const bool granular = ParameterPanelModel::builtInType(*slot_) == ModuleType::granular;
    if (granular == (granular_ != nullptr))
        return;
    if (granular) {
        granular_ = new GranularPanelView(colors_, slot_);
        rebind(); // the grid's cards go to the spares
        takeWidget();
        canvas_->setParent(this);
        canvas_->hide();
        setWidgetResizable(true);
        setWidget(granular_);
        keyboardShown_ = false;
        followQuantizeMode();
    } else {
        delete takeWidget();
        granular_ = nullptr;
        setWidgetResizable(false);
        setWidget(canvas_);
        canvas_->show();
        layoutCards();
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

QSize TrackedParameterGrid::sizeHint() const
{
    // It takes what room is left; it asks for one row.
    return { QScrollArea::sizeHint().width(), minimumHeight() };
}

void TrackedParameterGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutCards();
    if (keyboardPending_)
        QTimer::singleShot(0, this, [this] { showKeyboard(); });
}

void TrackedParameterGrid::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    layoutCards();
}

void TrackedParameterGrid::rebind()
{
    // Every card is bound afresh by layoutCards.
    for (const auto& [index, card] : live_) {
        card->hide();
        spare_.push_back(card);
    }
    live_.clear();
    layoutCards();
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

void TrackedParameterGrid::layoutCards()
{
    if (granular_)
        return;
    const std::vector<TrackedParameter>& list = slot_->trackedParameters();
    const int width = std::max(1, viewport()->width() - trailingPadding);
    columns_ = std::max(1, static_cast<int>((width + gap) / (minimumColumnWidth + gap)));
    columnWidth_ = (width - gap * (columns_ - 1)) / static_cast<double>(columns_);
    const int cellWidth = static_cast<int>(std::floor(columnWidth_));
    if (cellWidth != cellWidth_) {
        // Every row is as high as a card with a two-line title.
        KnobCard::Fields twoLines;
        twoLines.title = QStringLiteral("Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg Wg");
        KnobCard probe(colors_, std::move(twoLines));
        rowHeight_ = probe.heightForWidth(cellWidth);
        if (rowHeight_ <= 0)
            rowHeight_ = probe.sizeHint().height();
        cellWidth_ = cellWidth;
        // At least one whole row of cards shows.
        setMinimumHeight(rowHeight_);
    }
    const int count = static_cast<int>(list.size());
    const int rows = (count + columns_ - 1) / columns_;
    const int step = rowHeight_ + gap;
    canvas_->resize(viewport()->width(), std::max(0, rows * step - gap));

    const int top = verticalScrollBar()->value();
    const int firstRow = std::max(0, top / step - 1);
    const int lastRow = std::min(rows - 1, (top + viewport()->height()) / step + 1);
    const int first = firstRow * columns_;
    const int last = std::min(count, (lastRow + 1) * columns_); // one past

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
        const int row = index / columns_;
        const int column = index % columns_;
        const int x = static_cast<int>(std::lround(column * (columnWidth_ + gap)));
        card->setGeometry(x, row * step, cellWidth, card->heightForWidth(cellWidth));
        card->show();
    }
    if (showsHighlightedOnLayout_)
        showFirstHighlighted();
}
