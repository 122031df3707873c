// Renders one WAV file through one built-in module and writes the result as a 32-bit
// float WAV, for side-by-side timing against other tools (compare-sox). Not part of
// the application.
//
//   module-render-driver MODULE INPUT OUTPUT [NAME=VALUE …]
//
// MODULE is a module's raw value ("filter", "eq", …); each NAME=VALUE sets one
// parameter (names may hold spaces: quote the whole argument). INPUT holds 16-, 24-
// or 32-bit integer or 32-bit float samples.
//
// The files are read and written here rather than through a sound file library: a
// one-shot render of a minute of sound is short enough that loading such a library
// and the codecs it brings in is a noticeable part of the run. The modules that can
// take a sound a piece at a time (makeModuleStream) are streamed through in pieces,
// as the tools compared with stream; the others render the whole sound at once.

#include "chain/ModuleProcessor.h"
#include "chain/ModuleType.h"
#include "core/SampleMemoryPool.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Files are read and written through a small interleaved buffer, this many frames at a time.
constexpr int64_t chunkFrames = 16384;

int fail(const std::string& message)
{
    std::fprintf(stderr, "module-render-driver: %s\n", message.c_str());
    return 1;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t littleEndian32(const unsigned char* bytes)
{
    return uint32_t { bytes[0] } | uint32_t { bytes[1] } << 8 | uint32_t { bytes[2] } << 16 | uint32_t { bytes[3] } << 24;
}

uint16_t littleEndian16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// One sample of the given encoding as a float in [-1, 1).
float sampleAt(const unsigned char* bytes, int bytesPerSample, bool isFloat)
{
    if (isFloat) {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    switch (bytesPerSample) {
    case 2:
        return static_cast<float>(static_cast<int16_t>(littleEndian16(bytes))) / 32768.0f;
    case 3:
        return static_cast<float>(static_cast<int32_t>(uint32_t { bytes[0] } << 8 | uint32_t { bytes[1] } << 16
                   | uint32_t { bytes[2] } << 24))
            / 2147483648.0f;
    default:
        return static_cast<float>(static_cast<int32_t>(littleEndian32(bytes))) / 2147483648.0f;
    }
}

// Stereo frames (left, right, left, …) into two arrays, and back: the two copies
// the driver makes of every sample of a stereo float file, four frames at a time
// where the processor has vector registers.
void splitPairs(const float* pairs, float* left, float* right, int64_t frames)
{
    int64_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= frames; j += 4) {
        const __m128 first = _mm_loadu_ps(pairs + 2 * j);
        const __m128 second = _mm_loadu_ps(pairs + 2 * j + 4);
        _mm_storeu_ps(left + j, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + j, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; j < frames; ++j) {
        left[j] = pairs[2 * j];
        right[j] = pairs[2 * j + 1];
    }
}

void joinPairs(const float* left, const float* right, float* pairs, int64_t frames)
{
    int64_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= frames; j += 4) {
        const __m128 l = _mm_loadu_ps(left + j);
        const __m128 r = _mm_loadu_ps(right + j);
        _mm_storeu_ps(pairs + 2 * j, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(pairs + 2 * j + 4, _mm_unpackhi_ps(l, r));
    }
#endif
    for (; j < frames; ++j) {
        pairs[2 * j] = left[j];
        pairs[2 * j + 1] = right[j];
    }
}

// A WAV file's samples, read a piece at a time as floats, one array per channel.
class SoundReader {
public:
    bool open(const char* path, std::string& error)
    {
        file_.reset(std::fopen(path, "rb"));
        unsigned char header[12];
        if (!file_ || std::fread(header, 1, sizeof header, file_.get()) != sizeof header
            || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
            error = std::string("cannot read ") + path + ": not a WAV file";
            return false;
        }
        bool haveFormat = false;
        int64_t dataBytes = -1;
        // The chunks up to the samples.
        while (dataBytes < 0) {
            unsigned char chunk[8];
            if (std::fread(chunk, 1, sizeof chunk, file_.get()) != sizeof chunk)
                break;
            const uint32_t size = littleEndian32(chunk + 4);
            if (std::memcmp(chunk, "data", 4) == 0) {
                dataBytes = size;
            } else if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= 64) {
                unsigned char format[64];
                if (std::fread(format, 1, size + (size & 1), file_.get()) != size + (size & 1))
                    break;
                uint16_t tag = littleEndian16(format);
                if (tag == 0xFFFE && size >= 26)
                    tag = littleEndian16(format + 24); // The subformat's first two bytes.
                channels_ = littleEndian16(format + 2);
                sampleRate_ = littleEndian32(format + 4);
                const int bits = littleEndian16(format + 14);
                isFloat_ = tag == 3;
                bytesPerSample_ = bits / 8;
                haveFormat = (tag == 1 && (bits == 16 || bits == 24 || bits == 32)) || (isFloat_ && bits == 32);
                if (!haveFormat) {
                    error = std::string("cannot read ") + path
                        + ": samples neither 16-, 24-, 32-bit integer nor 32-bit float";
                    return false;
                }
            } else if (std::fseek(file_.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                break;
            }
        }
        if (!haveFormat || dataBytes < 0 || channels_ < 1 || sampleRate_ == 0) {
            error = std::string("cannot read ") + path + ": no format or no samples";
            return false;
        }
        frameBytes_ = int64_t { channels_ } * bytesPerSample_;
        frames_ = dataBytes / frameBytes_;
        interleaved_.resize(static_cast<size_t>(chunkFrames * frameBytes_));
        return true;
    }

    int channels() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }
    // As the header says; the file may hold fewer.
    int64_t frames() const { return frames_; }

    // Up to `frames` (at most chunkFrames) frames into the channel arrays; how many
    // the file still had.
    int64_t read(float* const* channels, int64_t frames)
    {
        const auto wanted = static_cast<size_t>(std::min(frames, chunkFrames));
        const auto count
            = static_cast<int64_t>(std::fread(interleaved_.data(), static_cast<size_t>(frameBytes_), wanted, file_.get()));
        if (count <= 0)
            return 0;
        if (isFloat_ && channels_ == 2) {
            splitPairs(reinterpret_cast<const float*>(interleaved_.data()), channels[0], channels[1], count);
        } else {
            for (int c = 0; c < channels_; ++c) {
                const unsigned char* bytes = interleaved_.data() + c * bytesPerSample_;
                for (int64_t j = 0; j < count; ++j)
                    channels[c][j] = sampleAt(bytes + j * frameBytes_, bytesPerSample_, isFloat_);
            }
        }
        return count;
    }

private:
    File file_;
    int channels_ = 0;
    int bytesPerSample_ = 0;
    uint32_t sampleRate_ = 0;
    bool isFloat_ = false;
    int64_t frameBytes_ = 0;
    int64_t frames_ = 0;
    std::vector<unsigned char> interleaved_;
};

void putLittleEndian32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A 32-bit float WAV file written a piece at a time from one array per channel.
class SoundWriter {
public:
    bool open(const char* path, int channels, uint32_t sampleRate, int64_t frames, std::string& error)
    {
        const auto dataBytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * sizeof(float);
        if (dataBytes > 0xFFFFFFFFu - 38) {
            error = std::string("cannot write ") + path + ": too long for a WAV file";
            return false;
        }
        file_.reset(std::fopen(path, "wb"));
        if (!file_) {
            error = std::string("cannot write ") + path;
            return false;
        }
        // RIFF, an 18-byte format chunk (format 3: IEEE float, no extension), then the samples.
        unsigned char header[46] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0 };
        putLittleEndian32(header + 4, static_cast<uint32_t>(38 + dataBytes));
        header[22] = static_cast<unsigned char>(channels);
        header[23] = static_cast<unsigned char>(channels >> 8);
        putLittleEndian32(header + 24, sampleRate);
        putLittleEndian32(header + 28, sampleRate * static_cast<uint32_t>(channels) * sizeof(float));
        header[32] = static_cast<unsigned char>(channels * sizeof(float));
        header[33] = static_cast<unsigned char>((channels * sizeof(float)) >> 8);
        header[34] = 32;
        std::memcpy(header + 38, "data", 4);
        putLittleEndian32(header + 42, static_cast<uint32_t>(dataBytes));
        channels_ = channels;
        interleaved_.resize(static_cast<size_t>(chunkFrames) * static_cast<size_t>(channels));
        written_ = std::fwrite(header, 1, sizeof header, file_.get()) == sizeof header;
        return true;
    }

    // `frames` frames of the channel arrays, in pieces of at most chunkFrames.
    void write(const float* const* channels, int64_t frames)
    {
        for (int64_t done = 0; written_ && done < frames; done += chunkFrames) {
            const int64_t count = std::min<int64_t>(chunkFrames, frames - done);
            if (channels_ == 2) {
                joinPairs(channels[0] + done, channels[1] + done, interleaved_.data(), count);
            } else {
                for (int c = 0; c < channels_; ++c) {
                    const float* channel = channels[c] + done;
                    for (int64_t j = 0; j < count; ++j)
                        interleaved_[static_cast<size_t>(j * channels_ + c)] = channel[j];
                }
            }
            const auto samples = static_cast<size_t>(count * channels_);
            written_ = std::fwrite(interleaved_.data(), sizeof(float), samples, file_.get()) == samples;
        }
    }

    bool finish(const char* path, std::string& error)
    {
        written_ = std::fflush(file_.get()) == 0 && written_;
        if (!written_)
            error = std::string("cannot write ") + path;
        return written_;
    }

private:
    File file_;
    int channels_ = 0;
    bool written_ = false;
    std::vector<float> interleaved_;
};

