#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace brenvik {

// Bytes that are not set first, for a reader to fill. In a process that chose huge pages (see
// grow_heap_in_huge_pages), a block of a few megabytes or more is backed by them where the system
// offers them: filling ten megabytes page by page costs thousands of page faults, which on a
// virtual machine take longer than the reading itself.
class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(size_t size);

    char* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };

    std::unique_ptr<char[], Free> data_;
    size_t size_ = 0;
};

// Asks for huge pages behind the whole huge pages that [data, data + size) holds, for a large
// array that is about to be filled (a hint: nothing happens where the system does not offer them,
// nor in a process that did not choose them).
void advise_huge_pages(const void* data, size_t size);

// For a process that reads a whole settings folder and exits (brenvik-tool): the heap grows in
// steps of `step` bytes, the first of them backed by huge pages, and freed memory stays in the
// heap for reuse. Reading 100,000 services makes some 300,000 small allocations, and small pages
// would cost a page fault for every 4 KB of them. Call it first thing; it only tunes malloc.
// Large blocks of this process (ByteBlock, advise_huge_pages) are backed by huge pages from then
// on. A process that reads again and again (the window reloading a folder) leaves them off: a
// fresh huge page is cleared whole, which costs more than the faults it saves when the memory of
// the last reading is at hand for reuse.
void grow_heap_in_huge_pages(size_t step);

}  // namespace brenvik
