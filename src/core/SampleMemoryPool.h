#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

// Large blocks of sample memory, pages of their own, kept once let go so that
// the next buffer of a render takes pages that are already there. A render
// pass that mapped fresh pages for its output would fault in and zero every
// one of them, and each unmap would hold the process's address-space lock
// against the page faults of every other thread.
//
// A request takes the smallest kept block that holds it. What a larger block
// has over is kept as a block of its own when it could serve a request; a
// smaller rest stays with the block but is given back to the system, so that a
// buffer kept for long holds no more resident memory than its samples. At most
// `maximumBlocks` blocks and `maximumBytes` are kept, the most recently let go;
// an older one is unmapped. `release` unmaps every kept block: the application calls it (through
// MemoryTrimmer) when renders are let go of for good. Any thread.
class SampleMemoryPool {
public:
    // Smaller requests belong to the ordinary heap.
    static constexpr size_t smallestBlock = 256 * 1024;

    // Room handed out: `length` bytes from `start`, at least what was asked
    // for, whole pages.
    struct Block {
        void* start = nullptr;
        size_t length = 0;
    };

    SampleMemoryPool(size_t maximumBlocks, size_t maximumBytes);
    // Unmaps the kept blocks; blocks still handed out stay mapped.
    ~SampleMemoryPool();
    SampleMemoryPool(const SampleMemoryPool&) = delete;
    SampleMemoryPool& operator=(const SampleMemoryPool&) = delete;

    // The process's pool for audio buffers: four blocks a processor core, so
    // that every render thread finds the buffers of its last passes, and at
    // most an eighth of the machine's memory. Never destroyed, as buffers may
    // outlive any static object.
    static SampleMemoryPool& shared();

    // At least `bytes` (from smallestBlock on). What it holds is unspecified:
    // zeros when freshly mapped, old samples when kept. Throws std::bad_alloc.
    Block take(size_t bytes);
    // A block from `take`, whole, no longer used.
    void giveBack(Block block) noexcept;
    // Gives every kept block back to the system.
    void release() noexcept;

    // Fresh blocks from now on ask the system for huge pages: a five-hundredth
    // of the page faults when they are first written, but a page fault may wait
    // for the system to find 2 MB in one piece. For programs that render once
    // and end, where no block is ever reused (the module render driver).
    void setHugePages(bool hugePages) { hugePages_.store(hugePages, std::memory_order_relaxed); }

    // Bytes kept for reuse, and how many blocks they are.
    size_t keptBytes() const;
    size_t keptBlocks() const;
    // Bytes mapped fresh since the pool was made.
    size_t mappedBytes() const;

private:
    Block takeHugePages(size_t bytes);

    struct Kept {
        Block block;
        unsigned long long age = 0; // larger: let go more recently
    };

    const size_t maximumBlocks_;
    const size_t maximumBytes_;
    std::atomic<bool> hugePages_ { false };
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
    size_t keptBytes_ = 0;
    unsigned long long clock_ = 0;
    size_t mappedBytes_ = 0;
};
