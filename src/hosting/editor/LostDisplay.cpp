/*
 * Puts a handler in front of Xlib's process-wide I/O error handler, so that a callback runs before
 * the handler it replaced.
 */
#include "hosting/editor/LostDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace {

void (*runBeforeEnd)() = nullptr;
XIOErrorHandler earlierHandler = nullptr;

int lostDisplay(Display* display)
{
    if (runBeforeEnd)
        runBeforeEnd();
    if (earlierHandler)
        return earlierHandler(display);
    std::exit(1);
}

} // namespace

void runBeforeEndOnLostDisplay(void (*beforeEnd)())
{
    runBeforeEnd = beforeEnd;
    // Xlib keeps one handler for every connection of the process.
    const XIOErrorHandler replaced = XSetIOErrorHandler(lostDisplay);
    // On a second call Xlib returns lostDisplay itself; keeping that would make it call itself
    // endlessly.
    if (replaced != lostDisplay)
        earlierHandler = replaced;
}
