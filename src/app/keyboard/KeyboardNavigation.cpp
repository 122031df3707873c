/*
 * Carries out the keyboard commands: moves the focus and the selection between source panel, file
 * browser, effect chain and renders, and starts the runs, playback and plugin windows that go with
 * them. registerCommands() ties command ids to methods; where a key means different things in
 * different places, its method first reads the focused panel, then acts through the parts it was
 * given, and answers whether it took the key. No position is kept here: rows and slots are looked
 * up from the selected ids at each press. The chain's cursor is two values, a slot id and the "Add
 * Plugin" flag, and the flag is tested before the id.
 */
#include "app/keyboard/KeyboardNavigation.h"

#include "app/chain/ChainPanelState.h"
#include "app/columns/RenderColumns.h"
#include "app/commands/CommandRegistry.h"
#include "app/evolve/EvolveSession.h"
#include "app/export/RenderExport.h"
#include "app/source/SourcePanelState.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Where a render sits: its column and its row.
using Position = std::pair<size_t, size_t>;

// Searches column by column, top to bottom, and stops at the first match. No id and an id that is
// no longer in the columns both give none, so callers need a single test for "nothing usable is
// selected". The position holds until the columns change.
std::optional<Position> positionOf(const RenderColumns::Columns& columns, const std::optional<QUuid>& id)
{
    if (!id)
        return std::nullopt;
    for (size_t column = 0; column < columns.size(); ++column) {
        for (size_t row = 0; row < columns[column].size(); ++row) {
            if (columns[column][row].id == *id)
                return Position { column, row };
        }
    }
    return std::nullopt;
}

} // namespace

// Takes over the parts and does nothing else; no key works until registerCommands() has been
// called.
KeyboardNavigation::KeyboardNavigation(Parts parts, QObject* parent)
    : QObject(parent)
    , renderColumns_(parts.renderColumns)
    , renderExport_(parts.renderExport)
    , evolveSession_(parts.evolveSession)
    , sourcePanel_(parts.sourcePanel)
    , chainPanel_(parts.chainPanel)
    , moduleStore_(parts.moduleStore)
    , audioEngine_(parts.audioEngine)
    , runState_(parts.runState)
    , focus_(parts.focus)
    , commands_(parts.commands)
{
}

// The answer of an action matters: false says the key was not used here. Actions that cannot be
// refused return true themselves, the others pass on the answer of the method they call. The press
// carries the details a command needs, such as the arrow, the number or the step.
void KeyboardNavigation::registerCommands(CommandRegistry& commands)
{
    // Each answers whether it took its key; inert once the navigation is gone.
    const auto key = [this, &commands](CommandID id, auto action) {
        // The action is copied into the registered function, so nothing registered refers to the
        // local helper once this method has returned.
        commands.addKey(id, guarded([action](KeyboardNavigation& live, const KeyboardCommand& press) {
            return action(live, press);
        }));
    };
    using Press = const KeyboardCommand&;
    key(CommandID::arrow, [](KeyboardNavigation& live, Press press) { return live.arrowKey(press.arrow); });
    key(CommandID::enter, [](KeyboardNavigation& live, Press) { return live.enterKey(); });
    key(CommandID::evolve, [](KeyboardNavigation& live, Press) { return live.evolveKey(); });
    key(CommandID::switchSourceTab, [](KeyboardNavigation& live, Press press) { return live.switchSourceTab(press.number); });
    key(CommandID::selectColumn, [](KeyboardNavigation& live, Press press) { return live.selectColumn(press.number); });
    key(CommandID::adjustDeviation, [](KeyboardNavigation& live, Press press) { return live.adjustDeviation(press.delta); });
    key(CommandID::commandArrow, [](KeyboardNavigation& live, Press press) { return live.commandArrowKey(press.arrow); });
    key(CommandID::space, [](KeyboardNavigation& live, Press) { return live.spaceKey(); });
    key(CommandID::optionSpace, [](KeyboardNavigation& live, Press) {
        live.evolveSession_.playOriginal();
        return true;
    });
    key(CommandID::selectAll, [](KeyboardNavigation& live, Press) { return live.selectColumnRenders(); });
    key(CommandID::chooseOutputFolder, [](KeyboardNavigation& live, Press) {
        live.renderExport_.chooseOutputFolder();
        return true;
    });
    key(CommandID::addPlugin, [](KeyboardNavigation& live, Press) { return live.addPluginSlot(); });
    key(CommandID::closePluginWindow, [](KeyboardNavigation& live, Press) { return live.closePluginWindow(); });
    key(CommandID::toggleSlotEnabled, [](KeyboardNavigation& live, Press) { return live.toggleSlotEnabled(); });
    key(CommandID::deleteRenders, [](KeyboardNavigation& live, Press) { return live.renderColumns_.deleteRenders(); });
}

