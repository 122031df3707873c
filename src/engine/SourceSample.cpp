/*
 * Turns audio and a name into a loaded source with everything its panel draws. Both ways in end in
 * make, which works out title, duration and waveform once from its arguments; replacing the buffer
 * afterwards leaves those values as they were.
 */
#include "engine/SourceSample.h"

#include "core/AppSettings.h"


#include <algorithm>
#include <cmath>

namespace {

QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count, so ".wav" keeps its whole name instead of becoming empty;
    // "kick.01.wav" gives "kick.01".
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

SourceSample SourceSample::make(AudioBufferPtr buffer, const QString& fileName, std::optional<QString> fileURL)
{
    SourceSample source;
    source.sound.plainTitle = withoutExtension(fileName);
    source.sound.rootTitle = source.sound.plainTitle;
    source.sound.buffer = std::move(buffer);
    source.fileName = fileName;
    source.fileURL = std::move(fileURL);
    if (source.sound.buffer) {
        source.duration = source.sound.buffer->durationSeconds();
        source.waveform = waveformPeaks(source.sound.buffer.get(), waveformBucketCount);
    }
    return source;
}

std::optional<SourceSample> SourceSample::fromRender(const SoundItem& render)
{
    if (!render.buffer)
        return std::nullopt;
    // make strips this extension again at the last dot, so a title like "2.3.1.snare" keeps its
    // own dots.
    const QString extension = AppSettings::exportFormat() == ExportFormat::wav ? QStringLiteral("wav") : QStringLiteral("aif");
    return make(render.buffer, render.title() + QLatin1Char('.') + extension, std::nullopt);
}

QString SourceSample::durationText() const
{
    // Rounding comes before the split, so 59.6 seconds shows as "1:00", not "0:60".
    const long long seconds = std::llround(duration);
    return QString::asprintf("%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

std::vector<float> SourceSample::waveformPeaks(const AudioBuffer* buffer, int bucketCount)
{
    if (!buffer || buffer->frameLength() <= 0 || bucketCount <= 0)
        return {};
    const int64_t frames = buffer->frameLength();
    std::vector<float> peaks(static_cast<size_t>(bucketCount), 0.0f);
    for (int64_t bucket = 0; bucket < bucketCount; ++bucket) {
        const int64_t first = frames * bucket / bucketCount;
        // 1000 frames in 300 buckets: bucket 1 covers frames 3 to 5. With fewer frames than
        // buckets, first + 1 still gives each bucket one frame, shared with its neighbours.
        const int64_t end = std::min(frames, std::max(first + 1, frames * (bucket + 1) / bucketCount));
        float peak = 0;
        for (int channel = 0; channel < buffer->channelCount(); ++channel) {
            const float* samples = buffer->channel(channel);
            for (int64_t frame = first; frame < end; ++frame)
                peak = std::max(peak, std::fabs(samples[frame]));
        }
        peaks[static_cast<size_t>(bucket)] = peak;
    }
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    // Silence skips the scaling, which would divide by zero.
    if (loudest > 0) {
        for (float& peak : peaks)
            peak /= loudest;
    }
    return peaks;
}
