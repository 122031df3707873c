/*
 * Tests which commands may run in which state of the main window, and that listeners hear of each
 * change. A row of the large table puts a new state into one situation, then compares the
 * registry's answers with the expected flags, both when asked directly and as collected from
 * canRunChanged. The other tests pin the opposite side, that nothing is announced without a
 * change, and a change that comes from inside a plug-in slot. The state has to appear before it is
 * arranged, and disappears at the end of each row.
 */
#include "MainStateTestSupport.h"

#include "app/commands/CommandRegistry.h"
#include "app/source/FileBrowserModel.h"

#include <QFile>
#include <QSignalSpy>

#include <map>
#include <set>

using namespace MainStateTest;

namespace {

// The rules of the Evolve menu's items, in menu order of their flags.
struct EvolveFlags {
    // The order matters: evolveFlags(), PrintTo() and the rows of the table fill or list these
    // members by position. As each starts as false, an empty pair of braces in a row means that
    // nothing may run.
    bool canEvolve = false;
    bool canEvolveCreature = false;
    bool canReset = false;
    bool canPreview = false;
    bool canPreviewCreature = false;
    bool canRestoreStartingPoint = false;

    bool operator==(const EvolveFlags&) const = default;
};

// The rules of the File menu's export items.
struct ExportFlags {
    // Filled by position too, in the order selected, column, all, preset.
    bool canExportSelected = false;
    bool canExportColumn = false;
    bool canExportAll = false;
    bool canExportPreset = false;

    bool operator==(const ExportFlags&) const = default;
};

// Writes one digit for each flag, so a loaded sample reads 100100 in a failure message and can be
// compared with its row by eye.
void PrintFlags(std::initializer_list<bool> flags, std::ostream* out)
{
    for (bool flag : flags)
        *out << (flag ? '1' : '0');
}

// Has to share the unnamed namespace with the struct, which is where argument-dependent lookup
// makes GoogleTest search for it.
void PrintTo(const EvolveFlags& s, std::ostream* out)
{
    PrintFlags({ s.canEvolve, s.canEvolveCreature, s.canReset, s.canPreview, s.canPreviewCreature,
                   s.canRestoreStartingPoint },
        out);
}

void PrintTo(const ExportFlags& s, std::ostream* out)
{
    PrintFlags({ s.canExportSelected, s.canExportColumn, s.canExportAll, s.canExportPreset }, out);
}

// Takes anything that answers for a CommandID, so the same order of flags serves both the
// registry's direct answers and those gathered by Announced.
template <typename Read>
EvolveFlags evolveFlags(const Read& canRun)
{
    return { canRun(CommandID::evolveSource), canRun(CommandID::evolveCreature), canRun(CommandID::clearColumns),
        canRun(CommandID::evolvePreview), canRun(CommandID::evolveCreaturePreview),
        canRun(CommandID::restoreStartingPoint) };
}

template <typename Read>
ExportFlags exportFlags(const Read& canRun)
{
    return { canRun(CommandID::exportSelected), canRun(CommandID::exportColumn), canRun(CommandID::exportAll),
        canRun(CommandID::exportPreset) };
}

// What a listener of the registry was last told of each command: false until
// an announcement says otherwise.
struct Announced {
    explicit Announced(const CommandRegistry& registry)
    {
        // The context object ends the connection when this listener is destroyed; otherwise the
        // lambda would go on writing through a dangling pointer. The answer is read at the moment
        // of the signal, so an announcement made before the rule has changed would record the old
        // value and fail the test.
        QObject::connect(&registry, &CommandRegistry::canRunChanged, &context,
            [this, &registry](CommandID id) { answers[id] = registry.canRun(id); });
    }
    bool operator()(CommandID id) const
    {
        // A plain lookup, as the call is const and must not add entries.
        const auto found = answers.find(id);
        return found != answers.end() && found->second;
    }
    QObject context;
    std::map<CommandID, bool> answers;
};

// Every announcement of the registry and of the creature settings.
struct Announcements {
    Announcements(CommandRegistry& commands, CreatureSettings& creatures)
        : changed(&commands, &CommandRegistry::canRunChanged)
        , randomize(&creatures, &CreatureSettings::canRandomizeChanged)
    {
    }
    // Drops repetitions, which total() keeps. Only both together show that each command was
    // announced and none of them twice.
    std::set<CommandID> commands() const
    {
        std::set<CommandID> ids;
        for (const QList<QVariant>& arguments : changed)
            ids.insert(arguments.at(0).value<CommandID>());
        return ids;
    }
    qsizetype total() const { return changed.count() + randomize.count(); }
    QSignalSpy changed;
    QSignalSpy randomize;
};

// Adds to the shared fixture the two readers of the registry and the situations that several rows
// need.
class CommandRulesTest : public MainStateFixture {
protected:
    EvolveFlags evolveRules() const
    {
        return evolveFlags([this](CommandID id) { return commands.canRun(id); });
    }
    ExportFlags exportRules() const
    {
        return exportFlags([this](CommandID id) { return commands.canRun(id); });
    }