// ---- Navigation

void KeyboardNavigation::focusEffectChainTop()
{
    // Unlike focusEffectChain(), this forgets the slot selected before and starts at the top, as
    // Down from the source panel should. Without slots the id is cleared and the "Add Plugin" row
    // takes the cursor.
    focus_.setPanel(FocusedPanel::effectChain);
    const ModuleStore::Slots& plugins = moduleStore_.plugins();
    chainPanel_.setSelectedModuleID(plugins.empty() ? std::nullopt : std::optional<QUuid>(plugins.front()->id()));
    chainPanel_.setAddPluginSelected(plugins.empty());
}

void KeyboardNavigation::selectRender(size_t column, size_t row)
{
    // Both indexes must be valid, since neither is checked here. The render is copied, so what is
    // played does not depend on the columns staying as they are while the selection changes.
    const SoundItem render = renderColumns_.columns()[column][row];
    renderColumns_.selectAlone(render.id);
    evolveSession_.playSound(render);
}

void KeyboardNavigation::focusRenders()
{
    const RenderColumns::Columns& columns = renderColumns_.columns();
    const auto firstFilled
        = std::find_if(columns.begin(), columns.end(), [](const std::vector<SoundItem>& column) { return !column.empty(); });
    // Without a single render the focus stays where it is; an arrow key must not lead into an
    // empty panel.
    if (firstFilled == columns.end())
        return;
    // A selection that still exists is kept, so going away and coming back does not lose the
    // place. Otherwise the top render of the first filled column is selected, but not played,
    // unlike with selectRender().
    if (!positionOf(columns, renderColumns_.selectedSoundID()))
        renderColumns_.selectAlone(firstFilled->front().id);
    focus_.setPanel(FocusedPanel::renders);
}

void KeyboardNavigation::focusSource()
{
    switch (sourcePanel_.sourceMode()) {
    case SourceMode::sample:
        focus_.setPanel(FocusedPanel::source);
        break;
    case SourceMode::instrument:
        focus_.setPanel(FocusedPanel::source);
        // The chain panel's selected id can name the instrument as well as an effect. It is set
        // here when a plugin is loaded in the instrument; without one the earlier id stays.
        if (sourcePanel_.instrument()->descriptor())
            chainPanel_.setSelectedModuleID(sourcePanel_.instrument()->id());
        break;
    case SourceMode::browser:
        focus_.setPanel(FocusedPanel::browser);
        // An existing selection is left alone and not played again. With none, the first entry is
        // selected, so that the next arrow key has a place to start from.
        if (!sourcePanel_.browser().selection() && !sourcePanel_.browser().entries().empty()) {
            // A copy, because it is still read after the browser's selection has been changed.
            const FileBrowserModel::Entry first = sourcePanel_.browser().entries().front();
            sourcePanel_.browser().setSelection(first.url);
            if (first.kind == FileBrowserModel::Kind::audio)
                sourcePanel_.previewBrowserFile(first.url);
        }
        break;
    }
}

