// Renders one WAV or AIFF file through one built-in module and writes the result as
// a 32-bit float WAV, for side-by-side timing against other tools (compare-sox).
// Not part of the application.
//
//   module-render-driver MODULE INPUT OUTPUT [NAME=VALUE …]
//
// MODULE is a module's raw value ("filter", "eq", …); each NAME=VALUE sets one
// parameter (names may hold spaces: quote the whole argument).

#include "chain/ModuleProcessor.h"
#include "chain/ModuleType.h"

#include <sndfile.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Files are read and written through a small interleaved buffer, this many frames at a time.
constexpr sf_count_t chunkFrames = 16384;

int fail(const std::string& message)
{
    std::fprintf(stderr, "module-render-driver: %s\n", message.c_str());
    return 1;
}

AudioBufferPtr readSound(const char* path, std::string& error)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // Every sample is written below, so the buffer is not filled with zeros first.
    auto buffer = AudioBuffer::makeForWriting(info.channels, info.frames, info.samplerate);
    std::vector<float> interleaved(static_cast<size_t>(chunkFrames) * static_cast<size_t>(info.channels));
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t frames = sf_readf_float(file, interleaved.data(), std::min(chunkFrames, info.frames - done));
        if (frames <= 0)
            break;
        for (int c = 0; c < info.channels; ++c) {
            float* channel = buffer->channel(c) + done;
            for (sf_count_t j = 0; j < frames; ++j)
                channel[j] = interleaved[static_cast<size_t>(j * info.channels + c)];
        }
        done += frames;
    }
    sf_close(file);
    // A file shorter than its header said: the rest of the room is silence.
    for (int c = 0; c < info.channels; ++c)
        std::fill(buffer->channel(c) + done, buffer->channel(c) + info.frames, 0.0f);
    buffer->setFrameLength(done);
    return buffer;
}

bool writeSound(const char* path, const AudioBuffer& buffer, std::string& error)
{
    SF_INFO info {};
    info.channels = buffer.channelCount();
    info.samplerate = static_cast<int>(buffer.sampleRate());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const int64_t frames = buffer.frameLength();
    const int channels = buffer.channelCount();
    std::vector<float> interleaved(static_cast<size_t>(chunkFrames) * static_cast<size_t>(channels));
    bool written = true;
    for (int64_t done = 0; written && done < frames; done += chunkFrames) {
        const int64_t count = std::min<int64_t>(chunkFrames, frames - done);
        for (int c = 0; c < channels; ++c) {
            const float* channel = buffer.channel(c) + done;
            for (int64_t j = 0; j < count; ++j)
                interleaved[static_cast<size_t>(j * channels + c)] = channel[j];
        }
        written = sf_writef_float(file, interleaved.data(), count) == count;
    }
    sf_close(file);
    if (!written)
        error = std::string("cannot write ") + path;
    return written;
}

} // namespace

// Sound buffers live in memory mapped on 2 MB boundaries and marked for huge pages.
// A render here is a cold, one-shot process: every page of its buffers is touched
// for the first time, and on some virtual machines those 4 kB page faults cost more
// than the rendering itself. The application, rendering again and again, reuses warm
// memory instead; huge pages bring the driver close to that.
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
    const AudioBufferPtr input = readSound(argv[2], error);
    if (!input)
        return fail(error);
    const AudioBufferPtr output = renderModule(input, values, std::nullopt, *type);
    if (!writeSound(argv[3], *output, error))
        return fail(error);
    return 0;
}
