/*
 * Drives the instrument slot of the source panel with simulated clicks and checks the window
 * state, the recorded commands and the painted pixels that result. Most tests build a SlotHarness,
 * load a scripted instrument into it and then act on the view or change the shared state behind
 * it. A clock moved by hand decides which clicks count as quick. Loading is a task, so a test lets
 * it finish, and lets pending events run, before it reads the loaded row. The last test follows
 * the same path in the real main window, where picking, exporting and locking go through the
 * window's own state.
 */
#include "chain/ChainTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"
#include "support/SilentMainState.h"
#include "support/WaitForTask.h"
#include "ui/main/MainWindowTestSupport.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/chain/SlotRowParts.h"
#include "ui/layout/LockablePanel.h"
#include "ui/source/InstrumentSlotView.h"
#include "ui/source/SourcePanelView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The view in a lockable panel of a shown window, over a window state with
// no plug-ins, with a clock the test moves and the editor window commands and
// exports recorded instead of carried out.
class SlotHarness {
public:
    // The callbacks built here capture `this`, so a harness has to stay where it was built and
    // must not be copied or moved. The pointers are set in the body, after every member exists,
    // because the view needs the state and the panel needs the window.
    SlotHarness()
    {
        // The view asks the clock each time instead of keeping a value, so time passes for it only
        // when a test changes `now`. The editor callback keeps the action and drops the slot,
        // while the export callback keeps the slot itself.
        view = new InstrumentSlotView(silent.state->sourcePanel(), silent.state->chainPanel(), silent.state->keyboard(),
            { .clock = [this] { return now; },
                .editorCommand =
                    [this](PluginModuleInstance&, EditorButtonAction action) { editorCommands.push_back(action); },
                .exportPreset = [this](const std::shared_ptr<PluginModuleInstance>& slot) { exported.push_back(slot); } });
        // The lock is given as a pair of functions, one to read and one to write, so the panel
        // holds no copy of its own in the harness: the source panel's state remains the one place
        // a test has to look.
        panel = new LockablePanel(view,
            { [this] { return state().sourcePanel().isSourcePanelLocked(); }, [this](bool locked) { state().sourcePanel().setSourcePanelLocked(locked); } },
            &window);
        panel->setGeometry(0, 0, 320, 200);
        window.resize(320, 200);
        window.show();
        // A widget reports itself visible only once its window is shown, and layouts settle
        // through events. Without this pass the geometry and visibility checks could read values
        // from before the layout.
        QApplication::processEvents();
    }

    MainState& state() const { return *silent.state; }
    // The instrument object exists even when the slot is empty, and what tells the two apart is
    // its descriptor. It is looked up anew at each call and dereferenced without a check.
    PluginModuleInstance& slot() const { return *state().sourcePanel().instrument(); }

    // Loads a scripted instrument named `name` into the window's slot.
    void loadInstrument(const std::string& name = "Keys")
    {
        // Waiting for the task completes the load; the event pass after it lets the view catch up,
        // so callers can use the row at once.
        waitForTask(slot().load(vst3Descriptor(name, "ABC", PluginDescriptor::Kind::instrument), false));
        QApplication::processEvents();
    }

    void clickName()
    {
        // The point is taken from the area's present size, four pixels in from its right edge and
        // halfway down, so it stays inside when a longer name or another layout changes the width.
        QWidget& area = view->nameArea();
        QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(area.width() - 4, area.height() / 2));
    }

    // The widget painted over black, without the window behind it.
    static QImage paintedOverBlack(QWidget& widget)
    {
        // Rendering with DrawChildren alone leaves out the window background that QWidget::render
        // draws by default. A translucent fill therefore blends with the black of the image, and a
        // spot the widget leaves unpainted stays black.
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Declared first and so destroyed last: the window, with the panel inside it, goes away while
    // the state that the callbacks refer to is still alive.
    SilentMainState silent;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    // Hands out the same `backend` for each load in a harness, so a test can change that one
    // object and affect the instrument already loaded.
    ScopedHostedMaker maker { PluginDescriptor::Format::vst3, makerGiving([this](const PluginDescriptor&) { return backend; }) };
    QWidget window;
    LockablePanel* panel = nullptr;
    InstrumentSlotView* view = nullptr;
    // Starts at the clock's epoch and stands still, so two clicks with no change in between are
    // zero time apart and count as quick.
    std::chrono::steady_clock::time_point now {};
    std::vector<EditorButtonAction> editorCommands;
    std::vector<std::shared_ptr<PluginModuleInstance>> exported;
};

