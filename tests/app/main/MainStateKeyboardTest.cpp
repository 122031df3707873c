// The main window's keyboard: the arrows across renders, chain, browser and
// source, and the other keys' actions, on a real state with built-in chain
// chainSlots, a browser over a temporary folder and a recording player.

#include "MainStateTestSupport.h"

#include "engine/EvolutionTestSupport.h"
#include "support/KeyPresses.h"

#include <QTest>

#include <map>
#include <string>

using namespace MainStateTest;

namespace {

// Each test sets up the state directly, presses keys through KeyPresses on the state's commands,
// and reads the result back from the panels. Renders are addressed by title and chain slots by
// position, because the real ids are made at run time and could not be written into a table.
class KeyboardTest : public MainStateFixture {
protected:
    // A title keeps its item, and so its id, for the whole test: table rows that name "a0" again
    // get the same render. Entries stay here after their column is gone.
    std::map<std::string, SoundItem> renders; // by title
    // Filled by addSlots in chain order, so an index here is the slot's position. A test that
    // makes a new state must clear it, or the indices would still point at the former state's
    // slots.
    std::vector<std::shared_ptr<PluginModuleInstance>> chainSlots;

    void SetUp() override
    {
        // The base fixture has to be set up before a state can be made on it. Tests that need a
        // fresh state later call makeState again themselves.
        MainStateFixture::SetUp();
        makeState();
    }

    // Columns of renders named by their titles, made once per title.
    void setColumns(const std::vector<std::vector<std::string>>& titles)
    {
        RenderColumns::Columns columns;
        for (const std::vector<std::string>& column : titles) {
            // Added before its titles are read, so that an empty title list still leaves an empty
            // column in place.
            columns.emplace_back();
            for (const std::string& title : column) {
                // Made only on first use; a second item under the same title would have another
                // id, and selections made by title would miss it.
                if (!renders.contains(title))
                    renders[title] = render(QString::fromStdString(title));
                columns.back().push_back(renders[title]);
            }
        }
        state->renderColumns().setColumns(columns);
    }

    // The anchor is the one render that arrows start from; it joins the others in the selected
    // set. An empty anchor means no anchor at all, and a title that setColumns has not made throws
    // from at().
    void select(const std::string& anchor, std::vector<std::string> others = {})
    {
        std::set<QUuid> ids;
        for (const std::string& title : others)
            ids.insert(renders.at(title).id);
        if (!anchor.empty())
            ids.insert(renders.at(anchor).id);
        state->renderColumns().setSelectedSoundIDs(ids);
        state->renderColumns().setSelectedSoundID(anchor.empty() ? std::nullopt : std::optional(renders.at(anchor).id));
    }

    // Looks the selected id up among the renders made so far. Gives "" when nothing is selected,
    // since an empty optional equals no id, and also when the id belongs to none of them.
    std::string selectedTitle() const
    {
        for (const auto& [title, item] : renders) {
            if (state->renderColumns().selectedSoundID() == item.id)
                return title;
        }
        return {};
    }

    // Works like selectedTitle, but for the audio engine: "" stands for silence or for a sound
    // that is not one of the renders, such as a browser file.
    std::string playingTitle() const
    {
        for (const auto& [title, item] : renders) {
            if (state->audioEngine().currentlyPlayingID() == item.id)
                return title;
        }
        return {};
    }

    // Counts what the recording output was asked to play since it was made, so a table row has to
    // compare it with the count before its own key press.
    size_t plays() const { return output->scheduled.size(); }

    void addSlots(int count)
    {
        for (int index = 0; index < count; ++index)
            chainSlots.push_back(addModule(ModuleType::amplitude, "Amplitude"));
    }

