/*
 * Checks that the flags enabling the Evolve, Export and creature commands follow the window state
 * as it changes. A table of situations builds a fresh state for each row, arranges it, and
 * compares the flags the state computes with those the menu objects publish. Signal spies then
 * count announcements, so that a refresh without a change stays silent and one change announces
 * exactly the flags it flips. A last test changes the contents of a selected slot without touching
 * the selection. In all of them appear() comes before the changes being watched.
 */
#include "MainStateTestSupport.h"

#include "app/source/FileBrowserModel.h"

#include <QFile>
#include <QSignalSpy>

using namespace MainStateTest;

namespace {

using EvolveFlags = MainState::EvolveMenuState;
using ExportFlags = MainState::ExportMenuState;

// Writes one digit per flag in the order given, so a failing row reads as a short pattern: a
// loaded sample gives 100100 for the evolve flags.
void PrintFlags(std::initializer_list<bool> flags, std::ostream* out)
{
    for (bool flag : flags)
        *out << (flag ? '1' : '0');
}

} // namespace

// GoogleTest finds this through the namespace of its argument, a lookup that does not see into an
// unnamed namespace. It therefore has to stand at global scope, between the two unnamed blocks.
void PrintTo(const MainState::EvolveMenuState& s, std::ostream* out)
{
    // The order matches publishedEvolve() and the rows of the table, so a digit's position leads
    // straight to the flag that differs.
    PrintFlags({ s.canEvolve, s.canEvolveCreature, s.canReset, s.canPreview, s.canPreviewCreature,
                   s.canRestoreStartingPoint },
        out);
}

void PrintTo(const MainState::ExportMenuState& s, std::ostream* out)
{
    PrintFlags({ s.canExportSelected, s.canExportColumn, s.canExportAll, s.canExportPreset }, out);
}

namespace {

// Every published flag of the three menu objects, counted.
struct MenuSpies {
    // Counting starts here: signals sent before construction are missed, so a test arranges its
    // state first and makes the spies afterwards.
    MenuSpies(EvolveMenu& evolve, ExportMenu& exports, CreatureSettings& creatures)
    {
        // The signals share one signature, which lets a braced list of their addresses have a
        // single type.
        for (auto signal : { &EvolveMenu::canEvolveChanged, &EvolveMenu::canEvolveCreatureChanged,
                 &EvolveMenu::canResetChanged, &EvolveMenu::canRestoreStartingPointChanged,
                 &EvolveMenu::canPreviewChanged, &EvolveMenu::canPreviewCreatureChanged })
            spies.push_back(std::make_unique<QSignalSpy>(&evolve, signal));
        for (auto signal : { &ExportMenu::canExportSelectedChanged, &ExportMenu::canExportColumnChanged,
                 &ExportMenu::canExportAllChanged, &ExportMenu::canExportPresetChanged })
            spies.push_back(std::make_unique<QSignalSpy>(&exports, signal));
        spies.push_back(std::make_unique<QSignalSpy>(&creatures, &CreatureSettings::canRandomizeChanged));
    }
    // Counts signals, not changed flags: a flag that went on and off again would add 2.
    qsizetype total() const
    {
        qsizetype sum = 0;
        for (const auto& spy : spies)
            sum += spy->count();
        return sum;
    }
    // Held by pointer because a spy can be neither copied nor moved, which a growing vector would
    // require.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

class MenuStateTest : public MainStateFixture {
protected:
    // Reads back what the menu objects hold, in the same shape as evolveMenuState(), so one
    // expected value serves both comparisons.
    EvolveFlags publishedEvolve() const
    {
        return { evolveMenu.canEvolve(), evolveMenu.canEvolveCreature(), evolveMenu.canReset(), evolveMenu.canPreview(),
            evolveMenu.canPreviewCreature(), evolveMenu.canRestoreStartingPoint() };
    }
    ExportFlags publishedExport() const
    {
        return { exportMenu.canExportSelected(), exportMenu.canExportColumn(), exportMenu.canExportAll(),
            exportMenu.canExportPreset() };
    }

