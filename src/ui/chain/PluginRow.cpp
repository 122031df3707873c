/*
 * Builds one row of the effect chain and keeps it in step with the slot it shows. Input goes out
 * in two ways: enabling and the editor window act on the slot, while choosing, selecting, removing
 * and dragging call the owner's actions. Changes come back through the slot's signals, which lead
 * to refresh, where the parts are set from the slot's state. The slot is held weakly, so code that
 * needs it locks it first and does nothing once it is gone.
 */
#include "ui/chain/PluginRow.h"

#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/chain/PressAction.h"
#include "ui/chain/SlotRowParts.h"
#include "ui/theme/SlotCheckbox.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double symbolSize = SlotSymbolButton::symbolSize;

// The drag handle: reports a drag once the pointer has travelled the
// minimum distance, in the coordinates of the given widget (taken from the
// screen position, as the row itself may slide while it is dragged).
class DragHandle : public QWidget {
public:
    DragHandle(QWidget* coordinateSpace, std::function<void(QPointF)> onDrag, std::function<void()> onEnded,
        QWidget* parent = nullptr)
        : QWidget(parent)
        , coordinateSpace_(coordinateSpace)
        , onDrag_(std::move(onDrag))
        , onEnded_(std::move(onEnded))
    {
        const int side = static_cast<int>(PluginRow::handleSize);
        setFixedSize(side, side);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPointF centre = QRectF(rect()).center();
        paintSymbol(painter, QStringLiteral("line.3.horizontal"),
            QRectF(centre - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize)),
            ThemePalette::secondaryText);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Other buttons go to the base class, which ignores them so that they travel on to the
        // row. A left press stops here, yet the row still gets selected, because PressAction sees
        // it as an event filter.
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        pressedAt_ = event->globalPosition();
        isDragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressedAt_)
            return;
        // Travel is measured from the press and not from the last move, so slow movement adds up.
        // One unit across and one down is about 1.4 and starts nothing; two across starts the
        // drag. Once started, it goes on even if the pointer returns to where it began.
        const QPointF travel = event->globalPosition() - *pressedAt_;
        if (!isDragging_ && std::hypot(travel.x(), travel.y()) < PluginRow::handleMinimumTravel)
            return;
        isDragging_ = true;
        if (onDrag_)
            onDrag_(locate(event->globalPosition()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !pressedAt_)
            return;
        pressedAt_.reset();
        // Both pieces of state are cleared before the callback runs, so it finds the handle ready
        // for a new press. A press that never became a drag ends without the callback.
        if (std::exchange(isDragging_, false) && onEnded_)
            onEnded_();
    }

private:
    QPointF locate(QPointF global) const
    {
        // The QPointer turns null when the widget is destroyed; points are then given in the
        // handle's own coordinates.
        const QWidget* space = coordinateSpace_ ? coordinateSpace_.data() : this;
        return space->mapFromGlobal(global);
    }

    QPointer<QWidget> coordinateSpace_;
    std::function<void(QPointF)> onDrag_;
    std::function<void()> onEnded_;
    // Set from a left press until its release, in screen coordinates; while empty, moves are
    // ignored.
    std::optional<QPointF> pressedAt_;
    bool isDragging_ = false;
};

} // namespace

// The handle is built from callbacks in actions_, so actions_ must stay declared before handle_ in
// the class: members are initialised in the order of declaration, not of this list.
PluginRow::PluginRow(const std::shared_ptr<PluginModuleInstance>& slot, Actions actions, const ThemeColors& colors,
    QWidget* coordinateSpace, Environment environment, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , environment_(std::move(environment))
    , checkbox_(new SlotCheckbox(colors))
    , titleArea_(new QWidget)
    , title_(new SlotTitle)
    , spinner_(new LoadingSpinner)
    , editorButton_(new SlotSymbolButton(QStringLiteral("wrench.adjustable.fill")))
    , removeButton_(new SlotSymbolButton(QStringLiteral("xmark.circle.fill")))
    , handle_(new DragHandle(coordinateSpace, actions_.onHandleDrag, actions_.onHandleDragEnded))
{
    if (!environment_.clock)
        environment_.clock = [] { return std::chrono::steady_clock::now(); };
    if (!environment_.editorCommand)
        environment_.editorCommand = performEditorButtonAction;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ChainRowStyle::contentInsets.toMargins());
    row->setSpacing(static_cast<int>(itemSpacing));
    auto* titleRow = new QHBoxLayout(titleArea_);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    // The parts were made without a parent; adding them to the layouts gives them one, which then
    // owns and deletes them.
    row->addWidget(checkbox_);
    row->addWidget(titleArea_, 1);
    row->addWidget(spinner_);
    row->addWidget(editorButton_);
    row->addWidget(removeButton_);
    row->addWidget(handle_);

    // clicked, unlike toggled, is not sent by setChecked, so the update in refresh does not write
    // back to the slot.
    connect(checkbox_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (const auto chosen = slot_.lock())
            chosen->setEnabled(checked);
    });
    connect(title_, &QAbstractButton::clicked, this, [this] {
        const auto chosen = slot_.lock();
        if (chosen && !chosen->descriptor() && actions_.onChoosePlugin)
            actions_.onChoosePlugin();
    });
    connect(editorButton_, &QAbstractButton::clicked, this, &PluginRow::editorButtonPressed);
    connect(removeButton_, &QAbstractButton::clicked, this, [this] {
        if (slot_.lock() && actions_.onRemove)
            actions_.onRemove();
    });

    // Both select; a press on the title also counts towards a double press.
    new PressAction(titleArea_, [this] { titlePressed(); });
    // This one watches the title area too, so a single press there calls onSelect twice; the
    // action has to allow for being repeated.
    new PressAction(this, [this] { select(); });
    contextMenu_ = new PluginContextMenu(this, slot, QStringLiteral("effect"), [this] { select(); }, actions_.onExportPreset);
    // Comes last because setSlot passes the slot to the context menu and fills the parts through
    // refresh, so all of them must exist.
    setSlot(slot);
}