    // The selected chain slot's position, -1 for the "Add Plugin" row, -2 for none.
    int selectedSlot() const
    {
        // Asked first, so the row wins over any module id that may still be set.
        if (state->chainPanel().isAddPluginSelected())
            return -1;
        for (size_t index = 0; index < chainSlots.size(); ++index) {
            if (state->chainPanel().selectedModuleID() == chainSlots[index]->id())
                return static_cast<int>(index);
        }
        // A selected instrument also ends here, as its id is not among the chain's slots.
        return -2;
    }
};

TEST_F(KeyboardTest, ArrowsInTheRendersMoveWithinAndOutOfTheColumnsWithoutWrapping)
{
    struct Row {
        const char* name;
        std::vector<std::vector<std::string>> columns;
        std::string anchor;
        ArrowKey key;
        // What the key press returned. It can be true although nothing moved, as for Down on the
        // bottom render: the key is used up there rather than passed on.
        bool handled;
        std::string selectedAfter; // the selected render afterwards
        std::string played; // "" when nothing played
        FocusedPanel focusAfter;
    };
    // The columns differ in length on purpose. Left from b5 asks for row 5 of a column whose last
    // row is 2, so the selection must land on a2.
    const std::vector<std::vector<std::string>> three { { "a0", "a1", "a2" }, { "b0", "b1", "b2", "b3", "b4", "b5" } };
    const std::vector<Row> rows {
        { "up", three, "a1", ArrowKey::up, true, "a0", "a0", FocusedPanel::renders },
        { "down", three, "a1", ArrowKey::down, true, "a2", "a2", FocusedPanel::renders },
        { "down at the bottom", three, "a2", ArrowKey::down, true, "a2", "", FocusedPanel::renders },
        { "up at the top goes to the source", three, "b0", ArrowKey::up, true, "b0", "", FocusedPanel::source },
        { "left from row 5 into 3 rows", three, "b5", ArrowKey::left, true, "a2", "a2", FocusedPanel::renders },
        { "right keeps the row", three, "a1", ArrowKey::right, true, "b1", "b1", FocusedPanel::renders },
        { "right at the last column", three, "b3", ArrowKey::right, true, "b3", "", FocusedPanel::renders },
        { "left in column 0 goes to the chain", three, "a1", ArrowKey::left, true, "a1", "", FocusedPanel::effectChain },
        { "left into an empty column", { { "a0" }, {}, { "c0" } }, "c0", ArrowKey::left, true, "c0", "",
            FocusedPanel::renders },
        { "right into an empty column", { { "a0" }, {} }, "a0", ArrowKey::right, true, "a0", "", FocusedPanel::renders },
        { "no selection: left", three, "", ArrowKey::left, true, "", "", FocusedPanel::effectChain },
        { "no selection: up", three, "", ArrowKey::up, true, "", "", FocusedPanel::source },
        { "no selection: down", three, "", ArrowKey::down, false, "", "", FocusedPanel::renders },
        { "no selection: right", three, "", ArrowKey::right, false, "", "", FocusedPanel::renders },
    };
    for (const Row& row : rows) {
        // All rows share one state, so columns, selection and focus are set anew for each. What is
        // playing is not reset.
        setColumns(row.columns);
        select(row.anchor);
        state->keyboardFocus().setPanel(FocusedPanel::renders);
        // Earlier rows have already played renders, so only the difference shows what this key
        // did.
        const size_t before = plays();
        EXPECT_EQ(KeyPresses(state->commands()).arrow(row.key), row.handled) << row.name;
        EXPECT_EQ(selectedTitle(), row.selectedAfter) << row.name;
        EXPECT_EQ(plays(), before + (row.played.empty() ? 0 : 1)) << row.name;
        // Checked only when this row plays something; otherwise a render from an earlier row may
        // still be the one playing.
        if (!row.played.empty()) {
            EXPECT_EQ(playingTitle(), row.played) << row.name;
        }
        EXPECT_EQ(state->keyboardFocus().panel(), row.focusAfter) << row.name;
    }
}

TEST_F(KeyboardTest, AnArrowCollapsesAMultiSelectionToTheRenderItMovesFrom)
{
    setColumns({ { "a0", "a1", "a2" } });
    // All three are selected with the anchor on the bottom row, so Down has nowhere to go and only
    // the collapse can be seen.
    select("a2", { "a0", "a1" });
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_TRUE(KeyPresses(state->commands()).arrow(ArrowKey::down));
    // The whole set is compared, since the anchor alone would be a2 with or without the collapse.
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { renders.at("a2").id }) << "even where nothing moves";
}

