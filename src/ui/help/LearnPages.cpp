/*
 * Holds the wording of the manual and maps a row's colour role to a colour. Small helpers turn
 * UTF-16 literals into the strings, lists and structs of LearnPage.h; the builders after them nest
 * these into blocks, subpages and pages, and LearnPage::all() runs the builders once and keeps the
 * result. The order in the source is the order in the vectors. Shortcuts, default numbers and menu
 * names are plain wording, often repeated on several pages, so one change in the program's
 * behaviour can touch more than one builder.
 */
#include "ui/help/LearnPage.h"

#include "app/theme/ThemeColors.h"

namespace {

// Leaving out the tint gives the fixed grey. The three texts share one type, so swapped arguments
// still compile: here the symbol comes before the title, while page() takes the title first.
LearnSymbolRow row(const char16_t* symbol, const char16_t* title, const char16_t* text, LearnTint tint = LearnTint::neutral)
{
    // Filled by position, so the values must follow the member order of LearnSymbolRow: id,
    // symbol, title, text, tint. A member added in the middle of the struct shifts those after it,
    // and between two QString members the compiler would not notice. Each call draws a new id, so
    // two rows with the same symbol and title can still be told apart.
    return { QUuid::createUuid(), QString::fromUtf16(symbol), QString::fromUtf16(title), QString::fromUtf16(text), tint };
}

// Reads up to the terminating zero, so the argument has to be zero-terminated, as the literals in
// the builders are. The compiler joins adjacent literals before the call: a paragraph written over
// several source lines arrives as one string without line breaks. The space between two words at
// such a seam must therefore stand inside one of the two literals, here at the end of the first.
QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A comma starts a new item, while literals with no comma between them are joined into one. The
// step "Add some effects" in quickStart() is such a joined item: two literals, one step. A
// forgotten comma therefore merges two bullets into one without any error, which is worth checking
// after an edit. The items keep the order in which they are written.
QStringList list(std::initializer_list<const char16_t*> texts)
{
    QStringList items;
    for (const char16_t* text : texts)
        items.append(QString::fromUtf16(text));
    return items;
}

// The blocks come by value, so the vector built from the caller's braces is moved into the subpage
// instead of being copied a second time. The struct names in those braces matter: LearnHeading,
// LearnText, LearnTip and LearnNote each hold a single QString, and only the name decides which
// alternative of the LearnBlock variant is stored.
LearnSubpage subpage(const char16_t* title, std::vector<LearnBlock> blocks)
{
    return { QUuid::createUuid(), QString::fromUtf16(title), std::move(blocks) };
}

// The symbol is a bare name; the "{sf:" marker is only for symbols inside a text. `subpages` needs
// at least one entry, because LearnPage promises that the list is never empty and nothing here
// checks it. Like the other helpers it draws a new id on each call, so building the same page
// twice gives two pages with different identifiers.
LearnPage page(const char16_t* title, const char16_t* symbol, std::vector<LearnSubpage> subpages)
{
    return { QUuid::createUuid(), QString::fromUtf16(title), QString::fromUtf16(symbol), std::move(subpages) };
}

// The whole page is one subpage with the page's own title. Its steps give short versions of facts
// told in full elsewhere: four variations per Evolve (Render Samples in evolveSubpage()), Ctrl+F
// for Add Plugin (effectChainPage()), Ctrl+R for export and the double-click that evolves
// (rendersPage()). When one of these changes, both places need the new wording. The steps carry no
// numbers of their own, because the numbers of a LearnSteps list are drawn; written here as well,
// they would show twice.
LearnPage quickStart()
{
    // The outer braces hold the list of subpages, with one entry, and the inner ones the blocks of
    // that subpage. LearnImage takes the file name first and the caption second; both are QString,
    // so a swap compiles. The digits 1 to 8 in the second caption refer to numbers drawn in the
    // picture itself, so a new picture with another numbering needs a new caption. Captions and
    // headings in this manual are written without mark-up; bold text and symbols are used in
    // paragraphs, lists and rows.
    return page(u"Quick Start", u"sparkles",
        { subpage(u"Quick Start",
            {
                LearnHeading { s(u"Tidewhelk") },
                LearnText { s(u"Render-based, evolutionary sound design • Every press of "
                              u"**Evolve** renders a few new variations of your sound through the same effect chain, "
                              u"with the parameters you chose nudged at random. You listen, pick the one you like best "
                              u"and evolve again from it, step by step, the way a gardener breeds plants.") },
                LearnImage { s(u"quickstart.jpg"),
                    s(u"One sample, an arrow to a column of four variations with one of them highlighted, and an "
                      u"arrow to the next column of four variations of that one; every variation has a small creature.") },
                LearnHeading { s(u"Your first evolution") },
                LearnSteps { list({
                    u"**Load a sound.** Drop a sample into the sampler, the panel at the top left.",
                    u"**Add some effects.** Press **Add Plugin** in the Effect Chain (or Ctrl+F) and choose, for "
                    u"example, Filter, Delay and Reverb.",
                    u"**Choose what may change.** Select a slot: a knob whose frame is lit may be changed by Evolve. "
                    u"Click a frame to switch it on or off; **Configure** adds parameters of a plugin.",
                    u"**Press Evolve.** Four variations appear in the first column, and each one also swims in the "
                    u"Creatures panel as a creature.",
                    u"**Listen.** Select a render or its creature to hear it.",
                    u"**Continue.** Double-click the render you like to evolve again from it.",
                    u"**Keep your favourites.** Export them with Ctrl+R, or drag them into your DAW or file manager.",
                }) },
                LearnTip { s(u"**Deviation**, the knob above the Evolve button, sets how far each setting may wander: "
                             u"keep it low for small changes, turn it up for surprises.") },
                LearnNote { s(u"By default every sound going in and coming out is at most 15 seconds long, which keeps "
                              u"render times low. The settings change this limit.") },
                LearnImage { s(u"overview.jpg"),
                    s(u"The whole window with a number on every panel: 1 Source, 2 Effect Chain, 3 Evolve, "
                      u"4 Parameters, 5 LFO, 6 Creatures, 7 Columns, 8 Output bar, matching the tabs of this manual.") },
            }) });
}

// The opening sentence names the three tabs of the panel, and sourcePage() lists its subpages in
// that same order. Two menu entries quoted here return elsewhere: "Move Sample to Sampler" is a
// row title in browserSubpage(), and "Show in File Manager" is a row title both there and in
// rendersPage(). Renaming an entry in the program means changing each of them.
LearnSubpage sampleSubpage()
{
    // LearnSymbols takes two pairs of braces, the outer one for the struct and the inner one for
    // its vector of rows. None of the three rows passes a tint, so they stay grey in every
    // palette. The -70 dB given for Auto Start is only text: changing the threshold in the sampler
    // does not change the manual.
    return subpage(u"Sample",
        {
            LearnText { s(u"Every evolution starts in the **Source** panel. It has three tabs: **Sample**, "
                          u"**Instrument** and **Browser**.") },
            LearnImage { s(u"source.jpg"),
                s(u"The Source panel on the Sample tab with a sample loaded: the three tab symbols, the waveform with "
                  u"the file name under it, and the play and stop buttons.") },
            LearnHeading { s(u"Loading a sample") },
            LearnBullets { list({
                u"Drop a WAV or AIFF file on the waveform area.",
                u"Or click the empty area to choose a file.",
                u"Or right-click a sound in the Browser and choose **Move Sample to Sampler**.",
            }) },
            LearnHeading { s(u"Listening") },
            LearnSymbols { {
                row(u"playpause.fill", u"Play / pause",
                    u"Plays the sample from the start, the way the sampler is set up. Shift+Space does the same "
                    u"from anywhere in the window."),
                row(u"stop.fill", u"Stop", u"Stops it."),
                row(u"space", u"Space", u"With the sample name selected, starts or stops the sample."),
            } },
            LearnHeading { s(u"The sampler settings") },
            LearnText { s(u"Click the sample name under the waveform to show the sampler in the Parameters panel.") },
            LearnBullets { list({
                u"**Start** and **End**: the part of the file that is used.",
                u"**Fade In** and **Fade Out**: soften the edges so they do not click.",
                u"**Auto Start**: moves Start to where the sound really begins, the first sample louder than -70 dB.",
                u"**Reverse**: plays the sample backwards.",
                u"**Pitch**: the Octave, Pitch, Fine Tune and Coarse knobs.",
            }) },
            LearnImage { s(u"samplerParams.jpg"),
                s(u"The sampler in the Parameters panel: the Start, End, Fade In and Fade Out knobs, the Auto Start and "
                  u"Reverse buttons, the four Pitch knobs, and the dimmed parts of the waveform above.") },
            LearnTip { s(u"Right-click the waveform for **Show in File Manager** and **Lock Panel When Opening a "
                         u"System**: a locked panel keeps its sample or instrument when you open a saved system.") },
        });
}

// Covers two windows, the main panel and the MIDI Editor. The four headings after the editor's
// introduction repeat its name, so each still tells what it belongs to when read alone. Configure
// is explained here for instruments, in dnaSubpage() for plugins in general and in a few words in
// quickStart(). The texts have to agree on the frames: a parameter added with Configure starts
// with its frame on, while a plugin without a window lists all its parameters with the frames off.
LearnSubpage instrumentSubpage()
{
    // The first step holds an inline symbol, which richText cuts into three pieces: "Open the ",
    // the symbol music.note.list, and " tab and press <b>Add Instrument</b>.". The spaces around
    // the marker belong to the text runs and must stay. The bold part lies wholly after the
    // marker, since emphasis cannot reach across a symbol. A ">" as in "File > Import MIDI File…"
    // is written plainly, because the mark-up escapes it. The picture of the editor is a png and
    // the manual's other pictures are jpg; the extension is part of the name.
    return subpage(u"Instrument",
        {
            LearnText { s(u"Instead of a sample, the sound can come from an instrument plugin (VST3). Every variation "
                          u"plays the instrument again, so its parameters can evolve too.") },
            LearnImage { s(u"instrument.jpg"),
                s(u"The Instrument tab, first with the Add Instrument button, then with a chosen instrument shown as a "
                  u"row with its name, the wrench and the remove button.") },
            LearnHeading { s(u"Choosing an instrument") },
            LearnSteps { list({
                u"Open the {sf:music.note.list} tab and press **Add Instrument**.",
                u"Choose a plugin. It opens in its own window if it has one.",
                u"Select the instrument's name to see its settings in the Parameters panel.",
            }) },
            LearnText { s(u"Double-click the row to open the instrument's window again; ✕ removes it. There is only "
                          u"ever one instrument.") },
            LearnHeading { s(u"What it plays") },
            LearnText { s(u"The instrument plays in one of two modes, **Note** and **MIDI**.") },
            LearnBullets { list({
                u"**Note**: one note with Pitch, Velocity and Note length, a note value at the project tempo. The "
                u"frames of Pitch and Velocity let Evolve vary them.",
                u"**MIDI**: the notes of a MIDI file or of the MIDI Editor, with Transpose and a choice of One-shot or "
                u"Loop.",
            }) },
            LearnImage { s(u"MIDI.jpg"),
                s(u"The instrument's parameters in MIDI mode: the MIDI and MIDI Editor buttons, the MIDI area with the "
                  u"notes, the BPM and Transpose knobs and the One-shot / Loop switch.") },
            LearnTip { s(u"Drop a .mid file on the MIDI area, or use File > Import MIDI File….") },
            LearnHeading { s(u"The parameters of a plugin") },
            LearnText { s(u"A plugin may have hundreds of parameters, so not all of them are shown. Press **Configure**, "
                          u"then touch knobs in the plugin's own window to add them to the Parameters panel. Plugins "
                          u"without a window of their own show all their parameters at once.") },
            LearnNote { s(u"A parameter added with Configure has its frame on, so Evolve may change it. Click the frame "
                          u"to switch it off.") },
            LearnHeading { s(u"The MIDI Editor") },
            LearnText { s(u"A small piano roll for the notes the instrument plays. Open it with the **MIDI Editor** "
                          u"button next to the Note / MIDI switch.") },
            LearnImage { s(u"midiEditor.png"),
                s(u"The MIDI Editor window: the toolbar with pencil, grid, bars, preview and zoom; the keyboard on the "
                  u"left, bar numbers on top and some notes in the grid.") },
            LearnHeading { s(u"MIDI Editor: drawing") },
            LearnBullets { list({
                u"B or the pencil button switches the pencil on and off.",
                u"With the pencil, a click puts down a note one grid step long and a drag draws a row of them.",
                u"Without it, a drag on empty space draws a selection rectangle.",
                u"The **Grid** menu sets the note value (1/4, 1/8, 1/16 and triplets): Ctrl+1 shorter, Ctrl+2 longer, "
                u"Ctrl+3 triplets on or off.",
                u"**Bars** sets the length of the sequence.",
            }) },
            LearnHeading { s(u"MIDI Editor: editing") },
            LearnBullets { list({
                u"A click selects a note and Shift-click adds more; a drag moves them; dragging the right edge changes "
                u"the length of all selected notes, each up to the next note.",
                u"Alt-drag copies, Ctrl-drag up or down changes the velocity, Delete removes.",
                u"Ctrl+C and Ctrl+V copy and paste where you last clicked, Ctrl+A selects all, Ctrl+Z undoes.",
                u"A note that lands on another of the same pitch cuts it short or replaces it.",
            }) },
            LearnHeading { s(u"MIDI Editor: looking around") },
            LearnBullets { list({
                u"Scroll as usual; Ctrl-scroll or pinch zooms the time, Alt-scroll zooms the pitches, and the middle "
                u"mouse button moves the roll like a hand.",
                u"A bigger window zooms in on the time line, so there is never empty space.",
            }) },
            LearnHeading { s(u"MIDI Editor: hearing it") },
            LearnText { s(u"The **Preview** button (or Space) plays Evolve Preview of the instrument with these notes and "
                          u"stops on a second press. Every change goes into the system at once; importing a MIDI file "
                          u"over notes you made by hand asks first.") },
        });
}

// Explains keys that mean something else in other panels. Return or E loads the selected sound and
// evolves from it here, while in rendersPage() the same keys evolve from the selected render; the
// arrow keys move through files here and through renders there. The sentences look alike, but each
// has to follow the behaviour of its own panel, so do not copy one over the other.
LearnSubpage browserSubpage()
{
    // The second row has its marker in the title instead of the text. It splits into "Drop on the
    // ", the symbol waveform.path and " tab". That name is also the symbol sourcePage() gives to
    // the whole page, so replacing the symbol means changing both. The first argument of each row
    // is a bare symbol name and takes no marker.
    return subpage(u"Browser",
        {
            LearnText { s(u"The Browser is a small file browser for your sample folders: audition sounds and load them "
                          u"without leaving Tidewhelk.") },
            LearnImage { s(u"browser.jpg"),
                s(u"The Browser tab: folder tabs on the left, one per added folder, files and sub-folders on the right, "
                  u"one sound selected.") },
            LearnHeading { s(u"Finding sounds") },
            LearnBullets { list({
                u"The folder-with-plus button adds a folder as a tab; right-click a tab to remove it.",
                u"Click a folder to go in and press Ctrl+↑ to go up, never above the tab's folder.",
                u"Click a sound to play it; ↑ and ↓ move through the list and play every sound.",
                u"Systems (.evosys files, shown with a fish) open with Return.",
            }) },
            LearnHeading { s(u"Using a sound") },
            LearnSymbols { {
                row(u"waveform.badge.plus", u"Move Sample to Sampler",
                    u"Right-click a sound: it replaces the sampler's sample and the Sample tab opens."),
                row(u"arrow.down.to.line", u"Drop on the {sf:waveform.path} tab",
                    u"Dragging a sound onto the Sample tab does the same."),
                row(u"return", u"Return or E", u"Loads the selected sound and evolves from it at once."),
                row(u"folder", u"Show in File Manager", u"Right-click a sound to see where it is on disk."),
            } },
            LearnTip { s(u"Ctrl+Alt+E (**Evolve Preview**) with a sound selected in the Browser plays that sound "
                         u"through the effect chain without loading it into the sampler.") },
        });
}

// The subpages stand in the order of the panel's tabs: Sample, Instrument, Browser. A subpage
// function takes effect only through a list like this one, so a new one has to be added here as
// well, and the sentence about three tabs in sampleSubpage() checked against it.
LearnPage sourcePage()
{
    return page(u"Source", u"waveform.path", { sampleSubpage(), instrumentSubpage(), browserSubpage() });
}

// Three subpages built in place: the list of slots, the loops over it and the built-in modules.
// Slots are counted from 1 at the top. In the loop picture slot 3 jumps back to slot 1, so its
// LoopBack To is 1 and each round runs slots 1, 2 and 3. The four small knobs are Feedback
// iterations, Deviation, LoopBack To and Iterations; the Delay caption in dnaSubpage() counts the
// same four, so adding or removing a knob touches both texts.
LearnPage effectChainPage()
{
    // The check box is the only row on this page with a tint: LearnTint::accent as the last
    // argument makes it follow the theme, while the others stay grey. In the module table one row
    // can stand for several modules, as "Chorus, Phaser, Flanger" does with one symbol and one id.
    // The cap of 10 iterations is worded as a default because the settings can change it; keep
    // that wording when the number is edited.
    return page(u"Effect Chain", u"slider.horizontal.3",
        {
            subpage(u"Effect Chain",
                {
                    LearnText { s(u"The Effect Chain is the list of effects your sound runs through, from the top slot "
                                  u"to the bottom one. Each slot holds one of Tidewhelk's modules or an installed VST3 "
                                  u"plugin.") },
                    LearnImage { s(u"effectChain.jpg"),
                        s(u"The chain with four slots (Filter, Delay, a plugin from another maker, Reverb) and the Add "
                          u"Plugin button; the parts of a slot: check box, name, wrench, remove and drag handle.") },
                    LearnHeading { s(u"A slot") },
                    LearnSymbols { {
                        row(u"checkmark.square.fill", u"Checkbox",
                            u"Switches the slot on or off; a slot that is off is skipped. X switches the selected slot.",
                            LearnTint::accent),
                        row(u"textformat", u"Name",
                            u"Click to select the slot and show its knobs in the Parameters panel; double-click to open "
                            u"the plugin's window."),
                        row(u"wrench.adjustable.fill", u"Wrench",
                            u"Opens or closes the plugin window. Built-in modules have none."),
                        row(u"xmark.circle.fill", u"Remove", u"Takes the slot out of the chain."),
                        row(u"line.3.horizontal", u"Handle", u"Drag to change the order."),
                    } },
                    LearnHeading { s(u"Adding effects") },
                    LearnSteps { list({
                        u"Press **Add Plugin** under the last slot (or Ctrl+F).",
                        u"Pick a plugin from the list. It has tabs for the modules and for VST3; Tab jumps between them.",
                    }) },
                    LearnNote { s(u"On the first start Tidewhelk offers to scan your plugins. Settings > Plugin Manager "
                                  u"scans again and switches off plugins you never want to see.") },
                }),
            subpage(u"Loops & Iteration",
                {
                    LearnText { s(u"This is what sets Tidewhelk apart: while rendering, every plugin can be iterated "
                                  u"many times, and a bigger loop can repeat several plugins many times.") },
                    LearnText { s(u"A selected slot shows four small knobs above its knobs in the Parameters panel.") },
                    LearnBullets { list({
                        u"**Feedback iterations**: the sound runs through this one slot several times in a row. "
                        u"Deviation says how far its settings may change between those runs.",
                        u"**LoopBack To** and **Iterations**: after this slot the sound jumps back to an earlier slot "
                        u"(1 is the top one) and runs through again. A chain may hold several loops, each drawn as a line.",
                    }) },
                    LearnImage { s(u"loop.jpg"),
                        s(u"Four slots with a loop drawn as a bracket from slot 3 back to slot 1, and the LoopBack To and "
                          u"Iterations knobs of slot 3.") },
                    LearnTip { s(u"Loops and iterations multiply the work. When one render would take very many passes "
                                 u"Tidewhelk warns you first, and Esc stops any run.") },
                    LearnNote { s(u"By default iterations are capped at 10. The settings change this, at the price of "
                                  u"longer renders.") },
                }),
            subpage(u"Modules",
                {
                    LearnText { s(u"Tidewhelk's own modules are listed under **Modules** in the Add Plugin list. They "
                                  u"work like plugins and need no installing.") },
                    LearnSymbols { {
                        row(u"waveform", u"Chorus, Phaser, Flanger", u"Moving, swirling copies of the sound."),
                        row(u"repeat", u"Delay", u"Echoes with feedback."),
                        row(u"line.diagonal", u"Filter and EQ",
                            u"Take frequencies away or lift them. The Filter morphs between types; both draw their "
                            u"response."),
                        row(u"arrow.left.arrow.right", u"Reverse", u"Plays the sound backwards."),
                        row(u"arrow.up.arrow.down", u"Pitch",
                            u"Octave, semitones and cents; **Coarse** moves smoothly and suits an LFO."),
                        row(u"speaker.wave.2", u"Amplitude", u"The level in dB."),
                        row(u"building.columns", u"Reverb", u"Pre-delay, size, decay, damping and width."),
                        row(u"arrow.left.and.right", u"Stretch",
                            u"Makes a sound much longer without changing its pitch, in the modes Spectral, Vocoder, "
                            u"Granular and Beats."),
                        row(u"circle.grid.cross", u"Granular",
                            u"Cuts the sound into tiny grains and scatters them into a new cloud."),
                    } },
                    LearnHeading { s(u"Granular in short") },
                    LearnBullets { list({
                        u"**Position** and **Scan**: where the grains come from. Scan walks through the sound: 100% "
                        u"in time, 0 standing still, negative backwards.",
                        u"**Grains per second** and grain **Length**: many short grains make a texture, a few long ones "
                        u"a cloud.",
                        u"The **Random** knobs for position, grains, length, level and tune.",
                        u"**Tune**, **Tune Random** and **Quantize**: Off, Scale (the notes of the Scale knob) or Custom "
                        u"(the notes switched on in a one-octave piano).",
                        u"**Direction**, **Envelope**, **Width**, **Level** and **Duration**; the result is always "
                        u"stereo.",
                    }) },
                    LearnImage { s(u"granular.jpg"),
                        s(u"The Granular module in the Parameters panel with all its knobs, Position and Scan lit with "
                          u"an LFO.") },
                }),
        });
}

// Defines the words the other pages use: deviation, lit frame, DNA, generation and the three
// modes. The default of four variations appears here under Render Samples and in the sum of the
// first caption, and again in the steps of quickStart(). That sum, 4 × 2 = 8, fits the options
// described further down: four renders per Evolve and Auto Evolve at x2 make eight in total. With
// another default, all these places need new numbers.
LearnSubpage evolveSubpage()
{
    return subpage(u"Evolve",
        {
            LearnText { s(u"The Evolve panel, at the bottom left, holds the **Deviation** knob, the two mode symbols "
                          u"beside it and the **Evolve** button.") },
            LearnImage { s(u"evolve.jpg"),
                s(u"The Evolve panel: the Deviation knob at 35%, the DNA and waveform symbols, the Evolve button with "
                  u"its small arrow, and below it the line \u20184 × 2 = 8\u2019.") },
            LearnHeading { s(u"What Evolve does") },
            LearnSteps { list({
                u"Evolve turns the selected render (creature) into new sounds.",
                u"Every parameter with a lit frame moves a random amount up or down, at most the Deviation.",
                u"The sound runs through the chain from top to bottom into a new render in the next column.",
                u"Each render has its own deviation from its parent.",
            }) },
            LearnTip { s(u"Deviation 0% gives identical copies; 100% lets every lit knob go anywhere in its range.") },
            LearnHeading { s(u"Modes") },
            LearnBullets { list({
                u"**DNA Based**: the plugins' parameters evolve. The source sample or instrument runs through the chain "
                u"again with the selected render's values, its DNA, plus the random deviation.",
                u"**Render Based**: the sound itself evolves. The selected render's audio runs through the chain again; "
                u"the DNA does not evolve but still varies at random between renders by the deviation (set it to 0% to "
                u"avoid that).",
                u"**DNA + Render**, both symbols lit: audio and DNA both evolve.",
            }) },
            LearnNote { s(u"The mode is fixed while there are renders; Clear Columns to change it. In the DNA modes the "
                          u"knobs move to the values of the render being evolved; **Restore Starting Point** in the "
                          u"Evolve menu puts them back as they were at the first Evolve.") },
            LearnHeading { s(u"From the source or from a render") },
            LearnBullets { list({
                u"With no render selected, Evolve starts from the sample or instrument and fills the first column; "
                u"Ctrl+E always does this and clears the columns.",
                u"With a render selected, Evolve makes the next column from it: E, Return, or a double-click on the "
                u"render or its creature.",
            }) },
            LearnHeading { s(u"Options (the arrow on the button)") },
            LearnBullets { list({
                u"**Auto Evolve** (x1, x2, x4, x8): that many generations in a row.",
                u"**Continue from** First, Last or All: which render of a generation is evolved next. All multiplies "
                u"the work; the line under the button shows the total.",
                u"**Render Samples**: 1 to 32 variations per Evolve, 4 by default.",
            }) },
            LearnNote { s(u"Auto Evolve can make many renders and take long: a run of more than 200 renders asks first. "
                          u"Esc cancels a run, and what was finished stays.") },
            LearnHeading { s(u"Keys on the button") },
            LearnBullets { list({
                u"Ctrl: **Evolve Source**, from the source again instead of a render.",
                u"Shift: **Evolve Preview**, the selected render through the chain, played at once with the settings as "
                u"they are: no Deviation, nothing added to the columns.",
                u"Ctrl+Shift: **Source Preview**, the same from the sample or instrument.",
            }) },
            LearnText { s(u"Hold the keys with the pointer on the button: its title shows what a click does.") },
            LearnText { s(u"The Evolve menu also has a preview without loops and iterations, which is quicker.") },
        });
}

// Despite its title the subpage is about the Parameters panel. The link is the meaning of DNA in
// this manual: the parameter values of a render, as evolveSubpage() and the Creatures text in
// rendersPage() put it. The cards described here show such values, and their frames decide which
// of them Evolve may change. The words "card", "frame" and "badge" are introduced here, and
// lfoSubpage() goes on to use "card" without explaining it.
LearnSubpage dnaSubpage()
{
    // Two of the three rows take a theme colour: the frame the accent, the LFO badge the
    // modulation colour, which lfoSubpage() also names in its text. If the program draws either in
    // another colour role, change the tint argument and that wording together. The knob has no
    // colour role and stays grey.
    return subpage(u"DNA",
        {
            LearnText { s(u"The Parameters panel, at the top in the middle, shows the knobs of the selected slot, of the "
                          u"instrument or of the sampler.") },
            LearnImage { s(u"trackedParams.jpg"),
                s(u"The Parameters panel showing the Delay module: the four small iteration knobs on top and the "
                  u"parameter cards (Time, Feedback, Dry/Wet) below, one card with a lit frame and one with an LFO "
                  u"badge.") },
            LearnHeading { s(u"A card") },
            LearnSymbols { {
                row(u"dial.medium", u"The knob", u"Drag to change it; Ctrl-click resets it to its default."),
                row(u"square", u"The frame",
                    u"Click the card to switch it. Lit, Evolve may mutate the parameter; grey, it keeps your value.",
                    LearnTint::accent),
                row(u"waveform.path.ecg", u"The LFO badge",
                    u"Drag an LFO from the LFO panel onto a card to make it move the parameter all the time.",
                    LearnTint::modulation),
            } },
            LearnHeading { s(u"Built-in modules") },
            LearnText { s(u"All their parameters are found here. The Filter and the EQ also draw their response.") },
            LearnImage { s(u"filter.jpg"),
                s(u"The Filter module with its response curve above the knobs, the selected point highlighted together "
                  u"with its knobs.") },
            LearnHeading { s(u"Plugins") },
            LearnBullets { list({
                u"**Configure**, then touch knobs in the plugin's window to add them to the list.",
                u"To remove one, press Configure, then right-click its card and choose **Remove**.",
                u"A plugin without a window shows all its parameters, with the frames off.",
                u"**Add All** adds every parameter (some plugins have many).",
                u"**Remove All** removes them.",
                u"**Save as Default** keeps the chosen parameters as the default for this plugin, in Tidewhelk's "
                u"preferences, for every new project.",
            }) },
        });
}

// Two numbers belong together, four tabs at first and eight at most. With all four connected a
// fifth appears, with all five a sixth, and so on up to the eighth. The eight stands in the
// opening paragraph and in the note, the four in the note and in the caption's "LFO1 to LFO4", so
// a new limit has to be entered in each of them.
LearnSubpage lfoSubpage()
{
    // The "eight-by-eight" in the caption is the grid of the curve and has nothing to do with the
    // limit of eight LFOs. LFO is also used in two senses: it names the modulator itself and one
    // of its modes, the looping one, as opposed to Envelope. The bold type marks the mode.
    // Dragging an LFO onto a card is told briefly in the badge row of dnaSubpage(); the steps here
    // are the full version, with amount, polarity and removal.
    return subpage(u"LFO",
        {
            LearnText { s(u"An LFO moves a knob by itself while the sound is rendered: a vibrato, a filter opening and "
                          u"closing. The LFO panel, in the middle under Parameters, has up to eight, drawn in the "
                          u"modulation colour.") },
            LearnImage { s(u"LFO.jpg"),
                s(u"The LFO panel: the LFO1 to LFO4 tabs (LFO1 with its number of connections), the Shapes menu, the "
                  u"Sync and Hz switch, the rate knob and the curve on its eight-by-eight grid.") },
            LearnHeading { s(u"Connect one to a knob") },
            LearnSteps { list({
                u"Choose a tab (LFO1, LFO2 …).",
                u"Drag the tab onto a parameter card, or onto a knob of the sampler or instrument.",
                u"The knob gets a ring in the modulation colour showing how far the LFO pushes it; Alt-drag on the knob "
                u"changes that amount.",
                u"Alt+Shift-click on the knob switches between unipolar and bipolar.",
                u"Right-click the card and choose **Remove LFO** to disconnect; right-clicking the tab shows its "
                u"connections.",
            }) },
            LearnNote { s(u"Four tabs show at first. When all of them are connected, one more is added, up to eight.") },
            LearnHeading { s(u"Draw the curve") },
            LearnBullets { list({
                u"Double-click the grid to add a point, double-click a point to remove it, drag to move it.",
                u"Drag the handle in the middle of a segment to bend it.",
                u"**Shapes** holds ready-made curves: Saw, Sine, Triangle, Square, Sidechain and more.",
            }) },
            LearnHeading { s(u"Speed and mode") },
            LearnBullets { list({
                u"**Sync**: one run is a note value at the project tempo, from 32 bars to 1/256, with 3 and dot for "
                u"triplets and dotted notes.",
                u"**Hz**: a free speed in cycles per second; the View menu shows it in seconds instead.",
                u"**LFO** mode loops forever; **Envelope** mode runs the curve once and stays at its end.",
            }) },
            LearnTip { s(u"An LFO always starts from the beginning of every render.") },
        });
}

// The order follows the words the texts rely on: evolveSubpage() explains deviation and DNA,
// dnaSubpage() adds the cards and frames, and lfoSubpage() tells how to connect an LFO to such a
// card. Moving a subpage forward would use these words before they are explained.
LearnPage evolvePage()
{
    return page(u"Evolve", u"fish.fill", { evolveSubpage(), dnaSubpage(), lfoSubpage() });
}

// A render's name is explained by example, read from left to right as column, parent, counter. In
// 3.2.4.kick the 3 is the column, the 2 the parent render in column 2, and the 4 the fourth render
// of the column. The name in the caption, 2.1.3.kick, reads the same way: third render of column
// 2, evolved from render 1 of column 1. A change to the numbering has to be carried through both
// examples and the sentence about placing the numbers after the name.
LearnPage rendersPage()
{
    // A creature acts like its render, so the click and double-click in the second subpage repeat
    // what the first says of renders; edit them together. Of the three export shortcuts only
    // Ctrl+R, for the selected renders, is mentioned again in quickStart(). The Export settings
    // are named twice under Columns, once for the numbering and once for the file options, while
    // the Appearance settings belong to the Creatures text alone.
    return page(u"Renders", u"rectangle.split.3x1",
        {
            subpage(u"Columns",
                {
                    LearnText { s(u"The Columns, at the bottom right, hold the renders. Each column is a generation: the "
                                  u"first evolved from the source, each next one from a render of the column before.") },
                    LearnImage { s(u"columns.jpg"),
                        s(u"Three columns of renders with names like 2.1.3.kick, a green name (the parent of the next "
                          u"column), a checkmark on an exported render and one render selected.") },
                    LearnHeading { s(u"A render") },
                    LearnBullets { list({
                        u"The numbers in a name are the column, the parent render in the column before, and a counter "
                        u"within the column: **3.2.4.kick** is the fourth render of column 3, evolved from render 2 of "
                        u"column 2. Settings > Export can put the numbers after the name.",
                        u"A green name marks the parent of the next column.",
                        u"A checkmark marks an exported render.",
                    }) },
                    LearnHeading { s(u"Listening and choosing") },
                    LearnBullets { list({
                        u"A click plays; ↑ and ↓ move through a column and ← → to the next column; Space stops or plays "
                        u"the selected render again.",
                        u"Shift-click selects a range and Ctrl-click adds or removes one.",
                        u"Double-click (or Return, or E) evolves from it.",
                        u"Delete removes the selected renders after asking; exported files stay on disk.",
                    }) },
                    LearnHeading { s(u"Taking renders with you") },
                    LearnSymbols { {
                        row(u"square.and.arrow.up", u"Export",
                            u"Export Selected (Ctrl+R), Export Column (Ctrl+Alt+R) and Export All (Ctrl+Shift+R) write "
                            u"audio files to the output folder."),
                        row(u"hand.draw", u"Drag",
                            u"Renders dragged into the file manager or a DAW are first written to the output folder, or "
                            u"straight into a folder of the file manager they are dropped on."),
                        row(u"folder", u"Show in File Manager", u"Right-click an exported render."),
                    } },
                    LearnHeading { s(u"The output bar") },
                    LearnText { s(u"Under the columns sit the output folder (by default a folder named after Tidewhelk "
                                  u"and the sample, on the Desktop), the export buttons, **Output Folder** to choose "
                                  u"another one, and **Settings**. Settings > Export holds the file format, bit depth, "
                                  u"sub-folders per generation, numbering and **Auto export**, which writes every new "
                                  u"generation at once.") },
                }),
            subpage(u"Creatures",
                {
                    LearnText { s(u"Every render has a creature swimming above its column in the Creatures panel, at "
                                  u"the top right. It is made from the render's values, its DNA, so renders that sound "
                                  u"alike look alike. Chains with few parameters get part of their creatures' looks at "
                                  u"random.") },
                    LearnImage { s(u"creatures.jpg"),
                        s(u"The Creatures panel with five columns of creatures swimming above them, each column in its "
                          u"own colour family, one creature surrounded by bubbles.") },
                    LearnBullets { list({
                        u"Each column has its own colour family.",
                        u"Creatures act like their renders: a click selects and plays, a double-click evolves.",
                        u"The selected render's creature gives off bubbles.",
                        u"While a render plays, its waveform is drawn behind the creatures.",
                        u"A new generation swims in from the top, and deleted renders swim away.",
                    }) },
                    LearnHeading { s(u"Many renders") },
                    LearnText { s(u"Many creatures load the processor and the graphics, so there is a maximum on screen "
                                  u"(Settings > Appearance > Max Creatures on Screen). With more renders, every column "
                                  u"gets the same number of creatures and the rest wait out of view until there is room "
                                  u"or their render is selected.") },
                    LearnTip { s(u"Settings > Appearance also holds **Creature Habitat Boundary**, how far creatures swim "
                                 u"past their column, and **Randomize Creature**, for the lone creature before the first "
                                 u"Evolve.") },
                }),
        });
}

} // namespace

