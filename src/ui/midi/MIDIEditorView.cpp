/*
 * Builds the editor's tool row above the piano roll and keeps both tied to one MIDIEditorModel.
 * Buttons and keys only change the model or its viewport; the model's signals then call showTool,
 * showGrid and showBars, which bring the controls up to date, so a change from elsewhere shows
 * too. Keys come in through event(), which hands them to handleKey before Qt looks for shortcuts.
 * Changes to the sequence outside the editor arrive through NotificationHub and reload the model
 * only if the notes really differ.
 */
#include "ui/midi/MIDIEditorView.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "core/NotificationHub.h"
#include "ui/midi/EditorPreviewBridge.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoRollHost.h"
#include "ui/midi/ToolRowButton.h"
#include "ui/theme/SymbolIcon.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace {

// A symbol shown as a label in the dimmed text colour.
QLabel* symbolLabel(const QString& name)
{
    // Made without a parent; it gets one when its layout joins the tool row's layout.
    auto* label = new QLabel;
    constexpr int side = 14;
    label->setPixmap(symbolIcon(name, side, ThemePalette::secondaryText).pixmap(side, side));
    return label;
}

QLabel* textLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(themeFont(ThemeFontWeight::emphasis, 13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::text);
    label->setPalette(palette);
    return label;
}

// The caller must add the layout to another one, which then owns it and gives its widgets their
// parent.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

MIDIEditorView::MIDIEditorView(MIDIEditorModel& model, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , colors_(colors)
{
    // Without this the Window colour set below would not be painted for a child widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(palette);
    setMinimumSize(minimumContentSize);

    pianoRoll_ = new PianoRollHost(model_, colors_);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, ThemePalette::line);
    divider->setPalette(line);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* toolRow = makeToolRow();
    layout->addWidget(toolRow);
    layout->addWidget(divider);
    // The stretch gives the piano roll all the height the row and the divider leave.
    layout->addWidget(pianoRoll_, 1);
    // Nothing the piano roll draws covers the row.
    toolRow->raise();
    divider->raise();

    connect(&model_, &MIDIEditorModel::toolChanged, this, &MIDIEditorView::showTool);
    connect(&model_.viewport(), &MIDIEditorViewport::gridChanged, this, &MIDIEditorView::showGrid);
    connect(&model_, &MIDIEditorModel::barsChanged, this, &MIDIEditorView::showBars);
    connect(&NotificationHub::shared(), &NotificationHub::midiSequenceChanged, this, &MIDIEditorView::reloadIfChanged);
    // The signals tell only of changes, so the first state is filled in by hand. makeToolRow must
    // have run by now, as these methods use the controls it creates.
    showTool();
    showGrid();
    showBars();
}

