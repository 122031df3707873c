#pragma once

#include "core/AudioBuffer.h"
#include "engine/SoundItem.h"

#include <QString>

#include <optional>
#include <vector>

// The loaded sample source with what its panel shows. A value.
struct SourceSample {
    static constexpr int waveformBucketCount = 300;

    SoundItem sound;
    QString fileName; // with its extension
    std::optional<QString> fileURL; // file path; absent when it came from a render
    double duration = 0; // seconds; 0 when the rate is not positive
    std::vector<float> waveform; // peaks 0…1 for the drawing

    // A source for audio read from a file (or made otherwise) under a file
    // name: a fresh sample sound titled by the name without its extension.
    static SourceSample make(AudioBufferPtr buffer, const QString& fileName, std::optional<QString> fileURL);

    // A source from a render dropped on the sample panel: named after its title
    // and the export format's extension, sharing its buffer. Nothing when the
    // render has no audio. Numbers and DNA do not carry over.
    static std::optional<SourceSample> fromRender(const SoundItem& render);

    // The duration rounded to whole seconds as "m:ss".
    QString durationText() const;

    // Peaks of `bucketCount` stretches of the buffer over all channels, scaled
    // so the loudest is 1 (all 0 for silence). Empty without frames, channels
    // or buckets. Safe on any thread.
    static std::vector<float> waveformPeaks(const AudioBuffer* buffer, int bucketCount);
};
