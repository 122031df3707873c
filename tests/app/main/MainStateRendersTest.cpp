// What the window does to renders and columns: Apply to Chain, Delete, Clear
// Columns, Restore Starting Point, and the creature world's clicks.

#include "MainStateTestSupport.h"

#include "core/MemoryTrimmer.h"
#include "core/SampleMemoryPool.h"
#include "support/RecordingAlertPresenter.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <map>
#include <string>

using namespace MainStateTest;

namespace {

// Runs a MainState through its renders area, the app's commands and the creature world's
// callbacks, then compares columns, selection, playback and the calls the world recorded. The
// fixture lets tests name renders by title while the state works with ids. The renders map ties
// the two together, so setColumns has to run before select or id. A RecordingAlertPresenter placed
// in a test answers the alerts in order with button indexes, 0 being the first button, and keeps
// each alert for checking. Tests that use commands or the world's click handlers call appear()
// first; those that call deleteRenders or applyToChain directly do without it.
class RendersTest : public MainStateFixture {
protected:
    // Holds its own copies, apart from those in the state's columns. An id can therefore still be
    // looked up after its render was deleted, and marking a render exported in the state leaves
    // the copy here as it was.
    std::map<std::string, SoundItem> renders; // by title

    void SetUp() override
    {
        MainStateFixture::SetUp();
        // The project controller's question: asked only while a render is unexported.
        makeState([this](MainState::Setup& setup) {
            // Reads the state's columns when the question comes up, not when the hook is set, so
            // it sees whatever layout the test has made by then. The return sits inside the loops:
            // the first unexported render puts the question once for all of them, and button 0,
            // Discard, gives true. With no unexported render the loops run out and the answer is
            // true without an alert.
            setup.hooks.confirmDiscardUnexportedRenders = [this] {
                for (const std::vector<SoundItem>& column : state->renderColumns().columns())
                    for (const SoundItem& render : column)
                        if (!render.isExported)
                            return runAlert({ Alert::Style::warning,
                                       QStringLiteral("There are renders that have not been exported yet."), {},
                                       { QStringLiteral("Discard"), QStringLiteral("Cancel") } })
                                == 0;
                return true;
            };
        });
    }

    // Columns of renders named by their titles, made once per title.
    void setColumns(const std::vector<std::vector<std::string>>& titles)
    {
        RenderColumns::Columns columns;
        for (const std::vector<std::string>& column : titles) {
            columns.emplace_back();
            for (const std::string& title : column) {
                // Reusing the stored render keeps its id the same when a test lays out its columns
                // a second time, so ids taken earlier still match.
                if (!renders.contains(title))
                    renders[title] = render(QString::fromStdString(title));
                columns.back().push_back(renders[title]);
            }
        }
        state->renderColumns().setColumns(columns);
    }

    std::vector<std::vector<std::string>> columnTitles() const
    {
        // Empty columns stay in the result as empty lists, so a test can tell a gap between
        // columns from a column that is gone.
        std::vector<std::vector<std::string>> titles;
        for (const std::vector<SoundItem>& column : state->renderColumns().columns()) {
            titles.emplace_back();
            for (const SoundItem& item : column)
                titles.back().push_back(item.plainTitle.toStdString());
        }
        return titles;
    }

    // Throws for a title that setColumns has not made, so a mistyped title fails the test instead
    // of adding an empty render to the map.
    QUuid id(const std::string& title) { return renders.at(title).id; }

