#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

// Where renders run, and the window's other long work. Every render of the
// program (the evolution inputs, each plug-in or module pass of the chain,
// post-processing and the plug-in hosts) runs on this one pool, and so do the
// exports, reading a sample, writing and digesting a project document and
// letting go of large values; never on Qt's global pool, which Qt's own work
// shares.
// It has one thread per processor core (QThread::idealThreadCount()), one fewer
// on a machine of many cores; when the application object goes away it waits
// for the renders still running.
//
// Render threads stand behind the window's thread: each one puts itself into a
// lower scheduling class before its first render, so a waking main thread takes
// a core from a render at once instead of waiting for its turn.
class RenderThreadPool {
public:
    // Where render threads stand among the machine's threads.
    enum class ThreadClass {
        normal, // as every other thread
        batch, // SCHED_BATCH: never preempts on waking, same share of the processor
        lowered, // SCHED_BATCH at nice 10: a tenth of a normal thread's share when both want a core
        idle, // SCHED_IDLE: only what other threads leave
    };

    // Any thread.
    static QThreadPool& shared();

    // A render given up because its plug-in stopped answering keeps its thread:
    // the pool runs one thread more in its place, so that it keeps its size. Any
    // thread.
    static void replaceStuckThread();
    // The thread of a render given up has come back (called on it, as its
    // render ends): the pool goes back to its size. Any thread.
    static void stuckThreadReturned();

    // Puts the calling thread into the render threads' class, once per thread.
    // Every task of the pool calls it first, so any thread the pool makes, now or
    // later, renders in that class. The application's main thread is left alone:
    // it runs a task itself when it waits for the future of one not yet started.
    static void enterRenderThread();

    // The class threads put themselves into from now on; a thread already in a
    // class stays there (a thread cannot raise its own priority again). Set
    // before the first render; for benchmarks comparing the classes.
    static void setThreadClass(ThreadClass threadClass);
    static ThreadClass threadClass();

    // The pool's size for a machine of `cores` cores.
    static int threadCountFor(int cores);

    // Runs `function(arguments...)` on a thread of the pool and hands back its
    // future. Any thread; the function is called on a render thread.
    // In a coroutine, make the future in a statement of its own and then
    // co_await it: g++ 12 destroys a capturing lambda written inside the
    // co_await expression twice, releasing what it captured once too often.
    template <typename Function, typename... Arguments>
    static auto run(Function&& function, Arguments&&... arguments)
    {
        return QtConcurrent::run(
            &shared(),
            [function = std::decay_t<Function>(std::forward<Function>(function))](
                std::decay_t<Arguments>... values) mutable {
                enterRenderThread();
                return std::invoke(std::move(function), std::move(values)...);
            },
            std::forward<Arguments>(arguments)...);
    }

    // Lets go of `value` on a thread of the pool: handing a few hundred
    // megabytes back to the system holds the thread that does it for tens of
    // milliseconds. Any thread.
    template <typename T>
    static void release(T value)
    {
        run([held = std::move(value)]() mutable { T released = std::move(held); });
    }
};
