#pragma once

#include "hosting/EditorAudioThread.h"

// Lets the chain's backend factory make Audio Unit backends: registers the maker
// for descriptors whose source is an Audio Unit component. The application calls
// it once at start-up; `editorAudio` keeps the backends' editor instances
// processing and must outlive every backend. Main thread.
void registerAudioUnitBackendMaker(EditorAudioThread& editorAudio = EditorAudioThread::shared());
