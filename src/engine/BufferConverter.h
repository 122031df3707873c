#pragma once

#include "core/AudioBuffer.h"
#include "engine/BufferConversion.h"

#include <memory>
#include <vector>

struct soxr;

// convertBuffer a block at a time: the same conversion, written into a buffer
// made up front, so that its first frames can be used while the rest is still
// being converted. What it writes is convertBuffer's result sample for sample,
// however the source is cut into blocks.
//
// One thread at a time; it may be handed from one thread to another.
class BufferConverter {
public:
    BufferConverter(AudioBufferPtr source, const AudioFormat& target);
    ~BufferConverter();

    BufferConverter(const BufferConverter&) = delete;
    BufferConverter& operator=(const BufferConverter&) = delete;

    // What convertBuffer hands back without converting: the source itself when
    // it already has the target's format or cannot be converted; none when
    // there is something to convert.
    AudioBufferPtr unconverted() const { return output_ ? nullptr : source_; }

    // The buffer being written (none when nothing is converted). Its frame
    // length is set once the conversion is done; until then convertedFrames
    // says how much of it is written.
    const AudioBufferPtr& output() const { return output_; }
    int64_t convertedFrames() const { return converted_; }
    // How long the result is: exact once done, an estimate to the frame before.
    int64_t expectedFrames() const;
    bool isDone() const { return done_; }

    // Converts the next `sourceFrames` frames of the source (fewer at its end;
    // the step that reaches the end also writes what the resampler still
    // holds). False when the resampler fails: the conversion is then done with
    // what it has written.
    bool convertNext(int64_t sourceFrames);

private:
    // Where each target channel's next `frames` frames come from, at the
    // source's rate.
    void gatherSources(int64_t frames);
    bool resample(int64_t frames);
    bool flush();

    AudioBufferPtr source_;
    AudioFormat target_;
    AudioBufferPtr output_;
    soxr* resampler_ = nullptr; // none at the same rate
    int64_t consumed_ = 0; // source frames taken so far
    int64_t converted_ = 0;
    bool done_ = false;
    std::vector<const float*> sources_;
    std::vector<float> mixed_;
    std::vector<float> silence_;
};
