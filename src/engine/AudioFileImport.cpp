#include "engine/AudioFileImport.h"

#include "engine/AudioFileError.h"

#include <QFile>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int maximumSampleRate = 768000;
constexpr int maximumChannels = 64;
constexpr int64_t maximumFrames = (int64_t { 1 } << 32) - 1;
// Frames read per call, and the step in which the read samples grow.
constexpr int64_t chunkFrames = 4096;

// Closed after the SNDFILE that reads it (declared before it).
struct FileDescriptor {
    explicit FileDescriptor(int descriptor)
        : value(descriptor)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (value >= 0)
            ::close(value);
    }
    const int value;
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

AudioFileError corrupt(const std::string& what)
{
    return AudioFileError(AudioFileError::Kind::corruptFile, "The file isn't in the correct format: " + what);
}

} // namespace

AudioBufferPtr readAudioFile(const QString& path, double maxSeconds)
{
    // Opened without blocking and checked before libsndfile sees it: opening a
    // FIFO for reading would wait for a writer for ever, and a device or a
    // folder is no sound file either. (O_NONBLOCK changes nothing for reading
    // a regular file.)
    const FileDescriptor descriptor { ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    if (descriptor.value < 0)
        throw AudioFileError(AudioFileError::Kind::cannotOpen, std::generic_category().message(errno));
    struct stat status {};
    if (::fstat(descriptor.value, &status) != 0 || !S_ISREG(status.st_mode))
        throw AudioFileError(AudioFileError::Kind::cannotOpen, "The file is not a regular file.");

    SF_INFO info {};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_fd(descriptor.value, SFM_READ, &info, SF_FALSE));
    if (!file)
        throw AudioFileError(AudioFileError::Kind::cannotOpen, sf_strerror(nullptr), sf_error(nullptr));

    if (info.samplerate < 1 || info.samplerate > maximumSampleRate)
        throw corrupt("sample rate " + std::to_string(info.samplerate) + " Hz");
    if (info.channels < 1 || info.channels > maximumChannels)
        throw corrupt(std::to_string(info.channels) + " channels");
    if (info.frames < 0)
        throw corrupt("negative length");
    if (!(std::isfinite(maxSeconds) && maxSeconds > 0))
        throw AudioFileError(AudioFileError::Kind::cannotRead, "The length cap is not a positive number of seconds.");

    const double sampleRate = info.samplerate;
    const double cappedFrames = std::trunc(maxSeconds * sampleRate);
    const int64_t maxFrames = cappedFrames >= static_cast<double>(maximumFrames) ? maximumFrames : static_cast<int64_t>(cappedFrames);
    const int64_t count = std::min<int64_t>(info.frames, maxFrames);
    const int channels = info.channels;
    if (count > maximumFrames || count > audioFileReadBudgetSamples / channels)
        throw corrupt(std::to_string(count) + " frames of " + std::to_string(channels) + " channels");

    // The header's length is only an upper bound: room is made for the frames
    // as they arrive, so a tiny file claiming hours costs nothing.
    std::vector<std::vector<float>> chunks;
    int64_t framesRead = 0;
    try {
        while (framesRead < count) {
            const int64_t wanted = std::min(chunkFrames, count - framesRead);
            std::vector<float> interleaved(static_cast<size_t>(wanted * channels));
            const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), wanted);
            const int error = sf_error(file.get());
            if (error != SF_ERR_NO_ERROR)
                throw AudioFileError(AudioFileError::Kind::cannotRead, sf_strerror(file.get()), error);
            if (read <= 0)
                break;
            interleaved.resize(static_cast<size_t>(read * channels));
            chunks.push_back(std::move(interleaved));
            framesRead += read;
            // Fewer frames than the header promised: keep what is there.
            if (read < wanted)
                break;
        }
    } catch (const std::bad_alloc&) {
        throw corrupt("no room for " + std::to_string(count) + " frames");
    }

    AudioBufferPtr buffer;
    try {
        buffer = AudioBuffer::make(channels, framesRead, sampleRate);
    } catch (const std::bad_alloc&) {
        throw corrupt("no room for " + std::to_string(framesRead) + " frames");
    }
    int64_t first = 0;
    for (const std::vector<float>& interleaved : chunks) {
        const auto frames = static_cast<int64_t>(interleaved.size()) / channels;
        for (int c = 0; c < channels; ++c) {
            float* samples = buffer->channel(c) + first;
            for (int64_t i = 0; i < frames; ++i) {
                const float sample = interleaved[static_cast<size_t>(i * channels + c)];
                // NaN or infinity would poison every step after the read.
                samples[i] = std::isfinite(sample) ? sample : 0.0f;
            }
        }
        first += frames;
    }

    if (info.frames > maxFrames) {
        // Cut: fade the last 10 ms from full level down to 1/n.
        const int64_t length = buffer->frameLength();
        const int64_t fadeFrames = std::min(length, static_cast<int64_t>(std::floor(0.01 * sampleRate)));
        for (int c = 0; c < channels; ++c) {
            float* samples = buffer->channel(c);
            for (int64_t j = 0; j < fadeFrames; ++j)
                samples[length - fadeFrames + j] *= 1.0f - static_cast<float>(j) / static_cast<float>(fadeFrames);
        }
    }
    return buffer;
}

const std::set<QString>& supportedAudioExtensions()
{
    static const std::set<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff") };
    return extensions;
}
