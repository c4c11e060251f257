#pragma once

#include <string>
#include <vector>

#include "formats/charset_notes.h"

namespace brenvik::ui {

// What the window tells after a load that read files in another character set than UTF-8: the
// files by character set, in the order noted, and that a save writes them in UTF-8 ("Some files
// were not in UTF-8 and were read as WINDOWS-1252: userbouquet.a.tv, lamedb. They are saved in
// UTF-8."). Empty without notes.
std::string charset_message(const std::vector<CharsetNote>& notes);

}  // namespace brenvik::ui