TEST_F(KeyboardTest, ArrowsInTheChainStepThroughSlotsAndTheAddPluginRow)
{
    struct Row {
        const char* name;
        int slotCount;
        // Matters for Right alone: one column is enough to leave the chain, even without a render
        // in it, while with none the focus stays.
        int columnCount; // each empty
        // The codes match selectedSlot's, except that -3 is only for setting up: selectedSlot
        // would report a selected instrument as -2.
        int selectedBefore; // a slot's position, -1 "Add Plugin", -2 none, -3 the instrument
        ArrowKey key;
        bool handled;
        int selectedAfter;
        FocusedPanel focusAfter;
    };
    // The "Add Plugin" row acts as one more position below the slots. With three slots, Down from
    // 2 gives -1 and Up from -1 gives 2. Leaving the chain upwards or to the right changes the
    // focus but keeps the selection.
    const std::vector<Row> rows {
        { "down", 3, 0, 0, ArrowKey::down, true, 1, FocusedPanel::effectChain },
        { "up", 3, 0, 2, ArrowKey::up, true, 1, FocusedPanel::effectChain },
        { "down from the last slot", 3, 0, 2, ArrowKey::down, true, -1, FocusedPanel::effectChain },
        { "up from Add Plugin", 3, 0, -1, ArrowKey::up, true, 2, FocusedPanel::effectChain },
        { "down on Add Plugin", 3, 0, -1, ArrowKey::down, true, -1, FocusedPanel::effectChain },
        { "up from the first slot", 3, 0, 0, ArrowKey::up, true, 0, FocusedPanel::source },
        { "down with the instrument selected", 3, 0, -3, ArrowKey::down, true, 0, FocusedPanel::effectChain },
        { "up with nothing selected", 3, 0, -2, ArrowKey::up, true, 0, FocusedPanel::effectChain },
        { "left", 3, 1, 1, ArrowKey::left, true, 1, FocusedPanel::effectChain },
        { "right without columns", 3, 0, 1, ArrowKey::right, true, 1, FocusedPanel::effectChain },
        { "right with one empty column", 3, 1, 1, ArrowKey::right, true, 1, FocusedPanel::renders },
        { "right from Add Plugin", 3, 1, -1, ArrowKey::right, true, -1, FocusedPanel::renders },
        { "up from Add Plugin of an empty chain", 0, 0, -1, ArrowKey::up, true, -1, FocusedPanel::source },
        { "an empty chain without Add Plugin", 0, 0, -2, ArrowKey::down, false, -2, FocusedPanel::effectChain },
    };
    for (const Row& row : rows) {
        // A new state per row gives an empty chain with nothing selected, which the rows with -2
        // rely on, as nothing below clears the module selection.
        makeState();
        chainSlots.clear();
        addSlots(row.slotCount);
        // Builds that many empty columns; 0 gives none.
        state->renderColumns().setColumns(RenderColumns::Columns(static_cast<size_t>(row.columnCount)));
        state->keyboardFocus().setPanel(FocusedPanel::effectChain);
        // Also switches the row off for the other cases; selectedSlot would otherwise answer -1
        // whichever slot is selected.
        state->chainPanel().setAddPluginSelected(row.selectedBefore == -1);
        if (row.selectedBefore >= 0)
            state->chainPanel().setSelectedModuleID(chainSlots[static_cast<size_t>(row.selectedBefore)]->id());
        else if (row.selectedBefore == -3)
            state->chainPanel().setSelectedModuleID(state->sourcePanel().instrument()->id());
        EXPECT_EQ(KeyPresses(state->commands()).arrow(row.key), row.handled) << row.name;
        EXPECT_EQ(selectedSlot(), row.selectedAfter) << row.name;
        EXPECT_EQ(state->keyboardFocus().panel(), row.focusAfter) << row.name;
    }
}

