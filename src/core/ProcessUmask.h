#pragma once

#include <optional>

#include <sys/types.h>

// The process's file-creation mask as it was at start, kept apart from the
// mask of the moment: a library may set the mask for a moment on one thread
// (the sound server's client library makes its folders private that way), and
// two such pairs on two threads can leave the narrower mask for good. Files
// and folders the user keeps (documents, preferences, exports) get their modes
// from the start mask, set explicitly after they are made.
namespace ProcessUmask {

// Keeps the mask of now as the start mask. main() calls it before any thread
// starts; tests call it again to pretend another start.
void rememberAtStart();

// The start mask; when never remembered, the mask of now.
mode_t atStart();

// The mask of now, read from the process's status without changing it;
// nothing when the status cannot be read.
std::optional<mode_t> now();

// Puts the start mask back when the mask of now differs from it. Any thread.
void restoreIfChanged();

// 0666 and 0777 less the start mask: the modes of a new file and a new folder.
mode_t newFileMode();
mode_t newFolderMode();

} // namespace ProcessUmask
