#pragma once

#include "core/AudioBuffer.h"

#include <QString>

#include <set>

// Reads an audio file into a new buffer at the file's own sample rate and
// channel count, at most `maxSeconds` long (positive and finite). A file that
// was cut fades out over its last 10 ms; one that fits comes back untouched,
// except that samples that are not finite (NaN, infinity) read as 0. The
// buffer's capacity is the frames actually read, whatever the header claims.
//
// Throws AudioFileError: cannotOpen when the path cannot be opened, is not a
// regular file (a FIFO is refused at once, never waited on), or libsndfile
// cannot recognise it; corruptFile when its header asks for a rate outside
// 1 Hz…768 kHz, more than 64 channels, more than 2^32 − 1 frames or more
// samples than the read budget allows; cannotRead when libsndfile reports a
// read error (a file shorter than its header says gives the frames it holds).
// Blocks; any thread.
AudioBufferPtr readAudioFile(const QString& path, double maxSeconds);

// The largest buffer readAudioFile makes, in samples over all channels (1 GiB).
inline constexpr int64_t audioFileReadBudgetSamples = int64_t { 1 } << 28;

// "wav", "aif" and "aiff": compare a file's lower-cased extension with it.
// Built once, thread-safely.
const std::set<QString>& supportedAudioExtensions();