TEST_F(KeyboardTest, TabCyclesTheSourceTabsOnlyFromTheSourcePanel)
{
    const QString folder = temporary.filePath("sounds");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A single sound, so it is certain which entry the browser's first visit has to choose.
    ASSERT_TRUE(EvolutionTest::writeSineWAV(folder + "/Kick.wav", 0.25, 8000));
    state->sourcePanel().browser().addTab(folder);
    // Adding the tab selects nothing yet; a selection found at the end therefore came from
    // switching to the browser.
    ASSERT_FALSE(state->sourcePanel().browser().selection());
    const KeyPresses keys(state->commands());

    state->keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_FALSE(keys.switchSourceTab(1));
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    EXPECT_FALSE(keys.switchSourceTab(1));
    // The refused presses left the mode alone, and the steps below count from sample.
    EXPECT_EQ(state->sourcePanel().sourceMode(), SourceMode::sample);

    state->keyboardFocus().setPanel(FocusedPanel::source);
    // Once round forwards and once back, so that both ends wrap: browser to sample with 1, and
    // sample to browser with -1.
    const std::vector<std::pair<int, SourceMode>> steps { { 1, SourceMode::instrument }, { 1, SourceMode::browser },
        { 1, SourceMode::sample }, { -1, SourceMode::browser }, { -1, SourceMode::instrument },
        { -1, SourceMode::sample } };
    for (const auto& [step, mode] : steps) {
        EXPECT_TRUE(keys.switchSourceTab(step));
        EXPECT_EQ(state->sourcePanel().sourceMode(), mode);
        // Showing the browser moves the focus to its own panel, so the next step is pressed from
        // there and must still work.
        EXPECT_EQ(state->keyboardFocus().panel(), mode == SourceMode::browser ? FocusedPanel::browser : FocusedPanel::source);
    }
    // The first visit to the browser chose its first entry and played it.
    EXPECT_EQ(state->sourcePanel().browser().selection(), folder + "/Kick.wav");
    // Waits with the event loop running, as the playback need not be scheduled by the time the key
    // press returns. The browser was visited twice, yet one play is expected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plays() == 1; }));
}

TEST_F(KeyboardTest, TheSourceAndBrowserHandTheKeyboardOn)
{
    addSlots(2);
    // The first column is empty, so that Right has to pass over it to reach b0.
    setColumns({ {}, { "b0", "b1" } });
    const KeyPresses keys(state->commands());

    state->keyboardFocus().setPanel(FocusedPanel::source);
    // Up and Left have nowhere to go from the source, yet they count as handled and leave the
    // focus where it is.
    EXPECT_TRUE(keys.arrow(ArrowKey::up));
    EXPECT_TRUE(keys.arrow(ArrowKey::left));
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::source);
    EXPECT_TRUE(keys.arrow(ArrowKey::down));
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::effectChain);
    // No slot was selected before, so Down itself chose the first.
    EXPECT_EQ(selectedSlot(), 0);

    // Right lands on the first render of the first filled column, unplayed.
    state->keyboardFocus().setPanel(FocusedPanel::source);
    EXPECT_TRUE(keys.arrow(ArrowKey::right));
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    EXPECT_EQ(selectedTitle(), "b0");
    EXPECT_EQ(plays(), 0u);

    // A selection that is still in the columns is kept.
    select("b1");
    state->sourcePanel().setSourceMode(SourceMode::browser);
    state->keyboardFocus().setPanel(FocusedPanel::browser);
    EXPECT_TRUE(keys.arrow(ArrowKey::right));
    EXPECT_EQ(selectedTitle(), "b1");
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
}