void KeyboardNavigation::focusEffectChain()
{
    focus_.setPanel(FocusedPanel::effectChain);
    const ModuleStore::Slots& plugins = moduleStore_.plugins();
    if (plugins.empty()) {
        chainPanel_.setSelectedModuleID(std::nullopt);
        chainPanel_.setAddPluginSelected(true);
        return;
    }
    // The selected id may be missing, or may name the instrument after focusSource(), or a slot
    // that has gone. In those cases the cursor goes to the first slot; an id found in the chain is
    // kept.
    const bool namesChainSlot = chainPanel_.selectedModuleID()
        && std::any_of(plugins.begin(), plugins.end(),
            [this](const auto& slot) { return slot->id() == *chainPanel_.selectedModuleID(); });
    if (!namesChainSlot)
        chainPanel_.setSelectedModuleID(plugins.front()->id());
    chainPanel_.setAddPluginSelected(false);
}

bool KeyboardNavigation::moveInRenders(ArrowKey key)
{
    const RenderColumns::Columns& columns = renderColumns_.columns();
    // Without a selected render in the columns there is no row to move from: Left and Up still
    // leave the panel, while Down and Right report the key as not used.
    const std::optional<Position> position = positionOf(columns, renderColumns_.selectedSoundID());
    if (!position) {
        switch (key) {
        case ArrowKey::left: focusEffectChain(); return true;
        case ArrowKey::up: focusSource(); return true;
        case ArrowKey::down:
        case ArrowKey::right: return false;
        }
        return false;
    }
    const auto [column, row] = *position;
    // A multi-selection collapses to the render the arrows move from.
    renderColumns_.setSelectedSoundIDs({ *renderColumns_.selectedSoundID() });
    // The row of the same height in a neighbouring column, or its last row.
    const auto moveToColumn = [this, &columns, row = row](size_t target) {
        // The test for an empty column must come first, as size() - 1 would wrap round to a huge
        // number at zero. From row 4 into a column of three renders, min(4, 2) gives row 2, its
        // last. An empty neighbour is not skipped: the selection stays, and the key still counts
        // as taken.
        if (!columns[target].empty())
            selectRender(target, std::min(row, columns[target].size() - 1));
    };
    switch (key) {
    case ArrowKey::up:
        if (row > 0)
            selectRender(column, row - 1);
        else
            focusSource();
        break;
    case ArrowKey::down:
        // Written as row + 1 < size and not as row < size - 1, to keep clear of unsigned
        // subtraction. At the last render nothing moves or plays, though a multi-selection has
        // already been collapsed above.
        if (row + 1 < columns[column].size())
            selectRender(column, row + 1);
        break;
    case ArrowKey::left:
        if (column > 0)
            moveToColumn(column - 1);
        else
            focusEffectChain();
        break;
    case ArrowKey::right:
        if (column + 1 < columns.size())
            moveToColumn(column + 1);
        break;
    }
    return true;
}

bool KeyboardNavigation::moveInEffectChain(ArrowKey key)
{
    // A copy of the slot list, so the iterators and indexes below stay valid whatever the calls to
    // the panels set off.
    const ModuleStore::Slots plugins = moduleStore_.plugins();
    if (plugins.empty() && !chainPanel_.isAddPluginSelected())
        return false;

    // Left and Right act alike from a slot and from the "Add Plugin" row.
    if (key == ArrowKey::left || key == ArrowKey::right) {
        // The focus moves when there is at least one column; the render selection is left as it
        // is. Left does nothing here but is still taken.
        if (key == ArrowKey::right && !renderColumns_.columns().empty())
            focus_.setPanel(FocusedPanel::renders);
        return true;
    }

    if (chainPanel_.isAddPluginSelected()) {
        // The row lies below the last slot, so Up goes to that slot, or straight to the source
        // panel when the chain is empty. Down has nowhere to go.
        if (key == ArrowKey::up && plugins.empty()) {
            focusSource();
        } else if (key == ArrowKey::up) {
            chainPanel_.setAddPluginSelected(false);
            chainPanel_.setSelectedModuleID(plugins.back()->id());
        }
        return true;
    }

    const auto selected = std::find_if(plugins.begin(), plugins.end(),
        [this](const auto& slot) { return chainPanel_.selectedModuleID() && slot->id() == *chainPanel_.selectedModuleID(); });
    // The id names no slot of the chain, for instance when it is the instrument's. Up and Down
    // then both just put the cursor on the first slot.
    if (selected == plugins.end()) {
        chainPanel_.setSelectedModuleID(plugins.front()->id());
        return true;
    }
    // Signed numbers, because `here` - 1 is worked out below. The count is at least one: an empty
    // chain has already been dealt with by the returns above.
    const std::ptrdiff_t count = std::ssize(plugins);
    const std::ptrdiff_t here = selected - plugins.begin();
    // Down from the last slot passes the cursor to the "Add Plugin" row, and the id is cleared so
    // that no slot seems selected along with it.
    if (key == ArrowKey::down && here == count - 1) {
        chainPanel_.setSelectedModuleID(std::nullopt);
        chainPanel_.setAddPluginSelected(true);
    } else if (key == ArrowKey::up && here == 0) {
        focusSource();
    } else {
        // Both ends were handled above, so this is a step inside the chain: with three slots, Down
        // from index 1 gives 2 and Up gives 0.
        const std::ptrdiff_t next = std::clamp(here + (key == ArrowKey::up ? -1 : 1), std::ptrdiff_t { 0 }, count - 1);
        chainPanel_.setSelectedModuleID(plugins[static_cast<size_t>(next)]->id());
    }
    return true;
}

