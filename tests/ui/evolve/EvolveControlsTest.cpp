/*
 * Drives the Evolve controls with made-up pointer, key and menu input, and checks what reaches the
 * session or the callbacks and what the widgets then show. The first fixture builds the whole view
 * over a silent main state: a choice travels from a widget into `evolveSession()` and comes back
 * as the count line and the marker. It also switches the process-wide locale and animation, and
 * puts both back afterwards. The second fixture holds the button alone and keeps its flags,
 * options and recorded calls in its own fields. The last test is layout arithmetic without a
 * widget.
 */
#include "app/evolve/EvolveControls.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SilentMainState.h"
#include "ui/evolve/AnimatedValue.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/evolve/EvolveModeRow.h"
#include "ui/evolve/EvolveOptionsButton.h"
#include "ui/evolve/ShareLayout.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/ParametersTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Mode = EvolveOptions::Mode;
using Pick = EvolveOptions::Pick;
using Input = EvolveOptions::Input;

EvolveOptions options(int generations, Pick pick, int samples, Mode mode = Mode::dnaBased)
{
    EvolveOptions made;
    made.generations = generations;
    made.pick = pick;
    made.samples = samples;
    made.setMode(mode);
    return made;
}

// Finds a menu entry by its exact text. Separators are passed over because they can carry text
// too. `ADD_FAILURE` does not end the test, so the caller gets nullptr back, and `choose` checks
// for it before it triggers anything.
QAction* item(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text && !action->isSeparator())
            return action;
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// The real controls over a main state, rebuilt for each test. `state` refers into `silent` and
// therefore has to be declared after it.
class EvolveControlsTest : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    ThemeColors colors { PreferenceStore::shared() };
    SilentMainState silent;
    MainState& state = *silent.state;
    std::unique_ptr<EvolveControlsView> view;

    void SetUp() override
    {
        // The expected texts group their digits with commas, as in "1,134,979,744,800", so the
        // locale must be fixed before the view is built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Without animation an opacity jumps to its end value, which lets a test compare it with
        // exactly 0 or 1 right after a pointer move.
        AnimatedValue::setAnimated(false);
        view = std::make_unique<EvolveControlsView>(state.evolveSession(), state.renderColumns(), state.commands(), colors);
        view->resize(300, 170);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override
    {
        // The view goes first, while the main state it was built on and the settings it ran under
        // are still in place.
        view.reset();
        AnimatedValue::setAnimated(true);
        QLocale::setDefault(QLocale::c());
    }

    // A press on the row and a release `travel` away, with fractional points.
    void pressAndRelease(QPointF at, QPointF travel)
    {
        // The events are built by hand because `QTest::mouseClick` takes whole-number points, and
        // the limit under test lies between 6 and 6.1. No move event is sent in between, so the
        // row has to measure the travel from the press and release points alone.
        EvolveModeRow& row = view->modeRow();
        QMouseEvent press(QEvent::MouseButtonPress, at, row.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &press);
        const QPointF end = at + travel;
        QMouseEvent release(QEvent::MouseButtonRelease, end, row.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &release);
    }

    // Replaces the render columns with one column per entry, each holding that many renders. { 0,
    // 1 } gives an empty column followed by one with a single render, and an empty list gives no
    // columns at all.
    void setColumns(std::vector<size_t> renderCounts)
    {
        RenderColumns::Columns columns;
        for (size_t count : renderCounts) {
            RenderColumns::Columns made = SilentMainState::madeUpColumns(1, static_cast<int>(count));
            columns.push_back(count == 0 ? std::vector<SoundItem> {} : made.front());
        }
        state.renderColumns().setColumns(std::move(columns));
    }
};

