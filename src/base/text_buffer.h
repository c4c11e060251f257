#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_block.h"

namespace brenvik {

// The text that records read from a file point into: the file's text, and the texts made from it
// while reading (a key in other case, a name without its control characters), kept in blocks that
// never move, so views into them stay valid while more are added. Filled by one reader, then
// shared read-only (std::shared_ptr<const TextBuffer>) by the records on any thread.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::string text);
    // `size` bytes at `data`, as a file was read into them.
    TextBuffer(std::unique_ptr<char[]> data, size_t size);
    // The first `size` bytes of `block`, as a file was read into it.
    TextBuffer(ByteBlock block, size_t size);
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    std::string_view text() const { return text_; }

    // Replaces the text with a repaired form of it (other line ends, invalid bytes replaced);
    // only before any view into the text is taken.
    void replace_text(std::string text);

    // A copy of `derived`, kept as long as the buffer.
    std::string_view keep(std::string_view derived);

    // Room for about `size` bytes of kept texts in one block, for a reader that knows how much it
    // will keep: one large block is filled with far fewer page faults than many small ones.
    void reserve(size_t size);

private:
    static constexpr size_t BLOCK_SIZE = size_t{1} << 16;

    std::unique_ptr<char[]> bytes_;
    ByteBlock block_;
    std::string string_;
    std::string_view text_;
    std::vector<ByteBlock> blocks_;
    char* free_ = nullptr;
    size_t left_ = 0;
};

using SharedText = std::shared_ptr<const TextBuffer>;

}  // namespace brenvik
