/*
 * Builds the one-sentence notice shown after a load that read non-UTF-8 files: each character set
 * appears once, in the order first met, with its files joined by commas, and the sets are
 * separated by semicolons.
 */
#include "ui/main/charset_message.h"

#include <utility>

#include "ui/resources.h"

namespace brenvik::ui {

std::string charset_message(const std::vector<CharsetNote>& notes) {
    if (notes.empty()) {
        return {};
    }
    // Character sets in the order first met, each with its files.
    std::vector<std::pair<std::string, std::string>> sets;
    for (const auto& note : notes) {
        // A linear search keeps first-met order; for example notes (A, x), (B, y), (A, z) give "A:
        // x, z; B: y".
        auto found = sets.begin();
        while (found != sets.end() && found->first != note.charset) {
            ++found;
        }
        if (found == sets.end()) {
            sets.emplace_back(note.charset, note.file);
        } else {
            found->second += ", " + note.file;
        }
    }
    std::string text = get_message("Some files were not in UTF-8 and were read as") + " ";
    for (size_t i = 0; i < sets.size(); ++i) {
        text += (i ? "; " : "") + sets[i].first + ": " + sets[i].second;
    }
    return text + ". " + get_message("They are saved in UTF-8.");
}

}  // namespace brenvik::ui
