#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// A file that was not UTF-8, and the character set it was read as.
struct CharsetNote {
    std::string file;
    std::string charset;

    bool operator==(const CharsetNote&) const = default;
};

// Collects what the readers note on this thread while it lives, so that the loading of a folder
// can tell the user which files it read in another character set without every reader handing
// notes up through the format facade. Collectors nest: the inner one hears its notes alone.
class CharsetNotes {
public:
    CharsetNotes();
    ~CharsetNotes();
    CharsetNotes(const CharsetNotes&) = delete;
    CharsetNotes& operator=(const CharsetNotes&) = delete;

    // In the order first noted, each file once (the blacklist is read twice in a load).
    const std::vector<CharsetNote>& notes() const { return notes_; }

private:
    friend void note_charset(std::string_view file, std::string_view charset);

    CharsetNotes* outer_;
    std::vector<CharsetNote> notes_;
};

// Notes the file for the collector of this thread; nothing happens without one.
void note_charset(std::string_view file, std::string_view charset);

}  // namespace brenvik
