#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "model/records.h"

namespace brenvik {

// Enigma2 data line sid:namespace:tsid:onid:type:number, lower-cased; a format-3 line whose tsid
// or onid is shorter than four digits gets tsid, onid and sid left-padded with zeros to four.
std::string normalise_data_id(std::string_view data_line);

// namespace:tsid:onid, fields 2 to 4 of a data line.
std::string transponder_key(std::string_view data_id);

// A hexadecimal field without leading zeros, upper case; zero is "0".
std::string strip_hex(std::string_view field);

// SID:TSID:ONID:NS from a data line (fields 1, 3, 4 and 2).
std::string enigma_fav_id(std::string_view data_id);

// "1:0:" + type in upper-case hex + ":" + fav_id + ":0:0:0:"; `type` is the decimal type field.
// Nothing when the type is not a number.
std::optional<std::string> enigma_reference(std::string_view type, std::string_view fav_id);
// The same appended to `out`; false, and nothing appended, when the type is not a number.
bool append_enigma_reference(std::string& out, std::string_view type, std::string_view fav_id);

// The reference's first ten fields joined with "_", plus ".png".
std::string enigma_picon_id(std::string_view reference);

// XML attributes kept in one text: key_::_value pairs joined with _:::_.
std::string make_attributes(const std::vector<std::pair<std::string, std::string>>& attributes);
std::vector<std::pair<std::string, std::string>> get_attributes(std::string_view text);

// From the start of `first` to the end of `last`: two fields of one text, `first` not after
// `last` (fields 2 to 4 of a data line as one key, say).
inline std::string_view fields_span(std::string_view first, std::string_view last) {
    return {first.data(), static_cast<size_t>(last.data() + last.size() - first.data())};
}

// True when the transponder's numbers are integers and its codes are texts of their tables.
bool is_transponder_valid(const Transponder& transponder);

}  // namespace brenvik