// Blending in 8 bits may round either way: a full channel at a quarter opacity is 63.75 and can
// end up as 63 or 64. Two steps per channel absorb that. Alpha is not compared.
bool near(const QColor& color, const QColor& expected)
{
    return std::abs(color.red() - expected.red()) <= 2 && std::abs(color.green() - expected.green()) <= 2
        && std::abs(color.blue() - expected.blue()) <= 2;
}

// `fill` at its opacity over black.
QColor overBlack(const QColor& fill)
{
    // Blending over a backdrop adds colour × alpha and backdrop × (1 − alpha). Black makes the
    // second part zero, so a channel of 1.0 at 0.25 opacity gives 0.25, and the result is opaque.
    const double alpha = fill.alphaF();
    return QColor::fromRgbF(static_cast<float>(fill.redF() * alpha), static_cast<float>(fill.greenF() * alpha),
        static_cast<float>(fill.blueF() * alpha));
}

// A separator gets an entry of its own, so an index in this list is also the index in the menu's
// actions: with one separator in the middle, the entry after it is number 2.
QStringList menuItems(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return items;
}

} // namespace

class InstrumentSlotViewTest : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite, so that text is measured with the theme's
    // fonts in all of them.
    static void SetUpTestSuite() { registerThemeFonts(); }

    // A fresh one for each test, since GoogleTest builds a new fixture object every time. The
    // remove test writes a preference.
    ScopedPreferenceStore preferences;
};

