/*
 * Holds the texts of the keyboard reference card and turns the modifier symbols in their keys into
 * the words of this desktop. The texts are written once, with symbols, in a private function; the
 * first call of sections() builds them, passes the keys of each line through keyNames() and keeps
 * the result for the rest of the program. Titles and descriptions stay as written, so a modifier
 * symbol put into one of those would be shown unchanged. The symbol table does two jobs: it
 * decides what counts as a modifier, and its order is the order in which the names come out.
 */
#include "app/help/ShortcutList.h"

#include <array>
#include <utility>

namespace ShortcutList {

namespace {

// The symbols as they are written in the texts below, with the name each has
// here, in the order the names are written.
constexpr std::array<std::pair<char16_t, const char*>, 4> modifierSymbols { {
    { u'⌘', "Ctrl" },
    { u'⌥', "Alt" },
    { u'⇧', "Shift" },
    { u'⌃', "Meta" },
} };

// Asks the same table that keyNames() takes its names from, so a symbol added there is recognised
// and named at once. Arrows, letters and digits are not in the table and count as ordinary text.
// One QChar is enough for each of the four symbols because they lie in the Basic Multilingual
// Plane; a character that needs a surrogate pair could not be matched this way.
bool isModifierSymbol(QChar character)
{
    // The order of the table makes no difference to this search, unlike in keyNames(), and with
    // four entries a linear search is cheap enough to run for every character.
    for (const auto& [symbol, name] : modifierSymbols) {
        if (character == QChar(symbol))
            return true;
    }
    return false;
}

// The texts as written, with the platform's key symbols; sections() names the
// symbols.
std::vector<Section> writtenSections()
{
    // A line gives its keys, its description and, where there are some, its commands; a line that
    // leaves the third part out gets the empty list of the member's default. Alternatives that
    // trigger different commands name them all, as "E  or  Return" does with evolve and enter. The
    // number of spaces in the keys matters: a single one behind a modifier symbol is dropped, so
    // "⇧ Tab" becomes "Shift+Tab", while a double one keeps alternatives apart. The order of
    // sections and lines here is the order sections() returns.
    return {
        { QStringLiteral("Source panel"),
            {
                { QStringLiteral("↑"),
                    QStringLiteral("From the first slot or render: up to the Source panel (the active one of the three modes)"),
                    { CommandID::arrow } },
                { QStringLiteral("Tab  ⇧ Tab"),
                    QStringLiteral("Next / previous of sample, instrument and file browser"),
                    { CommandID::switchSourceTab } },
                { QStringLiteral("→"),
                    QStringLiteral("To the renders (the columns)"),
                    { CommandID::arrow } },
                { QStringLiteral("↓"),
                    QStringLiteral("Sample or instrument: down to the first slot. File browser: next file"),
                    { CommandID::arrow } },
                { QStringLiteral("E"),
                    QStringLiteral("Sample or instrument: evolve from it. File browser: load the sound and evolve"),
                    { CommandID::evolve } },
                { QStringLiteral("Return"),
                    QStringLiteral("Instrument: open its window (or choose one)"),
                    { CommandID::enter } },
            } },
        { QStringLiteral("Renders"),
            {
                { QStringLiteral("↑  ↓"),
                    QStringLiteral("Previous / next render in the column (plays it); ↑ from the first goes to the Source panel"),
                    { CommandID::arrow } },
                { QStringLiteral("←  →"),
                    QStringLiteral("Previous / next column (plays the render); ← from the first column goes to the effect chain (to Add Plugin when it has no slots)"),
                    { CommandID::arrow } },
                { QStringLiteral("1 … 9  0"),
                    QStringLiteral("Straight to that column (0 is the tenth): the render that was selected in it, or else the top one (plays it)"),
                    { CommandID::selectColumn } },
                { QStringLiteral("E  or  Return"),
                    QStringLiteral("Evolve (the Evolve button)"),
                    { CommandID::evolve, CommandID::enter } },
                { QStringLiteral("⌘A"),
                    QStringLiteral("Select all renders in the column"),
                    { CommandID::selectAll } },
                { QStringLiteral("Delete"),
                    QStringLiteral("Delete the selected renders (after asking)"),
                    { CommandID::deleteRenders } },
                { QStringLiteral("Click a creature"),
                    QStringLiteral("Select and play its render; double-click: evolve from it") },
                { QStringLiteral("Right-click a render"),
                    QStringLiteral("Apply to Chain: its settings (the parameters whose frame was lit, and the note) go back on the instrument and the effects, without evolving") },
                { QStringLiteral("Drag onto sampler"),
                    QStringLiteral("Drag a render onto the sampler (or its SMP tab): it becomes the sample, from memory (nothing is exported). Saving the project writes it to the Source folder") },
            } },
        { QStringLiteral("Effect chain"),
            {
                { QStringLiteral("↑  ↓"),
                    QStringLiteral("Previous / next slot; ↓ from the last slot selects Add Plugin; ↑ from the first goes to the Source panel"),
                    { CommandID::arrow } },
                { QStringLiteral("→"),
                    QStringLiteral("Back to the renders"),
                    { CommandID::arrow } },
                { QStringLiteral("Return"),
                    QStringLiteral("Open the plugin window; on Add Plugin: choose a plugin"),
                    { CommandID::enter } },
                { QStringLiteral("E"),
                    QStringLiteral("Evolve (the Evolve button)"),
                    { CommandID::evolve } },
                { QStringLiteral("⌘W"),
                    QStringLiteral("Close the plugin window, the Settings window or the Learn window (the one in front)"),
                    { CommandID::closePluginWindow } },
                { QStringLiteral("⌘F"),
                    QStringLiteral("Add Plugin"),
                    { CommandID::addPlugin } },
                { QStringLiteral("X"),
                    QStringLiteral("Switch the selected plugin slot on or off"),
                    { CommandID::toggleSlotEnabled } },
            } },
        { QStringLiteral("File browser (Source panel)"),
            {
                { QStringLiteral("↑  ↓"),
                    QStringLiteral("Previous / next file or folder (a sound plays)"),
                    { CommandID::arrow } },
                { QStringLiteral("Return  or  ⌘↓"),
                    QStringLiteral("Folder: go in. System: open it. Sound: load it and evolve"),
                    { CommandID::enter, CommandID::commandArrow } },
                { QStringLiteral("E"),
                    QStringLiteral("Sound: load it and evolve"),
                    { CommandID::evolve } },
                { QStringLiteral("⌘↑"),
                    QStringLiteral("One folder up (the folder you came from is selected; never above the tab's folder)"),
                    { CommandID::commandArrow } },
            } },
        { QStringLiteral("Choose a plugin window"),
            {
                { QStringLiteral("Tab"),
                    QStringLiteral("Next tab") },
                { QStringLiteral("⇧ Tab"),
                    QStringLiteral("Previous tab") },
                { QStringLiteral("↑  ↓"),
                    QStringLiteral("Previous / next plugin in the list") },
                { QStringLiteral("Return"),
                    QStringLiteral("Load the selected plugin") },
            } },
        { QStringLiteral("Evolve menu"),
            {
                { QStringLiteral("⌘E"),
                    QStringLiteral("Evolve Source: a completely new evolve from the sample or instrument (clears the columns)"),
                    { CommandID::evolveSource } },
                { QStringLiteral("E  or  Return"),
                    QStringLiteral("Evolve Creature: evolve from the selected render"),
                    { CommandID::evolveCreature, CommandID::evolve, CommandID::enter } },
                { QStringLiteral("⌘←  ⌘→"),
                    QStringLiteral("Deviation 10% down / up (held down it keeps going)"),
                    { CommandID::adjustDeviation } },
                { QStringLiteral("⇧⌘←  ⇧⌘→"),
                    QStringLiteral("Deviation 1% down / up (held down it keeps going)"),
                    { CommandID::adjustDeviation } },
                { QStringLiteral("⌥⌘E"),
                    QStringLiteral("Evolve Preview: the sample or instrument through the chain with the current settings (no deviation), played at once (nothing is added)"),
                    { CommandID::evolvePreview } },
                { QStringLiteral("⌥⇧⌘E"),
                    QStringLiteral("Evolve Preview without loops and iterations (quicker)"),
                    { CommandID::evolvePreviewWithoutLoops } },
                { QStringLiteral("⌥E"),
                    QStringLiteral("Evolve Creature Preview: the selected render through the chain, played at once (with Inherit DNA: its own settings, no deviation)"),
                    { CommandID::evolveCreaturePreview } },
                { QStringLiteral("⌥⇧E"),
                    QStringLiteral("Evolve Creature Preview without loops and iterations"),
                    { CommandID::evolveCreaturePreviewWithoutLoops } },
                { QStringLiteral("⇧⌘C"),
                    QStringLiteral("Clear Columns: empty all the columns (it asks first when renders were not exported)"),
                    { CommandID::clearColumns } },
            } },
        { QStringLiteral("Evolve button"),
            {
                { QStringLiteral("Click"),
                    QStringLiteral("Evolve: from the selected render, else from the sample or instrument") },
                { QStringLiteral("⌘ Click"),
                    QStringLiteral("Evolve Source: from the sample or instrument again (clears the columns)") },
                { QStringLiteral("⇧ Click"),
                    QStringLiteral("Evolve Preview: the selected render through the chain, played at once (nothing is added)") },
                { QStringLiteral("⇧⌘ Click"),
                    QStringLiteral("Source Preview: the same from the sample or instrument") },
            } },
        { QStringLiteral("Playing"),
            {
                { QStringLiteral("Space"),
                    QStringLiteral("Renders: stop the sound that is playing, or play the selected render again. Sample selected in the Source panel: start / stop it. File browser: play the selected sound again. MIDI editor: Evolve Preview (again: stop)"),
                    { CommandID::space } },
                { QStringLiteral("⇧ Space"),
                    QStringLiteral("Play the original sample (or the instrument's note)"),
                    { CommandID::optionSpace } },
            } },
        { QStringLiteral("MIDI editor"),
            {
                { QStringLiteral("B"),
                    QStringLiteral("Pencil on or off (with the pencil: click adds a note)") },
                { QStringLiteral("Click (pencil)"),
                    QStringLiteral("Add a note of one grid step (make it longer by dragging its right edge with the arrow)") },
                { QStringLiteral("Drag a note"),
                    QStringLiteral("Move it (and the other selected notes); a note put on another one of the same pitch deletes it. Drag its right edge to change the length of all selected notes (a note stops at the next one)") },
                { QStringLiteral("⌥ Drag"),
                    QStringLiteral("Copy the selected notes (or the note you drag): the copies are dragged, the originals stay") },
                { QStringLiteral("⌘ Drag up / down"),
                    QStringLiteral("Change the velocity of the note (and the other selected notes)") },
                { QStringLiteral("Drag (pencil)"),
                    QStringLiteral("Draw notes of one grid step over the grid, like in Ableton Live") },
                { QStringLiteral("⌘1  ⌘2"),
                    QStringLiteral("Grid: a shorter / longer note value (the triplets while the grid is in triplets)") },
                { QStringLiteral("⌘3"),
                    QStringLiteral("Grid: triplets on or off") },
                { QStringLiteral("⌘C  ⌘V"),
                    QStringLiteral("Copy the selected notes / paste them where you last clicked") },
                { QStringLiteral("⇧ Click"),
                    QStringLiteral("Add a note to the selection, or take it out") },
                { QStringLiteral("Drag on empty (arrow)"),
                    QStringLiteral("Select the notes inside the rectangle") },
                { QStringLiteral("Delete"),
                    QStringLiteral("Delete the selected notes") },
                { QStringLiteral("⌘A"),
                    QStringLiteral("Select all notes") },
                { QStringLiteral("⌘Z  ⇧⌘Z"),
                    QStringLiteral("Undo / redo") },
                { QStringLiteral("Middle mouse button drag"),
                    QStringLiteral("Move the roll (the hand)") },
                { QStringLiteral("⌥ Scroll"),
                    QStringLiteral("Zoom the pitches") },
                { QStringLiteral("⌘ Scroll  or  pinch"),
                    QStringLiteral("Zoom the time line") },
            } },
        { QStringLiteral("Export and files"),
            {
                { QStringLiteral("⌘R"),
                    QStringLiteral("Export Selected (R for Render)"),
                    { CommandID::exportSelected } },
                { QStringLiteral("⌥⌘R"),
                    QStringLiteral("Export Column"),
                    { CommandID::exportColumn } },
                { QStringLiteral("⇧⌘R"),
                    QStringLiteral("Export All"),
                    { CommandID::exportAll } },
                { QStringLiteral("Right-click instrument or effect"),
                    QStringLiteral("Export instrument / effect as .vstpreset / .aupreset…: the plugin (VST3 or Audio Unit) with all its settings as they are now. The slot is selected first. Every menu in a panel ends with its Lock item; empty space in a panel has only that") },
                { QStringLiteral("File menu"),
                    QStringLiteral("Export MIDI File…: the notes of the MIDI editor as a .mid file. Export Plugin Preset…: the selected VST3 plugin (.vstpreset) or Audio Unit (.aupreset), instrument or effect") },
                { QStringLiteral("⌘O"),
                    QStringLiteral("Open System"),
                    { CommandID::open } },
                { QStringLiteral("⇧⌘O"),
                    QStringLiteral("Output Folder"),
                    { CommandID::chooseOutputFolder } },
                { QStringLiteral("⌘,"),
                    QStringLiteral("Settings"),
                    { CommandID::settings } },
            } },
        { QStringLiteral("Menus"),
            {
                { QStringLiteral("F10"),
                    QStringLiteral("Open the File menu; ←  → go to the other menus") },
                { QStringLiteral("⌥ underlined letter"),
                    QStringLiteral("Open that menu; in an open menu, the underlined letter alone chooses the item") },
            } },
    };
}

} // namespace

// Walks the text once from left to right, copying ordinary characters and gathering neighbouring
// modifier symbols into a run that is written out in table order. In "⌥⇧⌘E" the run "⌥⇧⌘" becomes
// "Ctrl+Alt+Shift+", then the E is copied, which gives "Ctrl+Alt+Shift+E". An empty text gives an
// empty text. A result holds no symbols any more, so passing it through a second time changes
// nothing.
QString keyNames(const QString& symbols)
{
    // Built apart from the input because the names are longer than the symbols, while `at` counts
    // characters of the input.
    QString named;
    // The loop header has no step: the branches move `at` themselves, the first by one character,
    // the second by a whole run. The second starts with a symbol at `at`, so it moves on by at
    // least one and the loop comes to its end.
    for (qsizetype at = 0; at < symbols.size();) {
        // The spaces between alternatives take this path when they follow a key. In "⌘Z  ⇧⌘Z" the
        // Z and both spaces are copied, and the second group then starts a run of its own, giving
        // "Ctrl+Z  Ctrl+Shift+Z".
        if (!isModifierSymbol(symbols[at])) {
            named += symbols[at++];
            continue;
        }
        // A run of symbols holds each modifier once, in any order.
        const qsizetype start = at;
        // The size is tested before the character is read, since a run may reach the end of the
        // text and symbols[at] would then lie past it.
        while (at < symbols.size() && isModifierSymbol(symbols[at]))
            ++at;
        // A view into `symbols` without a copy, valid because the string is not changed during the
        // call. For "⇧⌘C" it covers positions 0 and 1, and `at` already stands on the C.
        const QStringView run = QStringView(symbols).mid(start, at - start);
        // Going over the table and not over the run is what puts the names in a fixed order: "⇧⌘"
        // and "⌘⇧" both give "Ctrl+Shift+". It also means that a symbol written twice in one run
        // gives its name once.
        for (const auto& [symbol, name] : modifierSymbols) {
            // The plus follows every name, the last one included, because the key or gesture comes
            // directly behind the run. A text in the list must therefore not end in a modifier
            // symbol, or its plus would be left hanging: "⌘" alone gives "Ctrl+".
            if (run.contains(QChar(symbol)))
                named += QLatin1String(name) + QLatin1Char('+');
        }
        // "⌥ Space": the symbol's own space goes; two spaces part alternatives.
        if (at < symbols.size() && symbols[at] == QLatin1Char(' ') && (at + 1 == symbols.size() || symbols[at + 1] != QLatin1Char(' ')))
            ++at;
    }
    return named;
}

// Hands out a reference to one shared list, which is const and not rebuilt, so a caller may hold
// on to it or to its items instead of copying them. The first call pays for building the texts;
// later ones find them ready.
const std::vector<Section>& sections()
{
    // The language runs the initialiser of a local static once, even when two threads arrive
    // together. Doing the work in a lambda lets the list be changed while it is made and still be
    // stored as const.
    static const std::vector<Section> named = [] {
        // Inside the lambda this variable hides the function of the same name. The list is worked
        // on here and reaches `named` when it is complete, so no caller sees keys that still hold
        // symbols.
        std::vector<Section> sections = writtenSections();
        // By reference, here and for the items below: with copies the new names would be written
        // into temporaries and the list would keep its symbols.
        for (Section& section : sections) {
            // The keys are replaced, while `what` and `commands` stay as they are. In the first
            // section "Tab  ⇧ Tab" becomes "Tab  Shift+Tab", and "↑" goes through unchanged.
            for (Item& item : section.items)
                item.keys = keyNames(item.keys);
        }
        // Returning the local by its name lets the vector be built in place or moved, so the texts
        // are not copied again.
        return sections;
    }();
    return named;
}

} // namespace ShortcutList