std::vector<float*> channelsOf(AudioBuffer& buffer, int64_t offset)
{
    std::vector<float*> channels;
    for (int c = 0; c < buffer.channelCount(); ++c)
        channels.push_back(buffer.channel(c) + offset);
    return channels;
}

// The whole sound into one buffer, rendered at once.
int renderWhole(SoundReader& reader, ModuleType type, const ParameterValues& values, const char* outputPath)
{
    const int64_t frames = reader.frames();
    // Every sample is written below, so the buffer is not filled with zeros first.
    auto input = AudioBuffer::makeForWriting(reader.channels(), frames, reader.sampleRate());
    int64_t done = 0;
    while (done < frames) {
        const int64_t count = reader.read(channelsOf(*input, done).data(), frames - done);
        if (count <= 0)
            break;
        done += count;
    }
    // A file shorter than its header said: the rest of the room is silence.
    for (int c = 0; c < input->channelCount(); ++c)
        std::fill(input->channel(c) + done, input->channel(c) + frames, 0.0f);
    input->setFrameLength(done);

    // The application's default longest sound; the preferences are not read, so a
    // run loads nothing of the application's but the modules.
    constexpr double maxFileSeconds = 15;
    const AudioBufferPtr output = renderModuleWithin(input, values, std::nullopt, type, maxFileSeconds);
    std::string error;
    SoundWriter writer;
    if (!writer.open(outputPath, output->channelCount(), static_cast<uint32_t>(output->sampleRate()),
            output->frameLength(), error))
        return fail(error);
    std::vector<const float*> channels;
    for (int c = 0; c < output->channelCount(); ++c)
        channels.push_back(output->channel(c));
    writer.write(channels.data(), output->frameLength());
    return writer.finish(outputPath, error) ? 0 : fail(error);
}