    // Sets both forms of selection: the set of ids and the single selected render. An empty anchor
    // clears the single one, and the anchor need not be among the titles.
    void select(const std::vector<std::string>& titles, const std::string& anchor = {})
    {
        std::set<QUuid> ids;
        for (const std::string& title : titles)
            ids.insert(id(title));
        state->renderColumns().setSelectedSoundIDs(ids);
        state->renderColumns().setSelectedSoundID(anchor.empty() ? std::nullopt : std::optional(id(anchor)));
    }
};

TEST_F(RendersTest, DeletingSelectsTheRenderThatTookTheFirstOnesPlace)
{
    using Titles = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        Titles columns;
        std::vector<std::string> selected;
        std::string anchor;
        Titles remaining;
        std::string newSelection;
        QString question;
    };
    // The new selection is looked up at the place of the first deleted render in column order.
    // Deleting b and c from a, b, c, d frees row 1, where d now stands. Deleting c and d leaves
    // nothing at row 2, so the last one left, b, is taken. When a whole column goes, the selection
    // falls to a in the first column. An emptied middle column stays as a gap, while empty columns
    // at the end are dropped with it. With d and a selected in two columns, a counts as first, so
    // b is next.
    const Case cases[] = {
        { "rows 2 and 3 of 4", { { "a", "b", "c", "d" } }, { "b", "c" }, "c", { { "a", "d" } }, "d",
            "Delete these 2 renders?" },
        { "the last two of a column", { { "a", "b", "c", "d" } }, { "c", "d" }, "", { { "a", "b" } }, "b",
            "Delete these 2 renders?" },
        { "a whole last column after an empty one", { { "a", "b" }, {}, { "c", "d" } }, { "c", "d" }, "d",
            { { "a", "b" } }, "a", "Delete these 2 renders?" },
        { "a whole middle column", { { "a" }, { "b", "c" }, { "d" } }, { "b", "c" }, "", { { "a" }, {}, { "d" } }, "a",
            "Delete these 2 renders?" },
        { "the selected render alone", { { "a", "b", "c" } }, {}, "b", { { "a", "c" } }, "c", "Delete this render?" },
        { "renders of two columns", { { "a", "b" }, { "c", "d" } }, { "d", "a" }, "", { { "b" }, { "c" } }, "b",
            "Delete these 2 renders?" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The map and the world's list outlive a row of the table. Emptying both gives each row
        // new renders and lets the removed ids be compared exactly.
        renders.clear();
        world->removed.clear();
        setColumns(row.columns);
        select(row.selected, row.anchor);
        state->keyboardFocus().setPanel(FocusedPanel::renders);
        // A new presenter for each row starts with no recorded alerts, so the count of one below
        // belongs to this row. Its answer 0 presses Delete.
        RecordingAlertPresenter alerts({ 0 });

        EXPECT_TRUE(state->renderColumns().deleteRenders());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, row.question);
        EXPECT_EQ(alerts.alerts[0].informativeText,
            "This can't be undone. Files that were exported to disk are not deleted.");
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Delete", "Cancel" }));
        EXPECT_EQ(columnTitles(), row.remaining);
        EXPECT_EQ(state->renderColumns().selectedSoundID(), id(row.newSelection));
        EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { id(row.newSelection) });
        // The expected ids are the selected set joined with the anchor. For the row with an empty
        // set and anchor b, that is b alone, which shows that the single selection is enough to
        // delete a render.
        std::set<QUuid> doomed;
        for (const std::string& title : row.selected)
            doomed.insert(id(title));
        if (!row.anchor.empty())
            doomed.insert(id(row.anchor));
        EXPECT_EQ(world->removed, doomed);
    }
}

TEST_F(RendersTest, DeleteIsRefusedOrCancelledWithoutChangingAnything)
{
    setColumns({ { "a", "b" } });
    select({ "a" }, "a");
    // Holds one answer, Cancel, meant for the last attempt. The three refusals before it must
    // return false without asking.
    RecordingAlertPresenter alerts({ 1 });

    // The selection is already valid here, so the focused panel is the only ground for refusing.
    // Each step below likewise puts the previous condition right before testing the next.
    state->keyboardFocus().setPanel(FocusedPanel::effectChain);
    EXPECT_FALSE(state->renderColumns().deleteRenders()) << "the key goes on to the chain";
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    state->runState().setIsEvolving(true);
    EXPECT_FALSE(state->renderColumns().deleteRenders());
    state->runState().setIsEvolving(false);
    state->renderColumns().setSelectedSoundIDs({ QUuid::createUuid() });
    state->renderColumns().setSelectedSoundID(std::nullopt);
    EXPECT_FALSE(state->renderColumns().deleteRenders()) << "nothing selected is in the columns";
    EXPECT_TRUE(alerts.alerts.empty());

    select({ "a" }, "a");
    // The result tells whether the key press was used, not whether a render went away, so Cancel
    // gives true as well.
    EXPECT_TRUE(state->renderColumns().deleteRenders()) << "cancelled, but the key was handled";
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(columnTitles(), (std::vector<std::vector<std::string>> { { "a", "b" } }));
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("a"));
    EXPECT_TRUE(world->removed.empty());
}

