/*
 * Shows the source panel's instrument slot in one of two forms: a large add button while the slot
 * has no descriptor, or a row with the name, spinner and buttons once it has one. Two paths keep
 * it current: refresh() follows the plugin and its editor window, and showFocus() follows the
 * keyboard panel and the chain panel's selection. Clicks go out to the panel state, the editor
 * command or the slot, and the form, name and tint change when signals come back from there. The
 * clock and the editor command can be supplied through Environment.
 */
#include "ui/source/InstrumentSlotView.h"

#include "app/chain/ChainPanelState.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/source/SourcePanelState.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/chain/SlotRowParts.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The empty slot: a plus in a circle over "Add Instrument", the whole
// rectangle taking clicks, with a border while the panel has the keyboard.
class AddInstrumentButton : public QAbstractButton {
public:
    AddInstrumentButton()
    {
        setText(QStringLiteral("Add Instrument"));
        setFont(themeFont(ThemeFontWeight::medium, 13));
        // The keyboard panel is tracked by KeyboardFocus and handed in through setFocused(), so
        // the button takes no Qt focus of its own.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void setFocused(bool focused)
    {
        // showFocus() also runs when only the chain's selection changes, so an unchanged value is
        // dropped before it costs a repaint.
        if (focused_ == focused)
            return;
        focused_ = focused;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(text()) + 24,
            static_cast<int>(InstrumentSlotView::emptySymbolSize + InstrumentSlotView::emptySpacing) + metrics.height() + 24 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        const QFontMetrics metrics(font());
        const double symbol = InstrumentSlotView::emptySymbolSize;
        const double labelHeight = symbol + InstrumentSlotView::emptySpacing + metrics.height();
        const QRectF bounds(rect());
        // Symbol, gap and text are centred as one block: in bounds 200 high, a block of 60 starts
        // at 100 - 30 = 70.
        const double top = bounds.center().y() - labelHeight / 2;
        paintSymbol(painter, QStringLiteral("plus.circle"),
            QRectF(bounds.center().x() - symbol / 2, top, symbol, symbol), ThemePalette::secondaryText);
        painter.setFont(font());
        painter.setPen(ThemePalette::secondaryText);
        const QRectF textRect(bounds.left(), top + symbol + InstrumentSlotView::emptySpacing, bounds.width(),
            metrics.height());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(text(), Qt::ElideRight, width()));

        if (!focused_)
            return;
        // Stroked inside the bounds.
        const double inset = InstrumentSlotView::emptyBorderWidth / 2;
        // Undoes the fading of a pressed button, so the focus border keeps its full colour.
        painter.setOpacity(1);
        painter.setPen(QPen(ThemePalette::blue, InstrumentSlotView::emptyBorderWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path. With a border of 2 the inset is 1, so the stroke's outer
        // edge meets the bounds, and taking 1 off the radius gives that outer edge the full corner
        // radius.
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), InstrumentSlotView::emptyCornerRadius - inset,
            InstrumentSlotView::emptyCornerRadius - inset);
    }

private:
    bool focused_ = false;
};

// The loaded row's background.
class SlotRowBackground : public QWidget {
public:
    // No value means no background at all: paintEvent() then draws nothing and the parent shows
    // through.
    void setFill(std::optional<QColor> fill)
    {
        if (fill_ == fill)
            return;
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!fill_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill_);
        painter.drawRoundedRect(QRectF(rect()), InstrumentSlotView::rowCornerRadius, InstrumentSlotView::rowCornerRadius);
    }

private:
    std::optional<QColor> fill_;
};

// The name and the free space after it: a left click there counts when the
// button is released over it.
class NameArea : public QWidget {
public:
    // The callback is called without a check, so it must not be empty.
    explicit NameArea(std::function<void()> onClick)
        : onClick_(std::move(onClick))
    {
    }

protected:
    // QWidget hands a double click to this method by default, so both halves of a double click set
    // the flag and reach the callback. nameClicked() relies on that to time double presses.
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class ignores the event, which lets other buttons travel on to the row.
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        isPressed_ = true;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        // The flag is cleared before the callback runs and on a release outside too, so each press
        // gives at most one click. The widget pressed keeps the mouse until release, so a release
        // elsewhere still arrives here.
        if (std::exchange(isPressed_, false) && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
    bool isPressed_ = false;
};

} // namespace

