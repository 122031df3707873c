#pragma once

#include "hosting/EditorAudioThread.h"
#include "hosting/VST3PluginBackend.h"

// Lets the chain's backend factory make VST3 backends: registers the maker for
// descriptors whose source is a VST3 class in a bundle, which loads the bundle
// and makes the editor instance off the main thread. The application calls it
// once at start-up; `editorAudio` keeps the backends' editor instances processing
// and must outlive every backend. A load that has not returned after
// `loadTimeoutSeconds` (tests shorten it) fails with the check's reason for a
// time-out, and the loading threads take another thread in place of the one it
// holds. Main thread.
void registerVST3BackendMaker(EditorAudioThread& editorAudio = EditorAudioThread::shared(),
    double loadTimeoutSeconds = VST3PluginBackend::Environment {}.loadTimeoutSeconds);
