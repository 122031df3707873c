#pragma once

#include "hosting/EditorAudioThread.h"

// Lets the chain's backend factory make VST3 backends: registers the maker for
// descriptors whose source is a VST3 class in a bundle, which loads the bundle
// and makes the editor instance off the main thread. The application calls it
// once at start-up; `editorAudio` keeps the backends' editor instances processing
// and must outlive every backend. Main thread.
void registerVST3BackendMaker(EditorAudioThread& editorAudio = EditorAudioThread::shared());