    // A folder holding a sub-folder and a sound file, shown in the browser.
    void showBrowserFolder()
    {
        // A failed ASSERT leaves only this helper and not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QDir().mkpath(temporary.filePath("sounds/folder")));
        // Opening for writing creates the file, which stays empty: a selected sound file enables
        // its commands without having any content. It must exist before the folder is opened in
        // the browser.
        QFile file(temporary.filePath("sounds/hit.wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        state->sourcePanel().browser().openFolder(temporary.filePath("sounds"));
    }

    // Two renders in two columns, the second selected.
    void selectSecondOfTwoRenders()
    {
        const SoundItem first = render("first");
        const SoundItem second = render("second");
        // The columns come first, so that the identifiers selected next belong to renders already
        // held. The single selection and the set of selected identifiers are separate values and
        // are both set.
        state->renderColumns().setColumns({ { first }, { second } });
        state->renderColumns().setSelectedSoundID(second.id);
        state->renderColumns().setSelectedSoundIDs({ second.id });
    }
};

TEST_F(CommandRulesTest, EveryFlagFollowsTheWindowStateAtOnce)
{
    struct Case {
        const char* name;
        // Captures the fixture and not the state, because makeState() replaces the state for each
        // row after the table has been built.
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
                // The selection is then replaced by identifiers that match nothing. Evolving the
                // creature stays possible, but exporting the selection or its column does not,
                // while exporting all needs only columns.
                selectSecondOfTwoRenders();
                state->renderColumns().setSelectedSoundID(QUuid::createUuid());
                state->renderColumns().setSelectedSoundIDs({ QUuid::createUuid() });
            },
            { false, true, true, false, true, false }, { false, false, true, false }, false },
        { "one empty column", [this] { state->renderColumns().setColumns({ {} }); },
            { false, false, true, false, false, false }, { false, false, true, false }, false },
        { "a run in progress",
            [this] {
                // Everything that the Evolve menu could offer is present, the starting point
                // included, so the empty flags below are due to the run alone. The render exports
                // remain possible meanwhile.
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
                // The render exports are blocked by the running export, but the preset export is
                // not, nor are the Evolve items.
                selectSecondOfTwoRenders();
                ModuleStore::Slots chain { std::make_shared<PluginModuleInstance>() };
                loadHosted(*chain[0], "Echo");
                state->moduleStore().setPlugins(chain);
                state->chainPanel().setSelectedModuleID(chain[0]->id());
                state->renderExport().setIsExporting(true);
            },
            { false, true, true, false, true, false }, { false, false, false, true }, false },
        { "a built-in module selected",
            [this] {
                state->chainPanel().setSelectedModuleID(addModule(ModuleType::filter, "Filter")->id());
            },
            {}, {}, true },
        { "the sampler's pitch slot named",
            [this] {
                // A hosted plug-in is loaded and selected here, yet its preset export stays off,
                // as this slot belongs to neither the chain nor the instrument.
                loadHosted(*state->sourcePanel().samplerPitch(), "Shifter");
                state->chainPanel().setSelectedModuleID(state->sourcePanel().samplerPitch()->id());
            },
            {}, {}, true },
        { "instrument mode, empty slot, a sample loaded",
            [this] {
                // The sample stays loaded but does not count in this mode, where the instrument
                // slot is the source.
                state->sourcePanel().setSource(sample("kick.wav"));
                state->sourcePanel().setSourceMode(SourceMode::instrument);
                state->chainPanel().setSelectedModuleID(state->sourcePanel().instrument()->id());
            },
            {}, {}, true },
        { "instrument mode, the loaded instrument selected",
            [this] {
                // The slot is selected while still empty and loaded last, so the rules have to
                // follow the loading itself.
                state->sourcePanel().setSourceMode(SourceMode::instrument);
                state->chainPanel().setSelectedModuleID(state->sourcePanel().instrument()->id());
                loadHosted(*state->sourcePanel().instrument(), "Synth", PluginDescriptor::Kind::instrument);
            },
            { true, false, false, true, false, false }, { false, false, false, true }, true },
        { "browser mode, a folder selected",
            [this] {
                // In browser mode the loaded sample does not count either, and a folder is no
                // source.
                state->sourcePanel().setSource(sample("kick.wav"));
                state->sourcePanel().setSourceMode(SourceMode::browser);
                ASSERT_NO_FATAL_FAILURE(showBrowserFolder());
                state->sourcePanel().browser().setSelection(temporary.filePath("sounds/folder"));
            },
            {}, {}, true },
        { "browser mode, a sound file selected",
            [this] {
                state->sourcePanel().setSourceMode(SourceMode::browser);
                ASSERT_NO_FATAL_FAILURE(showBrowserFolder());
                state->sourcePanel().browser().setSelection(temporary.filePath("sounds/hit.wav"));
            },
            { true, false, false, true, false, false }, {}, true },
    };
    // Listens over all rows and keeps its answers between them. A command that the previous row
    // allowed must therefore be announced again when it can no longer run, or the old answer would
    // fail the next row.
    const Announced announced(commands);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh state, and appear() comes before the arrangement, so what
        // follows has to be noticed as a change.
        makeState();
        state->appear();
        row.arrange();
        EXPECT_EQ(evolveRules(), row.evolve);
        EXPECT_EQ(exportRules(), row.exports);
        // The variants without loops share their item's rule; the Evolve
        // button's plain Evolve runs from either.
        EXPECT_EQ(commands.canRun(CommandID::evolvePreviewWithoutLoops), row.evolve.canPreview);
        EXPECT_EQ(commands.canRun(CommandID::evolveCreaturePreviewWithoutLoops), row.evolve.canPreviewCreature);
        EXPECT_EQ(commands.canRun(CommandID::evolve), row.evolve.canEvolve || row.evolve.canEvolveCreature);
        // The MIDI items may always run.
        EXPECT_TRUE(commands.canRun(CommandID::importMIDI));
        EXPECT_TRUE(commands.canRun(CommandID::exportMIDI));
        // The change handlers already announced them: no tick of the refresh is needed.
        EXPECT_EQ(evolveFlags(announced), row.evolve);
        // Compared with the same row as the direct answers, so a rule that is right but was never
        // announced fails here.
        EXPECT_EQ(exportFlags(announced), row.exports);
        EXPECT_EQ(creatureSettings.canRandomize(), row.canRandomize);
        state->disappear();
    }
}