// ---- The actions

bool KeyboardNavigation::arrowKey(ArrowKey key)
{
    // Keys without a meaning in the browser or the source panel, such as Left, are still answered
    // with true, so they are not passed on as unused.
    switch (focus_.panel()) {
    case FocusedPanel::renders:
        return moveInRenders(key);
    case FocusedPanel::effectChain:
        return moveInEffectChain(key);
    case FocusedPanel::browser:
        if (key == ArrowKey::up || key == ArrowKey::down)
            sourcePanel_.browser().moveSelection(key == ArrowKey::up ? -1 : 1);
        else if (key == ArrowKey::right)
            focusRenders();
        return true;
    case FocusedPanel::source:
        if (key == ArrowKey::down)
            focusEffectChainTop();
        else if (key == ArrowKey::right)
            focusRenders();
        return true;
    }
    return false;
}

bool KeyboardNavigation::enterKey()
{
    const auto openEditor = [](PluginModuleInstance& slot) {
        if (!slot.isEditorWindowOpen())
            slot.openEditorWindow();
    };
    switch (focus_.panel()) {
    case FocusedPanel::renders:
        // A run already going on refuses the key, as does a missing selection.
        if (!renderColumns_.selectedSoundID() || runState_.isEvolving())
            return false;
        evolveSession_.evolve();
        return true;
    case FocusedPanel::effectChain:
        if (chainPanel_.isAddPluginSelected()) {
            // The slot is added first and then given to the picker as its target, so the picker
            // fills a slot that is already in the chain.
            chainPanel_.setPluginPickerTarget(moduleStore_.addSlot());
        } else if (const std::shared_ptr<PluginModuleInstance> slot = chainPanel_.selectedSlot()) {
            openEditor(*slot);
        }
        return true;
    case FocusedPanel::browser:
        return sourcePanel_.browser().activateSelection();
    case FocusedPanel::source:
        switch (sourcePanel_.sourceMode()) {
        case SourceMode::sample:
            return false;
        case SourceMode::instrument:
            // Without a plugin the instrument has no window to open, so Return offers the choice
            // of one instead. With one, it is selected before its window opens.
            if (!sourcePanel_.instrument()->descriptor()) {
                sourcePanel_.setShowInstrumentPicker(true);
            } else {
                chainPanel_.setSelectedModuleID(sourcePanel_.instrument()->id());
                openEditor(*sourcePanel_.instrument());
            }
            return true;
        case SourceMode::browser:
            return sourcePanel_.browser().activateSelection();
        }
    }
    return false;
}

