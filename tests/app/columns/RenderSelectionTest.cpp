/*
 * Sends taps and drags through a RenderSelection and checks what they leave behind: the recorded
 * plays and evolves, the anchor and the selected set. Anchor and set live in the window state's
 * render columns, so the tests write them there directly and read them back from there, while the
 * selection judges double clicks by the fixture's clock. That clock moves only when a test adds to
 * it, which makes the 0.4 s limit exact. The last test needs no window state and calls static
 * helpers alone.
 */
#include "app/main/MainStateTestSupport.h"

#include "app/columns/RenderSelection.h"

#include <QFile>

#include <map>
#include <string>
#include <tuple>

using namespace MainStateTest;
using namespace std::chrono_literals;

namespace {

// Two columns, "a0"…"a3" and "b0"…"b1", over a real window state, with a
// fake clock and the plays and evolves recorded in order.
class RenderSelectionTest : public MainStateFixture {
protected:
    // Render ids by name, the key the tests use for rows. A test that gives a render a new id must
    // write it here too, or lookups would name a render that has left the columns.
    std::map<std::string, QUuid> ids;
    // The clock callback reads this member at each call, so adding to it moves the selection's
    // time at once.
    std::chrono::steady_clock::time_point now {};
    std::vector<std::string> calls; // "play a1", "evolve"
    // Declared after the members its callbacks use, so it is destroyed before them.
    std::unique_ptr<RenderSelection> selection;

    void SetUp() override
    {
        // The order matters: the base set-up, then makeState, and only then is state used to fill
        // the columns and build the selection.
        MainStateFixture::SetUp();
        makeState();
        RenderColumns::Columns columns(2);
        for (const auto& [column, names] : { std::pair { 0, std::vector<std::string> { "a0", "a1", "a2", "a3" } },
                 std::pair { 1, std::vector<std::string> { "b0", "b1" } } }) {
            for (const std::string& name : names) {
                SoundItem item = render(QString::fromStdString(name));
                // Generation 1 for the a renders, 2 for the b renders. The "1.a1" in the export
                // message checked further down fits this number and the name.
                item.generation = column + 1;
                ids[name] = item.id;
                columns[static_cast<std::size_t>(column)].push_back(item);
            }
        }
        state->renderColumns().setColumns(columns);
        selection = std::make_unique<RenderSelection>(state->renderColumns(), state->keyboardFocus(),
            RenderSelection::Actions {
                .onSelect = [this](const SoundItem& item) { calls.push_back("play " + item.plainTitle.toStdString()); },
                .onEvolve = [this] { calls.push_back("evolve"); },
            },
            [this] { return now; });
    }

    // What a drag that begins on the render carries, as the columns view makes it.
    std::vector<DraggedFile> gatherDraggedFiles(const QUuid& render)
    {
        // selectForDrag runs first and may change the selection; the renders it returns are then
        // the ones turned into files.
        return state->renderExport().filesForDrag(selection->selectForDrag(render));
    }

    // Searches the map by value. An unknown id gives "?", so a wrong render shows up as a readable
    // mismatch in the failure.
    std::string nameOf(const QUuid& id) const
    {
        for (const auto& [name, known] : ids) {
            if (known == id)
                return name;
        }
        return "?";
    }

    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const QUuid& id : state->renderColumns().selectedSoundIDs())
            names.push_back(nameOf(id));
        // The order of the ids says nothing about rows, so the names are sorted to compare with a
        // written list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The anchor is kept apart from the selected set and need not be in it: a ctrl click can empty
    // the set and leave the anchor.
    std::string anchorName() const { return state->renderColumns().selectedSoundID() ? nameOf(*state->renderColumns().selectedSoundID()) : "none"; }
};

struct Tap {
    std::string render; // its column is its letter
    bool shift = false;
    bool command = false;
    // The default lies well past the 0.4 s limit, so a tap written without a time cannot be the
    // second half of a double click.
    std::chrono::milliseconds after = 1000ms; // since the previous tap
};

