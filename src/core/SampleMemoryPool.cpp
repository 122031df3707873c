/*
 * Serves whole-page blocks from a list of kept mappings and maps fresh memory when none is long
 * enough. A block taken is cut or trimmed to the request; one given back enters the list with a
 * new age, after which the oldest are unmapped until both limits hold. One mutex guards the list
 * and the byte counts, while the system calls that map, unmap or advise run outside it.
 */
#include "core/SampleMemoryPool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t hugePage = 2 * 1024 * 1024;

size_t pageSize()
{
    static const auto size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void unmap(const SampleMemoryPool::Block& block) noexcept
{
    // munmap works on page ranges, so a piece cut from a larger mapping can go while its neighbour
    // stays in use.
    munmap(block.start, block.length);
}

} // namespace

SampleMemoryPool::SampleMemoryPool(size_t maximumBlocks, size_t maximumBytes)
    : maximumBlocks_(std::max<size_t>(maximumBlocks, 1))
    , maximumBytes_(maximumBytes)
{
    // Room for one more than the most kept, so that no call allocates here.
    kept_.reserve(maximumBlocks_ + 1);
}

SampleMemoryPool::~SampleMemoryPool()
{
    release();
}

SampleMemoryPool& SampleMemoryPool::shared()
{
    // A core count below 4, or an unknown one reported as 0, counts as 4 and gives 16 blocks; 8
    // cores give 32. A failed page count of -1 becomes 0, and then no block is kept.
    static SampleMemoryPool* const pool = new SampleMemoryPool(
        4 * std::max<size_t>(std::thread::hardware_concurrency(), 4),
        static_cast<size_t>(std::max(sysconf(_SC_PHYS_PAGES), 0L)) * pageSize() / 8);
    return *pool;
}

SampleMemoryPool::Block SampleMemoryPool::take(size_t bytes)
{
    const size_t page = pageSize();
    // Keeps the rounding below from overflowing.
    if (bytes > static_cast<size_t>(PTRDIFF_MAX) - page)
        throw std::bad_alloc();
    // With 4096-byte pages, 300000 bytes round up to 74 pages, or 303104 bytes; a request of 0
    // still gets one page.
    const size_t length = (std::max<size_t>(bytes, 1) + page - 1) / page * page;
    Block found;
    {
        const std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
            if (kept->block.length >= length && (best == kept_.end() || kept->block.length < best->block.length))
                best = kept;
        }
        if (best != kept_.end()) {
            found = best->block;
            // Copied before the erase, which invalidates best.
            const unsigned long long age = best->age;
            kept_.erase(best);
            keptBytes_ -= found.length;
            // A 1 MB block asked for 512 KB leaves 512 KB as a kept block; asked for 900 KB, the
            // 124 KB over is too small and stays attached. The cut piece inherits the age, so
            // cutting does not make it look recently used.
            if (found.length - length >= smallestBlock) {
                kept_.push_back({ { static_cast<char*>(found.start) + length, found.length - length }, age });
                keptBytes_ += found.length - length;
                found.length = length;
            }
        }
    }
    if (found.start) {
        // Pages past the request may hold old samples; a buffer kept for long
        // should not keep them resident.
        if (found.length > length)
            madvise(static_cast<char*>(found.start) + length, found.length - length, MADV_DONTNEED);
        return found;
    }
    if (hugePages_.load(std::memory_order_relaxed))
        return takeHugePages(length);
    // Zero-filled by the system, and resident only once written.
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    const std::lock_guard lock(mutex_);
    mappedBytes_ += length;
    return { pages, length };
}

SampleMemoryPool::Block SampleMemoryPool::takeHugePages(size_t bytes)
{
    // Whole huge pages from a 2 MB boundary, which a huge page must start on:
    // mapped with room to find one, the rest unmapped.
    const size_t length = (bytes + hugePage - 1) / hugePage * hugePage;
    void* mapped = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* const first = static_cast<char*>(mapped);
    char* const last = first + length + hugePage;
    // The outer remainder turns a full 2 MB step into 0 when the start is already aligned; a start
    // 0.5 MB past a boundary moves up by 1.5 MB.
    char* const pages = first + (hugePage - reinterpret_cast<uintptr_t>(first) % hugePage) % hugePage;
    if (pages > first)
        munmap(first, static_cast<size_t>(pages - first));
    if (pages + length < last)
        munmap(pages + length, static_cast<size_t>(last - (pages + length)));
    madvise(pages, length, MADV_HUGEPAGE);
    const std::lock_guard lock(mutex_);
    mappedBytes_ += length;
    return { pages, length };
}

void SampleMemoryPool::giveBack(Block block) noexcept
{
    if (!block.start)
        return;
    {
        const std::lock_guard lock(mutex_);
        kept_.push_back({ block, ++clock_ });
        keptBytes_ += block.length;
    }
    for (;;) {
        Block unneeded;
        {
            const std::lock_guard lock(mutex_);
            if (kept_.size() <= maximumBlocks_ && keptBytes_ <= maximumBytes_)
                return;
            // The block just given back is the youngest, so one larger than the byte limit pushes
            // out the older ones first and then goes itself. The loop ends at the latest with an
            // empty list.
            const auto oldest = std::min_element(
                kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.age < b.age; });
            unneeded = oldest->block;
            keptBytes_ -= unneeded.length;
            kept_.erase(oldest);
        }
        // Outside the lock: an unmap waits for the address-space lock.
        unmap(unneeded);
    }
}

void SampleMemoryPool::release() noexcept
{
    for (;;) {
        Block block;
        {
            const std::lock_guard lock(mutex_);
            if (kept_.empty())
                return;
            block = kept_.back().block;
            keptBytes_ -= block.length;
            kept_.pop_back();
        }
        unmap(block);
    }
}

size_t SampleMemoryPool::keptBytes() const
{
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

size_t SampleMemoryPool::keptBlocks() const
{
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

size_t SampleMemoryPool::mappedBytes() const
{
    const std::lock_guard lock(mutex_);
    // A running total: unmapping never lowers it.
    return mappedBytes_;
}