// The mode is not stored but read from two fields. With `inheritDNA` off the result is render
// based whichever input is set; with it on, the input decides between DNA based and both.
TEST_F(EvolveControlsTest, TheSymbolsAndNameReadTheModeFromInputAndInheritedDNA)
{
    const struct {
        Input input;
        bool inheritDNA;
        Mode mode;
        bool dnaLit;
        bool waveformLit;
    } rows[] = {
        { Input::original, true, Mode::dnaBased, true, false },
        { Input::renderChild, false, Mode::renderBased, false, true },
        { Input::renderChild, true, Mode::renderAndDNA, true, true },
        // A pair no mode writes: the audio evolves, the DNA does not.
        { Input::original, false, Mode::renderBased, false, true },
    };
    for (const auto& row : rows) {
        EvolveOptions read;
        read.input = row.input;
        read.inheritDNA = row.inheritDNA;
        SCOPED_TRACE(label(read.mode()).toStdString());
        EXPECT_EQ(read.mode(), row.mode);
        EXPECT_EQ(EvolveModeRow::isDNALit(read), row.dnaLit);
        EXPECT_EQ(EvolveModeRow::isWaveformLit(read), row.waveformLit);
    }
    // Lit symbols dim once the mode is fixed, and more while the mouse is down.
    EXPECT_DOUBLE_EQ(EvolveModeRow::litOpacity(false, false), 0.65);
    // The first argument stands for a fixed mode and the second for a pressed row: 0.65 × 0.3 =
    // 0.195 and 0.65 × 0.4 = 0.26.
    EXPECT_DOUBLE_EQ(EvolveModeRow::litOpacity(true, false), 0.195);
    EXPECT_DOUBLE_EQ(EvolveModeRow::litOpacity(false, true), 0.26);

    // Hovering a symbol shows the name; leaving hides it.
    EvolveModeRow& row = view->modeRow();
    Pointer pointer(row);
    pointer.move(row.waveformHitArea().center());
    EXPECT_TRUE(row.renderIsHovered());
    EXPECT_EQ(row.nameOpacity(), 1);
    // Two points in from the bottom right corner is still inside the row but off the symbol, so
    // the name depends on the symbol's own area and not on the row being hovered.
    pointer.move(QPointF(row.width() - 2, row.height() - 2));
    EXPECT_FALSE(row.renderIsHovered());
    EXPECT_EQ(row.nameOpacity(), 0);
}

// The steps run in order and each starts from the mode the one before it left: DNA based, render
// based, both, and round to DNA based again. The three refused steps therefore expect the mode to
// stay at DNA based, and the last click shows that the row still responds after them.
TEST_F(EvolveControlsTest, AClickOnTheRowStepsTheModeRoundAndADragOrTheLabelDoesNot)
{
    EvolveModeRow& row = view->modeRow();
    state.evolveSession().setEvolveOptions(options(4, Pick::last, 16));
    const QPointF symbol = row.dnaHitArea().center();
    // Near the top right corner, clear of both symbols. From y = 4 a travel of -6 ends at y = -2,
    // above the row, and that still counts as a click: the distance decides, not where the release
    // lands.
    const QPointF elsewhere(row.width() - 4, 4);
    const struct {
        const char* name;
        QPointF at;
        QPointF travel;
        Mode after;
    } rows[] = {
        { "a click on the DNA", symbol, { 0, 0 }, Mode::renderBased },
        { "6 pt of travel on the waveform", row.waveformHitArea().center(), { 6, 0 }, Mode::renderAndDNA },
        { "a click beside the symbols", elsewhere, { 0, -6 }, Mode::dnaBased },
        { "6.1 pt of travel", symbol, { 6.1, 0 }, Mode::dnaBased },
        { "a drag across the row", elsewhere, { -200, 3 }, Mode::dnaBased },
        { "a click on the Deviation label", row.labelRect().center(), { 0, 0 }, Mode::dnaBased },
        { "three steps in all", symbol, { 0, 0 }, Mode::renderBased },
    };
    for (const auto& step : rows) {
        SCOPED_TRACE(step.name);
        pressAndRelease(step.at, step.travel);
        EXPECT_EQ(state.evolveSession().evolveOptions().mode(), step.after);
        EXPECT_FALSE(row.modeIsPressed());
    }
    // The other options never move.
    EXPECT_EQ(state.evolveSession().evolveOptions(), options(4, Pick::last, 16, Mode::renderBased));

    // While the mouse is down the lit symbols dim, however far it travels.
    Pointer pointer(row);
    // Moved 150 pt, far past the 6 pt that a click may travel, the row still counts as pressed;
    // only the release ends it.
    pointer.press(elsewhere);
    pointer.move(elsewhere - QPointF(150, 0));
    EXPECT_TRUE(row.modeIsPressed());
    EXPECT_DOUBLE_EQ(row.litOpacity(), 0.26);
    pointer.release(elsewhere - QPointF(150, 0));
    EXPECT_FALSE(row.modeIsPressed());
}

