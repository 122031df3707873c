/*
 * Builds one constant table of commands and answers lookups over it. The small helpers at the top
 * turn a key and its argument into a binding, and makeEntries lists them together with the menu
 * items. entries() runs makeEntries once, on the first call, and the three lookups walk that same
 * table from front to back. The pointers and references they hand out point into it and stay valid
 * because nothing changes the table after it is built.
 */
#include "app/commands/CommandTable.h"

#include <QtGlobal>

#include <algorithm>

namespace CommandTable {

namespace {

// For keys whose command takes no argument: arrow, number and delta keep the defaults of
// KeyboardCommand (up, 0 and 0).
KeyBinding press(QKeyCombination key, CommandID action) { return { key, { action } }; }
KeyBinding arrowPress(QKeyCombination key, CommandID action, ArrowKey arrow) { return { key, { action, arrow } }; }
KeyBinding numberPress(QKeyCombination key, CommandID action, int number)
{
    // The values fill KeyboardCommand by position, so an arrow has to be given to reach the number
    // behind it. ArrowKey::up repeats the default and means nothing to these commands.
    return { key, { action, ArrowKey::up, number } };
}
// The command is fixed here because adjustDeviation is the one command that reads delta. Ctrl+Left
// passes -0.1, and with Shift added the step is ten times finer, -0.01.
KeyBinding deviationPress(QKeyCombination key, double delta)
{
    // Up and 0 only fill the places before delta; reordering the fields of KeyboardCommand would
    // break these positional lists.
    return { key, { CommandID::adjustDeviation, ArrowKey::up, 0, delta } };
}

// Ten bindings of the one command selectColumn, told apart by their 0-based column number.
std::vector<KeyBinding> columnKeys()
{
    // 1 to 9 are the first nine columns, 0 the tenth.
    std::vector<KeyBinding> keys;
    // Qt numbers its digit keys consecutively from Key_0, so adding the digit gives its key: digit
    // 3 gives Key_3 and column 2. The sum is a plain int, hence the cast back to a key.
    for (int digit = 1; digit <= 9; ++digit)
        keys.push_back(numberPress(static_cast<Qt::Key>(Qt::Key_0 + digit), CommandID::selectColumn, digit - 1));
    // Kept out of the loop because digit - 1 would give column -1 for the 0 key.
    keys.push_back(numberPress(Qt::Key_0, CommandID::selectColumn, 9));
    return keys;
}

// The order of the rows is behaviour: items() keeps it, so moving a row within its menu moves the
// item on screen, and startsGroup refers to whatever then stands before it. The named fields must
// follow the order in which CommandEntry declares them, or the code does not compile.
std::vector<CommandEntry> makeEntries()
{
    // There is no short name for CommandMenu::none: the rows that carry only keys leave the menu
    // out and get none by default, which keeps them out of the items of the real menus.
    constexpr CommandMenu file = CommandMenu::file;
    constexpr CommandMenu application = CommandMenu::application;
    constexpr CommandMenu evolve = CommandMenu::evolve;
    constexpr CommandMenu view = CommandMenu::view;
    constexpr CommandMenu help = CommandMenu::help;
    // A row with keys names its command twice, as its id and inside each binding. The two must
    // agree, since a key press carries the binding's command while entry() searches by id.
    return {
        { .id = CommandID::newDocument, .menu = file, .title = QStringLiteral("New Dodiviriv Udiror"), .mnemonic = u'N',
            .shortcut = Qt::CTRL | Qt::Key_N },
        { .id = CommandID::open, .menu = file, .title = QStringLiteral("Open System…"), .mnemonic = u'O',
            .shortcut = Qt::CTRL | Qt::Key_O },
        { .id = CommandID::openRecent, .menu = file, .title = QStringLiteral("Open Recent"), .mnemonic = u'R' },
        { .id = CommandID::save, .menu = file, .title = QStringLiteral("Save System"), .mnemonic = u'S',
            .shortcut = Qt::CTRL | Qt::Key_S, .startsGroup = true },
        { .id = CommandID::saveAs, .menu = file, .title = QStringLiteral("Save As System…"), .mnemonic = u'A',
            .shortcut = Qt::CTRL | Qt::SHIFT | Qt::Key_S },
        { .id = CommandID::importMIDI, .menu = file, .title = QStringLiteral("Import MIDI File…"), .mnemonic = u'I',
            .startsGroup = true },
        { .id = CommandID::exportMIDI, .menu = file, .title = QStringLiteral("Export MIDI File…"), .mnemonic = u'M' },
        { .id = CommandID::exportSelected, .menu = file, .title = QStringLiteral("Export Selected"), .mnemonic = u'E',
            .shortcut = Qt::CTRL | Qt::Key_R, .startsGroup = true },
        { .id = CommandID::exportColumn, .menu = file, .title = QStringLiteral("Export Column"), .mnemonic = u'C',
            .shortcut = Qt::CTRL | Qt::ALT | Qt::Key_R },
        { .id = CommandID::exportAll, .menu = file, .title = QStringLiteral("Export All"), .mnemonic = u'l',
            .shortcut = Qt::CTRL | Qt::SHIFT | Qt::Key_R },
        { .id = CommandID::exportPreset, .menu = file, .title = QStringLiteral("Export Plugin Preset…"),
            .mnemonic = u'P', .startsGroup = true },

        { .id = CommandID::settings, .menu = application, .title = QStringLiteral("Settings…"), .mnemonic = u't',
            .shortcut = Qt::CTRL | Qt::Key_Comma, .startsGroup = true },
        { .id = CommandID::quit, .menu = application, .title = QStringLiteral("Quit"), .mnemonic = u'Q',
            .shortcut = Qt::CTRL | Qt::Key_Q },

        { .id = CommandID::evolveSource, .menu = evolve, .title = QStringLiteral("Evolve Source"), .mnemonic = u'S',
            .shortcut = Qt::CTRL | Qt::Key_E },
        // The keyboard controller's E: the menu shows it (see EvolveCommands).
        { .id = CommandID::evolveCreature, .menu = evolve, .title = QStringLiteral("Evolve Creature"), .mnemonic = u'C',
            .shortcut = Qt::Key_E },
        { .id = CommandID::clearColumns, .menu = evolve, .title = QStringLiteral("Clear Columns"), .mnemonic = u'l',
            .shortcut = Qt::CTRL | Qt::SHIFT | Qt::Key_C, .startsGroup = true },
        { .id = CommandID::restoreStartingPoint, .menu = evolve, .title = QStringLiteral("Restore Starting Point"),
            .mnemonic = u'R' },
        { .id = CommandID::evolvePreview, .menu = evolve, .title = QStringLiteral("Evolve Preview"), .mnemonic = u'P',
            .shortcut = Qt::CTRL | Qt::ALT | Qt::Key_E, .startsGroup = true },
        { .id = CommandID::evolvePreviewWithoutLoops, .menu = evolve,
            .title = QStringLiteral("Evolve Preview - no iterations/loops"), .mnemonic = u'n',
            .shortcut = Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E },
        { .id = CommandID::evolveCreaturePreview, .menu = evolve, .title = QStringLiteral("Evolve Creature Preview"),
            .mnemonic = u'a', .shortcut = Qt::ALT | Qt::Key_E, .startsGroup = true },
        { .id = CommandID::evolveCreaturePreviewWithoutLoops, .menu = evolve,
            .title = QStringLiteral("Evolve Creature Preview - no iterations/loops"), .mnemonic = u'i',
            .shortcut = Qt::ALT | Qt::SHIFT | Qt::Key_E },

        { .id = CommandID::sourcePanel, .menu = view, .title = QStringLiteral("Source"), .mnemonic = u'S',
            .startsGroup = true },
        { .id = CommandID::effectChainPanel, .menu = view, .title = QStringLiteral("Effect Chain"), .mnemonic = u'E' },
        { .id = CommandID::evolvePanel, .menu = view, .title = QStringLiteral("Evolve"), .mnemonic = u'v' },
        { .id = CommandID::parametersPanel, .menu = view, .title = QStringLiteral("Parameters"), .mnemonic = u'P' },
        { .id = CommandID::lfoPanel, .menu = view, .title = QStringLiteral("LFO"), .mnemonic = u'L' },
        { .id = CommandID::creaturesPanel, .menu = view, .title = QStringLiteral("Creatures"), .mnemonic = u'C' },
        { .id = CommandID::columnsPanel, .menu = view, .title = QStringLiteral("Columns"), .mnemonic = u'o' },
        { .id = CommandID::lfoInHertz, .menu = view, .title = QStringLiteral("LFO in Hertz"), .mnemonic = u'H',
            .startsGroup = true },
        { .id = CommandID::lfoInSeconds, .menu = view, .title = QStringLiteral("LFO in Seconds"), .mnemonic = u'd' },

        { .id = CommandID::keyboardShortcuts, .menu = help, .title = QStringLiteral("Keyboard Shortcuts"),
            .mnemonic = u'K' },
        { .id = CommandID::learn, .menu = help, .title = QStringLiteral("Learn Tidewhelk"), .mnemonic = u'L',
            .startsGroup = true },
        { .id = CommandID::acknowledgements, .menu = help, .title = QStringLiteral("Acknowledgements…"),
            .mnemonic = u'c', .startsGroup = true },
        { .id = CommandID::checkForUpdates, .menu = help, .title = QStringLiteral("Check for Updates…"),
            .mnemonic = u'U', .startsGroup = true },
        { .id = CommandID::checkForUpdatesAutomatically, .menu = help,
            .title = QStringLiteral("Check for Updates Automatically"), .mnemonic = u'm' },
        { .id = CommandID::about, .menu = help, .title = QStringLiteral("About Tidewhelk"), .mnemonic = u'A',
            .startsGroup = true },

        // Letters and digits act only on a press that has text (see KeyboardController).
        { .id = CommandID::arrow,
            .keys = { arrowPress(Qt::Key_Up, CommandID::arrow, ArrowKey::up),
                arrowPress(Qt::Key_Down, CommandID::arrow, ArrowKey::down),
                arrowPress(Qt::Key_Left, CommandID::arrow, ArrowKey::left),
                arrowPress(Qt::Key_Right, CommandID::arrow, ArrowKey::right) } },
        { .id = CommandID::enter,
            .keys = { press(Qt::Key_Return, CommandID::enter), press(Qt::Key_Enter, CommandID::enter) } },
        { .id = CommandID::evolve, .keys = { press(Qt::Key_E, CommandID::evolve) } },
        // Qt reports Shift+Tab as Backtab on most platforms, as Tab on some.
        { .id = CommandID::switchSourceTab,
            .keys = { numberPress(Qt::Key_Tab, CommandID::switchSourceTab, 1),
                numberPress(Qt::SHIFT | Qt::Key_Backtab, CommandID::switchSourceTab, -1),
                numberPress(Qt::SHIFT | Qt::Key_Tab, CommandID::switchSourceTab, -1) } },
        { .id = CommandID::selectColumn, .keys = columnKeys() },
        { .id = CommandID::adjustDeviation,
            .keys = { deviationPress(Qt::CTRL | Qt::Key_Left, -0.1), deviationPress(Qt::CTRL | Qt::Key_Right, 0.1),
                deviationPress(Qt::CTRL | Qt::SHIFT | Qt::Key_Left, -0.01),
                deviationPress(Qt::CTRL | Qt::SHIFT | Qt::Key_Right, 0.01) } },
        { .id = CommandID::commandArrow,
            .keys = { arrowPress(Qt::CTRL | Qt::Key_Up, CommandID::commandArrow, ArrowKey::up),
                arrowPress(Qt::CTRL | Qt::Key_Down, CommandID::commandArrow, ArrowKey::down) } },
        { .id = CommandID::space, .keys = { press(Qt::Key_Space, CommandID::space) } },
        // Not Alt+Space: the usual Linux window managers keep it for their window menu.
        { .id = CommandID::optionSpace, .keys = { press(Qt::SHIFT | Qt::Key_Space, CommandID::optionSpace) } },
        { .id = CommandID::selectAll, .keys = { press(Qt::CTRL | Qt::Key_A, CommandID::selectAll) } },
        { .id = CommandID::chooseOutputFolder,
            .keys = { press(Qt::CTRL | Qt::SHIFT | Qt::Key_O, CommandID::chooseOutputFolder) } },
        { .id = CommandID::addPlugin, .keys = { press(Qt::CTRL | Qt::Key_F, CommandID::addPlugin) } },
        { .id = CommandID::closePluginWindow, .keys = { press(Qt::CTRL | Qt::Key_W, CommandID::closePluginWindow) } },
        { .id = CommandID::toggleSlotEnabled, .keys = { press(Qt::Key_X, CommandID::toggleSlotEnabled) } },
        { .id = CommandID::deleteRenders,
            .keys = { press(Qt::Key_Backspace, CommandID::deleteRenders),
                press(Qt::Key_Delete, CommandID::deleteRenders) } },
    };
}

} // namespace

const std::vector<CommandEntry>& entries()
{
    // A local static is built when control first passes here and then lives until the program
    // ends, so callers may keep pointers to its rows.
    static const std::vector<CommandEntry> table = makeEntries();
    return table;
}

// Returns the first row with that id, so a second row with the same id would not be found here. A
// command added to CommandID needs a row before anyone asks for it, because an id without one ends
// the program.
const CommandEntry& entry(CommandID id)
{
    const std::vector<CommandEntry>& table = entries();
    const auto found = std::find_if(table.begin(), table.end(), [id](const CommandEntry& entry) { return entry.id == id; });
    if (found == table.end())
        qFatal("CommandTable: command %d has no entry", static_cast<int>(id));
    // Reached only with a match: qFatal does not return, so the end iterator is not dereferenced.
    return *found;
}

// Gives pointers to the table's own rows, not copies. A menu without rows gives an empty list, and
// CommandMenu::none gives the commands that have only keys.
std::vector<const CommandEntry*> items(CommandMenu menu)
{
    std::vector<const CommandEntry*> found;
    // The loop variable must stay a reference: with a copy, the address stored below would dangle
    // after each pass.
    for (const CommandEntry& entry : entries()) {
        if (entry.menu == menu)
            found.push_back(&entry);
    }
    return found;
}

// Looks only at the keys of each row, not at its menu shortcut: Ctrl+S gives false although Save
// has it, while plain E gives true through the evolve row.
bool isKeyboardControllerKey(const QKeySequence& keys)
{
    // An empty sequence has count 0 and a chain of presses has 2 or more. Leaving here also
    // ensures that keys[0] below exists.
    if (keys.count() != 1)
        return false;
    // Key and modifiers must both match: Ctrl+Left is found under adjustDeviation, plain Left
    // under arrow, and Shift+Left nowhere.
    return std::any_of(entries().begin(), entries().end(), [&keys](const CommandEntry& entry) {
        return std::any_of(entry.keys.begin(), entry.keys.end(),
            [&keys](const KeyBinding& binding) { return binding.key == keys[0]; });
    });
}

} // namespace CommandTable
