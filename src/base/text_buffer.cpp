#include "base/text_buffer.h"

#include <algorithm>
#include <cstring>

namespace brenvik {

TextBuffer::TextBuffer(std::string text) : string_(std::move(text)), text_(string_) {}

TextBuffer::TextBuffer(std::unique_ptr<char[]> data, size_t size)
    : bytes_(std::move(data)), text_(bytes_.get(), size) {}

TextBuffer::TextBuffer(ByteBlock block, size_t size) : block_(std::move(block)), text_(block_.data(), size) {}

void TextBuffer::replace_text(std::string text) {
    string_ = std::move(text);
    text_ = string_;
    bytes_.reset();
    block_ = ByteBlock();
}

void TextBuffer::reserve(size_t size) {
    if (size > left_) {
        blocks_.emplace_back(size);
        free_ = blocks_.back().data();
        left_ = size;
    }
}

std::string_view TextBuffer::keep(std::string_view derived) {
    if (derived.empty()) {
        return {};
    }
    if (derived.size() > left_) {
        // A new block: the rest of the old one is left unused, a few bytes at most for the short
        // texts kept here.
        const size_t size = std::max(BLOCK_SIZE, derived.size());
        blocks_.emplace_back(size);
        free_ = blocks_.back().data();
        left_ = size;
    }
    std::memcpy(free_, derived.data(), derived.size());
    const std::string_view kept(free_, derived.size());
    free_ += derived.size();
    left_ -= derived.size();
    return kept;
}

}  // namespace brenvik
