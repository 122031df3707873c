/*
 * Each setter passes its flag and the new value to setIfChanged and emits that flag's own signal
 * only when the answer is true, so repeating a value notifies nobody.
 */
#include "app/evolve/EvolveMenu.h"

#include "core/SetIfChanged.h"

void EvolveMenu::setCanEvolve(bool can)
{
    // The flag is updated before the signal, so a connected slot already reads the new value.
    if (setIfChanged(canEvolve_, can))
        emit canEvolveChanged();
}

void EvolveMenu::setCanEvolveCreature(bool can)
{
    if (setIfChanged(canEvolveCreature_, can))
        emit canEvolveCreatureChanged();
}

void EvolveMenu::setCanReset(bool can)
{
    if (setIfChanged(canReset_, can))
        emit canResetChanged();
}

void EvolveMenu::setCanRestoreStartingPoint(bool can)
{
    if (setIfChanged(canRestoreStartingPoint_, can))
        emit canRestoreStartingPointChanged();
}

void EvolveMenu::setCanPreview(bool can)
{
    if (setIfChanged(canPreview_, can))
        emit canPreviewChanged();
}

void EvolveMenu::setCanPreviewCreature(bool can)
{
    if (setIfChanged(canPreviewCreature_, can))
        emit canPreviewCreatureChanged();
}