TEST_F(KeyboardTest, TheBrowserKeysMoveOpenAndGoUpButEvolveOnlySounds)
{
    const QString folder = temporary.filePath("sounds");
    // Creates the sounds folder and Drums inside it in one call. Drums is then the only entry at
    // the top, and Snare.wav the only one below.
    ASSERT_TRUE(QDir().mkpath(folder + "/Drums"));
    ASSERT_TRUE(EvolutionTest::writeSineWAV(folder + "/Drums/Snare.wav", 0.25, 8000));
    state->sourcePanel().browser().addTab(folder);
    state->sourcePanel().setSourceMode(SourceMode::browser);
    state->keyboardFocus().setPanel(FocusedPanel::browser);
    const KeyPresses keys(state->commands());

    // With nothing selected yet, Down takes the first entry, here the folder. The same happens
    // again after Drums is opened.
    EXPECT_TRUE(keys.arrow(ArrowKey::down));
    ASSERT_EQ(state->sourcePanel().browser().selection(), folder + "/Drums");
    EXPECT_FALSE(keys.evolve()) << "E opens no folder";
    // The command arrows change the folder shown, while the plain arrows only move the selection
    // within it.
    EXPECT_TRUE(keys.commandArrow(ArrowKey::down));
    EXPECT_EQ(state->sourcePanel().browser().folder(), folder + "/Drums");
    EXPECT_TRUE(keys.arrow(ArrowKey::down));
    ASSERT_EQ(state->sourcePanel().browser().selection(), folder + "/Drums/Snare.wav");
    EXPECT_TRUE(keys.commandArrow(ArrowKey::up));
    EXPECT_EQ(state->sourcePanel().browser().folder(), folder);

    // Both the tab and the focus leave the browser before the last press.
    state->sourcePanel().setSourceMode(SourceMode::sample);
    state->keyboardFocus().setPanel(FocusedPanel::source);
    EXPECT_FALSE(keys.commandArrow(ArrowKey::up)) << "only the browser goes up";
}

TEST_F(KeyboardTest, DigitsGoBackToTheRenderSelectedInTheirColumn)
{
    std::vector<std::vector<std::string>> ten;
    // Gives c0r0 and c0r1 up to c9r0 and c9r1. Two rows per column let the remembered render, r1,
    // differ from the fallback, r0.
    for (int column = 0; column < 10; ++column)
        ten.push_back({ "c" + std::to_string(column) + "r0", "c" + std::to_string(column) + "r1" });
    ten[4].clear();
    setColumns(ten);
    select("c7r1", { "c2r1" });
    // The digits are pressed from the chain, so the focus on the renders checked below is their
    // doing.
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    const KeyPresses keys(state->commands());

    struct Row {
        // Counted from 0, so it is one less than the digit on the key; 9 belongs to the key 0.
        int column;
        bool handled;
        std::string selectedAfter;
    };
    // The rows build on each other. Going to column 2 leaves c2r1 as the selection and drops c7r1,
    // which is why column 7 then falls back to its first render. The refused columns leave c9r0
    // selected.
    const std::vector<Row> rows {
        { 2, true, "c2r1" }, // c2r1 was among the selected renders
        { 7, true, "c7r0" }, // no longer selected
        { 9, true, "c9r0" }, // the key 0
        { 4, false, "c9r0" }, // an empty column
        { 10, false, "c9r0" },
        { -1, false, "c9r0" },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(keys.selectColumn(row.column), row.handled) << row.column;
        EXPECT_EQ(selectedTitle(), row.selectedAfter) << row.column;
    }
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    EXPECT_EQ(playingTitle(), "c9r0");

    // Index 2 is the first one past the end of two columns.
    setColumns({ { "a" }, { "b" } });
    EXPECT_FALSE(keys.selectColumn(2)) << "the key 3 with two columns";
}

