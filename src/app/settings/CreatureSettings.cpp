/*
 * Lets the result of setIfChanged decide whether listeners are told.
 */
#include "app/settings/CreatureSettings.h"

#include "core/SetIfChanged.h"

void CreatureSettings::setCanRandomize(bool can)
{
    if (setIfChanged(canRandomize_, can))
        emit canRandomizeChanged();
}
