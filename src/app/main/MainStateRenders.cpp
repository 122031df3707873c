// MainState: Restore Starting Point and the question before renders are discarded.

#include "app/main/MainState.h"

#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

void MainState::restoreStartingPoint()
{
    if (!startingPoint_ || isEvolving_)
        return;
    startingPoint_->apply(moduleStore_->plugins(), *sourcePanel_->samplerPitch(), *sourcePanel_->instrument());
}

bool MainState::confirmDiscardUnexportedRenders()
{
    return !hooks_.confirmDiscardUnexportedRenders || hooks_.confirmDiscardUnexportedRenders();
}
