#pragma once

#include "core/AudioBuffer.h"

// The buffer played backwards: a new buffer of the input's shape whose frame j is
// the input's frame n − 1 − j. The input itself when it has no channels or no buffer
// can be made. Called on a render thread.
AudioBufferPtr reverseBuffer(const AudioBufferPtr& input);