bool KeyboardNavigation::evolveKey()
{
    // Asked before the panels are looked at, so E starts nothing anywhere while a run cannot
    // begin.
    if (!evolveSession_.canStartRun())
        return false;
    switch (focus_.panel()) {
    case FocusedPanel::renders:
        // Evolve Creature's rule and run.
        if (!commands_.canRun(CommandID::evolveCreature))
            return false;
        commands_.run(CommandID::evolveCreature);
        return true;
    case FocusedPanel::effectChain:
        // The Evolve button's.
        if (!commands_.canRun(CommandID::evolve))
            return false;
        commands_.run(CommandID::evolve);
        return true;
    case FocusedPanel::browser: {
        const std::vector<FileBrowserModel::Entry>& entries = sourcePanel_.browser().entries();
        // The entry is looked up by its URL because its kind is needed as well. With no selection
        // the comparison matches nothing, and the key is refused.
        const auto selected = std::find_if(entries.begin(), entries.end(),
            [this](const FileBrowserModel::Entry& entry) { return sourcePanel_.browser().selection() == entry.url; });
        // Folders and documents are opened by Return, never by E.
        if (selected == entries.end() || selected->kind != FileBrowserModel::Kind::audio)
            return false;
        evolveSession_.activateBrowserEntry(*selected);
        return true;
    }
    case FocusedPanel::source: {
        // A sample needs a loaded source and an instrument needs a plugin. What the other mode
        // holds does not count.
        const bool canEvolve = (sourcePanel_.sourceMode() == SourceMode::sample && sourcePanel_.hasSource())
            || (sourcePanel_.sourceMode() == SourceMode::instrument && sourcePanel_.instrument()->descriptor());
        if (!canEvolve)
            return false;
        evolveSession_.evolveSource();
        return true;
    }
    }
    return false;
}

bool KeyboardNavigation::switchSourceTab(int step)
{
    if (focus_.panel() != FocusedPanel::source && focus_.panel() != FocusedPanel::browser)
        return false;
    const auto count = static_cast<int>(allSourceModes.size());
    const auto here = static_cast<int>(
        std::find(allSourceModes.begin(), allSourceModes.end(), sourcePanel_.sourceMode()) - allSourceModes.begin());
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // modes, a step of -1 from index 0 gives (-1 + 3) % 3 = 2, the last one. The mode must be set
    // before focusSource(), which reads it to choose the panel.
    sourcePanel_.setSourceMode(allSourceModes[static_cast<size_t>(((here + step) % count + count) % count)]);
    focusSource();
    return true;
}

bool KeyboardNavigation::selectColumn(int column)
{
    const RenderColumns::Columns& columns = renderColumns_.columns();
    // The column counts from zero. A negative number is refused before the cast, which would turn
    // it into a huge index.
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return false;
    const std::vector<SoundItem>& renders = columns[static_cast<size_t>(column)];
    if (renders.empty())
        return false;
    // Back to the render that was selected in the column.
    const auto selected = std::find_if(renders.begin(), renders.end(), [this](const SoundItem& render) {
        // Both the multi-selection and the single selected id count. With several renders selected
        // in this column the topmost wins, and with none the row falls back to 0.
        return renderColumns_.selectedSoundIDs().contains(render.id) || renderColumns_.selectedSoundID() == render.id;
    });
    const size_t row = selected == renders.end() ? 0 : static_cast<size_t>(selected - renders.begin());
    focus_.setPanel(FocusedPanel::renders);
    selectRender(static_cast<size_t>(column), row);
    return true;
}

// The deviation runs from 0 to 1, so a step of 0.1 is ten per cent. Rounding at each step keeps
// small floating-point errors from adding up while a key is held. From 0.95 a step of 0.1 gives
// 1.05, which is cut to 1. At a limit the key is still taken.
bool KeyboardNavigation::adjustDeviation(double step)
{
    // Whole per cents: std::round takes halves away from zero.
    evolveSession_.setDeviation(std::clamp(std::round((evolveSession_.deviation() + step) * 100) / 100, 0.0, 1.0));
    return true;
}

bool KeyboardNavigation::commandArrowKey(ArrowKey key)
{
    if (focus_.panel() != FocusedPanel::browser || sourcePanel_.sourceMode() != SourceMode::browser)
        return false;
    if (key == ArrowKey::up) {
        sourcePanel_.browser().goUp();
        return true;
    }
    // Left and Right end at the first test, so nothing is opened for them; for Down the answer is
    // that of the browser.
    return key == ArrowKey::down && sourcePanel_.browser().activateSelection();
}

