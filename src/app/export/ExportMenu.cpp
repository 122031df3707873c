/*
 * Each setter stores its flag before it emits, so a slot that reads the getter during the signal
 * already sees the new value, and writing the same value again emits nothing.
 */
#include "app/export/ExportMenu.h"

#include "core/SetIfChanged.h"

void ExportMenu::setCanExportSelected(bool can)
{
    if (setIfChanged(canExportSelected_, can))
        emit canExportSelectedChanged();
}

void ExportMenu::setCanExportColumn(bool can)
{
    if (setIfChanged(canExportColumn_, can))
        emit canExportColumnChanged();
}

void ExportMenu::setCanExportAll(bool can)
{
    if (setIfChanged(canExportAll_, can))
        emit canExportAllChanged();
}

void ExportMenu::setCanExportPreset(bool can)
{
    if (setIfChanged(canExportPreset_, can))
        emit canExportPresetChanged();
}