TEST_F(RendersTest, DeletingThePlayingRenderStopsIt)
{
    setColumns({ { "a", "b", "c" } });
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    RecordingAlertPresenter alerts({ 0, 0 });
    state->audioEngine().play(renders["c"]);

    // Removing a leaves b and c, with c still playing. The second delete then takes c from row 1,
    // the end of the column, so the selection falls back to b.
    select({ "a" }, "a");
    ASSERT_TRUE(state->renderColumns().deleteRenders());
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), id("c")) << "another render plays on";
    select({ "c" }, "c");
    ASSERT_TRUE(state->renderColumns().deleteRenders());
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), std::nullopt);
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("b"));
}

TEST_F(RendersTest, DeletingEveryRenderClearsWithoutAskingAboutUnexportedOnes)
{
    setColumns({ { "a" }, { "b" } });
    StartingPoint point;
    state->evolveSession().setStartingPoint(point);
    select({ "a", "b" });
    state->keyboardFocus().setPanel(FocusedPanel::renders);
    state->audioEngine().play(renders["a"]);
    // The second answer is a trap: if the question about unexported renders came up too, it would
    // get Cancel. Both renders are unexported, so only the path taken by the delete keeps that
    // question away.
    RecordingAlertPresenter alerts({ 0, 1 });

    EXPECT_TRUE(state->renderColumns().deleteRenders());
    ASSERT_EQ(alerts.alerts.size(), 1u) << "only the delete question";
    EXPECT_TRUE(state->renderColumns().columns().empty());
    EXPECT_THAT(world->calls, testing::Contains("reset")) << "the creatures leave";
    EXPECT_FALSE(state->renderColumns().selectedSoundID());
    EXPECT_TRUE(state->renderColumns().selectedSoundIDs().empty());
    EXPECT_FALSE(state->audioEngine().currentlyPlayingID());
    EXPECT_EQ(state->evolveSession().startingPoint(), point) << "the starting point stays";
}

TEST_F(RendersTest, ClearColumnsAsksOnlyAboutUnexportedRenders)
{
    state->appear();
    const StartingPoint point;
    state->evolveSession().setStartingPoint(point);
    // Cancel, then Discard, both meant for the last two clears. The earlier clears must not ask,
    // or they would use up these answers.
    RecordingAlertPresenter alerts({ 1, 0 });

    commands.run(CommandID::clearColumns);
    EXPECT_TRUE(alerts.alerts.empty()) << "no columns: nothing to clear";

    // Only exported renders: cleared without a question.
    setColumns({ { "a" } });
    state->renderColumns().markExported({ id("a") }, {});
    // A run blocks the command although the only render is exported and no question would be due.
    state->runState().setIsEvolving(true);
    commands.run(CommandID::clearColumns);
    EXPECT_FALSE(state->renderColumns().columns().empty()) << "not during a run";
    state->runState().setIsEvolving(false);
    select({ "a" }, "a");
    // Forgets the calls made so far, so a reset found below can only come from this command.
    world->calls.clear();
    commands.run(CommandID::clearColumns);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_TRUE(state->renderColumns().columns().empty());
    EXPECT_FALSE(state->renderColumns().selectedSoundID());
    EXPECT_THAT(world->calls, testing::Contains("reset")) << "the creatures leave";

    // An unexported render: asked; Cancel keeps everything, agreeing clears.
    setColumns({ { "a", "b" } });
    // Needed again because setColumns put back the map's copy of a, which the earlier marking did
    // not reach. Only b is left unexported, and one such render is enough for the question.
    state->renderColumns().markExported({ id("a") }, {});
    select({ "b" }, "b");
    world->calls.clear();
    commands.run(CommandID::clearColumns);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(columnTitles(), (std::vector<std::vector<std::string>> { { "a", "b" } }));
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("b"));
    EXPECT_THAT(world->calls, testing::Not(testing::Contains("reset")));
    commands.run(CommandID::clearColumns);
    EXPECT_EQ(alerts.alerts.size(), 2u);
    EXPECT_TRUE(state->renderColumns().columns().empty());
    EXPECT_THAT(world->calls, testing::Contains("reset"));
    EXPECT_EQ(state->evolveSession().startingPoint(), point);
}