bool KeyboardNavigation::spaceKey()
{
    // The order of the tests decides what Space means: the sample when the source panel has the
    // focus, then the selected sound file, then stopping whatever plays, and last the selected
    // render.
    if (focus_.panel() == FocusedPanel::source && sourcePanel_.sourceMode() == SourceMode::sample && sourcePanel_.source()) {
        if (sourcePanel_.isOriginalPlaying())
            evolveSession_.stopPlayback();
        else
            evolveSession_.playOriginal();
        return true;
    }
    if (focus_.panel() == FocusedPanel::browser && sourcePanel_.sourceMode() == SourceMode::browser) {
        // Comes before the test for a playing sound, so in the browser Space starts the file again
        // and does not stop it. A selection that is not a sound falls through to the tests below.
        if (const std::optional<QString> file = sourcePanel_.browserAudioSelection()) {
            sourcePanel_.previewBrowserFile(*file);
            return true;
        }
    }
    if (audioEngine_.currentlyPlayingID()) {
        evolveSession_.stopPlayback();
        return true;
    }
    const RenderColumns::Columns& columns = renderColumns_.columns();
    // Looked up in the columns and not taken from the id alone, so an id whose render has gone
    // plays nothing and leaves the key unused.
    if (const std::optional<Position> position = positionOf(columns, renderColumns_.selectedSoundID())) {
        evolveSession_.playSound(columns[position->first][position->second]);
        return true;
    }
    return false;
}

bool KeyboardNavigation::selectColumnRenders()
{
    // No column means there is no selected render to tell which one is meant. The selection grows
    // to the whole column without playing anything.
    const std::optional<std::vector<SoundItem>> column = renderColumns_.selectedColumnRenders();
    if (!column)
        return false;
    std::set<QUuid> ids;
    for (const SoundItem& render : *column)
        ids.insert(render.id);
    renderColumns_.setSelectedSoundIDs(std::move(ids));
    focus_.setPanel(FocusedPanel::renders);
    return true;
}

bool KeyboardNavigation::addPluginSlot()
{
    // Works from any panel, so the focus has to follow to the chain, where the new slot is.
    chainPanel_.setPluginPickerTarget(moduleStore_.addSlot());
    focus_.setPanel(FocusedPanel::effectChain);
    return true;
}

bool KeyboardNavigation::closePluginWindow()
{
    // The order sets which window goes first: the selected slot's, then those of the chain from
    // the top, then the instrument's. One press closes one window. The selected slot may be listed
    // twice, which does no harm because the loop returns at the first open window. The shared
    // pointers keep the slots alive during the closing.
    std::vector<std::shared_ptr<PluginModuleInstance>> candidates;
    if (std::shared_ptr<PluginModuleInstance> selected = chainPanel_.selectedSlot())
        candidates.push_back(std::move(selected));
    const ModuleStore::Slots& plugins = moduleStore_.plugins();
    candidates.insert(candidates.end(), plugins.begin(), plugins.end());
    candidates.push_back(sourcePanel_.instrument());
    for (const std::shared_ptr<PluginModuleInstance>& slot : candidates) {
        if (!slot->isEditorWindowOpen())
            continue;
        // An Audio Unit's window is only hidden; clearing the flag stops its editor audio.
        if (slot->isAudioUnit())
            slot->setEditorWindowOpen(false);
        else
            slot->closeEditorWindow(true);
        return true;
    }
    return false;
}

bool KeyboardNavigation::toggleSlotEnabled()
{
    // The "Add Plugin" row is no slot, so the flag is tested before the selected slot is asked
    // for. A slot without a plugin is refused as well.
    if (focus_.panel() != FocusedPanel::effectChain || chainPanel_.isAddPluginSelected())
        return false;
    const std::shared_ptr<PluginModuleInstance> slot = chainPanel_.selectedSlot();
    if (!slot || !slot->descriptor())
        return false;
    // The slot calls its chain-change action on every assignment.
    slot->setEnabled(!slot->isEnabled());
    return true;
}