QWidget* MIDIEditorView::makeToolRow()
{
    using Frame = ToolRowButton::Frame;
    auto* toolRow = new QWidget;
    auto* layout = new QHBoxLayout(toolRow);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(14);

    pencil_ = new ToolRowButton(QStringLiteral("pencil"), {}, Frame::bordered, colors_);
    pencil_->setSymbolWidth(18);
    pencil_->setCheckable(true);
    pencil_->setToolTip(QStringLiteral(
        "Pencil (B): click to add a note, drag to make it longer. Off: select, move and resize notes"));
    // The click has already flipped the button, so `on` is the new state. setChecked in showTool
    // does not emit clicked, so the two do not call each other in a loop.
    connect(pencil_, &QAbstractButton::clicked, this,
        [this](bool on) { model_.setTool(on ? MIDIEditorTool::pencil : MIDIEditorTool::arrow); });
    layout->addWidget(pencil_);

    auto* gridGroup = row(6);
    grid_ = new QComboBox;
    // With the focus, the combo box would act on key presses itself, such as Space, which
    // handleKey uses for the preview.
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->setFixedWidth(120);
    grid_->setFont(themeFont(ThemeFontWeight::emphasis, 13));
    // Items stand in the order of choices(), so an item's index is also the index of its grid,
    // here and in showGrid.
    for (const MIDIGrid& choice : MIDIGrid::choices())
        grid_->addItem(QString::fromStdString(choice.value.label()));
    const QString gridHelp = QStringLiteral("The note value notes snap to");
    grid_->setToolTip(gridHelp);
    // activated comes only from the user's choice, not from setCurrentIndex, so showGrid does not
    // set the grid again.
    connect(grid_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(MIDIGrid::choices().size()))
            model_.viewport().setGrid(MIDIGrid::choices()[static_cast<size_t>(index)]);
    });
    QLabel* gridTitle = textLabel(QStringLiteral("Grid"));
    gridTitle->setToolTip(gridHelp);
    gridGroup->addWidget(gridTitle);
    gridGroup->addWidget(grid_);
    layout->addLayout(gridGroup);

    // A label with up and down buttons, not a text field: a field with the
    // focus would take Ctrl+Z for its own text.
    auto* barsGroup = row(4);
    const QString barsHelp = QStringLiteral("How many bars (of four beats) the sequence lasts");
    barsLabel_ = textLabel({});
    barsLabel_->setToolTip(barsHelp);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    moreBars_ = new ToolRowButton(QStringLiteral("chevron.up"), {}, Frame::borderless, colors_);
    fewerBars_ = new ToolRowButton(QStringLiteral("chevron.down"), {}, Frame::borderless, colors_);
    for (ToolRowButton* arrow : { moreBars_, fewerBars_ }) {
        arrow->setSymbolWidth(11);
        arrow->setFixedSize(15, 12);
        arrow->setToolTip(barsHelp);
        // Holding an arrow keeps stepping the bars until showBars disables it at the limit.
        arrow->setAutoRepeat(true);
        arrows->addWidget(arrow);
    }
    // The number is read from the model at each click, so repeated steps add up: 4, 5, 6.
    connect(moreBars_, &QAbstractButton::clicked, this, [this] { model_.setBars(model_.bars() + 1); });
    connect(fewerBars_, &QAbstractButton::clicked, this, [this] { model_.setBars(model_.bars() - 1); });
    barsGroup->addWidget(barsLabel_);
    barsGroup->addLayout(arrows);
    layout->addLayout(barsGroup);

    preview_ = new ToolRowButton(QStringLiteral("play.fill"), QStringLiteral("Preview"), Frame::bordered, colors_);
    preview_->setSymbolWidth(11);
    preview_->setToolTip(
        QStringLiteral("Evolve Preview: hear these notes through the effect chain (Space; again to stop)"));
    connect(preview_, &QAbstractButton::clicked, this, [] { EditorPreviewBridge::shared().toggle(); });
    layout->addWidget(preview_);

    // Pushes the history and zoom buttons to the right edge.
    layout->addStretch(1);

    auto* history = row(6);
    undo_ = new ToolRowButton(QStringLiteral("arrow.uturn.backward"), {}, Frame::borderless, colors_);
    undo_->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_.undo(); });
    redo_ = new ToolRowButton(QStringLiteral("arrow.uturn.forward"), {}, Frame::borderless, colors_);
    redo_->setToolTip(QStringLiteral("Redo (Ctrl+Shift+Z)"));
    connect(redo_, &QAbstractButton::clicked, this, [this] { model_.redo(); });
    history->addWidget(undo_);
    history->addWidget(redo_);
    layout->addLayout(history);

    auto* zoomGroup = row(4);
    const auto zoomButton = [this, zoomGroup](const QString& symbol, const QString& help, bool time, bool in) {
        auto* button = new ToolRowButton(symbol, {}, ToolRowButton::Frame::borderless, colors_);
        button->setToolTip(help);
        // time and in are captured by value, as the click comes long after this call has returned.
        connect(button, &QAbstractButton::clicked, this, [this, time, in] { zoom(time, in); });
        zoomGroup->addWidget(button);
    };
    zoomGroup->addWidget(symbolLabel(QStringLiteral("arrow.left.and.right")));
    zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out in time"), true, false);
    zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in in time (or pinch)"), true, true);
    zoomGroup->addSpacing(8);
    zoomGroup->addWidget(symbolLabel(QStringLiteral("arrow.up.and.down")));
    zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out pitches"), false, false);
    zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in pitches"), false, true);
    layout->addLayout(zoomGroup);
    return toolRow;
}

void MIDIEditorView::showTool()
{
    // Needed besides the button's own flip, because the B key changes the tool as well.
    pencil_->setChecked(model_.tool() == MIDIEditorTool::pencil);
}