// The sound a piece at a time through the module's stream, as a streaming tool
// works: no memory for the whole sound is ever touched.
int renderStreaming(SoundReader& reader, ModuleStream& stream, const char* outputPath)
{
    std::string error;
    SoundWriter writer;
    if (!writer.open(outputPath, reader.channels(), reader.sampleRate(), reader.frames(), error))
        return fail(error);
    std::vector<std::vector<float>> piece(static_cast<size_t>(reader.channels()), std::vector<float>(chunkFrames));
    std::vector<float*> channels;
    for (std::vector<float>& channel : piece)
        channels.push_back(channel.data());
    int64_t done = 0;
    while (done < reader.frames()) {
        int64_t count = reader.read(channels.data(), reader.frames() - done);
        if (count <= 0) {
            // A file shorter than its header said: the rest is silence.
            count = std::min(chunkFrames, reader.frames() - done);
            for (std::vector<float>& channel : piece)
                std::fill_n(channel.begin(), count, 0.0f);
        }
        stream.process(channels.data(), channels.data(), count);
        writer.write(channels.data(), count);
        done += count;
    }
    return writer.finish(outputPath, error) ? 0 : fail(error);
}

} // namespace

// Sound buffers live in memory marked for huge pages: the samples in the sample
// memory pool's blocks (set in main), other large blocks mapped here on 2 MB
// boundaries. A render here is a cold, one-shot process: every page of its buffers
// is touched for the first time, and on some virtual machines those 4 kB page faults
// cost more than the rendering itself. The application, rendering again and again,
// reuses warm memory instead; huge pages bring the driver close to that.
namespace {

constexpr size_t hugePage = size_t { 2 } << 20;
// Below this, the ordinary allocator.
constexpr size_t largeAllocation = size_t { 1 } << 20;

// The live large blocks (the driver holds a handful at a time, on one thread).
struct LargeBlock {
    void* start = nullptr;
    void* mapping = nullptr;
    size_t length = 0;
};
std::array<LargeBlock, 64> largeBlocks;

void* allocateOrThrow(size_t size)
{
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* allocate(size_t size)
{
    if (size < largeAllocation)
        return allocateOrThrow(size);
    const auto slot = std::find_if(largeBlocks.begin(), largeBlocks.end(), [](const LargeBlock& b) { return !b.start; });
    if (slot == largeBlocks.end())
        return allocateOrThrow(size);
    // Whole huge pages, and one more to find a boundary in.
    const size_t pages = (size + hugePage - 1) / hugePage;
    const size_t length = (pages + 1) * hugePage;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    void* start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(mapping) + hugePage - 1) & ~(hugePage - 1));
    madvise(start, pages * hugePage, MADV_HUGEPAGE);
    *slot = { start, mapping, length };
    return start;
}