// One row: the state written before the taps, the taps in order, and what must hold after the last
// one. The calls cover the whole row, not just its last tap.
struct TapCase {
    const char* name;
    std::string anchorBefore; // "none", or a render
    std::vector<std::string> selectedBefore;
    std::vector<Tap> taps;
    std::vector<std::string> calls;
    std::string anchorAfter;
    std::vector<std::string> selectedAfter;
};

TEST_F(RenderSelectionTest, ClickRules)
{
    // Times are gaps, not moments. In the second row the taps fall at 0, 390 and 400 ms: the
    // second evolves and uses up the remembered tap, so the third plays although it comes only 10
    // ms later. Ranges replace the whole set: with anchor a2 and b1 also selected, shift on a0
    // leaves a0, a1 and a2, and b1 is dropped.
    const TapCase cases[] = {
        { "plain click selects alone and plays", "b0", { "a1", "b0" }, { { "a2" } }, { "play a2" }, "a2", { "a2" } },
        { "second click at 0.39 s evolves, a third plays", "none", {},
            { { "a1" }, { "a1", false, false, 390ms }, { "a1", false, false, 10ms } },
            { "play a1", "evolve", "play a1" }, "a1", { "a1" } },
        { "second click at exactly 0.4 s plays again", "none", {}, { { "a1" }, { "a1", false, false, 400ms } },
            { "play a1", "play a1" }, "a1", { "a1" } },
        { "quick clicks on two renders play both", "none", {}, { { "a1" }, { "a2", false, false, 100ms } },
            { "play a1", "play a2" }, "a2", { "a2" } },
        { "tap memory is per column", "none", {},
            { { "a1" }, { "b0", false, false, 100ms }, { "a1", false, false, 100ms } },
            { "play a1", "play b0", "evolve" }, "a1", { "a1" } },
        { "shift below the anchor takes the range", "a1", { "a1" }, { { "a3", true } }, {}, "a1", { "a1", "a2", "a3" } },
        { "shift above the anchor takes the range", "a2", { "a2", "b1" }, { { "a0", true } }, {}, "a2",
            { "a0", "a1", "a2" } },
        { "shift on the anchor selects it alone", "a2", { "a0", "a2" }, { { "a2", true } }, {}, "a2", { "a2" } },
        { "shift without an anchor is a plain click", "none", {}, { { "a2", true }, { "a2", false, false, 100ms } },
            { "play a2", "evolve" }, "a2", { "a2" } },
        { "shift with the anchor in another column is a plain click", "b0", { "b0" }, { { "a2", true } },
            { "play a2" }, "a2", { "a2" } },
        { "shift and ctrl with the anchor elsewhere toggle", "b0", { "b0" }, { { "a2", true, true } }, {}, "a2",
            { "a2", "b0" } },
        { "shift and ctrl with the anchor here take the range", "a0", { "a0", "b1" }, { { "a2", true, true } }, {},
            "a0", { "a0", "a1", "a2" } },
        { "ctrl adds a render and makes it the anchor", "a0", { "a0" }, { { "b1", false, true } }, {}, "b1",
            { "a0", "b1" } },
        { "ctrl on the only selected render empties the set, keeps the anchor", "a1", { "a1" },
            { { "a1", false, true } }, {}, "a1", {} },
        { "ctrl clears the tap memory", "none", {},
            { { "a1" }, { "a3", false, true, 50ms }, { "a1", false, false, 50ms } },
            { "play a1", "play a1" }, "a1", { "a1" } },
        { "a range clears the tap memory", "none", {}, { { "a1" }, { "a2", true, false, 50ms }, { "a1", false, false, 50ms } },
            { "play a1", "play a1" }, "a1", { "a1" } },
    };
    for (const TapCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new selection for each row, so that no remembered tap carries over. The columns are
        // shared by the rows, and the clock simply runs on.
        selection = std::make_unique<RenderSelection>(state->renderColumns(), state->keyboardFocus(),
            RenderSelection::Actions {
                .onSelect = [this](const SoundItem& item) { calls.push_back("play " + item.plainTitle.toStdString()); },
                .onEvolve = [this] { calls.push_back("evolve"); },
            },
            [this] { return now; });
        calls.clear();
        // Focus starts on another panel, so the last check of the row shows that the taps moved
        // it, also when they only toggled or took a range.
        state->keyboardFocus().setPanel(FocusedPanel::effectChain);
        state->renderColumns().setSelectedSoundID(test.anchorBefore == "none" ? std::nullopt : std::optional(ids.at(test.anchorBefore)));
        std::set<QUuid> before;
        for (const std::string& name : test.selectedBefore)
            before.insert(ids.at(name));
        // Written after the anchor, so that the set is exactly the row's when the first tap comes.
        state->renderColumns().setSelectedSoundIDs(before);
        for (const Tap& tap : test.taps) {
            // The clock moves before the tap, which makes the gap count from the previous tap to
            // this one.
            now += tap.after;
            selection->handleTap(tap.render[0] == 'a' ? 0 : 1, ids.at(tap.render), { tap.shift, tap.command });
        }
        EXPECT_EQ(calls, test.calls);
        EXPECT_EQ(anchorName(), test.anchorAfter);
        EXPECT_EQ(selectedNames(), test.selectedAfter);
        EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    }
}

