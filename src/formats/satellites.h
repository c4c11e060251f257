#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace brenvik {

// satellites.xml: the transponder list both receiver kinds tune satellites from.
//
// Reading honours the file's declared encoding. A transponder keeps, in `extra_attributes`, the
// attributes it has no field for (t2mi_plp_id, t2mi_pid ...) and any code whose display text
// would give back another code (fec_inner 10 and 15, which Enigma2 reads as 6/7 and None), so a
// save changes only what was edited.

// Throws FileError when the file cannot be read, FormatError when it is not XML or a sat element
// lacks name, flags or position. A transponder that cannot be read is logged and skipped; with
// `skipped`, their number is added there, so that an editor can tell the user a save leaves them
// out.
std::vector<Satellite> get_satellites(const std::string& path, size_t* skipped = nullptr);
std::vector<Satellite> parse_satellites(std::string_view bytes, size_t* skipped = nullptr);

// The file's bytes: ISO-8859-1, characters beyond it as numeric character references.
std::string satellites_to_xml(const std::vector<Satellite>& satellites);

// Replaces the file at `path`. Throws FileError.
void write_satellites(const std::vector<Satellite>& satellites, const std::string& path);

}  // namespace brenvik
