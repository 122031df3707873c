#pragma once

#include <chrono>
#include <functional>

// The end of a quit that cannot be held up. Once the user's work is kept (the
// document saved or discarded, the slots shut down, preferences and plug-in
// records written), what is left of a quit is teardown, and a plug-in thread
// that never returns (a hung render or load that the teardown waits for)
// must not keep the process alive. Plug-in libraries are never unloaded, so
// ending the process under such a thread is safe.
class ExitDeadline {
public:
    static constexpr std::chrono::milliseconds quitLimit { 2000 };

    // Ends the process with `status` once `limit` has passed, unless it has
    // ended by itself before; `lastAct` runs on the deadline's own thread just
    // before (the restart that main would have started). Only the first call
    // counts. Any thread.
    static void arm(std::chrono::milliseconds limit = quitLimit, std::function<void()> lastAct = {}, int status = 0);
};