InstrumentSlotView::InstrumentSlotView(SourcePanelState& sourcePanel, const ChainPanelState& chainPanel,
    const KeyboardNavigation& keyboard, QWidget* parent)
    : InstrumentSlotView(sourcePanel, chainPanel, keyboard, Environment {}, parent)
{
}

// The slot is fetched from the panel once, and the connections below are made to that one
// instance.
InstrumentSlotView::InstrumentSlotView(SourcePanelState& sourcePanel, const ChainPanelState& chainPanel,
    const KeyboardNavigation& keyboard, Environment environment, QWidget* parent)
    : QWidget(parent)
    , sourcePanel_(sourcePanel)
    , chainPanel_(chainPanel)
    , keyboard_(keyboard)
    , slot_(sourcePanel.instrument())
    , environment_(std::move(environment))
    , addButton_(new AddInstrumentButton)
    , row_(new SlotRowBackground)
    , nameArea_(new NameArea([this] { nameClicked(); }))
    , name_(new SlotTitle)
    , spinner_(new LoadingSpinner)
    , editorButton_(new SlotSymbolButton(QStringLiteral("wrench.adjustable.fill")))
    , removeButton_(new SlotSymbolButton(QStringLiteral("xmark.circle.fill")))
{
    // Both defaults must be in place before a click can arrive, as the handlers call the clock and
    // the command unchecked.
    if (!environment_.clock)
        environment_.clock = [] { return std::chrono::steady_clock::now(); };
    if (!environment_.editorCommand)
        environment_.editorCommand = performEditorButtonAction;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMarginsF(padding, padding, padding, padding).toMargins());
    column->setSpacing(0);
    // refresh() addresses this column by position: 0 is the add button, 1 a stretch, 2 the row, 3
    // a stretch. Adding or moving an item means changing the indexes there.
    column->addWidget(addButton_, 1);
    column->addStretch(1);
    column->addWidget(row_);
    column->addStretch(1);

    auto* items = new QHBoxLayout(row_);
    items->setContentsMargins(rowInsets.toMargins());
    items->setSpacing(static_cast<int>(rowSpacing));
    auto* nameRow = new QHBoxLayout(nameArea_);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(0);
    nameRow->addWidget(name_);
    nameRow->addStretch(1);
    // Takes the spare width, which pushes the spinner and the buttons to the right end and makes
    // the gap after the name clickable.
    items->addWidget(nameArea_, 1);
    items->addWidget(spinner_);
    items->addWidget(editorButton_);
    items->addWidget(removeButton_);
    // The name is only text: clicks on it belong to the name area.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    removeButton_->setToolTip(QStringLiteral("Remove instrument"));

    // Only asks for the picker; the view changes form later, when the slot's descriptor does.
    connect(addButton_, &QAbstractButton::clicked, this,
        [this] { sourcePanel_.setShowInstrumentPicker(true); });
    connect(editorButton_, &QAbstractButton::clicked, this, &InstrumentSlotView::editorButtonPressed);
    connect(removeButton_, &QAbstractButton::clicked, this, &InstrumentSlotView::removePressed);
    new PluginContextMenu(row_, slot_, QStringLiteral("instrument"),
        sourcePanel.guarded(&SourcePanelState::selectInstrumentSlot), environment_.exportPreset);

    // refresh() reads the whole state again, so it does not matter which signal arrives or in what
    // order.
    for (const auto signal : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::loadingChanged,
             &PluginModuleInstance::missingPluginDataChanged })
        connect(slot_.get(), signal, this, &InstrumentSlotView::refresh);
    connect(&slot_->editor(), &SlotEditorWindow::openChanged, this, &InstrumentSlotView::refresh);
    connect(&keyboard.focus(), &KeyboardFocus::changed, this, &InstrumentSlotView::showFocus);
    connect(&chainPanel, &ChainPanelState::selectedModuleIDChanged, this, &InstrumentSlotView::showFocus);
    // Without this first call both forms would be visible until the plugin's first signal.
    refresh();
    showFocus();
}