void MIDIEditorView::showGrid()
{
    const std::vector<MIDIGrid>& choices = MIDIGrid::choices();
    const auto found = std::find(choices.begin(), choices.end(), model_.viewport().grid());
    // A grid that is not among the choices gives -1, which leaves the box without a selection; the
    // third choice gives 2.
    grid_->setCurrentIndex(found == choices.end() ? -1 : static_cast<int>(found - choices.begin()));
}

void MIDIEditorView::showBars()
{
    barsLabel_->setText(QStringLiteral("Bars: %1").arg(model_.bars()));
    // At either limit the matching arrow is disabled, so a click cannot ask for a count beyond it.
    fewerBars_->setEnabled(model_.bars() > MIDIEditorModel::minimumBars);
    moreBars_->setEnabled(model_.bars() < MIDIEditorModel::maximumBars);
}

void MIDIEditorView::zoom(bool time, bool in)
{
    // The factors undo each other: 100 points per beat become 125 on zooming in and 100 again on
    // zooming out. Only one axis is scaled; the other is passed on times 1.
    const double factor = in ? 1.25 : 0.8;
    model_.viewport().setZoom(model_.viewport().pointsPerBeat() * (time ? factor : 1), model_.viewport().rowHeight() * (time ? 1 : factor));
}

void MIDIEditorView::reloadIfChanged()
{
    // Only a sequence that differs from the editor's own replaces the notes:
    // the editor's commits leave identities and the selection alone. Its own
    // write is its own sequence, not worth comparing note by note.
    if (model_.isCommitting())
        return;
    const PluginModuleInstance* instrument = model_.instrument();
    // The order protects the dereferences: the instrument is checked first, then its sequence, and
    // only then are the notes compared. With no instrument or no sequence the model reloads too.
    if (!instrument || !instrument->midiSequence() || *instrument->midiSequence() != model_.makeSequence())
        model_.reload();
}

// ---- The key road

bool MIDIEditorView::handleKey(const QKeyEvent& event)
{
    // The mask drops the keypad flag, so Ctrl+1 on the keypad works like Ctrl+1 in the number row.
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Space) {
            // A held key toggles once.
            if (!event.isAutoRepeat())
                EditorPreviewBridge::shared().toggle();
            // Repeats are reported as handled although they do nothing, so a held Space does not
            // go on to trigger a shortcut.
            return true;
        }
        if (key == Qt::Key_B) {
            if (!event.isAutoRepeat())
                model_.setTool(model_.tool() == MIDIEditorTool::pencil ? MIDIEditorTool::arrow : MIDIEditorTool::pencil);
            return true;
        }
        // Other plain keys are left to the focused widget and to the shortcuts.
        return false;
    }
    // Shift alone also ends here, as every command below needs Ctrl.
    if (!modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier)
        || modifiers.testFlag(Qt::MetaModifier))
        return false;
    // Only Z tells Shift apart; Ctrl+Shift+A does the same as Ctrl+A.
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_Z:
        if (shift)
            model_.redo();
        else
            model_.undo();
        return true;
    case Qt::Key_A:
        model_.selectAll();
        return true;
    case Qt::Key_C:
        model_.copySelection();
        return true;
    case Qt::Key_V:
        // paste itself decides whether the key counts as handled; on false it stays free for a
        // shortcut elsewhere.
        return model_.paste();
    case Qt::Key_1:
        model_.viewport().stepGrid(true);
        return true;
    case Qt::Key_2:
        model_.viewport().stepGrid(false);
        return true;
    case Qt::Key_3:
        model_.viewport().toggleTripletGrid();
        return true;
    default:
        return false;
    }
}

bool MIDIEditorView::event(QEvent* event)
{
    // Qt sends ShortcutOverride before it tries shortcuts, and a widget that does not accept it
    // passes it up to its parent, so keys pressed in a child arrive here as well. The command runs
    // at this point, inside handleKey; accepting the event then stops a shortcut on the same keys,
    // such as an Undo on Ctrl+Z, from firing too.
    if (event->type() == QEvent::ShortcutOverride && handleKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void MIDIEditorView::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Checked after the base class has had its say, so a refused close sends no signal.
    if (event->isAccepted())
        emit closing();
}