TEST_F(InstrumentSlotViewTest, AClickAnywhereOnTheEmptySlotAsksForThePickerAndSelectsNothing)
{
    SlotHarness harness;
    MainState& state = harness.state();
    QAbstractButton& button = harness.view->addButton();
    ASSERT_TRUE(button.isVisible());
    EXPECT_FALSE(harness.view->row().isVisible());
    EXPECT_TRUE(button.toolTip().isEmpty());
    // Takes 12 pixels off each side, so a view of 320 × 200 would give a button of 296 × 176 at
    // (12, 12).
    const QRect inside = harness.view->rect().marginsRemoved(QMargins(12, 12, 12, 12));
    EXPECT_EQ(button.geometry(), inside) << "the button fills the panel inside its margin";

    struct Case {
        std::string name;
        QPoint point; // in the view
        bool asks;
    };
    // The bottom right of a QRect is its last pixel inside, not the edge after it, so both corner
    // points lie one pixel within the button. The point at (4, 4) falls in the 12 pixel margin.
    const std::vector<Case> cases {
        { "centre", inside.center(), true },
        { "top left corner", inside.topLeft() + QPoint(1, 1), true },
        { "bottom right corner", inside.bottomRight() - QPoint(1, 1), true },
        { "in the margin", QPoint(4, 4), false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The cases share one harness. Without this reset the request left by a case that asks
        // would still be set when the margin case expects none.
        state.sourcePanel().setShowInstrumentPicker(false);
        // QTest delivers a click straight to the widget it is given, without looking for a child
        // under the point, so the test does that search. In the margin there is no child and the
        // view gets the click. The point is then moved into the target's coordinates: (13, 13) in
        // the view is (1, 1) in a button that starts at (12, 12).
        QWidget* target = harness.view->childAt(each.point);
        QTest::mouseClick(target ? target : harness.view, Qt::LeftButton, {},
            (target ? target : harness.view)->mapFrom(harness.view, each.point));
        EXPECT_EQ(state.sourcePanel().showInstrumentPicker(), each.asks);
        // Asking for the picker must leave both the selection and the keyboard where they were;
        // nothing in this test has moved the focus from the renders.
        EXPECT_EQ(state.chainPanel().selectedModuleID(), std::nullopt);
        EXPECT_EQ(state.keyboardFocus().panel(), FocusedPanel::renders);
    }

    // A plug-in the document named but that was not found is no instrument.
    harness.slot().setMissingPluginData(MissingPluginData { nullptr, "Old Piano" });
    EXPECT_TRUE(button.isVisible());
}

TEST_F(InstrumentSlotViewTest, TheEmptySlotHasABlueBorderOnlyWithTheKeyboard)
{
    SlotHarness harness;
    QAbstractButton& button = harness.view->addButton();
    // One pixel in from the left edge lands on the border, and half the height keeps the point
    // away from the corners.
    const QPoint onBorder(1, button.height() / 2);
    for (const FocusedPanel focus : { FocusedPanel::renders, FocusedPanel::source, FocusedPanel::effectChain }) {
        harness.state().keyboardFocus().setPanel(focus);
        const QColor edge = SlotHarness::paintedOverBlack(button).pixelColor(onBorder);
        // Comparing two truth values tests both directions: a border that was blue all the time
        // would fail for the renders and the effect chain, and one that was missing would fail for
        // the source.
        EXPECT_EQ(near(edge, ThemePalette::blue), focus == FocusedPanel::source) << edge.name().toStdString();
        EXPECT_EQ(harness.view->isFocused(), focus == FocusedPanel::source);
    }
}

TEST_F(InstrumentSlotViewTest, NameClicksSelectOnReleaseAndTwoQuickOnesOpenAClosedWindow)
{
    struct Case {
        std::string name;
        std::chrono::milliseconds gap;
        bool windowOpen;
        size_t opens;
    };
    // The two gaps enclose the limit for a quick pair: 300 ms still counts, 400 ms no longer does.
    // With the window already open, even a quick pair sends no command.
    const std::vector<Case> cases {
        { "0.3 s apart", 300ms, false, 1 },
        { "0.4 s apart only select", 400ms, false, 0 },
        { "an open window stays open", 300ms, true, 0 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new harness for each case, so that neither the clock nor a click counted in an earlier
        // case can join with the first click of this one.
        SlotHarness harness;
        harness.loadInstrument();
        harness.slot().setEditorWindowOpen(each.windowOpen);
        harness.clickName();
        harness.now += each.gap;
        harness.clickName();
        // The parentheses build a vector of `opens` equal actions: 1 gives a single open, 0 gives
        // an empty list.
        EXPECT_EQ(harness.editorCommands, std::vector<EditorButtonAction>(each.opens, EditorButtonAction::open));
        EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot().id());
        EXPECT_EQ(harness.state().keyboardFocus().panel(), FocusedPanel::source);
    }

    // The press alone does nothing; a release away from the name is no click.
    SlotHarness harness;
    harness.loadInstrument();
    QWidget& area = harness.view->nameArea();
    QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), std::nullopt);
    // Sent to the same widget as the press, because Qt delivers the release to the widget that
    // took the press even when the pointer has left it.
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(area.width() + 30, 4));
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), std::nullopt);
    // A press that was given up must leave nothing behind that spoils the next full click.
    QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot().id());

    // A double click as Qt delivers it (its second press a double-click event)
    // opens once; a third quick click starts a new count.
    harness.now += 1s;
    // The clock has just moved by a second, well past the 400 ms that is already too long, so the
    // click above cannot form a pair with the next one.
    harness.editorCommands.clear();
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(4, 4));
    // The double-click event takes the place of the second press, and the separate release
    // completes that click. The clock stands still through all three clicks, so if the third one
    // were paired with the second, another open would be recorded.
    QTest::mouseDClick(&area, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(4, 4));
    harness.clickName();
    EXPECT_EQ(harness.editorCommands, std::vector { EditorButtonAction::open });
}