TEST_F(KeyboardTest, TheDeviationMovesInWholePerCentsWithinItsRange)
{
    // Start, step and expected result. 0.071 + 0.01 is 0.081 and must come out as 0.08; 0.95 + 0.1
    // is held at 1.0, and 0.07 - 0.1 at 0.0.
    const std::vector<std::tuple<double, double, double>> rows {
        { 0.071, 0.01, 0.08 },
        { 0.07, 0.1, 0.17 },
        { 0.95, 0.1, 1.0 },
        { 0.07, -0.1, 0.0 },
        { 0.004, -0.01, 0.0 },
        { 0.5, -0.01, 0.49 },
    };
    for (const auto& [from, step, expected] : rows) {
        state->evolveSession().setDeviation(from);
        EXPECT_TRUE(KeyPresses(state->commands()).adjustDeviation(step));
        // Allows for the last bits of floating-point arithmetic only, so a result left at 0.081
        // would not pass.
        EXPECT_DOUBLE_EQ(state->evolveSession().deviation(), expected) << from << " + " << step;
    }
}

TEST_F(KeyboardTest, EnterAndEEvolveOnlyWhenThereIsSomethingAndNoRun)
{
    setColumns({ { "a" } });
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    const KeyPresses keys(state->commands());
    EXPECT_FALSE(keys.enter()) << "no render selected";
    EXPECT_FALSE(keys.evolve());

    // With a render selected, the run is the only thing left that can make both keys refuse.
    select("a");
    state->runState().setIsEvolving(true);
    EXPECT_FALSE(keys.enter());
    EXPECT_FALSE(keys.evolve());
    // Ended again, so that the refusals below come from the empty source and not from a run.
    state->runState().setIsEvolving(false);

    state->keyboardFocus().setPanel(FocusedPanel::source);
    EXPECT_FALSE(keys.enter()) << "the sample tab has nothing to open";
    EXPECT_FALSE(keys.evolve()) << "no sample loaded";
    state->sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_FALSE(keys.evolve()) << "no instrument loaded";
    // Enter and E part ways here: with no instrument there is nothing to evolve, but Enter can
    // still open the picker.
    EXPECT_TRUE(keys.enter());
    EXPECT_TRUE(state->sourcePanel().showInstrumentPicker()) << "an empty instrument slot asks for a plug-in";
}

TEST_F(KeyboardTest, ReturnOnAddPluginOrCtrlFAddsASlotWithItsPicker)
{
    addSlots(1);
    // Starts at the top of a chain of one slot, so a single Down reaches the "Add Plugin" row.
    state->keyboard().focusEffectChainTop();
    const KeyPresses keys(state->commands());
    ASSERT_TRUE(keys.arrow(ArrowKey::down));
    ASSERT_TRUE(state->chainPanel().isAddPluginSelected());
    EXPECT_TRUE(keys.enter());
    // Asserted rather than expected, because the next line reads the last slot. The new slot is
    // added at the end and becomes the picker's target.
    ASSERT_EQ(state->moduleStore().plugins().size(), 2u);
    EXPECT_EQ(state->chainPanel().pluginPickerTarget(), state->moduleStore().plugins().back());
    EXPECT_FALSE(state->chainPanel().isAddPluginSelected());

    // Cleared so that the target checked below can only have been set by the second way of adding.
    state->chainPanel().setPluginPickerTarget(nullptr);
    // The shortcut works from outside the chain too, and brings the focus there.
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_TRUE(keys.addPlugin());
    ASSERT_EQ(state->moduleStore().plugins().size(), 3u);
    EXPECT_EQ(state->chainPanel().pluginPickerTarget(), state->moduleStore().plugins().back());
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::effectChain);
}

