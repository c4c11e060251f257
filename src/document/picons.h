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

namespace brenvik::document {

// What became of a service's picon when its picon name changed.
enum class PiconRename {
    RENAMED,
    // Nothing to do: the names are equal, the folder or the old file is missing, or a name is not a
    // plain file name.
    NONE,
    // A file of the new name exists (another service's picon): it is never overwritten, and the
    // old file stays under its name.
    TARGET_TAKEN,
};

// Renames the picon `old_id` in `folder` to `new_id`, never over an existing file. Throws
// FileError when the rename fails for another reason.
PiconRename rename_picon(const std::string& folder, const std::string& old_id, const std::string& new_id);

}  // namespace brenvik::document

namespace brenvik::document {

class Document;

// Moves the picons of these names out of `folder` into `backup_folder` (made when missing), so
// that a removal can be taken back by hand. A backup never replaces an earlier one of the same
// name: the later one is "NAME-1.png", "NAME-2.png"... Names without a file, or that are not
// plain file names, are passed over. Returns the files as moved. FileError when a move fails.
std::vector<std::string> remove_picons(const std::string& folder, const std::string& backup_folder,
                                       const std::vector<std::string>& picon_ids);

// The picons (".png" files) of `folder` that no record of the document names.
std::vector<std::string> unused_picons(const Document& document, const std::string& folder);

}  // namespace brenvik::document
