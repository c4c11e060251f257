#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// The stored texts of entries made or renamed in the editor, as the bouquet readers read them back
// after a save.

// A name the user typed: without line breaks, which would split a line-based file, and without
// blanks around it.
std::string clean_name(std::string_view text);

// A new DVB entry of `service`: its key as data, its reference (Enigma2) or its S element's
// attributes (Neutrino) as the stored text.
BouquetService service_entry(SettingsType kind, const Service& service);

// Enigma2: a DVB entry's reference with the entry's own name ("1:0:19:...:0:0:0::Name" and its
// description line), or without one.
std::string with_own_name(std::string_view raw, std::optional<std::string_view> name);

// Enigma2: a stream's or marker's stored text with `name` in place of its name (the text after
// the 11th ":" of the reference line, and the description line); every other field stays. A
// description line is added where `describe` is set and the reference names nothing else.
std::string renamed_reference(std::string_view text, std::string_view name, bool describe);

// Enigma2: a marker and a space entry as the writer writes them, `number` in the third field.
BouquetService marker_entry(std::string_view text, int number);
BouquetService space_entry(int number);

}  // namespace brenvik::document