    // A folder holding a sub-folder and a sound file, shown in the browser.
    void showBrowserFolder()
    {
        // A failed assertion leaves just this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QDir().mkpath(temporary.filePath("sounds/folder")));
        // The file stays empty: the flags need a path that the browser takes for a sound file, not
        // audio that can be read.
        QFile file(temporary.filePath("sounds/hit.wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        state->sourcePanel().browser().openFolder(temporary.filePath("sounds"));
    }

    // Two renders in two columns, the second selected.
    void selectSecondOfTwoRenders()
    {
        const SoundItem first = render("first");
        const SoundItem second = render("second");
        state->renderColumns().setColumns({ { first }, { second } });
        // The single selection and the set of selected sounds are separate values, so both are
        // pointed at the second render.
        state->renderColumns().setSelectedSoundID(second.id);
        state->renderColumns().setSelectedSoundIDs({ second.id });
    }
};

TEST_F(MenuStateTest, EveryFlagFollowsTheWindowStateAtOnce)
{
    struct Case {
        const char* name;
        // Runs after makeState(), so it must reach the state through the fixture. A pointer taken
        // while the table is built would belong to an earlier state.
        std::function<void()> arrange;
        EvolveFlags evolve;
        ExportFlags exports;
        bool canRandomize;
    };
    const Case cases[] = {
        { "a new window", [] {}, {}, {}, true },
        { "a sample loaded",
            [this] { state->sourcePanel().setSource(sample("kick.wav")); },
            { true, false, false, true, false, false }, {}, true },
        { "a sample and a selected render",
            [this] {
                state->sourcePanel().setSource(sample("kick.wav"));
                selectSecondOfTwoRenders();
            },
            { true, true, true, true, true, false }, { true, true, true, false }, false },
        { "a selection only of identifiers no column holds",
            [this] {
                selectSecondOfTwoRenders();
                // These replace the valid selection with fresh identifiers. The creature commands
                // stay enabled and so does exporting all, but exporting the selection or its
                // column needs a render that can be found.
                state->renderColumns().setSelectedSoundID(QUuid::createUuid());
                state->renderColumns().setSelectedSoundIDs({ QUuid::createUuid() });
            },
            { false, true, true, false, true, false }, { false, false, true, false }, false },
        { "one empty column", [this] { state->renderColumns().setColumns({ {} }); },
            { false, false, true, false, false, false }, { false, false, true, false }, false },
        { "a run in progress",
            [this] {
                // All that could enable an evolve command is set up before the run starts, so the
                // empty expectation shows that the run alone switches them off. The sound exports
                // stay available.
                state->sourcePanel().setSource(sample("kick.wav"));
                selectSecondOfTwoRenders();
                state->evolveSession().setStartingPoint(StartingPoint {});
                state->runState().setIsEvolving(true);
            },
            {}, { true, true, true, false }, false },
        { "a starting point",
            [this] { state->evolveSession().setStartingPoint(StartingPoint {}); },
            { false, false, false, false, false, true }, {}, true },
        { "an export in progress beside a selected VST3 slot",
            [this] {
                selectSecondOfTwoRenders();
                ModuleStore::Slots chain { std::make_shared<PluginModuleInstance>() };
                loadHosted(*chain[0], "Echo");
                state->moduleStore().setPlugins(chain);
                state->chainPanel().setSelectedModuleID(chain[0]->id());
                // A running export blocks the three sound exports but not the preset export, which
                // depends on the selected slot.
                state->renderExport().setIsExporting(true);
            },
            { false, true, true, false, true, false }, { false, false, false, true }, false },
        { "a built-in module selected",
            [this] {
                // The slot is filled, yet a built-in module has no preset to export.
                state->chainPanel().setSelectedModuleID(addModule(ModuleType::filter, "Filter")->id());
            },
            {}, {}, true },
        { "the sampler's pitch slot named",
            [this] {
                // The slot holds the same kind of plug-in that enables the preset export from the
                // chain, so its place outside the chain is what makes the difference.
                loadHosted(*state->sourcePanel().samplerPitch(), "Shifter");
                state->chainPanel().setSelectedModuleID(state->sourcePanel().samplerPitch()->id());
            },
            {}, {}, true },
        { "instrument mode, empty slot, a sample loaded",
            [this] {
                // The loaded sample does not count in instrument mode, where the source is the
                // still empty instrument slot.
                state->sourcePanel().setSource(sample("kick.wav"));
                state->sourcePanel().setSourceMode(SourceMode::instrument);
                state->chainPanel().setSelectedModuleID(state->sourcePanel().instrument()->id());
            },
            {}, {}, true },
        { "instrument mode, the loaded instrument selected",
            [this] {
                state->sourcePanel().setSourceMode(SourceMode::instrument);
                state->chainPanel().setSelectedModuleID(state->sourcePanel().instrument()->id());
                // Loaded after it was selected, so the flags have to react to the load and not
                // just to a new selection.
                loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
            },
            { true, false, false, true, false, false }, { false, false, false, true }, true },
        { "browser mode, a folder selected",
            [this] {
                // The sample belongs to another mode and must not enable anything while the
                // browser's selection is a folder.
                state->sourcePanel().setSource(sample("kick.wav"));
                state->sourcePanel().setSourceMode(SourceMode::browser);
                ASSERT_NO_FATAL_FAILURE(showBrowserFolder());
                state->sourcePanel().browser().setSelection(temporary.filePath("sounds/folder"));
            },
            {}, {}, true },
        { "browser mode, a sound file selected",
            [this] {
                // No sample is loaded in this row: the selected file alone serves as the source.
                state->sourcePanel().setSourceMode(SourceMode::browser);
                ASSERT_NO_FATAL_FAILURE(showBrowserFolder());
                state->sourcePanel().browser().setSelection(temporary.filePath("sounds/hit.wav"));
            },
            { true, false, false, true, false, false }, {}, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new state per row keeps one row's columns, slots and run flag from leaking into the
        // next.
        makeState();
        state->appear();
        // Arranged after appear(), so the flags must follow live changes and not merely start out
        // right.
        row.arrange();
        EXPECT_EQ(state->evolveMenuState(), row.evolve);
        EXPECT_EQ(state->exportMenuState(), row.exports);
        // The change handlers already wrote them: no tick of the refresh is needed.
        EXPECT_EQ(publishedEvolve(), row.evolve);
        EXPECT_EQ(publishedExport(), row.exports);
        EXPECT_EQ(creatureSettings.canRandomize(), row.canRandomize);
        state->disappear();
    }
}

TEST_F(MenuStateTest, ASynchronisationThatChangesNothingAnnouncesNothing)
{
    makeState();
    state->appear();
    state->sourcePanel().setSource(sample("kick.wav"));
    const SoundItem a = render("a");
    state->renderColumns().setColumns({ { a } });
    state->renderColumns().setSelectedSoundID(a.id);
    // Made once the sample, the render and the selection are in place, so their signals are not
    // part of the count.
    MenuSpies spies(evolveMenu, exportMenu, creatureSettings);
    state->syncEvolveMenu();
    state->syncExportMenu();
    state->disappear(); // its last refresh too
    state->evolveSession().setDeviation(0.5); // no flag depends on it
    EXPECT_EQ(spies.total(), 0);

    // Five flags were on and go off. Restoring the starting point was already off, the export
    // flags do not depend on a run, and randomising was off because a column exists. The state has
    // disappeared by now, so the change handler works without the window's refresh.
    state->runState().setIsEvolving(true);
    // canEvolve, canEvolveCreature, canReset, canPreview, canPreviewCreature.
    EXPECT_EQ(spies.total(), 5);
}

TEST_F(MenuStateTest, ASlotThatFinishesLoadingEnablesItsPresetExport)
{
    makeState();
    state->appear();
    ModuleStore::Slots chain { std::make_shared<PluginModuleInstance>() };
    state->moduleStore().setPlugins(chain);
    // The slot is selected while empty and the selection is left alone from here on, so both flips
    // below come from loading and unloading.
    state->chainPanel().setSelectedModuleID(chain[0]->id());
    ASSERT_FALSE(exportMenu.canExportPreset());
    loadHosted(*chain[0], "Echo");
    EXPECT_TRUE(exportMenu.canExportPreset());
    chain[0]->unload();
    EXPECT_FALSE(exportMenu.canExportPreset());
}

} // namespace
