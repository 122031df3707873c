#pragma once

#include "core/AudioBuffer.h"

#include <QString>

// A sound file read on the render pool for a load or a preview.
struct SoundFileRead {
    AudioBufferPtr buffer; // none when the file could not be read
    QString error;
};
