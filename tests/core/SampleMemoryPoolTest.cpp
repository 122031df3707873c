#include "core/SampleMemoryPool.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t mebibyte = 1024 * 1024;
constexpr size_t anyBytes = SIZE_MAX;

char* startOf(const SampleMemoryPool::Block& block)
{
    return static_cast<char*>(block.start);
}

// How many pages of [start, start + bytes) are resident.
size_t residentPages(const char* start, size_t bytes)
{
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<char*>(start), bytes, resident.data()) != 0)
        return 0;
    return static_cast<size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

} // namespace

// A let-go block serves the next request it holds, whole or split: the rest of
// a larger one serves a request of its own. Nothing new is mapped meanwhile.
TEST(SampleMemoryPool, LetGoBlocksServeTheNextRequestsThatFit)
{
    SampleMemoryPool pool(8, anyBytes);
    const SampleMemoryPool::Block first = pool.take(4 * mebibyte);
    std::memset(first.start, 1, first.length);
    EXPECT_EQ(pool.mappedBytes(), 4 * mebibyte);
    pool.giveBack(first);
    EXPECT_EQ(pool.keptBytes(), 4 * mebibyte);

    const SampleMemoryPool::Block again = pool.take(4 * mebibyte);
    EXPECT_EQ(again.start, first.start);
    pool.giveBack(again);

    const SampleMemoryPool::Block front = pool.take(mebibyte);
    const SampleMemoryPool::Block back = pool.take(3 * mebibyte);
    EXPECT_EQ(front.start, first.start);
    EXPECT_EQ(front.length, mebibyte);
    EXPECT_EQ(startOf(back), startOf(first) + mebibyte);
    EXPECT_EQ(back.length, 3 * mebibyte);
    EXPECT_EQ(pool.keptBlocks(), 0u);
    EXPECT_EQ(pool.mappedBytes(), 4 * mebibyte);

    // The smallest that fits is taken, so that a large block stays for a large request.
    pool.giveBack(back);
    pool.giveBack(front);
    EXPECT_EQ(pool.take(mebibyte).start, front.start);
    EXPECT_EQ(pool.take(2 * mebibyte).start, back.start);
    EXPECT_EQ(pool.mappedBytes(), 4 * mebibyte);
}

// A block a little larger than asked for is handed out whole, but the pages
// past the request are given back to the system: a buffer kept for long holds
// no more resident memory than its own samples.
TEST(SampleMemoryPool, PagesPastTheRequestAreNotKeptResident)
{
    SampleMemoryPool pool(8, anyBytes);
    const SampleMemoryPool::Block written = pool.take(mebibyte + 100 * 1024);
    std::memset(written.start, 1, written.length);
    pool.giveBack(written);

    const SampleMemoryPool::Block taken = pool.take(mebibyte);
    ASSERT_EQ(taken.start, written.start);
    EXPECT_EQ(taken.length, written.length);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(residentPages(startOf(taken), mebibyte), mebibyte / page) << "the request's own pages stay warm";
    EXPECT_EQ(residentPages(startOf(taken) + mebibyte, taken.length - mebibyte), 0u);
    pool.giveBack(taken);
}

// The pool keeps the blocks let go most recently, up to its caps, and a release
// gives every kept block back to the system.
TEST(SampleMemoryPool, KeepsTheMostRecentBlocksUpToItsCapsUntilReleased)
{
    {
        SampleMemoryPool pool(8, 5 * mebibyte);
        std::vector<SampleMemoryPool::Block> blocks;
        for (size_t size : { 2, 1, 3, 6 })
            blocks.push_back(pool.take(size * mebibyte));
        for (size_t i = 0; i < 3; ++i)
            pool.giveBack(blocks[i]);
        EXPECT_EQ(pool.keptBytes(), 4 * mebibyte) << "the first let go makes room for the third";
        EXPECT_EQ(pool.keptBlocks(), 2u);
        pool.giveBack(blocks[3]);
        EXPECT_EQ(pool.keptBytes(), 0u) << "a block over the cap is not kept";
    }

    SampleMemoryPool pool(2, anyBytes);
    std::vector<SampleMemoryPool::Block> blocks;
    for (size_t size : { 1, 2, 3 })
        blocks.push_back(pool.take(size * mebibyte));
    for (const SampleMemoryPool::Block& block : blocks) {
        std::memset(block.start, 1, block.length);
        pool.giveBack(block);
    }
    EXPECT_EQ(pool.keptBlocks(), 2u);
    EXPECT_EQ(pool.keptBytes(), 5 * mebibyte) << "the first let go is unmapped";

    const SampleMemoryPool::Block kept = pool.take(2 * mebibyte);
    EXPECT_EQ(kept.start, blocks[1].start);
    pool.giveBack(kept);
    pool.release();
    EXPECT_EQ(pool.keptBlocks(), 0u);
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(residentPages(startOf(blocks[2]), blocks[2].length), 0u);
}

TEST(SampleMemoryPool, RefusesWhatNoMemoryCanHold)
{
    SampleMemoryPool pool(2, anyBytes);
    EXPECT_THROW(pool.take(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(pool.take(SIZE_MAX / 2), std::bad_alloc);
}

// Render threads take and let go of blocks of all sizes at once: no block is
// ever handed to two of them.
TEST(SampleMemoryPool, ThreadsNeverShareABlock)
{
    struct Held {
        SampleMemoryPool::Block block;
        size_t bytes;
        unsigned char stamp;
    };
    SampleMemoryPool pool(6, anyBytes);
    std::vector<std::thread> threads;
    std::vector<int> overwritten(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, &overwritten, t] {
            std::vector<Held> held;
            const auto letGoOldest = [&] {
                const Held& oldest = held.front();
                const auto* bytes = static_cast<const unsigned char*>(oldest.block.start);
                if (std::any_of(bytes, bytes + oldest.bytes, [&](unsigned char b) { return b != oldest.stamp; }))
                    ++overwritten[static_cast<size_t>(t)];
                pool.giveBack(oldest.block);
                held.erase(held.begin());
            };
            for (int round = 0; round < 150; ++round) {
                const size_t bytes = SampleMemoryPool::smallestBlock * static_cast<size_t>(1 + (round * 7 + t * 3) % 9) - 4096 * static_cast<size_t>(round % 3);
                const Held taken { pool.take(bytes), bytes, static_cast<unsigned char>(t * 50 + round % 50) };
                std::memset(taken.block.start, taken.stamp, bytes);
                held.push_back(taken);
                // Up to three at a time, as a pass holds its input, its output and a padded copy.
                if (held.size() == 3 || round % 5 == 0)
                    letGoOldest();
            }
            while (!held.empty())
                letGoOldest();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten, std::vector<int>(4, 0));
    EXPECT_LE(pool.keptBlocks(), 6u);
}