TEST_F(InstrumentSlotViewTest, EditorAndRemoveButtonsActWithoutSelecting)
{
    SlotHarness harness;
    harness.loadInstrument();
    SlotSymbolButton& editor = harness.view->editorButton();
    EXPECT_TRUE(editor.isEnabled());
    EXPECT_EQ(editor.toolTip(), "Open instrument window");
    EXPECT_EQ(harness.view->removeButton().toolTip(), "Remove instrument");
    QTest::mouseClick(&editor, Qt::LeftButton);
    // The harness only records commands and opens no window, so the test sets the open state
    // itself. Tooltip, colour and the next action all follow from that state.
    harness.slot().setEditorWindowOpen(true);
    EXPECT_EQ(editor.toolTip(), "Close instrument window");
    EXPECT_EQ(editor.color(), ThemePalette::blue);
    QTest::mouseClick(&editor, Qt::LeftButton);
    EXPECT_EQ(harness.editorCommands, (std::vector { EditorButtonAction::open, EditorButtonAction::closeForReuse }));

    // Without an editor the button still takes presses.
    harness.backend->offered.clear();
    harness.slot().setEditorWindowOpen(false);
    EXPECT_TRUE(editor.isEnabled());

    // `answers` holds the button index the alert is to return, here 0 for Remove and 1 for Cancel.
    // It is empty where no alert may appear.
    struct Case {
        std::string name;
        bool warningOff;
        std::deque<int> answers;
        bool emptied;
        size_t alerts;
    };
    const std::vector<Case> cases {
        { "Cancel keeps it", false, { 1 }, false, 1 },
        { "warning off empties at once", true, {}, true, 0 },
        { "Remove", false, { 0 }, true, 1 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Loaded again in each round, because a case that removes the instrument leaves the slot
        // empty for the next.
        harness.loadInstrument("Piano");
        // Written in every round, also when false, so the case with the warning off does not
        // silence the one after it.
        PreferenceStore::shared().setValue("skipRemovePluginWarning", each.warningOff);
        RecordingAlertPresenter alerts(each.answers);
        QTest::mouseClick(&harness.view->removeButton(), Qt::LeftButton);
        EXPECT_EQ(alerts.alerts.size(), each.alerts);
        // Emptied means that the descriptor is gone; the slot object stays, which is why it can
        // still be asked. The button and the row then swap places, one visible and the other not.
        EXPECT_EQ(!harness.slot().descriptor(), each.emptied);
        EXPECT_EQ(harness.view->addButton().isVisible(), each.emptied);
        EXPECT_EQ(harness.view->row().isVisible(), !each.emptied);
    }
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), std::nullopt);
    // Still the two commands from the start of the test: removing sent none.
    EXPECT_EQ(harness.editorCommands.size(), 2U);
}

TEST_F(InstrumentSlotViewTest, RowFillTellsFocusThenSelection)
{
    QColor quarterBlue = ThemePalette::blue;
    quarterBlue.setAlphaF(0.25F);
    struct Case {
        std::string name;
        FocusedPanel focus;
        bool selected;
        std::optional<QColor> fill;
    };
    // Focus outranks selection: the first two rows have the same fill although only one is
    // selected. The selected colour shows only when the keyboard is elsewhere.
    const std::vector<Case> cases {
        { "focused, another slot selected", FocusedPanel::source, false, quarterBlue },
        { "focused and selected", FocusedPanel::source, true, quarterBlue },
        { "selected only", FocusedPanel::effectChain, true, ThemePalette::controlRaised },
        { "neither", FocusedPanel::renders, false, std::nullopt },
    };
    SlotHarness harness;
    harness.loadInstrument();
    // An id that belongs to no slot here. The unselected cases thus have a selection that points
    // elsewhere, not an empty one.
    const QUuid otherSlot = QUuid::createUuid();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The rule is checked first as a plain function, then again in the painted row, so a
        // failure shows whether the choice of colour or its drawing went wrong.
        EXPECT_EQ(InstrumentSlotView::rowFill(each.focus == FocusedPanel::source, each.selected), each.fill);
        harness.state().keyboardFocus().setPanel(each.focus);
        harness.state().chainPanel().setSelectedModuleID(each.selected ? harness.slot().id() : otherSlot);
        QWidget& row = harness.view->row();
        // The row's padding, left of the name.
        const QColor painted = SlotHarness::paintedOverBlack(row).pixelColor(4, row.height() / 2);
        EXPECT_TRUE(near(painted, each.fill ? overBlack(*each.fill) : QColor(Qt::black))) << painted.name().toStdString();
    }
}