// With a1 gone, the first shift tap finds no anchor among the rows and acts as a plain click,
// which makes a3 the anchor. The second shift tap then reaches from a3 up to a0.
TEST_F(RenderSelectionTest, ShiftAfterTheAnchorWasDeletedIsAPlainClickOverTheNewRows)
{
    state->renderColumns().setSelectedSoundID(ids.at("a1"));
    RenderColumns::Columns columns = state->renderColumns().columns();
    columns[0].erase(columns[0].begin() + 1); // a1 goes
    state->renderColumns().setColumns(columns);
    selection->handleTap(0, ids.at("a3"), { true, false });
    EXPECT_EQ(calls, std::vector<std::string> { "play a3" });
    EXPECT_EQ(selectedNames(), std::vector<std::string> { "a3" });

    // A range is taken over the rows as they are now: a0, a2, a3.
    selection->handleTap(0, ids.at("a0"), { true, false });
    EXPECT_EQ(selectedNames(), (std::vector<std::string> { "a0", "a2", "a3" }));
}

TEST_F(RenderSelectionTest, TapMemoryOfARemovedColumnIsForgotten)
{
    selection->handleTap(1, ids.at("b0"), {});
    RenderColumns::Columns columns = state->renderColumns().columns();
    columns.pop_back();
    state->renderColumns().setColumns(columns);
    // A new column at the same index, so that index 1 is valid again. The clock has not moved
    // since the tap on b0, so only forgetting the old column can make the answer false.
    columns.push_back({ render("c0") });
    state->renderColumns().setColumns(columns);
    EXPECT_FALSE(selection->isDoubleClick(1, ids.at("b0"), now));
}

TEST_F(RenderSelectionTest, DraggingGathersTheSelectedRendersLeftColumnFirst)
{
    state->renderColumns().setSelectedSoundID(ids.at("a2"));
    // Neither the order given here nor the anchor, which is left outside the set, may show in the
    // result: the files follow columns from the left, then rows from the top.
    state->renderColumns().setSelectedSoundIDs({ ids.at("b1"), ids.at("a3"), ids.at("a0") });
    const std::vector<DraggedFile> files = gatherDraggedFiles(ids.at("b1"));
    std::vector<std::string> order;
    for (const DraggedFile& file : files) {
        order.push_back(nameOf(file.id));
        // The files must already be on disk when the call returns, not written later.
        EXPECT_TRUE(QFile::exists(file.url));
        EXPECT_TRUE(file.isNew);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "a0", "a3", "b1" }));
    EXPECT_EQ(anchorName(), "a2"); // a selected render leaves the selection alone
    EXPECT_TRUE(calls.empty());
}

