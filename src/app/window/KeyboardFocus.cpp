/*
 * Moves the keyboard between panels; setting the current panel again emits nothing.
 */
#include "app/window/KeyboardFocus.h"

#include "core/SetIfChanged.h"

void KeyboardFocus::setPanel(FocusedPanel panel)
{
    if (setIfChanged(panel_, panel))
        emit changed();
}