TEST_F(InstrumentSlotViewTest, SpinnerShowsWhileLoadingAndALongNameIsCutBeforeTheButtons)
{
    SlotHarness harness;
    // Stands for a load that takes as long as the test wants: a load waits until this object's
    // name changes. Qt emits that signal only for a new value, so each release needs a different
    // name.
    QObject gate;
    const ScopedHostedMaker slowMaker(PluginDescriptor::Format::vst3, [&gate, &harness](PluginDescriptor) {
        // The coroutine gets the gate and the backend as parameters, which are copied into its
        // frame. Captures would live in the lambda object, a temporary that is gone by the time
        // the wait ends.
        return [](QObject* opening, std::shared_ptr<PluginBackend> backend) -> QCoro::Task<std::shared_ptr<PluginBackend>> {
            co_await qCoro(opening, &QObject::objectNameChanged);
            co_return backend;
        }(&gate, harness.backend);
    });
    // The task is kept and not waited for, which leaves the load halfway and lets the test look at
    // the slot in that state.
    QCoro::Task<> first = harness.slot().load(vst3Descriptor("Keys", "ABC", PluginDescriptor::Kind::instrument), false);
    EXPECT_TRUE(harness.slot().isLoading());
    EXPECT_TRUE(harness.view->addButton().isVisible()) << "no descriptor yet: still empty";
    gate.setObjectName(QStringLiteral("open"));
    waitForTask(std::move(first));
    EXPECT_FALSE(harness.view->spinner().isVisible());

    const std::string longName = "A Very Long Instrument Name That Will Never Fit In This Narrow Panel";
    // The slot already has a descriptor from the first load, so this time the row is on show
    // during the wait, and the spinner with it.
    QCoro::Task<> second
        = harness.slot().load(vst3Descriptor(longName, "ABC", PluginDescriptor::Kind::instrument), false);
    QApplication::processEvents();
    EXPECT_TRUE(harness.view->row().isVisible());
    EXPECT_TRUE(harness.view->spinner().isVisible());
    gate.setObjectName(QStringLiteral("again"));
    waitForTask(std::move(second));
    QApplication::processEvents();
    EXPECT_FALSE(harness.view->spinner().isVisible());

    SlotTitle& name = harness.view->name();
    EXPECT_EQ(name.text().toStdString(), longName);
    EXPECT_TRUE(name.shownText().endsWith(u'…')) << name.shownText().toStdString();
    QWidget& row = harness.view->row();
    const QRect remove = harness.view->removeButton().geometry();
    // QRect::right() is the last pixel inside, hence the extra 1: in a row 300 wide with an inset
    // of 10 the button ends at 289.
    EXPECT_EQ(remove.right(), row.width() - 1 - static_cast<int>(InstrumentSlotView::rowInsets.right())) << "the remove button keeps its place at the right";
    // The name's edge is mapped into the row, where the button's position is measured. x = width
    // is one past the name's last pixel, so equal values mean the two touch without overlapping.
    EXPECT_LE(name.mapTo(&row, QPoint(name.width(), 0)).x(), harness.view->editorButton().geometry().left());
}