TEST_F(CommandRulesTest, ASynchronisationThatChangesNothingAnnouncesNothing)
{
    makeState();
    state->appear();
    state->sourcePanel().setSource(sample("kick.wav"));
    const SoundItem a = render("a");
    state->renderColumns().setColumns({ { a } });
    state->renderColumns().setSelectedSoundID(a.id);
    // Created after the set-up, so that its announcements are not counted.
    Announcements announcements(commands, creatureSettings);
    state->refreshCommands();
    state->disappear(); // its last refresh too
    state->evolveSession().setDeviation(0.5); // no rule depends on it
    EXPECT_EQ(announcements.total(), 0);

    // Happens after disappear(), so these announcements come from the change handlers and not from
    // a running refresh.
    state->runState().setIsEvolving(true);
    // The runs, their previews and Clear Columns; not Restore Starting Point (none), nor the exports.
    EXPECT_EQ(announcements.commands(),
        (std::set<CommandID> { CommandID::evolveSource, CommandID::evolveCreature, CommandID::clearColumns,
            CommandID::evolvePreview, CommandID::evolvePreviewWithoutLoops, CommandID::evolveCreaturePreview,
            CommandID::evolveCreaturePreviewWithoutLoops, CommandID::evolve }));
    // As many signals as there are commands in the set, which rules out repetitions. The total
    // includes the creature settings' signal, so that one must not have fired either.
    EXPECT_EQ(announcements.total(), 8) << "each once";
}

TEST_F(CommandRulesTest, ASlotThatFinishesLoadingEnablesItsPresetExport)
{
    makeState();
    state->appear();
    ModuleStore::Slots chain { std::make_shared<PluginModuleInstance>() };
    state->moduleStore().setPlugins(chain);
    // The slot is selected while it is still empty. Loading it later changes neither the chain nor
    // the selection, so the rule has to react to the slot itself.
    state->chainPanel().setSelectedModuleID(chain[0]->id());
    const Announced announced(commands);
    ASSERT_FALSE(commands.canRun(CommandID::exportPreset));
    loadHosted(*chain[0], "Echo");
    EXPECT_TRUE(commands.canRun(CommandID::exportPreset));
    EXPECT_TRUE(announced(CommandID::exportPreset));
    // Checks the way back: the listener holds true by now, and only a second announcement can turn
    // it to false.
    chain[0]->unload();
    EXPECT_FALSE(commands.canRun(CommandID::exportPreset));
    EXPECT_FALSE(announced(CommandID::exportPreset));
}

} // namespace
