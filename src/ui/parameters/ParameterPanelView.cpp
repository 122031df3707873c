/*
 * Shows one slot's parameters and keeps the widgets in step with the slot and its model. The panel
 * view swaps in a new content whenever the selected slot differs, and the content builds its
 * widgets once, then fills them in showState(). Signals from the slot, the store and the model
 * lead back to showState(), which reads everything again instead of patching single widgets.
 * Clicks and curve selections go the other way, into the model. Building has to come before the
 * first showState(), and the signals have to be cut before the model goes.
 */
#include "ui/parameters/ParameterPanelView.h"

#include "app/chain/ChainPanelState.h"
#include "app/parameters/ParameterPanelModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/Tempo.h"
#include "app/midi/MIDIEditorState.h"
#include "ui/parameters/ControlCard.h"
#include "ui/parameters/ControlGroupPanel.h"
#include "ui/parameters/ControlGroupRow.h"
#include "ui/parameters/InstrumentNoteControls.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/ParameterViewParts.h"
#include "ui/parameters/ResponseCurveView.h"
#include "ui/parameters/TrackedParameterGrid.h"
#include "ui/theme/ThemeButton.h"

#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int inset = 16; // left, right and bottom; 8 at the top
constexpr int itemSpacing = 16;
constexpr int buttonSpacing = 8;
// Applied in showState() through the opacity effect that buildLoopControls() puts on each card.
constexpr double disabledOpacity = 0.4;

} // namespace

// ---- PluginParameterPanelContent

