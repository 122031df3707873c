#pragma once

// A lost display (the X server gone at a logout, or ended) ends the process
// from whichever X connection notices it first: Qt's own, where Qt calls exit()
// from its event loop, or a plug-in editor's, where Xlib's I/O error handler
// ends the process from inside the editor's call. `beforeEnd` runs first in the
// second case, on the thread that noticed, before the handler Qt installed
// (which ends the process) runs as before. Call once the QApplication exists,
// so that Qt's handler is in place. Main thread.
void runBeforeEndOnLostDisplay(void (*beforeEnd)());
