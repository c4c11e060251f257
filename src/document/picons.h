#pragma once

#include <string>
#include <vector>

namespace brenvik::document {

// Gives services a picon: the image `source` (a ".png" file) copied into `folder` under each of
// the picon names (a service's picon id), each file written whole or not at all. A name that is
// not a plain file name is passed over, and so is a copy onto the source itself. Returns the
// files written. EditError "No png file is selected!" when the source is not a png file;
// FileError when the image cannot be read or a copy cannot be written.
std::vector<std::string> assign_picon(const std::string& source, const std::string& folder,
                                      const std::vector<std::string>& picon_ids);

}  // namespace brenvik::document