InstrumentSlotView::~InstrumentSlotView() = default;

// Focus wins over selection: a row that is both gets the translucent blue, not the raised grey,
// and one that is neither gets no fill.
std::optional<QColor> InstrumentSlotView::rowFill(bool isFocused, bool isSelected)
{
    if (isFocused) {
        QColor blue = ThemePalette::blue;
        blue.setAlphaF(static_cast<float>(focusedFillOpacity));
        return blue;
    }
    if (isSelected)
        return ThemePalette::controlRaised;
    return std::nullopt;
}

bool InstrumentSlotView::isFocused() const
{
    return keyboard_.focus().panel() == FocusedPanel::source;
}

bool InstrumentSlotView::isSelected() const
{
    // The instrument shares the chain panel's selection, and is selected when the chosen module ID
    // is its own.
    return chainPanel_.selectedModuleID() == slot_->id();
}

QAbstractButton& InstrumentSlotView::addButton() const
{
    return *addButton_;
}

QWidget& InstrumentSlotView::row() const
{
    return *row_;
}

QWidget& InstrumentSlotView::nameArea() const
{
    return *nameArea_;
}

SlotTitle& InstrumentSlotView::name() const
{
    return *name_;
}

LoadingSpinner& InstrumentSlotView::spinner() const
{
    return *spinner_;
}

SlotSymbolButton& InstrumentSlotView::editorButton() const
{
    return *editorButton_;
}

QAbstractButton& InstrumentSlotView::removeButton() const
{
    return *removeButton_;
}

void InstrumentSlotView::refresh()
{
    // The descriptor alone picks the form; loading only adds the spinner to it.
    const bool loaded = slot_->descriptor().has_value();
    addButton_->setVisible(!loaded);
    row_->setVisible(loaded);
    // The stretches around the row share the height only while it shows.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // With equal stretches a row 40 high in a space of 100 has 30 above and 30 below. At 0 they
    // give up their share, and the add button fills the height.
    column->setStretch(1, loaded ? 1 : 0);
    column->setStretch(3, loaded ? 1 : 0);

    // A new name has a new width, so the layout is told to ask for the size again.
    name_->setText(QString::fromStdString(slot_->displayName()));
    name_->updateGeometry();
    spinner_->setVisible(slot_->isLoading());
    const bool isOpen = slot_->isEditorWindowOpen();
    editorButton_->setLook(
        isOpen ? ThemePalette::blue : ThemePalette::secondaryText, isOpen ? 1.0 : SlotSymbolButton::closedEditorOpacity);
    editorButton_->setToolTip(isOpen ? QStringLiteral("Close instrument window") : QStringLiteral("Open instrument window"));
}

void InstrumentSlotView::showFocus()
{
    // The casts hold because the constructor puts exactly these classes behind the base pointers.
    static_cast<AddInstrumentButton*>(addButton_)->setFocused(isFocused());
    static_cast<SlotRowBackground*>(row_)->setFill(rowFill(isFocused(), isSelected()));
}

void InstrumentSlotView::nameClicked()
{
    sourcePanel_.selectInstrumentSlot();
    // press() comes first so that it sees every click, also while the window is open; swapping the
    // two tests would hide those clicks from its timing. A double press only opens the window and
    // does not close it.
    if (namePresses_.press(environment_.clock()) && !slot_->isEditorWindowOpen())
        environment_.editorCommand(*slot_, EditorButtonAction::open);
}

void InstrumentSlotView::editorButtonPressed()
{
    // Unlike the name, the button lets the slot's state decide which action is sent.
    environment_.editorCommand(*slot_, editorButtonAction(*slot_));
}

void InstrumentSlotView::removePressed()
{
    // Nothing is redrawn here; the add button returns when the slot reports its changed
    // descriptor.
    if (confirmRemove(*slot_))
        slot_->unload();
}