TEST_F(RenderSelectionTest, DraggingAnUnselectedRenderSelectsItAloneSilently)
{
    selection->handleTap(0, ids.at("a1"), {});
    state->renderColumns().setSelectedSoundIDs({ ids.at("a0"), ids.at("a1") });
    // Drops the "play a1" of the tap above, so the checks below see only what the drag does.
    calls.clear();
    const std::vector<DraggedFile> files = gatherDraggedFiles(ids.at("b0"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, ids.at("b0"));
    EXPECT_EQ(anchorName(), "b0");
    EXPECT_EQ(selectedNames(), std::vector<std::string> { "b0" });
    EXPECT_TRUE(calls.empty());
    // The tap memory stays: a quick click on a1 still completes its double click.
    now += 100ms;
    // 100 ms after the first tap on a1. The drag has moved the anchor to b0 meanwhile, so the
    // double click cannot depend on the anchor.
    selection->handleTap(0, ids.at("a1"), {});
    EXPECT_EQ(calls, std::vector<std::string> { "evolve" });
}

TEST_F(RenderSelectionTest, RendersThatCannotBeWrittenAreLeftOut)
{
    // a1 and b0 replaced by renders without audio to write.
    RenderColumns::Columns columns = state->renderColumns().columns();
    for (const auto& [column, row, name] : { std::tuple { 0, 1, "a1" }, std::tuple { 1, 0, "b0" } }) {
        SoundItem& item = columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
        item.id = QUuid::createUuid();
        item.buffer = nullptr;
        // Keeps the map in step, so the names a1 and b0 now mean the replaced renders.
        ids[name] = item.id;
    }
    state->renderColumns().setColumns(columns);
    state->renderColumns().setSelectedSoundIDs({ ids.at("a0"), ids.at("a1"), ids.at("b0") });
    testing::internal::CaptureStdout();
    const std::vector<DraggedFile> files = gatherDraggedFiles(ids.at("a0"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Three renders are selected and two fail, so the drag goes on with the one that could be
    // written instead of being given up.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, ids.at("a0"));
    EXPECT_NE(printed.find("Could not write 1.a1 for dragging: "), std::string::npos) << printed;

    state->renderColumns().setSelectedSoundIDs({ ids.at("b0") });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(gatherDraggedFiles(ids.at("b0")).empty());
    // Ends the capture; the text itself is not looked at here. Without this call stdout would stay
    // redirected.
    testing::internal::GetCapturedStdout();
}

TEST(RenderSelectionScroll, TargetsOfTheStrip)
{
    SoundItem a;
    SoundItem b;
    SoundItem c;
    // Default items must have ids of their own for this to work. The empty middle column still
    // counts, so b is found at index 2, and its second copy in that column changes nothing.
    const std::vector<std::vector<SoundItem>> columns { { a }, {}, { b, c, b } };
    EXPECT_EQ(RenderSelection::columnHolding(columns, a.id), 0);
    EXPECT_EQ(RenderSelection::columnHolding(columns, b.id), 2);
    EXPECT_EQ(RenderSelection::columnHolding(columns, QUuid::createUuid()), std::nullopt);

    struct Count {
        std::size_t before;
        std::size_t after;
        bool reveals;
    };
    // Only a growing number of columns reveals: 2 to 3 does, while 3 to 3 and 3 to 2 do not.
    for (const Count count : { Count { 0, 1, true }, Count { 2, 3, true }, Count { 3, 3, false }, Count { 3, 2, false },
             Count { 3, 0, false } })
        EXPECT_EQ(RenderSelection::revealsNewColumn(count.before, count.after), count.reveals)
            << count.before << " → " << count.after;
}

} // namespace