void release(void* memory) noexcept
{
    if (!memory)
        return;
    for (LargeBlock& block : largeBlocks) {
        if (block.start == memory) {
            munmap(block.mapping, block.length);
            block = {};
            return;
        }
    }
    std::free(memory);
}

} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, size_t) noexcept { release(memory); }
void operator delete[](void* memory, size_t) noexcept { release(memory); }

int main(int argc, char** argv)
{
    if (argc < 4)
        return fail("usage: module-render-driver MODULE INPUT OUTPUT [NAME=VALUE …]");
    SampleMemoryPool::shared().setHugePages(true);
    const std::optional<ModuleType> type = moduleTypeFromRawValue(argv[1]);
    if (!type)
        return fail(std::string("no such module: ") + argv[1]);
    ParameterValues values;
    for (int i = 4; i < argc; ++i) {
        const std::string setting = argv[i];
        const size_t equals = setting.rfind('=');
        char* end = nullptr;
        const double value = equals != std::string::npos ? std::strtod(setting.c_str() + equals + 1, &end) : 0;
        if (equals == std::string::npos || end == setting.c_str() + equals + 1 || *end != '\0')
            return fail("not NAME=VALUE: " + setting);
        values[setting.substr(0, equals)] = value;
    }

    std::string error;
    SoundReader reader;
    if (!reader.open(argv[2], error))
        return fail(error);
    if (const std::unique_ptr<ModuleStream> stream
        = makeModuleStream(*type, values, std::nullopt, reader.channels(), reader.frames(), reader.sampleRate()))
        return renderStreaming(reader, *stream, argv[3]);
    return renderWhole(reader, *type, values, argv[3]);
}