// What fixes the mode is a render in some column, not the existence of columns. A refused step
// leaves the mode alone and raises one alert, and a permitted step raises none.
TEST_F(EvolveControlsTest, ARenderInAnyColumnFixesTheModeAndAStepOnlyExplains)
{
    const struct {
        const char* name;
        std::vector<size_t> columns;
        bool fixed;
    } rows[] = {
        { "no columns", {}, false },
        { "two empty columns", { 0, 0 }, false },
        { "a render in the second column", { 0, 1 }, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setColumns(row.columns);
        // Set anew for each row, because a permitted step changes the mode. From both, one step
        // leads round to DNA based, so a step that went through cannot be mistaken for one that
        // was refused.
        state.evolveSession().setEvolveOptions(options(1, Pick::first, 4, Mode::renderAndDNA));
        EXPECT_EQ(view->isModeFixed(), row.fixed);
        // Made inside the loop, so the count covers this row's click alone.
        RecordingAlertPresenter alerts;
        pressAndRelease(view->modeRow().dnaHitArea().center(), { 0, 0 });
        EXPECT_EQ(state.evolveSession().evolveOptions().mode(), row.fixed ? Mode::renderAndDNA : Mode::dnaBased);
        ASSERT_EQ(alerts.alerts.size(), row.fixed ? 1u : 0u);
        if (row.fixed) {
            EXPECT_EQ(alerts.alerts.front(), EvolveControls::modeFixedAlert());
            EXPECT_EQ(alerts.alerts.front().message, "The Evolve mode is fixed for this session");
            EXPECT_EQ(alerts.alerts.front().style, Alert::Style::informational);
        }
    }
}

TEST_F(EvolveControlsTest, TheDeviationCountLineAndMarkerShowWhatTheyAreGiven)
{
    // The values are picked for their rounding. As doubles, 0.29 × 100, 0.57 × 100 and 0.58 × 100
    // fall just below the whole number and would lose one if cut off, while 0.07 × 100 comes out
    // just above 7 and would show 8 if rounded up.
    const struct {
        double deviation;
        const char* text;
    } deviations[] = { { 0.07, "7%" }, { 1.0, "100%" }, { 0, "0%" }, { 0.29, "29%" }, { 0.57, "57%" }, { 0.58, "58%" } };
    for (const auto& row : deviations) {
        state.evolveSession().setDeviation(row.deviation);
        EXPECT_EQ(view->modeRow().knob().shownValueText(), QString::fromUtf8(row.text)) << row.deviation;
    }

    // One generation gives just the sample count. Picking a single render makes every generation
    // equally large, hence 4 × 2. Picking all of them multiplies by the samples each time, so the
    // line sums powers: (32⁹ − 32) / 31 = 1,134,979,744,800, far beyond 32 bits. In the first row
    // only the mode differs from the defaults, and that brings neither a line nor a marker.
    const struct {
        EvolveOptions options;
        const char* line;
        bool marker;
    } counts[] = {
        { options(1, Pick::first, 4, Mode::renderBased), " ", false },
        { options(2, Pick::first, 4), "4 × 2 = 8", true },
        { options(1, Pick::first, 8), "8 renders", true },
        { options(8, Pick::all, 32), "32¹ + … + 32⁸ = 1,134,979,744,800", true },
    };
    for (const auto& row : counts) {
        state.evolveSession().setEvolveOptions(row.options);
        // The default line is a single space and not an empty string; `fromUtf8` is needed for the
        // × and the raised digits.
        EXPECT_EQ(view->countLine().text(), QString::fromUtf8(row.line));
        EXPECT_EQ(view->button().showsMarker(), row.marker) << row.line;
    }
}

TEST_F(EvolveControlsTest, TheOptionsMenuWritesEachChoiceAndDisablesWhatCannotApply)
{
    EvolveOptionsButton& face = view->button().optionsButton();
    // `QRect::right()` is the left edge plus the width minus 1, hence the 1 added to reach the
    // button's width.
    EXPECT_EQ(face.geometry().right() + 1, view->button().width()) << "on the trailing edge";
    EXPECT_NEAR(face.width(), 0.2 * view->button().width(), 1);
    QMenu& menu = face.menu();
    const auto open = [&face, &menu] {
        Pointer(face).click(face.rect().center());
        EXPECT_TRUE(menu.isVisible());
    };
    // Triggers the entry directly instead of clicking it. `trigger()` does not close the menu, so
    // it is hidden by hand; otherwise the visibility check in the next `open()` would pass without
    // the click having done anything.
    const auto choose = [&menu](const char* text) {
        if (QAction* chosen = item(menu, QString::fromUtf8(text)))
            chosen->trigger();
        menu.hide();
    };

    // With one generation the pick has no effect, so its entry is disabled, yet it stays checked
    // because the stored pick is still `first`.
    open();
    EXPECT_TRUE(item(menu, "Evolve Once")->isChecked());
    EXPECT_FALSE(item(menu, "Auto Evolve First")->isEnabled()) << "one generation has no next";
    EXPECT_TRUE(item(menu, "Auto Evolve First")->isChecked());
    choose("Render Samples 4");
    EXPECT_FALSE(view->button().showsMarker());

    open();
    choose("Auto Evolve x2");
    open();
    EXPECT_TRUE(item(menu, "Auto Evolve Last")->isEnabled());
    choose("Auto Evolve All");
    open();
    choose("Render Samples 32");
    open();
    choose("Render Based");
    // Four separate choices add up, none undoing another. Two generations of 32 with all picked
    // make 32 + 32² = 1,056.
    EXPECT_EQ(state.evolveSession().evolveOptions(), options(2, Pick::all, 32, Mode::renderBased));
    EXPECT_EQ(view->countLine().text(), "32 + 1,024 = 1,056");

    // With a render in the columns the mode shows, checked, but stays.
    setColumns({ 1 });
    open();
    EXPECT_TRUE(item(menu, "Render Based")->isChecked());
    EXPECT_FALSE(item(menu, "DNA Based")->isEnabled());
    // A disabled `QAction` ignores `trigger()`, so this choice must leave the mode as it was.
    choose("DNA Based");
    EXPECT_EQ(state.evolveSession().evolveOptions().mode(), Mode::renderBased);
    // Reset keeps the fixed mode; without renders it gives DNA Based.
    open();
    choose("Reset to Defaults");
    EXPECT_EQ(state.evolveSession().evolveOptions(), options(1, Pick::first, 4, Mode::renderBased));
    EXPECT_EQ(view->countLine().text(), " ");
    setColumns({});
    // Every field is moved off its default first, so that the reset has to restore each one. With
    // the columns emptied the mode is free again, and it goes back to the default as well.
    state.evolveSession().setEvolveOptions(options(8, Pick::all, 32, Mode::renderBased));
    open();
    choose("Reset to Defaults");
    EXPECT_EQ(state.evolveSession().evolveOptions(), EvolveOptions {});
}

// The Evolve button alone, over flags and actions the test sets.
class EvolveButtonTest : public ::testing::Test {
protected:
    // The button's callbacks capture the fixture and read or write `flags`, `evolveOptions` and
    // `calls`. `window` is declared after these and so is destroyed before them, and it takes the
    // button with it.
    ScopedPreferenceStore preferences;
    ThemeColors colors { PreferenceStore::shared() };
    EvolveControls::Flags flags;
    EvolveOptions evolveOptions;
    std::vector<QString> calls;
    QWidget window;
    // Not deleted here: adding the button to the window's layout makes it a child of `window`,
    // which owns it.
    EvolveButton* button = nullptr;

    void SetUp() override
    {
        button = new EvolveButton(colors,
            {
                .flags = [this] { return flags; },
                .actions = {
                    .onEvolve = [this] { calls.push_back("evolve"); },
                    .onEvolveSource = [this] { calls.push_back("evolveSource"); },
                    .onPreview = [this](bool fromSelected) { calls.push_back(fromSelected ? "preview selected" : "preview source"); },
                },
                .options = { [this] { return evolveOptions; }, [this](EvolveOptions changed) { evolveOptions = changed; } },
                .isModeFixed = [] { return false; },
            });
        auto* column = new QVBoxLayout(&window);
        // The margin of 40 leaves space around the button, so that `outside()`, 20 beyond its top
        // left corner, is off the button but still within the window.
        column->setContentsMargins(40, 40, 40, 40);
        column->addWidget(button);
        window.resize(320, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs even when a fatal assertion cut the test short before its own key releases.
    void TearDown() override
    {
        // No key stays held for the next test.
        for (Qt::Key key : { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt })
            QTest::keyRelease(window.windowHandle(), key);
    }

    // At 30 % of the width the point is well clear of the options pull-down, which takes the last
    // fifth.
    QPointF titlePoint() const { return QPointF(button->width() * 0.3, button->height() / 2.0); }
    QPointF outside() const { return QPointF(-20, -20); }
};

// The title depends on two things together, the pointer being over the button and the keys held.
// The test changes one while the other stays, and checks that the key monitor exists only while
// the button is hovered.
TEST_F(EvolveButtonTest, HeldKeysRetitleAtOnceWhileHoveredAndOnlyThen)
{
    flags = { true, true, true, true };
    Pointer pointer(*button);
    EXPECT_EQ(button->title(), "Evolve");

    // Held before the pointer arrives: the title reads them on entry.
    QTest::keyPress(window.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(button->title(), "Evolve") << "keys held elsewhere change nothing";
    EXPECT_FALSE(button->hasKeyMonitor());
    // The move carries the keys held, as the window system's moves do.
    pointer.move(titlePoint(), Qt::ControlModifier);
    EXPECT_TRUE(button->buttonIsHovered());
    EXPECT_TRUE(button->hasKeyMonitor());
    EXPECT_EQ(button->title(), "Evolve Source");

    // Key changes without any pointer movement; each event carries the
    // modifiers held around it, as the window system sends them.
    const struct {
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* title;
    } steps[] = {
        { QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, "Source Preview" },
        { QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier, "Evolve Preview" },
        // Alt is the window manager's with a press: the button ignores it.
        { QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier, "Evolve Preview" },
        { QEvent::KeyRelease, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier, "Evolve" },
        { QEvent::KeyPress, Qt::Key_Control, Qt::AltModifier, "Evolve Source" },
        { QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, "Evolve" },
    };
    for (const auto& step : steps) {
        QKeyEvent event(step.type, step.key, step.modifiers);
        // Sent to the window and not to the button, which must notice the keys without having the
        // focus.
        QApplication::sendEvent(&window, &event);
        EXPECT_EQ(button->title(), step.title);
    }

    // Over the options pull-down the button is still hovered.
    pointer.move(button->optionsButton().geometry().center());
    EXPECT_TRUE(button->buttonIsHovered());

    QTest::keyPress(window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(button->title(), "Evolve Preview");
    // Shift is still down here, so the title can only fall back because the pointer left.
    pointer.move(outside(), Qt::ShiftModifier);
    EXPECT_FALSE(button->buttonIsHovered());
    EXPECT_FALSE(button->hasKeyMonitor());
    EXPECT_EQ(button->title(), "Evolve");
    QTest::keyRelease(window.windowHandle(), Qt::Key_Shift);

    pointer.move(titlePoint());
    EXPECT_TRUE(button->hasKeyMonitor());
    // Hiding the button under a resting pointer has to end the hover and the key monitor too, with
    // no move to announce it.
    button->hide();
    EXPECT_FALSE(button->hasKeyMonitor());
    EXPECT_FALSE(button->buttonIsHovered());
}

// The held keys choose the kind of action, and the flags decide whether that kind can run. The
// title follows the keys even when the action is disabled, and a click then records nothing.
TEST_F(EvolveButtonTest, AClickActsOnItsOwnModifiersWhenTheHeldKindIsEnabled)
{
    const EvolveControls::Flags all { true, true, true, true };
    // With these flags a plain click is disabled but Shift still works, falling back to a preview
    // of the source; with every flag set, the same keys preview the selection.
    const EvolveControls::Flags sourceOnly { false, false, true, false };
    const EvolveControls::Flags renderOnly { true, false, false, true };
    const struct {
        const char* name;
        EvolveControls::Flags flags;
        Qt::KeyboardModifiers keys;
        const char* title;
        bool enabled;
        const char* call; // none: nothing runs
    } rows[] = {
        { "plain", all, Qt::NoModifier, "Evolve", true, "evolve" },
        { "Ctrl", all, Qt::ControlModifier, "Evolve Source", true, "evolveSource" },
        { "Ctrl with Alt", all, Qt::ControlModifier | Qt::AltModifier, "Evolve Source", true, "evolveSource" },
        { "Alt alone", all, Qt::AltModifier, "Evolve", true, "evolve" },
        { "Shift", all, Qt::ShiftModifier, "Evolve Preview", true, "preview selected" },
        { "Shift from the source only", sourceOnly, Qt::ShiftModifier, "Evolve Preview", true, "preview source" },
        { "Ctrl+Shift", all, Qt::ControlModifier | Qt::ShiftModifier, "Source Preview", true, "preview source" },
        { "Ctrl without a source", renderOnly, Qt::ControlModifier, "Evolve Source", false, nullptr },
        { "Ctrl+Shift without a source", renderOnly, Qt::ControlModifier | Qt::ShiftModifier, "Source Preview", false, nullptr },
        { "plain with nothing to evolve", sourceOnly, Qt::NoModifier, "Evolve", false, nullptr },
    };
    Pointer pointer(*button);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        flags = row.flags;
        calls.clear();
        // Starts each row off the button, so that its keys go down while nothing is hovered and
        // the title has to pick them up on entry.
        pointer.move(outside());
        for (const auto& [modifier, key] : { std::pair { Qt::ControlModifier, Qt::Key_Control },
                 { Qt::AltModifier, Qt::Key_Alt }, { Qt::ShiftModifier, Qt::Key_Shift } }) {
            if (row.keys.testFlag(modifier))
                QTest::keyPress(window.windowHandle(), key, row.keys);
        }
        pointer.move(titlePoint(), row.keys);
        EXPECT_EQ(button->title(), row.title);
        EXPECT_EQ(button->isActionEnabled(), row.enabled);
        pointer.click(titlePoint(), row.keys);
        EXPECT_EQ(calls, row.call ? std::vector<QString> { row.call } : std::vector<QString> {});
        // Released before the next row, whose title must come from its own keys alone.
        for (Qt::Key key : { Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift })
            QTest::keyRelease(window.windowHandle(), key);
    }
}

// The flag tells whether the first child gets the share itself or what is left of it. For an
// unbounded width the total is worked back from the child's own 40: 40 / 0.8 = 50 without the
// flag, 40 / 0.2 = 200 with it. A given width is kept whole, and having no child gives an empty
// size.
TEST(ShareLayout, GivesItsFirstChildAShareOfTheWidthAndAsksForTheWholeFromIt)
{
    const auto child = [](std::optional<double> width) { return QSizeF(width.value_or(40), 20); };
    EXPECT_EQ(ShareLayout::sizeThatFits(0.2, false, std::nullopt, child), QSizeF(50, 20));
    EXPECT_EQ(ShareLayout::sizeThatFits(0.2, true, std::nullopt, child), QSizeF(200, 20));
    EXPECT_EQ(ShareLayout::sizeThatFits(0.2, false, 100.0, child), QSizeF(100, 20));
    EXPECT_EQ(ShareLayout::sizeThatFits(0.2, false, 100.0, {}), QSizeF(0, 0));
    EXPECT_EQ(ShareLayout::placement(0.2, false, QRectF(10, 5, 200, 30)), QRectF(10, 5, 160, 30));
    // The share sits at the trailing end: 0.2 × 200 = 40 wide, starting at 10 + 160 = 170. The
    // height is passed on in full.
    EXPECT_EQ(ShareLayout::placement(0.2, true, QRectF(10, 5, 200, 30)), QRectF(170, 5, 40, 30));
}

} // namespace