// Render passes leave their samples' memory warm for the renders to come;
// clearing the columns lets renders go for good and gives it back to the system.
TEST_F(RendersTest, ClearingTheColumnsGivesTheMemoryOfTheirRendersBack)
{
    state->appear();
    SampleMemoryPool& pool = SampleMemoryPool::shared();
    // The pool is shared by the whole process, so memory kept from earlier work is let go before
    // anything is measured.
    pool.release();
    RecordingAlertPresenter alerts({ 0 });
    {
        // The block ends the life of the local columns, and the render is made without the renders
        // map. Otherwise a copy here would outlive the clearing and could hold on to the samples.
        RenderColumns::Columns columns(1);
        columns[0].push_back(render(QStringLiteral("long"), 500'000)); // 4 MB of samples
        state->renderColumns().setColumns(columns);
    }
    // Set up before the command so that the signal cannot be missed. The trim comes later: right
    // after the clear the pool still keeps the 4,000,000 bytes, and only the wait below lets
    // events run.
    QSignalSpy trimmed(&MemoryTrimmer::shared(), &MemoryTrimmer::trimmed);
    commands.run(CommandID::clearColumns);
    ASSERT_TRUE(state->renderColumns().columns().empty());
    EXPECT_GE(pool.keptBytes(), size_t { 4'000'000 }) << "the render's memory waits for the next";
    ASSERT_TRUE(trimmed.wait(10'000));
    // Polls instead of reading once, so it does not matter whether the pool is emptied just before
    // or just after the signal is seen.
    EXPECT_TRUE(QTest::qWaitFor([&pool] { return pool.keptBytes() == 0; }, 10'000)) << pool.keptBytes() << " bytes kept";
}

TEST_F(RendersTest, ApplyToChainAsksUntilToldNotToAndSkipsAReplacedSlot)
{
    const auto filter = addModule(ModuleType::filter, "Filter");
    const auto replaced = addModule(ModuleType::delay, "Delay");
    for (const auto& slot : { filter, replaced })
        slot->tracking().setIncluded(true, slot->trackedParameters().front().id);
    SoundItem item = render("remembered");
    // Each entry remembers the slot, the plug-in's descriptor and one parameter value. The
    // descriptor ids are read before the load below, so the second entry still names Delay when
    // its slot holds Reverb.
    item.dna.slotEntries = {
        { filter->id(), DNA::Role::effect, filter->descriptor()->id, { { filter->trackedParameters().front().id, 0.3 } } },
        { replaced->id(), DNA::Role::effect, replaced->descriptor()->id,
            { { replaced->trackedParameters().front().id, 0.6 } } },
    };
    waitForTask(replaced->load(moduleDescriptor(ModuleType::reverb, "Reverb"), false));
    // Taken after the load has finished, so changes made by loading are part of the starting count
    // and not mistaken for an applied value.
    const int filterRevision = filter->parameterRevision();
    const int replacedRevision = replaced->parameterRevision();
    state->renderColumns().setColumns({ { item } });

    // Cancel with the box ticked stores nothing; Apply with it ticked does.
    RecordingAlertPresenter alerts({ 1, 0 }, { true, true });
    state->evolveSession().applyToChain(item);
    EXPECT_EQ(filter->parameterRevision(), filterRevision);
    state->evolveSession().applyToChain(item);
    // Two alerts show that the ticked box was ignored on Cancel, since the second call asked
    // again.
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1].message, "Apply this render's settings to the chain?");
    EXPECT_EQ(alerts.alerts[1].buttons, (QStringList { "Apply", "Cancel" }));
    ASSERT_TRUE(alerts.alerts[1].checkBox);
    EXPECT_EQ(alerts.alerts[1].checkBox->title, "Do not show this again");
    // One step up, because the item remembers a single value for the filter, 0.3.
    EXPECT_EQ(filter->parameterRevision(), filterRevision + 1);
    EXPECT_EQ(replaced->parameterRevision(), replacedRevision) << "the slot holds another plug-in now";
    EXPECT_EQ(state->renderColumns().columns(), (RenderColumns::Columns { { item } })) << "nothing is rendered or added";

    // The presenter has no answers left. The tick given with Apply now stands, so the values are
    // applied straight away and the count rises by one more.
    state->evolveSession().applyToChain(item);
    EXPECT_EQ(alerts.alerts.size(), 2u) << "not asked again";
    EXPECT_EQ(filter->parameterRevision(), filterRevision + 2);

    // Refused during a run, and for a render that remembers no slot.
    state->runState().setIsEvolving(true);
    state->evolveSession().applyToChain(item);
    state->runState().setIsEvolving(false);
    state->evolveSession().applyToChain(render("plain"));
    EXPECT_EQ(filter->parameterRevision(), filterRevision + 2);
}

TEST_F(RendersTest, RestoreStartingPointPutsBackTheValuesTakenBeforeTheFirstEvolve)
{
    state->appear();
    const auto filter = addModule(ModuleType::filter, "Filter");
    commands.run(CommandID::restoreStartingPoint);
    EXPECT_EQ(filter->parameterRevision(), 0) << "no starting point";
    state->evolveSession().setStartingPoint(StartingPoint::capture(state->moduleStore().plugins(), *state->sourcePanel().samplerPitch(),
        *state->sourcePanel().instrument()));
    // A copy taken before restoring, to compare with what the session holds afterwards.
    const std::optional<StartingPoint> point = state->evolveSession().startingPoint();

    state->runState().setIsEvolving(true);
    commands.run(CommandID::restoreStartingPoint);
    EXPECT_EQ(filter->parameterRevision(), 0) << "not during a run";
    state->runState().setIsEvolving(false);
    commands.run(CommandID::restoreStartingPoint);
    // The count was 0 until now, so it equals the number of tracked parameters only if the restore
    // wrote one change for each.
    EXPECT_EQ(filter->parameterRevision(), static_cast<int>(filter->trackedParameters().size()));
    EXPECT_EQ(state->evolveSession().startingPoint(), point) << "kept, to be restored again";
}

TEST_F(RendersTest, ACreatureClickSelectsAndPlaysItsRenderAndADoubleClickEvolvesIt)
{
    state->appear();
    setColumns({ { "a", "b" }, { "c" } });
    // Two renders are selected at first, so the click on c has to replace the whole set and not
    // just move the single selection.
    select({ "a", "b" }, "a");

    world->onClicked(QUuid::createUuid());
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("a")) << "a render no longer in the columns";
    world->onClicked(id("c"));
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("c"));
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { id("c") });
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), id("c"));

    world->onDoubleClicked(QUuid::createUuid());
    EXPECT_FALSE(state->runState().isEvolving()) << "a render no longer in the columns";
    // Moves the focus away, since the earlier click had already put it on the renders and the
    // check after the double click would prove nothing.
    state->keyboardFocus().setPanel(FocusedPanel::browser);
    world->onDoubleClicked(id("b"));
    EXPECT_TRUE(state->runState().isEvolving());
    EXPECT_EQ(state->renderColumns().selectedSoundID(), id("b"));
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
    EXPECT_EQ(state->audioEngine().currentlyPlayingID(), id("c")) << "a double click does not play";
    // Events run during this wait, which is what lets the evolve finish; it gives up after 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->runState().isEvolving(); }, 20000));
    // Evolved from "b": chosen in its column, its 4 variations after "c".
    EXPECT_TRUE(state->renderColumns().columns()[0][1].isChosen);
    EXPECT_FALSE(state->renderColumns().columns()[0][0].isChosen);
    // Row 0 is still c and rows 1 to 4 are the new variations, each with b as its parent. The
    // selection has moved on to the first of them, at row 1.
    ASSERT_EQ(state->renderColumns().columns()[1].size(), 5u);
    for (size_t row = 1; row < 5; ++row)
        EXPECT_EQ(state->renderColumns().columns()[1][row].parentID, id("b"));
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { state->renderColumns().columns()[1][1].id });
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);

    // The width is negative, so the frame reaches left from 320 to 320 - 80 = 240. The world has
    // to receive the edges in rising order, 240 then 320, under column index 2.
    state->renderColumns().noteColumnFrame(QRectF(320, 10, -80, 300), 2);
    EXPECT_EQ(world->columnFrames[2], (std::pair<double, double> { 240, 320 }));
}

} // namespace
