/*
 * Keeps a per-thread stack of CharsetNotes collectors: each constructor pushes itself, its
 * destructor restores the outer one, and note_charset records into the innermost only.
 */
#include "formats/charset_notes.h"

#include <algorithm>

namespace brenvik {
namespace {

thread_local CharsetNotes* current = nullptr;

}  // namespace

CharsetNotes::CharsetNotes() : outer_(current) {
    current = this;
}

CharsetNotes::~CharsetNotes() {
    current = outer_;
}

void note_charset(std::string_view file, std::string_view charset) {
    if (!current) {
        return;
    }
    auto& notes = current->notes_;
    // Only a file's first note is kept.
    const bool known =
        std::any_of(notes.begin(), notes.end(), [&](const CharsetNote& note) { return note.file == file; });
    if (!known) {
        notes.push_back(CharsetNote{std::string(file), std::string(charset)});
    }
}

}  // namespace brenvik