TEST_F(InstrumentSlotViewTest, TheRowMenuExportsTheInstrumentAndLocksTheSourcePanel)
{
    SlotHarness harness;
    harness.loadInstrument();
    auto* contextMenu = harness.view->row().findChild<PluginContextMenu*>();
    ASSERT_NE(contextMenu, nullptr);
    // The entries go into a menu that is never shown, so they can be read and triggered without a
    // popup.
    QMenu menu;
    contextMenu->fillMenu(menu);
    EXPECT_EQ(menuItems(menu), (QStringList { "Export instrument as .vstpreset…", "—", LockablePanel::lockTitle }));
    menu.actions()[0]->trigger();
    ASSERT_EQ(harness.exported.size(), 1U);
    EXPECT_EQ(harness.exported[0], harness.state().sourcePanel().instrument());
    // Index 2, because the separator takes up index 1.
    menu.actions()[2]->trigger();
    EXPECT_TRUE(harness.state().sourcePanel().isSourcePanelLocked());

    // A right click on the row selects the instrument first (its menu opens
    // only for real input; this one is handled before it).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window));
    QWidget& editor = harness.view->editorButton();
    // Queued before the click, so that it would run inside the event loop of a popup if one
    // opened, and close it. Otherwise such a popup would hold the test.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // Sent to the native window and not to a widget, so Qt itself finds what lies under the point.
    // That point is on the editor button, which shows that a right click there counts for the row
    // as well.
    QTest::mouseClick(harness.window.windowHandle(), Qt::RightButton, {}, editor.mapTo(&harness.window, QPoint(2, 2)));
    EXPECT_EQ(harness.state().chainPanel().selectedModuleID(), harness.slot().id());
    EXPECT_EQ(harness.state().keyboardFocus().panel(), FocusedPanel::source);
}

// The view in the real window: the source panel's instrument mode, bound to
// the window's state and its preset export.
class InstrumentSlotMountTest : public MainWindowFixture { };

TEST_F(InstrumentSlotMountTest, TheInstrumentTabShowsTheSlotBoundToTheWindow)
{
    auto* panel = qobject_cast<SourcePanelView*>(window->sourcePanel().content());
    ASSERT_NE(panel, nullptr);
    // The mode has to be set before the content is read, because the panel's current content
    // depends on it.
    state().sourcePanel().setSourceMode(SourceMode::instrument);
    auto* view = qobject_cast<InstrumentSlotView*>(panel->currentContent());
    ASSERT_NE(view, nullptr);
    window->show();
    QApplication::processEvents();

    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    EXPECT_TRUE(state().sourcePanel().showInstrumentPicker());
    state().sourcePanel().setShowInstrumentPicker(false);

    // A picked instrument shows as the row, selected.
    auto backend = std::make_shared<ScriptedBackend>();
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) {
        return backend;
    }));
    state().sourcePanel().pickInstrument(vst3Descriptor("Keys", "ABC", PluginDescriptor::Kind::instrument));
    // The pick gives the test no task to wait for, so it runs events until the load is over, five
    // passes at most. The assertion below stops the test if that was not enough.
    for (int pass = 0; pass < 5 && state().sourcePanel().instrument()->isLoading(); ++pass)
        QApplication::processEvents();
    ASSERT_TRUE(state().sourcePanel().instrument()->descriptor());
    EXPECT_TRUE(view->row().isVisible());
    EXPECT_EQ(view->name().text(), "Keys");
    EXPECT_TRUE(view->isSelected());

    // The menu's export and File > Export Plugin Preset… reach the save panel.
    ScriptedFileDialogs dialogs;
    QMenu menu;
    view->row().findChild<PluginContextMenu*>()->fillMenu(menu);
    ASSERT_EQ(menuItems(menu).size(), 3);
    // The same export is started twice, from the row's menu and as a window command. Both must ask
    // for a file, starting in the folder named after the plug-in.
    menu.actions()[0]->trigger();
    commands.run(CommandID::exportPreset);
    ASSERT_EQ(dialogs.requests.size(), 2U);
    for (const FileDialogRequest& request : dialogs.requests)
        EXPECT_EQ(request.folder, QDir::homePath() + "/.vst3/presets/VST3/Keys");
    menu.actions()[2]->trigger();
    EXPECT_TRUE(state().sourcePanel().isSourcePanelLocked());
    // Empties the slot while the backend, the maker and the window are all still there.
    state().sourcePanel().instrument()->unload();
}
