#pragma once

#include <functional>

// Whether the calling thread is the application's main thread (the thread of the
// Qt application object; with no application object, no thread is). Any thread.
bool isMainThread();

// Queues `task` to the main thread's event loop, also when called on the main
// thread, so that it never runs inside the caller (a plug-in's request is acted
// on after the plug-in's own call has returned). Without an application object
// there is no loop to queue to, and the task runs at once. Any thread.
void postToMainThread(std::function<void()> task);