TEST_F(KeyboardTest, XSwitchesOnlyALoadedSelectedChainSlot)
{
    addSlots(1);
    // A slot in the chain that holds no plug-in, so there is nothing to switch on or off.
    const auto empty = state->moduleStore().addSlot();
    const KeyPresses keys(state->commands());
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    state->chainPanel().setSelectedModuleID(chainSlots[0]->id());
    ASSERT_TRUE(chainSlots[0]->isEnabled());
    int chainChanges = 0;
    // Switching a slot must be reported as a change of the chain, exactly once per press.
    chainSlots[0]->setOnChainChange([&chainChanges] { ++chainChanges; });

    EXPECT_TRUE(keys.toggleSlotEnabled());
    EXPECT_FALSE(chainSlots[0]->isEnabled());
    EXPECT_EQ(chainChanges, 1);
    EXPECT_TRUE(keys.toggleSlotEnabled());
    EXPECT_TRUE(chainSlots[0]->isEnabled());

    state->keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_FALSE(keys.toggleSlotEnabled()) << "not from the renders";
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    state->chainPanel().setSelectedModuleID(empty->id());
    EXPECT_FALSE(keys.toggleSlotEnabled()) << "an empty slot";
    // The slot selection is taken away first, so that only the "Add Plugin" row is left for the
    // key to act on.
    state->chainPanel().setSelectedModuleID(std::nullopt);
    state->chainPanel().setAddPluginSelected(true);
    EXPECT_FALSE(keys.toggleSlotEnabled()) << "the Add Plugin row";
}

TEST_F(KeyboardTest, CtrlWClosesTheFirstOpenEditorSelectedSlotFirst)
{
    addSlots(3);
    const KeyPresses keys(state->commands());
    EXPECT_FALSE(keys.closePluginWindow()) << "nothing open: the key goes on";

    // Three editors are open. They must close one per press: slot 2 because it is selected, then
    // slot 0 as the first in the chain, and the instrument last.
    chainSlots[0]->setEditorWindowOpen(true);
    chainSlots[2]->setEditorWindowOpen(true);
    state->sourcePanel().instrument()->setEditorWindowOpen(true);
    state->chainPanel().setSelectedModuleID(chainSlots[2]->id());
    EXPECT_TRUE(keys.closePluginWindow());
    EXPECT_FALSE(chainSlots[2]->isEditorWindowOpen());
    EXPECT_TRUE(chainSlots[0]->isEditorWindowOpen());
    EXPECT_TRUE(keys.closePluginWindow());
    EXPECT_FALSE(chainSlots[0]->isEditorWindowOpen());
    EXPECT_TRUE(keys.closePluginWindow());
    EXPECT_FALSE(state->sourcePanel().instrument()->isEditorWindowOpen());
    // With all of them closed the key is passed on again, as at the start.
    EXPECT_FALSE(keys.closePluginWindow());
}

TEST_F(KeyboardTest, SpaceStopsWhatPlaysBeforeItPlaysTheSelectedRender)
{
    setColumns({ { "a", "b" } });
    const KeyPresses keys(state->commands());
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_FALSE(keys.space()) << "nothing plays, nothing selected";

    select("b");
    EXPECT_TRUE(keys.space());
    EXPECT_EQ(playingTitle(), "b");
    EXPECT_TRUE(keys.space());
    // Stopping need not be complete when the key press returns, so this waits until the engine
    // names no current sound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->audioEngine().currentlyPlayingID(); }));
    // One play in all: the second press must not start b again, although it is still selected.
    EXPECT_EQ(plays(), 1u) << "the second press only stopped";

    // Ctrl+A takes the selected render's whole column, the anchor kept.
    EXPECT_TRUE(keys.selectAll());
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), (std::set<QUuid> { renders.at("a").id, renders.at("b").id }));
    EXPECT_EQ(selectedTitle(), "b");
}

TEST_F(KeyboardTest, TheClosuresAnswerFalseOnceTheStateIsGone)
{
    setColumns({ { "a" } });
    select("a");
    // Taken while the state exists, so the closures outlive it, as they can when a key arrives
    // during shutdown.
    const KeyPresses keys(state->commands());
    state.reset();
    // Without the reset each of these would have had something to do: "a" is selected and could be
    // played. They must notice that the state is gone and report the key as not handled.
    EXPECT_FALSE(keys.space());
    EXPECT_FALSE(keys.arrow(ArrowKey::up));
    EXPECT_FALSE(keys.adjustDeviation(0.1));
}

} // namespace
