#include "engine/AudioFileImport.h"

#include "engine/AudioFileError.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int maximumSampleRate = 768000;
constexpr int maximumChannels = 64;
constexpr int64_t maximumFrames = (int64_t { 1 } << 32) - 1;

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
    SF_INFO info {};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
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

    AudioBufferPtr buffer;
    try {
        buffer = AudioBuffer::make(channels, count, sampleRate);
    } catch (const std::bad_alloc&) {
        throw corrupt("no room for " + std::to_string(count) + " frames");
    }

    constexpr int64_t chunkFrames = 4096;
    std::vector<float> interleaved(static_cast<size_t>(chunkFrames * channels));
    for (int64_t first = 0; first < count; first += chunkFrames) {
        const int64_t wanted = std::min(chunkFrames, count - first);
        const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), wanted);
        const int status = sf_error(file.get());
        if (status != SF_ERR_NO_ERROR)
            throw AudioFileError(AudioFileError::Kind::cannotRead, sf_strerror(file.get()), status);
        for (int c = 0; c < channels; ++c) {
            float* samples = buffer->channel(c) + first;
            for (int64_t i = 0; i < read; ++i)
                samples[i] = interleaved[static_cast<size_t>(i * channels + c)];
        }
        if (read < wanted) {
            // Fewer frames than the header promised: keep what is there.
            buffer->setFrameLength(first + std::max<sf_count_t>(read, 0));
            break;
        }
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