// The braces fix the order of the pages, and since a braced list is evaluated from left to right,
// also the order in which they are built. All identifiers are drawn during this one construction.
// The builders must not call all() themselves: entering the initialisation again on the same
// thread is undefined behaviour. If one of them throws, the static stays unbuilt and the next call
// starts over, with new identifiers.
const std::vector<LearnPage>& LearnPage::all()
{
    // A function-local static is built once, also under concurrent first use.
    static const std::vector<LearnPage> pages { quickStart(), sourcePage(), effectChainPage(), evolvePage(),
        rendersPage() };
    // The vector is const and lives until static objects are destroyed at exit, so callers may
    // keep pointers to its pages, blocks and rows while the program runs.
    return pages;
}

// Returns the colour by value. A caller that stores it keeps the old colour after a palette
// change, so views should ask again each time they paint.
QColor learnTintColor(LearnTint tint, const ThemeColors& colors)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when LearnTint gains a value.
    switch (tint) {
    case LearnTint::neutral:
        // The one role that does not ask the theme: 0.55 in each channel, whatever the palette.
        return learnNeutralGrey;
    case LearnTint::accent:
        return colors.accent();
    case LearnTint::modulation:
        return colors.modulation();
    case LearnTint::evolve:
        return colors.evolve();
    }
    // Reached only if `tint` holds a value outside the four enumerators, for example after a cast
    // from a number. Without this line such a call would run off the end of a function that has to
    // return a colour.
    return learnNeutralGrey;
}
