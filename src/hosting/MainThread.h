#pragma once

// Whether the calling thread is the application's main thread (the thread of the
// Qt application object; with no application object, no thread is). Any thread.
bool isMainThread();
