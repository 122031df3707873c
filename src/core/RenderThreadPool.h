#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Where renders run. Every render of the program (the evolution inputs, each
// plug-in or module pass of the chain, post-processing and the plug-in hosts)
// runs on this one pool, never on Qt's global pool, which Qt's own work shares.
// It has one thread per processor core (QThread::idealThreadCount()); when the
// application object goes away it waits for the renders still running.
class RenderThreadPool {
public:
    // Any thread.
    static QThreadPool& shared();

    // A render given up because its plug-in stopped answering keeps its thread:
    // the pool runs one thread more in its place, so that it keeps its size. Any
    // thread.
    static void replaceStuckThread();
    // The thread of a render given up has come back (called on it, as its
    // render ends): the pool goes back to its size. Any thread.
    static void stuckThreadReturned();

    // Runs `function(arguments...)` on a thread of the pool and hands back its
    // future. Any thread; the function is called on a render thread.
    // In a coroutine, make the future in a statement of its own and then
    // co_await it: g++ 12 destroys a capturing lambda written inside the
    // co_await expression twice, releasing what it captured once too often.
    template <typename Function, typename... Arguments>
    static auto run(Function&& function, Arguments&&... arguments)
    {
        return QtConcurrent::run(&shared(), std::forward<Function>(function), std::forward<Arguments>(arguments)...);
    }
};