PluginParameterPanelContent::PluginParameterPanelContent(
    const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, ModuleStore* store, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , model_(std::make_unique<ParameterPanelModel>(slot, store))
    , title_(makeParameterLabel({}, ThemeFontWeight::emphasis, 17, ThemePalette::text, this))
    , error_(makeParameterLabel({}, ThemeFontWeight::everyday, 12, QColor(Qt::red), this))
    , hint_(makeParameterLabel(QStringLiteral("Touch knobs in the plugin's window to track them here."),
          ThemeFontWeight::everyday, 12, ThemePalette::secondaryText, this))
    , emptyList_(makeParameterLabel({}, ThemeFontWeight::everyday, 12, ThemePalette::secondaryText, this))
    , grid_(new TrackedParameterGrid(colors, slot, this))
{
    // Everything above the cards scrolls with them, in the grid's one area.
    header_ = new QWidget;
    // Adding a widget to this column also moves it under header_, so the labels made with the
    // content as parent end up scrolling with the header.
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(itemSpacing);
    column->addWidget(title_);
    column->addWidget(error_);
    // Has to run before the next line, since loopRow_ is null until then; the same goes for
    // buildButtonRow() and buttonRow_ below.
    buildLoopControls(colors);
    column->addWidget(loopRow_);
    // The instrument's note controls come after the loop row when the slot
    // first shows an instrument; the response curve (filter and EQ) here.
    curvePlace_ = new QVBoxLayout;
    // An empty nested layout that keeps the curve's place in the column, so showResponseCurve()
    // can add or remove a curve without working out an index.
    curvePlace_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(curvePlace_);
    column->addWidget(makeParameterDivider(header_));
    column->addWidget(makeParameterLabel(
        QStringLiteral("Tracked Parameters"), ThemeFontWeight::emphasis, 12, ThemePalette::secondaryText, header_));
    buildButtonRow();
    column->addWidget(buttonRow_);
    column->addWidget(hint_);
    column->addWidget(emptyList_);
    // The buttons wrap by the header's width, which the grid's scroll area sets, so the header's
    // own resizes are watched.
    header_->installEventFilter(this);
    grid_->setMargins({ inset, 8, inset, inset });
    grid_->setHeader(header_, itemSpacing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    // One handler serves all these signals, so showState() has to stay correct when it runs
    // repeatedly and in any order. The list in the loop below works only for signals of one and
    // the same signature; a signal with other parameters needs its own connect.
    const auto refresh = [this] { showState(); };
    PluginModuleInstance* watched = slot.get();
    for (auto changed : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::loadErrorChanged,
             &PluginModuleInstance::feedbackIterationsChanged, &PluginModuleInstance::iterationDeviationChanged,
             &PluginModuleInstance::loopBackToChanged, &PluginModuleInstance::loopIterationsChanged,
             &PluginModuleInstance::missingPluginDataChanged })
        connect(watched, changed, this, refresh);
    connect(&watched->configureMode(), &ConfigureMode::activeChanged, this, refresh);
    connect(&watched->tracking(), &ParameterTracking::trackedParametersChanged, this, refresh);
    // Without a store the content still follows its slot, just not changes in the chain or the
    // plug-in list.
    if (store) {
        connect(store, &ModuleStore::pluginsChanged, this, refresh);
        connect(store, &ModuleStore::chainChanged, this, refresh);
    }
    connect(model_.get(), &ParameterPanelModel::maxIterationsChanged, this, refresh);
    connect(model_.get(), &ParameterPanelModel::savedDefaultShownChanged, this, refresh);
    // A newly selected dot changes only the highlighted cards and the curve's painting, so the
    // full showState() is skipped. The curve may be absent, hence the check.
    connect(model_.get(), &ParameterPanelModel::selectedCurveDotChanged, this, [this] {
        grid_->setHighlightedNames(model_->highlightedParameterNames());
        if (curve_)
            curve_->update();
    });
    // The alert is modal: it runs from the event loop, not inside the knob's drag.
    connect(model_.get(), &ParameterPanelModel::showsMaxLoopsAlertChanged, this, [this] {
        // The signal also comes when the alert is dismissed; only the switch to shown queues it.
        // With this content as the timer's context, a content deleted in the meantime drops the
        // call.
        if (model_->showsMaxLoopsAlert())
            QTimer::singleShot(0, this, [this] { showMaxLoopsAlert(); });
    });
    // The signals report only later changes, so the first fill is done by hand, once all the
    // widgets exist.
    showState();
}

PluginParameterPanelContent::~PluginParameterPanelContent()
{
    // The model ends configure mode as it goes, which the slot announces:
    // nothing here may redraw any more.
    PluginModuleInstance* watched = model_->slot().get();
    // Qt would cut these connections only in the QObject base destructor, which runs after this
    // body and so after the model has gone. The grid is a child that is still alive here and
    // listens to the same objects, so it is cut off too.
    for (QObject* announcer : { static_cast<QObject*>(watched), static_cast<QObject*>(&watched->configureMode()),
             static_cast<QObject*>(&watched->tracking()) }) {
        announcer->disconnect(this);
        announcer->disconnect(grid_);
    }
    // Reset by hand, after the disconnects, so that configure mode ends at a known point. The
    // button and curve callbacks hold a raw pointer to this model and must not run from here on.
    model_.reset();
}

// The reference comes from the model and is good only as long as this content; a caller that may
// outlast it needs its own copy of the pointer.
const std::shared_ptr<PluginModuleInstance>& PluginParameterPanelContent::slot() const { return model_->slot(); }

// Builds the four loop cards in two groups of two. The order of the titles is a contract with
// showState(), which fills the knobs by the same index: feedback, deviation, loop back,
// iterations.
void PluginParameterPanelContent::buildLoopControls(const ThemeColors& colors)
{
    loopRow_ = new ControlGroupRow(this);
    const QString titles[4] { QStringLiteral("Feedback iterations"), QStringLiteral("Deviation"),
        QStringLiteral("LoopBack To"), QStringLiteral("Iterations") };
    ControlGroupPanel* groups[2] { new ControlGroupPanel(loopRow_), new ControlGroupPanel(loopRow_) };
    for (int index = 0; index < 4; ++index) {
        loopKnobs_[index] = new KnobView(colors);
        // Only the Deviation knob gets the evolve colour; the others keep the knob's default.
        if (index == 1)
            loopKnobs_[index]->setColorSlot(KnobView::ColorSlot::evolve);
        loopCards_[index] = new ControlCard(titles[index], loopKnobs_[index]);
        // The card owns its effect. showState() casts it back to an opacity effect without
        // checking, so an effect of another kind must not be put here.
        loopCards_[index]->setGraphicsEffect(new QGraphicsOpacityEffect(loopCards_[index]));
        // Whole-number division pairs the cards: 0 and 1 go to the first group, 2 and 3 to the
        // second.
        groups[index / 2]->addCard(loopCards_[index]);
    }
    loopRow_->addGroup(groups[0]);
    loopRow_->addGroup(groups[1]);
}

// Makes the four buttons on the first of two lines; arrangeButtons() later moves only Save as
// Default between them.
void PluginParameterPanelContent::buildButtonRow()
{
    const ThemeButtonStyle style { ThemeButtonStyle::Kind::normal, ThemePalette::blue };
    buttonRow_ = new QWidget(this);
    auto* lines = new QVBoxLayout(buttonRow_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0); // one line until arranged
    firstButtons_ = new QHBoxLayout;
    secondButtons_ = new QHBoxLayout;
    for (QBoxLayout* line : { firstButtons_, secondButtons_ }) {
        line->setSpacing(buttonSpacing);
        lines->addLayout(line);
    }
    configure_ = new ThemeButton(QStringLiteral("Configure"), style, buttonRow_);
    addAll_ = new ThemeButton(QStringLiteral("Add All"), style, buttonRow_);
    addAll_->setToolTip(QStringLiteral("Add all the parameters of the plugin to the list"));
    removeAll_ = new ThemeButton(QStringLiteral("Remove All"), style, buttonRow_);
    removeAll_->setToolTip(QStringLiteral("Take all the parameters off the list"));
    save_ = new ThemeButton(QStringLiteral("Save as Default"), style, buttonRow_);
    save_->setToolTip(QStringLiteral(
        "A new slot with this plugin starts with this list of parameters and these frames (not the values)"));
    for (ThemeButton* button : { configure_, addAll_, removeAll_, save_ })
        button->setTitleFits(false);
    firstButtons_->addWidget(configure_);
    firstButtons_->addWidget(addAll_);
    firstButtons_->addWidget(removeAll_);
    firstButtons_->addWidget(save_);
    // The stretch keeps the buttons at the left. It has to stay behind them, because
    // arrangeButtons() puts Save as Default back at index 3, just before it.
    firstButtons_->addStretch(1);
    secondButtons_->addStretch(1);

    // A click only calls the model; the buttons' titles and visibility change when the resulting
    // signals reach showState(). The raw pointer holds because the model lives until the
    // destructor.
    ParameterPanelModel* model = model_.get();
    connect(configure_, &QAbstractButton::clicked, this, [model] { model->toggleConfigure(); });
    connect(addAll_, &QAbstractButton::clicked, this, [model] { model->confirmAddAll(); });
    connect(removeAll_, &QAbstractButton::clicked, this, [model] { model->removeAllTracked(); });
    connect(save_, &QAbstractButton::clicked, this, [model] { model->saveAsDefault(); });
}

bool PluginParameterPanelContent::loopGroupsInRow() const
{
    return loopRow_->isInRow();
}

bool PluginParameterPanelContent::buttonsInOneLine() const
{
    // indexOf() gives -1 for a widget the layout doesn't hold, so the place of Save as Default is
    // itself the record of the arrangement and no separate flag can drift from it.
    return secondButtons_->indexOf(save_) < 0;
}

bool PluginParameterPanelContent::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event once the new geometry is set, so arrange() already reads the new
    // width. The event still goes on to the header.
    if (watched == header_ && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

void PluginParameterPanelContent::arrange()
{
    // The column has no side margins, so the header's whole width is available to the buttons.
    arrangeButtons(header_->width());
}

// Puts the buttons on one line if they fit in `room`, otherwise on two. Shown widths of 80, 60, 80
// and 110 add up to 330, and three gaps of 8 make 354: a room of 354 keeps one line, 353 breaks
// it.
void PluginParameterPanelContent::arrangeButtons(int room)
{
    int wanted = 0;
    int shown = 0;
    // isHidden() asks about the button's own state. isVisible() would be false for all four while
    // the panel is off screen, and the width would come to 0.
    for (ThemeButton* button : { configure_, addAll_, removeAll_, save_ })
        if (!button->isHidden()) {
            wanted += button->sizeHint().width();
            ++shown;
        }
    // With no button shown the maximum keeps the gaps at 0 instead of -8.
    wanted += buttonSpacing * std::max(0, shown - 1);
    const bool oneLine = wanted <= room;
    // Moving the button can resize the header, which leads back here through eventFilter();
    // returning when nothing changes ends that round.
    if (oneLine == buttonsInOneLine())
        return;
    // Two lines: Configure, Add All and Remove All, then Save as Default.
    (oneLine ? secondButtons_ : firstButtons_)->removeWidget(save_);
    // Index 3 follows Configure, Add All and Remove All. Hidden buttons keep their index in the
    // layout, so it holds outside configure mode too.
    if (oneLine)
        firstButtons_->insertWidget(3, save_);
    else
        secondButtons_->insertWidget(0, save_);
    // An empty second line takes no room.
    static_cast<QBoxLayout*>(buttonRow_->layout())->setSpacing(oneLine ? 0 : buttonSpacing);
}

// Brings all the widgets in line with the slot and the model. It keeps no state of its own between
// calls, apart from the note controls and the curve, which are made on demand.
void PluginParameterPanelContent::showState()
{
    PluginModuleInstance& slot = *model_->slot();
    title_->setText(model_->title());
    const std::optional<QString> error = model_->loadError();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());

    loopRow_->setVisible(model_->showsLoopControls());
    showResponseCurve();
    // Made once, on first need, and from then on only shown or hidden, so a slot that turns to an
    // effect and back gets the same controls again.
    if (model_->showsNoteControls() && !noteControls_) {
        noteControls_
            = new InstrumentNoteControls(colors_, model_->slot(), Tempo::shared(), MIDIEditorState::shared(), this);
        auto* column = static_cast<QBoxLayout*>(header_->layout());
        // Placed relative to the loop row, not at a fixed index, so it stays right if the labels
        // above change. Inserting also moves the controls under the header.
        column->insertWidget(column->indexOf(loopRow_) + 1, noteControls_);
    }
    if (noteControls_)
        noteControls_->setVisible(model_->showsNoteControls());
    // Same order as the titles in buildLoopControls().
    const ParameterPanelModel::LoopKnob knobs[4] { model_->feedbackKnob(), model_->deviationKnob(),
        model_->loopBackKnob(), model_->loopIterationsKnob() };
    for (int index = 0; index < 4; ++index) {
        loopKnobs_[index]->setBindings(knobs[index].bindings);
        // The text is a copy taken now, so the knob shows a new value only after the next
        // showState(). That is why each of the loop values needs its signal connected in the
        // constructor.
        loopKnobs_[index]->setValueText([text = knobs[index].text] { return text; });
        loopCards_[index]->setEnabled(knobs[index].isEnabled);
        static_cast<QGraphicsOpacityEffect*>(loopCards_[index]->graphicsEffect())
            ->setOpacity(knobs[index].isEnabled ? 1.0 : disabledOpacity);
        loopKnobs_[index]->update();
    }

    // Configure itself stays as the way in and out of the mode; the other three buttons and the
    // hint show only while it is active.
    const bool configuring = slot.configureMode().isActive();
    buttonRow_->setVisible(model_->showsButtonRow());
    configure_->setText(configuring ? QStringLiteral("Stop Configuring") : QStringLiteral("Configure"));
    addAll_->setVisible(configuring);
    removeAll_->setVisible(configuring);
    removeAll_->setEnabled(!slot.trackedParameters().empty());
    save_->setVisible(configuring);
    save_->setText(model_->savedDefaultShown() ? QStringLiteral("Saved") : QStringLiteral("Save as Default"));
    // Comes after the titles and visibility are set, since both go into the width: "Stop
    // Configuring" needs more room than "Configure".
    arrange();
    hint_->setVisible(configuring);
    const ParameterPanelModel::EmptyListText empty = model_->emptyListText();
    emptyList_->setText(ParameterPanelModel::text(empty));
    emptyList_->setVisible(empty != ParameterPanelModel::EmptyListText::none);
}

// Makes, keeps or removes the curve so that it matches the module type the slot holds now; no type
// means no curve.
void PluginParameterPanelContent::showResponseCurve()
{
    const std::optional<ModuleType> type
        = model_->showsResponseCurve() ? ParameterPanelModel::builtInType(*model_->slot()) : std::nullopt;
    // An unchanged type keeps the view, so a refresh that arrives while a handle is held doesn't
    // delete the curve under the pointer.
    if (curve_ && type == curve_->model().type())
        return;
    delete curve_;
    // The handler for the selected dot tests this pointer, so it must not be left dangling when no
    // new curve follows.
    curve_ = nullptr;
    if (!type)
        return;
    ParameterPanelModel* model = model_.get();
    // The selected dot is kept in the model, not in the view: the curve reads and writes it
    // through these two callbacks, and the model's signal then updates the highlighted cards.
    curve_ = new ResponseCurveView(colors_, model_->slot(), *type,
        { [model] { return model->selectedCurveDot(); }, [model](std::optional<int> dot) { model->setSelectedCurveDot(dot); } },
        this);
    curvePlace_->addWidget(curve_);
    // Scrolling under a held handle would move the curve away from the
    // pointer: the band's cards come only once the handle is let go, and
    // only where the whole curve stays in view.
    connect(curve_, &ResponseCurveView::handleReleased, this, [this] { grid_->showFirstHighlighted(*curve_); });
}

void PluginParameterPanelContent::showMaxLoopsAlert()
{
    // This runs from a queued timer, so the model may have withdrawn the alert since it was asked
    // for.
    if (!model_->showsMaxLoopsAlert())
        return;
    runAlert(ParameterPanelModel::maxLoopsAlert());
    // Dismissed only after the alert has run, which also lets a later change raise it again.
    model_->dismissMaxLoopsAlert();
}

// ---- ParameterPanelView

ParameterPanelView::ParameterPanelView(ChainPanelState& chainPanel, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , chainPanel_(chainPanel)
    , colors_(colors)
    , placeholder_(makeParameterLabel(QStringLiteral("Select a slot to see its parameters"),
          ThemeFontWeight::everyday, 13, ThemePalette::secondaryText, this))
{
    placeholder_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(placeholder_);
    connect(&chainPanel, &ChainPanelState::selectedModuleIDChanged, this, &ParameterPanelView::followSelection);
    // The plug-ins can change while the selected ID stays the same, so the slot behind the
    // selection is looked up again then too. followSelection() compares slots, which makes a
    // needless call harmless to a content in use.
    connect(&chainPanel.moduleStore(), &ModuleStore::pluginsChanged, this, &ParameterPanelView::followSelection);
    followSelection();
}

ParameterPanelView::~ParameterPanelView() = default;

// Replaces the content when the selected slot is another object than the one shown. Comparing the
// pointers keeps knobs, scrolling and configure mode intact when a signal leaves the slot
// unchanged.
void ParameterPanelView::followSelection()
{
    const std::shared_ptr<PluginModuleInstance> slot = chainPanel_.selectedSlot();
    if (content_ && slot == content_->slot())
        return;
    // The old content ends its slot's configure mode as it goes.
    delete content_;
    // Without a slot this stays null, which content(), leastHeight() and hideEvent() read as
    // "nothing selected".
    content_ = nullptr;
    if (slot) {
        // The content is one scroll area: its grid, with everything above the cards.
        content_ = new PluginParameterPanelContent(colors_, slot, &chainPanel_.moduleStore(), this);
        // The placeholder stays in the same layout; the visibility set below decides which of the
        // two takes the room.
        layout()->addWidget(content_);
        connect(content_->grid(), &TrackedParameterGrid::leastHeightChanged, this,
            &ParameterPanelView::leastHeightChanged);
    }
    placeholder_->setVisible(!content_);
    // The new grid was connected only after it was built, so anything it announced before went
    // unheard. Without a slot this tells listeners that the height has dropped to 0.
    emit leastHeightChanged();
}

int ParameterPanelView::leastHeight() const
{
    return content_ ? content_->grid()->leastHeight() : 0;
}

// Also reached when a parent is hidden, or when ParametersAreaView hides this panel in favour of
// the sampler settings.
void ParameterPanelView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window hides it spontaneously; only the panel hidden ends it.
    if (content_ && !event->spontaneous())
        content_->model().endConfigure();
}
