// Fuzz target for readAudioFile: each input is handed to it as a whole file.
// Built with libFuzzer by fuzz/build.sh; the normal test suite replays
// fuzz/corpus/audio/ through the same entry point.

#include "engine/AudioFileError.h"
#include "engine/AudioFileImport.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An in-memory file, opened by path like any file the user picks.
    const int fd = memfd_create("audio-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    for (size_t written = 0; written < size;) {
        const ssize_t result = ::write(fd, data + written, size - written);
        if (result <= 0)
            std::abort();
        written += static_cast<size_t>(result);
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    // The longest cap the application passes.
    try {
        const AudioBufferPtr buffer = readAudioFile(path, 120.0);
        if (!buffer || buffer->channelCount() < 1 || buffer->channelCount() > 64 || buffer->sampleRate() < 1
            || buffer->sampleRate() > 768000 || buffer->frameLength() != buffer->frameCapacity()
            || buffer->frameLength() > static_cast<int64_t>(std::ceil(120.0 * buffer->sampleRate())))
            std::abort();
        // Touch every sample so a short or stale buffer shows up under the
        // sanitizers; none may be NaN or infinite.
        for (int c = 0; c < buffer->channelCount(); ++c) {
            for (int64_t i = 0; i < buffer->frameLength(); ++i) {
                if (!std::isfinite(buffer->channel(c)[i]))
                    std::abort();
            }
        }
    } catch (const AudioFileError&) {
    }
    ::close(fd);
    return 0;
}
