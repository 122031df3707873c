// MainState: the flags of the Evolve and export menus, the predicates they are
// made from, and the closures the menus call.

#include "app/main/MainState.h"

#include "app/evolve/EvolveMenu.h"
#include "app/export/ExportMenu.h"
#include "app/settings/CreatureSettings.h"
#include "app/source/FileBrowserModel.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <algorithm>

// Turns the live state of the evolve session, the render columns, the source panel and the
// selected chain slot into the enabled flags of the Evolve and export menus, and gives those menus
// the closures behind their entries. The two const methods compute a fresh set of flags and change
// nothing. The two sync methods push such a set into the menu objects, so a menu's flags are only
// as current as its last sync. Each install method sets its closures first and then syncs.
MainState::EvolveMenuState MainState::evolveMenuState() const
{
    const bool idle = !runState_.isEvolving();
    const bool canStart = evolveSession_->canStartRun();
    // canStart gates both ways to begin, from the source and from the selected render, and each
    // result serves its evolve flag and its preview flag alike.
    const bool fromSource = sourcePanel_->canEvolveFromSource() && canStart;
    const bool fromRender = renderColumns_->selectedSoundID().has_value() && canStart;
    EvolveMenuState state;
    state.canEvolve = fromSource;
    state.canEvolveCreature = fromRender;
    // Reset and Restore Starting Point need something to act on and no run in progress; they do
    // not depend on canStartRun().
    state.canReset = !renderColumns_->columns().empty() && idle;
    state.canPreview = fromSource;
    state.canPreviewCreature = fromRender;
    state.canRestoreStartingPoint = evolveSession_->startingPoint().has_value() && idle;
    return state;
}

MainState::ExportMenuState MainState::exportMenuState() const
{
    const bool idle = !renderExport_->isExporting();
    const std::shared_ptr<PluginModuleInstance> slot = chainPanel_->selectedSlot();
    ExportMenuState state;
    const RenderColumns::Columns& columns = renderColumns_->columns();
    const std::set<QUuid>& selected = renderColumns_->selectedSoundIDs();
    const std::optional<QUuid>& anchor = renderColumns_->selectedSoundID();
    // Counted without copying renders: this runs on every change of the columns.
    const bool anySelected = std::any_of(columns.begin(), columns.end(), [&selected](const std::vector<SoundItem>& column) {
        // A selected ID counts only while a render in the columns carries it: with a and b
        // selected and only c in the columns, the flag stays false.
        return std::any_of(
            column.begin(), column.end(), [&selected](const SoundItem& render) { return selected.contains(render.id); });
    });
    state.canExportSelected = anySelected && idle;
    // The anchor is tested before it is dereferenced, and its render must still be found in a
    // column.
    state.canExportColumn = anchor && renderColumns_->renderWithColumn(*anchor) && idle;
    state.canExportAll = !columns.empty() && idle;
    // Presets are not exports of renders: a running export leaves them alone.
    state.canExportPreset = slot && slot->presets().fileExtension().has_value();
    return state;
}

void MainState::syncEvolveMenu()
{
    const EvolveMenuState state = evolveMenuState();
    // The opposite of Reset's column test: randomizing is offered only while there are no columns.
    // It goes to the creature settings, so it is not part of EvolveMenuState.
    creatureSettings_.setCanRandomize(renderColumns_->columns().empty());
    evolveMenu_.setCanEvolve(state.canEvolve);
    evolveMenu_.setCanEvolveCreature(state.canEvolveCreature);
    evolveMenu_.setCanReset(state.canReset);
    evolveMenu_.setCanPreview(state.canPreview);
    evolveMenu_.setCanPreviewCreature(state.canPreviewCreature);
    evolveMenu_.setCanRestoreStartingPoint(state.canRestoreStartingPoint);
}

void MainState::syncExportMenu()
{
    const ExportMenuState state = exportMenuState();
    exportMenu_.setCanExportSelected(state.canExportSelected);
    exportMenu_.setCanExportColumn(state.canExportColumn);
    exportMenu_.setCanExportPreset(state.canExportPreset);
    exportMenu_.setCanExportAll(state.canExportAll);
}

void MainState::installEvolveMenuActions()
{
    evolveMenu_.evolve = guarded([](MainState& live) { live.evolveSession_->evolveSource(); });
    // The menu supplies the first two arguments; the third is fixed to false for this entry.
    evolveMenu_.preview = guarded([](MainState& live, bool fromSelectedRender, bool withoutLoops) {
        live.evolveSession_->preview(fromSelectedRender, withoutLoops, false);
    });
    evolveMenu_.evolveCreature = guarded([](MainState& live) { live.evolveSession_->evolve(); });
    evolveMenu_.reset = guarded([](MainState& live) { live.renderColumns_->resetColumns(); });
    evolveMenu_.restoreStartingPoint = guarded([](MainState& live) { live.evolveSession_->restoreStartingPoint(); });
    creatureSettings_.randomize = guarded([](MainState& live) { live.renderColumns_->randomizeCreature(); });
    syncEvolveMenu();
}

void MainState::installExportMenuActions()
{
    exportMenu_.exportSelected = guarded([](MainState& live) { live.renderExport_->exportSelected(); });
    exportMenu_.exportColumn = guarded([](MainState& live) { live.renderExport_->exportColumn(); });
    exportMenu_.exportAll = guarded([](MainState& live) { live.renderExport_->exportAll(); });
    // These three are bound through the source panel's own guarded(), so they run its methods and
    // not this object's.
    exportMenu_.importMIDI = sourcePanel_->guarded(&SourcePanelState::importMIDI);
    exportMenu_.exportMIDI = sourcePanel_->guarded(&SourcePanelState::exportMIDI);
    exportMenu_.exportPreset = sourcePanel_->guarded(&SourcePanelState::exportPreset);
    syncExportMenu();
}