PluginRow::~PluginRow() = default;

void PluginRow::setSlot(const std::shared_ptr<PluginModuleInstance>& slot)
{
    // Setting the same slot again changes nothing, which keeps the first half of a double press
    // and avoids connecting the signals twice. A null slot goes on and clears the row's link.
    if (slot && slot == slot_.lock())
        return;
    // The former slot may live on elsewhere, and its signals would go on refreshing a row that no
    // longer shows it.
    for (const QMetaObject::Connection& connection : slotConnections_)
        disconnect(connection);
    slotConnections_.clear();
    slot_ = slot;
    slotID_ = slot ? slot->id() : QUuid();
    titlePresses_ = {};
    contextMenu_->setSlot(slot);
    // The parts keep the look of the last slot; the handlers find nothing to lock from here on.
    if (!slot)
        return;
    // Each of these signals leads to a full refresh, so it does not matter which came or in what
    // order.
    for (const auto signal : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::enabledChanged,
             &PluginModuleInstance::loadingChanged, &PluginModuleInstance::missingPluginDataChanged })
        slotConnections_.push_back(connect(slot.get(), signal, this, &PluginRow::refresh));
    slotConnections_.push_back(connect(&slot->editor(), &SlotEditorWindow::openChanged, this, &PluginRow::refresh));
    refresh();
}

void PluginRow::setRowStyle(const ChainRowStyle& style)
{
    if (style_ == style)
        return;
    style_ = style;
    update();
}

void PluginRow::refresh()
{
    const auto slot = slot_.lock();
    if (!slot)
        return;
    const bool hasPlugin = slot->descriptor().has_value();

    checkbox_->setChecked(slot->isEnabled());
    checkbox_->setEnabled(hasPlugin);

    // The member is declared by its base type; the cast holds because the constructor creates a
    // SlotTitle. The same goes for editorButton_ and SlotSymbolButton below.
    auto* title = static_cast<SlotTitle*>(title_);
    title->setText(QString::fromStdString(slot->displayName()));
    title->setColor(hasPlugin ? ThemePalette::text : ThemePalette::secondaryText);
    // A plug-in's name is only text: presses on it belong to the title area.
    title->setAttribute(Qt::WA_TransparentForMouseEvents, hasPlugin);
    title->setCursor(hasPlugin ? Qt::ArrowCursor : Qt::PointingHandCursor);
    title->updateGeometry();

    spinner_->setVisible(slot->isLoading());

    const bool isOpen = slot->isEditorWindowOpen();
    editorButton_->setEnabled(editorButtonEnabled(*slot));
    static_cast<SlotSymbolButton*>(editorButton_)
        ->setLook(isOpen ? ThemePalette::blue : ThemePalette::secondaryText, isOpen ? 1.0 : SlotSymbolButton::closedEditorOpacity);
    editorButton_->setToolTip(isOpen ? QStringLiteral("Close plugin window") : QStringLiteral("Open plugin window"));
}

void PluginRow::select()
{
    if (slot_.lock() && actions_.onSelect)
        actions_.onSelect();
}

// The locked slot is kept alive through the select action, which may change the chain. The press
// is counted before the window is looked at, so presses also count while the window is open; a
// double press opens the window but does not close it.
void PluginRow::titlePressed()
{
    const auto slot = slot_.lock();
    if (!slot)
        return;
    select();
    if (titlePresses_.press(environment_.clock()) && !slot->isEditorWindowOpen())
        environment_.editorCommand(*slot, EditorButtonAction::open);
}

void PluginRow::editorButtonPressed()
{
    // The action is worked out from the slot's state at the moment of the press, not from what the
    // button last showed.
    if (const auto slot = slot_.lock())
        environment_.editorCommand(*slot, editorButtonAction(*slot));
}

void PluginRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style_.paintBackground(painter, rect());
}

void PluginRow::moveEvent(QMoveEvent*)
{
    emit frameChanged();
}

void PluginRow::resizeEvent(QResizeEvent*)
{
    emit frameChanged();
}
