// Stretches one audio file with the stretch module, for side-by-side comparisons
// with other time stretchers (bench/compare-stretch):
//
//   tidewhelk_stretch_driver IN OUT [--mode spectral|vocoder|granular|beats]
//       [--stretch X] [--window MS] [--smear S] [--width W] [--seed N]
//
// The defaults are the module's own. OUT is written as 32-bit float WAV. Prints
// the seconds spent stretching (file reading and writing left out) on stdout.

#include "chain/modules/StretchProcessor.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: tidewhelk_stretch_driver IN OUT [--mode spectral|vocoder|granular|beats] [--stretch X] "
        "[--window MS] [--smear S] [--width W] [--seed N]\n");
    return 2;
}

// Files are read and written through a small interleaved block, as a streaming
// tool would, so the driver holds little more than the buffers themselves.
constexpr sf_count_t blockFrames = 16384;

AudioBufferPtr readFile(const char* path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return nullptr;
    }
    auto buffer = AudioBuffer::make(info.channels, info.frames, info.samplerate);
    std::vector<float> block(static_cast<size_t>(blockFrames * info.channels));
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t frames = sf_readf_float(file, block.data(), std::min(blockFrames, info.frames - done));
        if (frames <= 0)
            break;
        for (sf_count_t i = 0; i < frames; ++i) {
            for (int c = 0; c < info.channels; ++c)
                buffer->channel(c)[done + i] = block[static_cast<size_t>(i * info.channels + c)];
        }
        done += frames;
    }
    sf_close(file);
    buffer->setFrameLength(done);
    return buffer;
}

bool writeFile(const char* path, const AudioBuffer& buffer)
{
    SF_INFO info {};
    info.channels = buffer.channelCount();
    info.samplerate = static_cast<int>(buffer.sampleRate());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> block(static_cast<size_t>(blockFrames * info.channels));
    bool written = true;
    for (sf_count_t done = 0; written && done < buffer.frameLength();) {
        const sf_count_t frames = std::min(blockFrames, buffer.frameLength() - done);
        for (sf_count_t i = 0; i < frames; ++i) {
            for (int c = 0; c < info.channels; ++c)
                block[static_cast<size_t>(i * info.channels + c)] = buffer.channel(c)[done + i];
        }
        written = sf_writef_float(file, block.data(), frames) == frames;
        done += frames;
    }
    sf_close(file);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    StretchSettings settings;
    settings.mode = StretchMode::spectral;
    settings.stretch = { 4, std::nullopt };
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--mode") {
            const std::string mode = value;
            if (mode == "spectral")
                settings.mode = StretchMode::spectral;
            else if (mode == "vocoder")
                settings.mode = StretchMode::vocoder;
            else if (mode == "granular")
                settings.mode = StretchMode::granular;
            else if (mode == "beats")
                settings.mode = StretchMode::beats;
            else
                return usage();
        } else if (option == "--stretch") {
            settings.stretch = { std::atof(value), std::nullopt };
        } else if (option == "--window") {
            settings.windowMilliseconds = std::atof(value);
        } else if (option == "--smear") {
            settings.smear = std::atof(value);
        } else if (option == "--width") {
            settings.stereoWidth = std::atof(value);
        } else if (option == "--seed") {
            settings.seed = std::strtoull(value, nullptr, 10);
        } else {
            return usage();
        }
    }
    if ((argc - 3) % 2 != 0)
        return usage();

    const AudioBufferPtr input = readFile(argv[1]);
    if (!input)
        return 1;
    // Room for the whole stretched sound (the module's own limit comes from the
    // preferences; here nothing is cut).
    settings.maxFrames
        = static_cast<int64_t>(static_cast<double>(input->frameLength()) * settings.stretch.constant * 1.1)
        + static_cast<int64_t>(input->sampleRate());

    const auto start = std::chrono::steady_clock::now();
    const AudioBufferPtr output = timeStretch(input, settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!writeFile(argv[2], *output))
        return 1;
    std::printf("%.6f\n", seconds);
    return 0;
}
