#include "base/byte_block.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace brenvik {
namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

// Set once by grow_heap_in_huge_pages, before any block is made.
std::atomic<bool> huge_pages_chosen{false};

}  // namespace

ByteBlock::ByteBlock(size_t size) : size_(size) {
    if (size >= HUGE_PAGE && huge_pages_chosen.load(std::memory_order_relaxed)) {
        // Whole huge pages, so that the last one is not left to small pages.
        const size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        data_.reset(static_cast<char*>(std::aligned_alloc(HUGE_PAGE, rounded)));
        if (data_) {
            madvise(data_.get(), rounded, MADV_HUGEPAGE);
        }
    } else {
        data_.reset(static_cast<char*>(std::malloc(size ? size : 1)));
    }
    if (!data_) {
        throw std::bad_alloc();
    }
}

void advise_huge_pages(const void* data, size_t size) {
    if (!huge_pages_chosen.load(std::memory_order_relaxed)) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (start + size) & ~(HUGE_PAGE - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

void grow_heap_in_huge_pages(size_t step) {
    huge_pages_chosen.store(true, std::memory_order_relaxed);
    // Blocks up to the step come from the heap rather than from mappings of their own, and the
    // heap is not trimmed: a block freed is reused by the next one instead of faulted in anew.
    // (malloc refuses a threshold above 32 MB; larger blocks are mapped, and advised, apart.)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min(step / 2, size_t{32} << 20)));
    mallopt(M_TOP_PAD, static_cast<int>(step));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(step * 2));
    const auto* before = static_cast<const char*>(sbrk(0));
    // A request larger than the free top of the heap makes malloc grow it by one whole step. The
    // volatile pointer keeps the compiler from leaving out the unused block.
    void* volatile probe = std::malloc(size_t{1} << 20);
    const auto* after = static_cast<const char*>(sbrk(0));
    if (before != reinterpret_cast<const char*>(-1) && after > before) {
        advise_huge_pages(before, static_cast<size_t>(after - before));
    }
    std::free(probe);
}

}  // namespace brenvik
